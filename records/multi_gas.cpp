/*
 * Converts between the 100-byte option record and the multi-gas page's values, and checks both.
 * Three binding tables tie each per-gas row and option switch to its record flag, record array,
 * page member and caption, so encoding, decoding and checking walk the same rows. Encoding starts
 * from an all-zero record and writes only checked rows. Decoding sets check boxes from flags and
 * fills texts only for flagged rows. A record is checked by decoding it raw, without change rules,
 * into a fresh page and running the page checks on that.
 */
#include "records/multi_gas.h"

#include "records/byte_order.h"
#include "records/field_check.h"
#include "rules/field_rules.h"
#include "rules/field_tables.h"
#include "rules/numeric_text.h"

namespace ql::records {
namespace {

namespace layout = multi_gas_layout;

using Page = MultiGasPageValues;

// A row of per-gas texts: its flag, its record array, its page row and field rules.
template <std::size_t N>
struct GasRowBinding {
  MultiGasFlag flag;
  MultiGasArray array;
  // Pointer to the page's row for this binding, so one template serves all four per-gas rows and
  // both exposure rows.
  GasTextRow<N> Page::*member;
  std::string_view caption;
};

// The rows with one value for each of the kMultiGasCount gases. Encoding, decoding and checking
// loop over them in this order, which is also the order in which a page check reports the first
// refused row.
constexpr std::array<GasRowBinding<kMultiGasCount>, 4> kGasRows = {{
    {MultiGasFlag::CalibrationInterval, MultiGasArray::CalibrationInterval,
     &Page::calibrationInterval, rules::kCaptionCalibrationInterval},
    {MultiGasFlag::BumpInterval, MultiGasArray::BumpInterval, &Page::bumpInterval,
     rules::kCaptionBumpInterval},
    {MultiGasFlag::LowAlarm, MultiGasArray::LowAlarm, &Page::lowAlarm, rules::kCaptionLowAlarm},
    {MultiGasFlag::HighAlarm, MultiGasArray::HighAlarm, &Page::highAlarm, rules::kCaptionHighAlarm},
}};

// The TWA and STEL rows hold only kExposureGasCount values, so they take their own binding size.
constexpr std::array<GasRowBinding<kExposureGasCount>, 2> kExposureRows = {{
    {MultiGasFlag::TwaAlarm, MultiGasArray::TwaAlarm, &Page::twaAlarm, rules::kCaptionTwaAlarm},
    {MultiGasFlag::StelAlarm, MultiGasArray::StelAlarm, &Page::stelAlarm, rules::kCaptionStelAlarm},
}};

// Picks the limits a value is read, shown and checked with. Both interval rows share one days
// field for every gas. The exposure alarms, concentrations and alarm rows each have one field per
// gas, so `gas` must lie within the chosen table.
const rules::NumericField& GasRowField(MultiGasArray array, std::size_t gas) {
  switch (array) {
    case MultiGasArray::CalibrationInterval:
    case MultiGasArray::BumpInterval:
      return rules::kMultiGasDays;
    case MultiGasArray::TwaAlarm:
    case MultiGasArray::StelAlarm:
      return rules::kMultiGasExposureAlarm[gas];
    case MultiGasArray::Concentration:
      return rules::kMultiGasConcentration[gas];
    default:
      return rules::kMultiGasAlarm[gas];
  }
}

struct OptionBinding {
  MultiGasFlag flag;
  bool Page::*member;
};
// The seven switches that have a flag but no value; each maps straight to a page bool.
constexpr std::array<OptionBinding, 7> kOptions = {{
    {MultiGasFlag::SafeDisplay, &Page::safeDisplay},
    {MultiGasFlag::DockLock, &Page::dockLock},
    {MultiGasFlag::MaintenanceNotification, &Page::maintenanceNotification},
    {MultiGasFlag::LatchingAlarms, &Page::latchingAlarms},
    {MultiGasFlag::AutoZero, &Page::autoZero},
    {MultiGasFlag::LelByVolumeCh4, &Page::lelByVolumeCh4},
    {MultiGasFlag::OffLock, &Page::offLock},
}};

// A record value in the form its field shows it, before any change rule.
std::string ValueText(const rules::NumericField& field, std::int64_t v) {
  // Whole kinds show the stored number as it is and other kinds show it as tenths; any change rule
  // is applied by the caller.
  return rules::IsWholeKind(field.kind) ? rules::FormatWhole(v) : rules::FormatTenths(v);
}

// A field's record value; "n/a" reads as 0 for every kind.
std::int64_t TextValue(const rules::NumericField& field, const std::string& text) {
  // The "n/a" text is matched before parsing and stored as 0, which decoding turns back into "n/a"
  // for the day rows through their change rule.
  return text == rules::kNotUsedText ? 0 : rules::ReadFieldValue(field, text);
}

template <std::size_t N>
void EncodeRow(const Page& page, const GasRowBinding<N>& binding, MultiGasOptionRecord& record) {
  const auto& row = page.*binding.member;
  // An unchecked row writes nothing, so its flag and values stay as the zeroed record left them.
  if (!row.checked) return;
  record.SetFlag(binding.flag, 1);
  for (std::size_t gas = 0; gas < N; ++gas) {
    const auto v = TextValue(GasRowField(binding.array, gas), row.text[gas]);
    // The value read from the text is narrowed to the record's 16-bit slot.
    record.SetValue(binding.array, gas, static_cast<std::uint16_t>(v));
  }
}

template <std::size_t N>
void DecodeRow(const MultiGasOptionRecord& record, const GasRowBinding<N>& binding, Page& page,
               bool applyRules) {
  auto& row = page.*binding.member;
  row.checked = record.Flag(binding.flag) != 0;
  // An unflagged row keeps whatever texts it already had.
  if (!row.checked) return;
  for (std::size_t gas = 0; gas < N; ++gas) {
    const auto& field = GasRowField(binding.array, gas);
    std::string text = ValueText(field, record.Value(binding.array, gas));
    // With rules, the text goes through the field's change rule, so days of 0 become "n/a".
    // Without them the raw text is kept, so the checks see the stored value.
    row.text[gas] = applyRules ? rules::ApplyChangeRule(field, text) : text;
  }
}

void DecodeScalar(bool flagged, const rules::NumericField& field, std::int64_t v,
                  TextOption& option, bool applyRules) {
  option.checked = flagged;
  if (!flagged) return;
  std::string text = ValueText(field, v);
  option.text = applyRules ? rules::ApplyChangeRule(field, text) : text;
}

void DecodeList(bool flagged, std::uint8_t index, std::size_t items, ListOption& option,
                bool applyRules) {
  option.checked = flagged;
  // With rules, an index outside the list leaves the selection as it was. Without them the stored
  // index is copied so that ListIndex can refuse it. The check box follows the flag either way.
  if (flagged && (!applyRules || index < items)) option.index = index;
}

// See MultiGasOptionsToPage; without `applyRules` the stored values are copied as they
// stand, list indexes included, for CheckMultiGasRecord.
void Decode(const MultiGasOptionRecord& record, Page& page, bool applyRules) {
  for (const auto& binding : kGasRows) DecodeRow(record, binding, page, applyRules);
  for (const auto& binding : kExposureRows) DecodeRow(record, binding, page, applyRules);
  // Concentrations have no flag and are always decoded.
  for (std::size_t gas = 0; gas < kMultiGasCount; ++gas) {
    const auto& field = rules::kMultiGasConcentration[gas];
    std::string text = ValueText(field, record.Value(MultiGasArray::Concentration, gas));
    page.concentration[gas] = applyRules ? rules::ApplyChangeRule(field, text) : text;
  }
  // The user ID text is copied without a change rule, and only when its flag is set.
  page.userId.checked = record.Flag(MultiGasFlag::UserId) != 0;
  if (page.userId.checked) page.userId.text = record.UserId();
  DecodeList(record.Flag(MultiGasFlag::Language) != 0, record.Language(),
             rules::kLanguageItems.size(), page.language, applyRules);
  DecodeList(record.Flag(MultiGasFlag::TwaMethod) != 0, record.TwaMethod(),
             rules::kTwaMethodItems.size(), page.twaMethod, applyRules);
  DecodeScalar(record.Flag(MultiGasFlag::TwaInterval) != 0, rules::kTwaInterval,
               record.TwaInterval(), page.twaInterval, applyRules);
  DecodeScalar(record.Flag(MultiGasFlag::StelInterval) != 0, rules::kStelInterval,
               record.StelInterval(), page.stelInterval, applyRules);
  DecodeScalar(record.Flag(MultiGasFlag::LelFullScale) != 0, rules::kLelFullScale,
               record.LelFullScale(), page.lelFullScale, applyRules);
  // Switches are set both ways from their flags, so unlike the rows, a cleared flag clears the
  // page bool.
  for (const auto& option : kOptions) page.*option.member = record.Flag(option.flag) != 0;
}

template <std::size_t N>
check::Refusal CheckRow(const Page& page, const GasRowBinding<N>& binding) {
  const auto& row = page.*binding.member;
  // Unchecked rows are not looked at. Within a row the gases are checked in index order, and the
  // first refusal names the row's caption and the gas.
  if (!row.checked) return std::nullopt;
  for (std::size_t gas = 0; gas < N; ++gas) {
    if (auto r = check::NumericText(check::GasLabel(binding.caption, rules::kMultiGasNames[gas]),
                                    GasRowField(binding.array, gas), row.text[gas])) {
      return r;
    }
  }
  return std::nullopt;
}

// Indexed by flag number, so the order must follow MultiGasFlag: the twelve row and option
// captions, then the seven switch labels.
constexpr std::array<std::string_view, kMultiGasFlagCount> kFlagCaptions = {
    rules::kCaptionCalibrationInterval, rules::kCaptionBumpInterval, rules::kCaptionLowAlarm,
    rules::kCaptionHighAlarm,           rules::kCaptionTwaAlarm,     rules::kCaptionStelAlarm,
    rules::kCaptionUserIdMessage,       rules::kCaptionLanguage,     rules::kCaptionTwaMethod,
    rules::kCaptionTwaInterval,         rules::kCaptionStelInterval, rules::kCaptionLelFullScale,
    kMultiGasOptionLabels[0],           kMultiGasOptionLabels[1],    kMultiGasOptionLabels[2],
    kMultiGasOptionLabels[3],           kMultiGasOptionLabels[4],    kMultiGasOptionLabels[5],
    kMultiGasOptionLabels[6],
};
// Ties the switch labels to the end of the flag list: SafeDisplay's number plus seven must equal
// the flag count, so adding a flag after the switches fails to compile.
static_assert(static_cast<std::size_t>(MultiGasFlag::SafeDisplay) + kMultiGasOptionCount ==
              kMultiGasFlagCount);

}  // namespace

// Every accessor reads or writes `bytes` at an offset from multi_gas_layout through the
// little-endian helpers; the accessors themselves do no range checks on values.
std::uint32_t MultiGasOptionRecord::Length() const {
  return le::LoadU32(bytes, layout::kLength);
}
std::uint8_t MultiGasOptionRecord::Flag(MultiGasFlag flag) const {
  return le::LoadU8(bytes, layout::Flag(flag));
}
std::uint16_t MultiGasOptionRecord::Value(MultiGasArray array, std::size_t gas) const {
  return le::LoadU16(bytes, layout::Value(array, gas));
}
std::string MultiGasOptionRecord::UserId() const {
  return le::LoadText(bytes, layout::kUserId);
}
std::uint8_t MultiGasOptionRecord::Language() const {
  return le::LoadU8(bytes, layout::kLanguage);
}
std::uint8_t MultiGasOptionRecord::TwaMethod() const {
  return le::LoadU8(bytes, layout::kTwaMethod);
}
std::uint8_t MultiGasOptionRecord::TwaInterval() const {
  return le::LoadU8(bytes, layout::kTwaInterval);
}
std::uint8_t MultiGasOptionRecord::StelInterval() const {
  return le::LoadU8(bytes, layout::kStelInterval);
}
std::uint16_t MultiGasOptionRecord::LelFullScale() const {
  return le::LoadU16(bytes, layout::kLelFullScale);
}

void MultiGasOptionRecord::SetLength(std::uint32_t v) {
  le::StoreU32(bytes, layout::kLength, v);
}
void MultiGasOptionRecord::SetFlag(MultiGasFlag flag, std::uint8_t v) {
  le::StoreU8(bytes, layout::Flag(flag), v);
}
void MultiGasOptionRecord::SetValue(MultiGasArray array, std::size_t gas, std::uint16_t v) {
  le::StoreU16(bytes, layout::Value(array, gas), v);
}
void MultiGasOptionRecord::SetUserId(std::string_view text) {
  le::StoreText(bytes, layout::kUserId, text);
}
void MultiGasOptionRecord::SetLanguage(std::uint8_t v) {
  le::StoreU8(bytes, layout::kLanguage, v);
}
void MultiGasOptionRecord::SetTwaMethod(std::uint8_t v) {
  le::StoreU8(bytes, layout::kTwaMethod, v);
}
void MultiGasOptionRecord::SetTwaInterval(std::uint8_t hours) {
  le::StoreU8(bytes, layout::kTwaInterval, hours);
}
void MultiGasOptionRecord::SetStelInterval(std::uint8_t minutes) {
  le::StoreU8(bytes, layout::kStelInterval, minutes);
}
void MultiGasOptionRecord::SetLelFullScale(std::uint16_t tenths) {
  le::StoreU16(bytes, layout::kLelFullScale, tenths);
}

// Only texts and list indexes are set; check boxes, the user ID text and the switches keep their
// state. The day rows start at "n/a" for every gas, and the alarm rows and concentrations list
// their texts in gas column order.
void LoadMultiGasDefaults(MultiGasPageValues& page) {
  for (std::size_t gas = 0; gas < kMultiGasCount; ++gas) {
    page.calibrationInterval.text[gas] = rules::kNotUsedText;
    page.bumpInterval.text[gas] = rules::kNotUsedText;
  }
  page.lowAlarm.text = {"10.0", "30", "19.0", "10.0"};
  page.highAlarm.text = {"30.0", "60", "23.0", "30.0"};
  page.stelAlarm.text = {"10.0", "30.0"};
  page.twaAlarm.text = {"30.0", "60.0"};
  page.twaInterval.text = "8";
  page.stelInterval.text = "15";
  page.lelFullScale.text = "2.5";
  page.concentration = {"25.0", "100.0", "17.0", "50.0"};
  page.language.index = 0;   // "English"
  page.twaMethod.index = 1;  // "OSHA"
}

void MultiGasOptionsFromPage(const MultiGasPageValues& page, MultiGasOptionRecord& record) {
  // Resetting to zero bytes first means that a row or switch unchecked on the page goes out with
  // flag 0 and zero values, whatever the record held before.
  record = MultiGasOptionRecord{};
  record.SetLength(kMultiGasOptionSize);
  for (std::size_t gas = 0; gas < kMultiGasCount; ++gas) {
    const auto v = TextValue(rules::kMultiGasConcentration[gas], page.concentration[gas]);
    record.SetValue(MultiGasArray::Concentration, gas, static_cast<std::uint16_t>(v));
  }
  for (const auto& binding : kGasRows) EncodeRow(page, binding, record);
  for (const auto& binding : kExposureRows) EncodeRow(page, binding, record);
  if (page.userId.checked) {
    record.SetFlag(MultiGasFlag::UserId, 1);
    record.SetUserId(page.userId.text);
  }
  if (page.language.checked) {
    record.SetFlag(MultiGasFlag::Language, 1);
    record.SetLanguage(static_cast<std::uint8_t>(page.language.index));
  }
  if (page.twaMethod.checked) {
    record.SetFlag(MultiGasFlag::TwaMethod, 1);
    record.SetTwaMethod(static_cast<std::uint8_t>(page.twaMethod.index));
  }
  if (page.twaInterval.checked) {
    record.SetFlag(MultiGasFlag::TwaInterval, 1);
    record.SetTwaInterval(
        static_cast<std::uint8_t>(TextValue(rules::kTwaInterval, page.twaInterval.text)));
  }
  if (page.stelInterval.checked) {
    record.SetFlag(MultiGasFlag::StelInterval, 1);
    record.SetStelInterval(
        static_cast<std::uint8_t>(TextValue(rules::kStelInterval, page.stelInterval.text)));
  }
  if (page.lelFullScale.checked) {
    record.SetFlag(MultiGasFlag::LelFullScale, 1);
    record.SetLelFullScale(
        static_cast<std::uint16_t>(TextValue(rules::kLelFullScale, page.lelFullScale.text)));
  }
  for (const auto& option : kOptions) {
    // A false switch needs no store because the record was zeroed.
    if (page.*option.member) record.SetFlag(option.flag, 1);
  }
}

void MultiGasOptionsToPage(const MultiGasOptionRecord& record, MultiGasPageValues& page) {
  // Change rules are applied, so an out-of-range list index is ignored and each text appears in
  // the form the page shows it.
  Decode(record, page, true);
}

namespace {

check::Refusal MultiGasPageRefusal(const MultiGasPageValues& page) {
  using namespace rules;
  // Concentrations come first and are always checked, since they have no check box. Then come the
  // per-gas rows, the exposure rows and the single options in page order, stopping at the first
  // refusal.
  for (std::size_t gas = 0; gas < kMultiGasCount; ++gas) {
    if (auto r = check::NumericText(check::GasLabel(kCaptionGasConcentration, kMultiGasNames[gas]),
                                    kMultiGasConcentration[gas], page.concentration[gas])) {
      return r;
    }
  }
  for (const auto& binding : kGasRows) {
    if (auto r = CheckRow(page, binding)) return r;
  }
  for (const auto& binding : kExposureRows) {
    if (auto r = CheckRow(page, binding)) return r;
  }
  if (page.userId.checked) {
    if (auto r = check::Text(kCaptionUserIdMessage, page.userId.text, kTextFieldMax, false)) {
      return r;
    }
  }
  if (page.language.checked) {
    if (auto r = check::ListIndex(kCaptionLanguage, page.language.index, kLanguageItems.size())) {
      return r;
    }
  }
  if (page.twaMethod.checked) {
    if (auto r =
            check::ListIndex(kCaptionTwaMethod, page.twaMethod.index, kTwaMethodItems.size())) {
      return r;
    }
  }
  if (page.twaInterval.checked) {
    if (auto r = check::NumericText(kCaptionTwaInterval, kTwaInterval, page.twaInterval.text)) {
      return r;
    }
  }
  if (page.stelInterval.checked) {
    if (auto r = check::NumericText(kCaptionStelInterval, kStelInterval, page.stelInterval.text)) {
      return r;
    }
  }
  if (page.lelFullScale.checked) {
    if (auto r = check::NumericText(kCaptionLelFullScale, kLelFullScale, page.lelFullScale.text)) {
      return r;
    }
  }
  return std::nullopt;
}

check::Refusal MultiGasRecordRefusal(const MultiGasOptionRecord& record) {
  // Flags are checked before any value, so a record with a flag other than 0 or 1 is refused under
  // that flag's caption even when its values pass.
  for (std::size_t i = 0; i < kMultiGasFlagCount; ++i) {
    if (auto r = check::Flag(kFlagCaptions[i], record.Flag(static_cast<MultiGasFlag>(i)))) {
      return r;
    }
  }
  // A default page decoded without change rules carries the stored numbers and list indexes
  // unchanged, so the page checks refuse a value that a change rule would otherwise clamp or hide.
  MultiGasPageValues raw;
  Decode(record, raw, false);
  return MultiGasPageRefusal(raw);
}

}  // namespace

base::Status CheckMultiGasPage(const MultiGasPageValues& page) {
  return check::AsStatus(MultiGasPageRefusal(page));
}

base::Status CheckMultiGasRecord(const MultiGasOptionRecord& record) {
  return check::AsStatus(MultiGasRecordRefusal(record));
}

}  // namespace ql::records
