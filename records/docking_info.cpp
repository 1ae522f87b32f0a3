/*
 * Encodes and decodes the 64-byte docking record, and checks page values and raw records before
 * they are written. Each accessor reads or writes one little-endian run named in docking_layout,
 * so the record holds no state beyond its bytes. DockingInfoFromPage and DockingInfoToPage convert
 * between the page's texts and those bytes, and the second runs the shared Decode with the fields'
 * change rules. CheckDockingRecord decodes without those rules and passes the result to the same
 * field checks as CheckDockingPage, so a stored value the page would adjust is refused instead.
 */
#include "records/docking_info.h"

#include <cstdio>

#include "records/byte_order.h"
#include "records/field_check.h"
#include "rules/calendar.h"
#include "rules/field_rules.h"
#include "rules/field_tables.h"
#include "rules/numeric_text.h"

namespace ql::records {
namespace {

namespace layout = docking_layout;

// Orders dates field by field, year first, so month and day only break ties; months or days that
// are not real still compare by number.
bool DateBefore(const PageDate& a, const PageDate& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  return a.day < b.day;
}

// Sets the page from the record. With `applyRules` the texts pass through the fields'
// change rules and the controls refuse what they cannot show, as on the page; without,
// the record's values are copied as they stand (for CheckDockingRecord).
void Decode(const DockingInfoRecord& record, DockingPageValues& page, bool applyRules) {
  page.serialNumber = record.SerialNumber();
  page.version = rules::FormatWhole(record.Version());
  page.location = record.Location();
  page.autoPowerOffTime = rules::FormatWhole(record.AutoPowerOffTime());
  page.maximumBumpTime = rules::FormatWhole(record.MaximumBumpTime());
  // The date and the decision wait until the mode is known: raw mode copies them as they stand,
  // and rule mode keeps the page's old value when the control would refuse them.
  const PageDate date{record.GasExpirationYear(), record.GasExpirationMonth(),
                      record.GasExpirationDay()};
  page.gasBottleLot = rules::FormatWhole(record.GasBottleLot());
  const std::uint16_t decision = record.BumpResultDecision();
  for (std::size_t i = 0; i < kDockingSwitchCount; ++i) {
    // Any nonzero u32 ticks the box, so a stored 2 is seen only by the Flag check in
    // DockingRecordRefusal.
    page.switches[i] = record.Switch(static_cast<DockingSwitch>(i)) != 0;
  }
  if (!applyRules) {
    page.gasExpirationDate = date;
    page.bumpResultDecision = decision;
    return;
  }
  // Only serial number, location and the two times go through change rules; version and gas bottle
  // lot stay as formatted from the record.
  page.serialNumber = rules::KeepLettersAndDigits(page.serialNumber);
  page.location = rules::KeepLettersAndDigits(page.location);
  page.autoPowerOffTime = rules::AutoPowerOffTimeChanged(page.autoPowerOffTime);
  page.maximumBumpTime = rules::MaximumBumpTimeChanged(page.maximumBumpTime);
  if (IsPickerDate(date)) page.gasExpirationDate = date;
  if (decision < rules::kBumpResultDecisionItems.size()) page.bumpResultDecision = decision;
}

}  // namespace

// Both bounds are inclusive: a date equal to kPickerMinDate or kPickerMaxDate passes, because
// neither DateBefore test holds for it.
bool IsPickerDate(const PageDate& date) {
  if (!rules::IsCalendarDate(date.year, date.month, date.day)) return false;
  return !DateBefore(date, kPickerMinDate) && !DateBefore(kPickerMaxDate, date);
}

std::string FormatPageDate(const PageDate& date) {
  char text[48];
  // The 48-byte buffer fits any three ints, so the text is never cut; the widths are minimums, so
  // year 7 prints as 0007 and month 3 as 03.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::optional<PageDate> ParsePageDate(std::string_view text) {
  // The length must match the form exactly, so a one-digit month or day without its leading zero
  // is refused.
  if (text.size() != kPageDateForm.size()) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // Positions where the form has '-' must hold '-', and every other position must hold a digit,
    // so signs and spaces are refused.
    if (kPageDateForm[i] == '-' ? text[i] != '-' : !digit) return std::nullopt;
  }
  const auto number = [&](std::size_t from, std::size_t count) {
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  // Month and day offsets come from the form (5 and 8 for YYYY-MM-DD), and the year from the first
  // four characters; "0000-99-99" parses to {0, 99, 99}.
  const std::size_t month = kPageDateForm.find('M');
  const std::size_t day = kPageDateForm.find('D');
  return PageDate{number(0, 4), number(month, 2), number(day, 2)};
}

std::uint32_t DockingInfoRecord::Length() const {
  return le::LoadU32(this->bytes, layout::kLength);
}
std::string DockingInfoRecord::SerialNumber() const {
  return le::LoadText(this->bytes, layout::kSerialNumber);
}
std::uint16_t DockingInfoRecord::Version() const {
  return le::LoadU16(this->bytes, layout::kVersion);
}
std::uint16_t DockingInfoRecord::BumpResultDecision() const {
  return le::LoadU16(this->bytes, layout::kBumpResultDecision);
}
std::string DockingInfoRecord::Location() const {
  return le::LoadText(this->bytes, layout::kLocation);
}
std::uint16_t DockingInfoRecord::AutoPowerOffTime() const {
  return le::LoadU16(this->bytes, layout::kAutoPowerOffTime);
}
std::uint16_t DockingInfoRecord::MaximumBumpTime() const {
  return le::LoadU16(this->bytes, layout::kMaximumBumpTime);
}
std::uint16_t DockingInfoRecord::GasExpirationYear() const {
  return le::LoadU16(this->bytes, layout::kGasExpirationYear);
}
std::uint8_t DockingInfoRecord::GasExpirationMonth() const {
  return le::LoadU8(this->bytes, layout::kGasExpirationMonth);
}
std::uint8_t DockingInfoRecord::GasExpirationDay() const {
  return le::LoadU8(this->bytes, layout::kGasExpirationDay);
}
std::int32_t DockingInfoRecord::GasBottleLot() const {
  // The u32 is reinterpreted as signed, so bytes FF FF FF FF read as -1; SetGasBottleLot stores
  // the same bits back.
  return static_cast<std::int32_t>(le::LoadU32(this->bytes, layout::kGasBottleLot));
}
std::uint32_t DockingInfoRecord::Switch(DockingSwitch which) const {
  // layout::Switch gives offset 44 plus 4 times the index, so AllowHibernate, index 2, lies at 52.
  return le::LoadU32(this->bytes, layout::Switch(which));
}

void DockingInfoRecord::SetLength(std::uint32_t v) {
  le::StoreU32(this->bytes, layout::kLength, v);
}
void DockingInfoRecord::SetSerialNumber(std::string_view text) {
  le::StoreText(this->bytes, layout::kSerialNumber, text);
}
void DockingInfoRecord::SetVersion(std::uint16_t v) {
  le::StoreU16(this->bytes, layout::kVersion, v);
}
void DockingInfoRecord::SetBumpResultDecision(std::uint16_t v) {
  le::StoreU16(this->bytes, layout::kBumpResultDecision, v);
}
void DockingInfoRecord::SetLocation(std::string_view text) {
  le::StoreText(this->bytes, layout::kLocation, text);
}
void DockingInfoRecord::SetAutoPowerOffTime(std::uint16_t seconds) {
  le::StoreU16(this->bytes, layout::kAutoPowerOffTime, seconds);
}
void DockingInfoRecord::SetMaximumBumpTime(std::uint16_t seconds) {
  le::StoreU16(this->bytes, layout::kMaximumBumpTime, seconds);
}
void DockingInfoRecord::SetGasExpirationDate(std::uint16_t year, std::uint8_t month,
                                             std::uint8_t day) {
  le::StoreU16(this->bytes, layout::kGasExpirationYear, year);
  le::StoreU8(this->bytes, layout::kGasExpirationMonth, month);
  le::StoreU8(this->bytes, layout::kGasExpirationDay, day);
}
void DockingInfoRecord::SetGasBottleLot(std::int32_t v) {
  le::StoreU32(this->bytes, layout::kGasBottleLot, static_cast<std::uint32_t>(v));
}
void DockingInfoRecord::SetSwitch(DockingSwitch which, std::uint32_t v) {
  le::StoreU32(this->bytes, layout::Switch(which), v);
}

void LoadDockingDefaults(DockingPageValues& page) {
  page.autoPowerOffTime = "300";
  page.maximumBumpTime = "30";
  page.bumpResultDecision = 0;
  page.SetSwitch(DockingSwitch::Calibrate, true);
  page.SetSwitch(DockingSwitch::BumpTests, true);
  page.SetSwitch(DockingSwitch::UpdateDetectorConfigurations, true);
  page.SetSwitch(DockingSwitch::UpdateDetectorFirmware, true);
}

void DockingInfoFromPage(const DockingPageValues& page, DockingInfoRecord& record) {
  // Every run from offset 0 to 63 is written, so nothing from the record's earlier contents
  // survives.
  record.SetLength(kDockingInfoSize);
  record.SetSerialNumber(page.serialNumber);
  // Atoi's result is narrowed to its low 16 bits: "70000" is stored as 4464 (70000 minus 65536).
  record.SetVersion(static_cast<std::uint16_t>(rules::Atoi(page.version)));
  record.SetBumpResultDecision(static_cast<std::uint16_t>(page.bumpResultDecision));
  record.SetLocation(page.location);
  record.SetAutoPowerOffTime(static_cast<std::uint16_t>(rules::Atoi(page.autoPowerOffTime)));
  record.SetMaximumBumpTime(static_cast<std::uint16_t>(rules::Atoi(page.maximumBumpTime)));
  // Date parts are narrowed the same way; a date that passed IsPickerDate (year at most 9999) fits
  // the u16 and u8 fields unchanged.
  record.SetGasExpirationDate(static_cast<std::uint16_t>(page.gasExpirationDate.year),
                              static_cast<std::uint8_t>(page.gasExpirationDate.month),
                              static_cast<std::uint8_t>(page.gasExpirationDate.day));
  record.SetGasBottleLot(rules::Atoi(page.gasBottleLot));
  for (std::size_t i = 0; i < kDockingSwitchCount; ++i) {
    record.SetSwitch(static_cast<DockingSwitch>(i), page.switches[i] ? 1u : 0u);
  }
}

void DockingInfoToPage(const DockingInfoRecord& record, DockingPageValues& page) {
  Decode(record, page, true);
}

namespace {

// Fields are checked in page order and the first refusal is returned, so a message names only one
// field.
check::Refusal DockingPageRefusal(const DockingPageValues& page) {
  using namespace rules;
  if (auto r = check::Text(kCaptionSerialNumber, page.serialNumber, kTextFieldMax, true)) return r;
  // Version may be empty, which encodes as 0; its range is exactly what the u16 field holds.
  if (auto r = check::WholeRange(kCaptionVersion, page.version, 0, 65535, true)) return r;
  if (auto r = check::Text(kCaptionLocation, page.location, kTextFieldMax, true)) return r;
  if (auto r = check::WholeRange(kCaptionAutoPowerOffTime, page.autoPowerOffTime, kAutoPowerOffMin,
                                 kAutoPowerOffMax)) {
    return r;
  }
  if (auto r = check::WholeRange(kCaptionMaximumBumpTime, page.maximumBumpTime, kMaxBumpTimeMin,
                                 kMaxBumpTimeMax)) {
    return r;
  }
  if (!IsPickerDate(page.gasExpirationDate)) {
    return check::Outside(kCaptionGasExpirationDate, FormatPageDate(page.gasExpirationDate),
                          FormatPageDate(kPickerMinDate), FormatPageDate(kPickerMaxDate));
  }
  // Gas bottle lot is checked twice: first as a text of bounded length with any characters, then
  // as a whole number that fits the i32 field, empty allowed.
  if (auto r = check::Text(kCaptionGasBottleLot, page.gasBottleLot, kTextFieldMax, false)) return r;
  if (auto r =
          check::WholeRange(kCaptionGasBottleLot, page.gasBottleLot, INT32_MIN, INT32_MAX, true)) {
    return r;
  }
  return check::ListIndex(kCaptionBumpResultDecision, page.bumpResultDecision,
                          kBumpResultDecisionItems.size());
}

check::Refusal DockingRecordRefusal(const DockingInfoRecord& record) {
  // Switches are checked on the raw u32 before decoding, because Decode turns every nonzero value
  // into a tick and would hide a 2.
  for (std::size_t i = 0; i < kDockingSwitchCount; ++i) {
    if (auto r =
            check::Flag(kDockingSwitchLabels[i], record.Switch(static_cast<DockingSwitch>(i)))) {
      return r;
    }
  }
  DockingPageValues raw;
  // Decoded without change rules, so a stored maximum bump time of 500 reaches the range check as
  // "500" rather than the clamped 120.
  Decode(record, raw, false);
  return DockingPageRefusal(raw);
}

}  // namespace

base::Status CheckDockingPage(const DockingPageValues& page) {
  return check::AsStatus(DockingPageRefusal(page));
}

base::Status CheckDockingRecord(const DockingInfoRecord& record) {
  return check::AsStatus(DockingRecordRefusal(record));
}

}  // namespace ql::records
