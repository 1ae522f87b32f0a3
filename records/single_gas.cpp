/*
 * Reads and writes the 112-byte single-gas option record at the layout's offsets, and converts it
 * to and from the single-gas page's values. Decode is the one path from record to page.
 * SingleGasOptionsToPage runs it with change rules, while the record check runs it raw so stored
 * values are judged before a rule could clamp them. Page writing, page checking and record
 * checking walk the same rows: kSettingRows binds each numeric row to its page member, and UserId
 * and Display are handled apart.
 */
#include "records/single_gas.h"

#include <cmath>
#include <limits>

#include "records/byte_order.h"
#include "records/field_check.h"
#include "rules/field_rules.h"
#include "rules/field_tables.h"
#include "rules/numeric_text.h"

namespace ql::records {
namespace {

namespace layout = single_gas_layout;

// CO is stored in whole ppm; H2S and O2 in tenths.
constexpr bool InTenths(std::size_t gas) {
  return gas != kCO;
}

// The CO concentration as a whole number. A value that no int can hold (or NaN) gives
// the most negative int, as the conversion did on the original platform; the CO field's
// cap then shows it as its maximum and the record check refuses it.
std::int32_t TruncateToInt32(double v) {
  // Written as a negated range test so NaN, which fails both comparisons, also takes the min
  // branch; 2147483647.9 passes and truncates to 2147483647, while 2147483648.0 does not pass.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(std::trunc(v));
}

// "n/a" stores 0; for H2S and O2 the text is read as tenths, for CO as a whole number.
std::uint16_t AlarmFromText(std::size_t gas, const std::string& text) {
  if (text == rules::kNotUsedText) return 0;
  return InTenths(gas) ? static_cast<std::uint16_t>(rules::AtofTenths(text))
                       : static_cast<std::uint16_t>(rules::Atoi(text));
}

// Interval rows are whole numbers; "n/a" stores 0.
std::uint16_t WholeFromText(const std::string& text) {
  if (text == rules::kNotUsedText) return 0;
  return static_cast<std::uint16_t>(rules::Atoi(text));
}

// Pairs a record row with a pointer to its page member, so one table drives reading, writing and
// the check-box state of the five numeric rows.
struct TextRowBinding {
  SingleGasRow row;
  GasTextRow<kSingleGasCount> SingleGasPageValues::*member;
};
// The rows of 16-bit numeric settings, each a GasTextRow on the page.
constexpr std::array<TextRowBinding, 5> kSettingRows = {{
    {SingleGasRow::CalibrationInterval, &SingleGasPageValues::calibrationInterval},
    {SingleGasRow::BumpInterval, &SingleGasPageValues::bumpInterval},
    {SingleGasRow::SelfTestInterval, &SingleGasPageValues::selfTestInterval},
    {SingleGasRow::LowAlarm, &SingleGasPageValues::lowAlarm},
    {SingleGasRow::HighAlarm, &SingleGasPageValues::highAlarm},
}};

// UserId and Display are not GasTextRows, so they are handled by the switch; any other row is
// looked up in kSettingRows, and a row found in neither reads as unchecked.
bool RowChecked(const SingleGasPageValues& page, SingleGasRow row) {
  switch (row) {
    case SingleGasRow::UserId:
      return page.userId.checked;
    case SingleGasRow::Display:
      return page.display.checked;
    default:
      break;
  }
  for (const auto& binding : kSettingRows) {
    if (binding.row == row) return (page.*binding.member).checked;
  }
  return false;
}

// Mirrors RowChecked; a row found in neither place changes nothing.
void SetRowChecked(SingleGasPageValues& page, SingleGasRow row, bool checked) {
  switch (row) {
    case SingleGasRow::UserId:
      page.userId.checked = checked;
      return;
    case SingleGasRow::Display:
      page.display.checked = checked;
      return;
    default:
      break;
  }
  for (const auto& binding : kSettingRows) {
    if (binding.row == row) (page.*binding.member).checked = checked;
  }
}

// The text a stored setting shows, before any change rule.
std::string SettingText(std::size_t gas, SingleGasRow row, std::uint16_t v) {
  // Only the alarm rows of H2S and O2 are shown in tenths; intervals, the CO alarms and the
  // display index are shown whole.
  const bool alarm = row == SingleGasRow::LowAlarm || row == SingleGasRow::HighAlarm;
  return alarm && InTenths(gas) ? rules::FormatTenths(v) : rules::FormatWhole(v);
}

// The change rule of a setting's field.
std::string SettingChangeRule(std::size_t gas, SingleGasRow row, const std::string& text) {
  // Self-test has its own rule, the alarms use their gas's rule, and calibration and bump
  // intervals share the interval rule.
  switch (row) {
    case SingleGasRow::SelfTestInterval:
      return rules::SelfTestIntervalChanged(text);
    case SingleGasRow::LowAlarm:
    case SingleGasRow::HighAlarm:
      return rules::ApplyChangeRule(rules::kSingleGasAlarm[gas], text);
    default:
      return rules::ApplyChangeRule(rules::kSingleGasInterval, text);
  }
}

std::string ConcentrationText(const SingleGasOptionRecord& record, std::size_t gas) {
  // H2S and O2 are divided by ten before formatting (a stored 250.0 gives 25.0); CO is truncated
  // to a whole number.
  const double stored = record.Concentration(gas);
  return InTenths(gas) ? rules::FormatOneDecimal(stored / 10.0)
                       : rules::FormatWhole(TruncateToInt32(stored));
}

// See SingleGasOptionsToPage; without `applyRules` the stored values are copied as they
// stand, list indexes included, for CheckSingleGasRecord.
void Decode(const SingleGasOptionRecord& record, SingleGasPageValues& page, bool applyRules) {
  // Any nonzero head byte checks the row, so a byte of 2 still shows as checked; only the record
  // check refuses it.
  for (std::size_t r = 0; r < kSingleGasRowCount; ++r) {
    const auto row = static_cast<SingleGasRow>(r);
    SetRowChecked(page, row, record.RowFlag(row) != 0);
  }
  // Concentrations are decoded whatever the head bytes say, since the record always carries them.
  for (std::size_t gas = 0; gas < kSingleGasCount; ++gas) {
    std::string text = ConcentrationText(record, gas);
    page.concentration[gas] =
        applyRules ? rules::ApplyChangeRule(rules::kSingleGasConcentration[gas], text) : text;
  }
  for (std::size_t gas = 0; gas < kSingleGasCount; ++gas) {
    if (record.RowFlag(SingleGasRow::UserId) != 0) page.userId.text[gas] = record.UserId(gas);
    for (const auto& binding : kSettingRows) {
      // An unflagged row leaves the page's text untouched, so whatever the page held before (its
      // start values, say) is what it shows.
      if (record.RowFlag(binding.row) == 0) continue;
      std::string text = SettingText(gas, binding.row, record.Setting(gas, binding.row));
      (page.*binding.member).text[gas] =
          applyRules ? SettingChangeRule(gas, binding.row, text) : text;
    }
    if (record.RowFlag(SingleGasRow::Display) != 0) {
      const std::uint16_t index = record.Setting(gas, SingleGasRow::Display);
      // With rules, an index past the list keeps the previous choice; raw decoding copies any
      // index so ListIndex can refuse it.
      if (!applyRules || index < rules::kSingleGasDisplayItems.size()) {
        page.display.index[gas] = index;
      }
    }
  }
}

}  // namespace

// Each accessor reads little-endian at the offset the layout gives for that field and gas.
std::uint32_t SingleGasOptionRecord::Length() const {
  return le::LoadU32(bytes, layout::kLength);
}
std::uint8_t SingleGasOptionRecord::RowFlag(SingleGasRow row) const {
  return le::LoadU8(bytes, layout::RowFlag(row));
}
double SingleGasOptionRecord::Concentration(std::size_t gas) const {
  return le::LoadF64(bytes, layout::Concentration(gas));
}
std::string SingleGasOptionRecord::UserId(std::size_t gas) const {
  return le::LoadText(bytes, layout::UserId(gas));
}
std::uint16_t SingleGasOptionRecord::Setting(std::size_t gas, SingleGasRow row) const {
  return le::LoadU16(bytes, layout::Setting(gas, row));
}

// Setters write in place at the same layout offsets, touching only that field's bytes.
void SingleGasOptionRecord::SetLength(std::uint32_t v) {
  le::StoreU32(bytes, layout::kLength, v);
}
void SingleGasOptionRecord::SetRowFlag(SingleGasRow row, std::uint8_t v) {
  le::StoreU8(bytes, layout::RowFlag(row), v);
}
void SingleGasOptionRecord::SetConcentration(std::size_t gas, double v) {
  le::StoreF64(bytes, layout::Concentration(gas), v);
}
void SingleGasOptionRecord::SetUserId(std::size_t gas, std::string_view text) {
  le::StoreText(bytes, layout::UserId(gas), text);
}
void SingleGasOptionRecord::SetSetting(std::size_t gas, SingleGasRow row, std::uint16_t v) {
  le::StoreU16(bytes, layout::Setting(gas, row), v);
}

void LoadSingleGasDefaults(SingleGasPageValues& page) {
  for (std::size_t gas = 0; gas < kSingleGasCount; ++gas) {
    page.calibrationInterval.text[gas] = rules::kNotUsedText;
    page.bumpInterval.text[gas] = rules::kNotUsedText;
    page.selfTestInterval.text[gas] = rules::kNotUsedText;
    // Index 1 of the display list; the check boxes and user IDs are left as they are.
    page.display.index[gas] = 1;  // "Sensor"
  }
  // Values are in gas order H2S, CO, O2.
  page.lowAlarm.text = {"10.0", "30", "19.0"};
  page.highAlarm.text = {"15.0", "60", "23.0"};
  page.concentration = {"25.0", "100", "18.0"};
}

void SingleGasOptionsFromPage(const SingleGasPageValues& page, SingleGasOptionRecord& record) {
  // Written whatever the check boxes say: H2S "25.0" becomes 250.0, and CO "100" becomes 100.0.
  record.SetLength(kSingleGasOptionSize);
  record.SetConcentration(kH2S, rules::Atof(page.concentration[kH2S]) * 10.0);
  record.SetConcentration(kCO, static_cast<double>(rules::Atoi(page.concentration[kCO])));
  record.SetConcentration(kO2, rules::Atof(page.concentration[kO2]) * 10.0);

  for (std::size_t r = 0; r < kSingleGasRowCount; ++r) {
    const auto row = static_cast<SingleGasRow>(r);
    // Only ever sets a flag to 1 and never clears one, so an unchecked row keeps the head byte the
    // buffer already had.
    if (RowChecked(page, row)) record.SetRowFlag(row, 1);
  }
  for (std::size_t gas = 0; gas < kSingleGasCount; ++gas) {
    if (page.userId.checked) record.SetUserId(gas, page.userId.text[gas]);
    for (const auto& binding : kSettingRows) {
      const auto& row = page.*binding.member;
      if (!row.checked) continue;
      const bool alarm =
          binding.row == SingleGasRow::LowAlarm || binding.row == SingleGasRow::HighAlarm;
      // Alarms go through the per-gas tenths conversion, and the other rows through the
      // whole-number one.
      record.SetSetting(gas, binding.row,
                        alarm ? AlarmFromText(gas, row.text[gas]) : WholeFromText(row.text[gas]));
    }
    if (page.display.checked) {
      record.SetSetting(gas, SingleGasRow::Display,
                        static_cast<std::uint16_t>(page.display.index[gas]));
    }
  }
}

void SingleGasOptionsToPage(const SingleGasOptionRecord& record, SingleGasPageValues& page) {
  Decode(record, page, true);
}

namespace {

// Checks run in a fixed order: concentrations, user IDs, the five numeric rows, then the display
// list. The first refusal is returned, so the message names the earliest bad field in that order.
check::Refusal SingleGasPageRefusal(const SingleGasPageValues& page) {
  using namespace rules;
  for (std::size_t gas = 0; gas < kSingleGasCount; ++gas) {
    if (auto r = check::NumericText(check::GasLabel(kCaptionGasConcentration, kSingleGasNames[gas]),
                                    kSingleGasConcentration[gas], page.concentration[gas])) {
      return r;
    }
  }
  // The checked flag is part of the loop condition, so an unchecked row is skipped whole.
  for (std::size_t gas = 0; gas < kSingleGasCount && page.userId.checked; ++gas) {
    if (auto r = check::Text(check::GasLabel(kCaptionUserId, kSingleGasNames[gas]),
                             page.userId.text[gas], kTextFieldMax, false)) {
      return r;
    }
  }
  struct RowCheck {
    const GasTextRow<kSingleGasCount>& row;
    std::string_view caption;
  };
  // Captions stand beside the rows because the check is chosen by comparing captions below.
  const std::array<RowCheck, 5> rows = {{
      {page.calibrationInterval, kCaptionCalibrationInterval},
      {page.bumpInterval, kCaptionBumpInterval},
      {page.selfTestInterval, kCaptionSelfTestInterval},
      {page.lowAlarm, kCaptionLowAlarm},
      {page.highAlarm, kCaptionHighAlarm},
  }};
  for (const auto& [row, caption] : rows) {
    if (!row.checked) continue;
    for (std::size_t gas = 0; gas < kSingleGasCount; ++gas) {
      const std::string label = check::GasLabel(caption, kSingleGasNames[gas]);
      check::Refusal r;
      // Self-test has its own check, alarms use the gas's alarm limits, and the remaining two rows
      // use the interval limits.
      if (caption == kCaptionSelfTestInterval) {
        r = check::SelfTestText(label, row.text[gas]);
      } else if (caption == kCaptionLowAlarm || caption == kCaptionHighAlarm) {
        r = check::NumericText(label, kSingleGasAlarm[gas], row.text[gas]);
      } else {
        r = check::NumericText(label, kSingleGasInterval, row.text[gas]);
      }
      if (r) return r;
    }
  }
  for (std::size_t gas = 0; gas < kSingleGasCount && page.display.checked; ++gas) {
    if (auto r = check::ListIndex(check::GasLabel(kCaptionDisplay, kSingleGasNames[gas]),
                                  page.display.index[gas], kSingleGasDisplayItems.size())) {
      return r;
    }
  }
  return std::nullopt;
}

// Head bytes are checked before any value, so a head byte other than 0 or 1 is reported ahead of a
// bad value in that row.
check::Refusal SingleGasRecordRefusal(const SingleGasOptionRecord& record) {
  constexpr std::array<std::string_view, kSingleGasRowCount> kRowCaptions = {
      rules::kCaptionUserId,       rules::kCaptionCalibrationInterval,
      rules::kCaptionBumpInterval, rules::kCaptionSelfTestInterval,
      rules::kCaptionLowAlarm,     rules::kCaptionHighAlarm,
      rules::kCaptionDisplay};
  for (std::size_t r = 0; r < kSingleGasRowCount; ++r) {
    if (auto refusal = check::Flag(kRowCaptions[r], record.RowFlag(static_cast<SingleGasRow>(r)))) {
      return refusal;
    }
  }
  // Default-constructed page, not LoadSingleGasDefaults: rows with a 0 head byte stay unchecked,
  // so their bytes are never checked.
  SingleGasPageValues raw;
  Decode(record, raw, false);
  return SingleGasPageRefusal(raw);
}

}  // namespace

base::Status CheckSingleGasPage(const SingleGasPageValues& page) {
  // The page and record checks share the refusal-to-status conversion, so both report the same
  // sentence form.
  return check::AsStatus(SingleGasPageRefusal(page));
}

base::Status CheckSingleGasRecord(const SingleGasOptionRecord& record) {
  return check::AsStatus(SingleGasRecordRefusal(record));
}

}  // namespace ql::records
