/*
 * Turns raw detector and docking records into labelled text fields and back. Each record type has
 * a field table, built once, whose entries pair a label and form with the byte runs they occupy,
 * an optional gating row, and get/set functions on that type's page values. Showing a record
 * decodes it into page values and reads every field. Applying edits first judges each value alone,
 * then encodes the edited page and copies only the named fields' runs into the original bytes. The
 * result is shown again and written back only if it reads exactly as asked. Text crosses the
 * boundary as escaped UTF-8 over Latin-1 bytes.
 */
#include "records/record_text.h"

#include <algorithm>
#include <array>

#include "records/byte_order.h"
#include "records/field_check.h"
#include "rules/calendar.h"
#include "rules/field_tables.h"

namespace ql::records {
namespace {

// The only texts a Switch field reads or writes; ApplyAs also compares a row's shown value against
// kOn to decide whether the row is on.
constexpr std::string_view kOn = "on";
constexpr std::string_view kOff = "off";

// Forwards to ShownText, so shown values are escaped as well as converted, and UnshownText
// reverses both.
std::string Latin1ToUtf8(std::string_view text) {
  return ShownText(text);
}

// nullopt when the text holds a character Latin-1 has no code for, or is no UTF-8.
std::optional<std::string> Utf8ToLatin1(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // ASCII bytes pass through unchanged.
    if (c < 0x80) {
      out.push_back(text[i]);
      continue;
    }
    // Latin-1 above 0x7F is exactly the two-byte UTF-8 forms led by C2 or C3. Example: é is C3 A9,
    // giving ((0xC3 & 3) << 6) | (0xA9 & 0x3F) = 0xC0 | 0x29 = 0xE9.
    if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if ((next & 0xC0) == 0x80) {
        out.push_back(static_cast<char>(((c & 0x03) << 6) | (next & 0x3F)));
        ++i;
        continue;
      }
    }
    // Any other lead byte, a C2/C3 at the very end, or a second byte that is no continuation fails
    // the whole text.
    return std::nullopt;
  }
  return out;
}

// The same control ranges ShownText escapes as \x: C0 below 0x20, and DEL through the C1 range up
// to 0x9F. Tab and newline count as controls here.
bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
  });
}

std::string_view SwitchText(bool on) {
  return on ? kOn : kOff;
}

// Exact, case-sensitive match; on failure `on` is left untouched and false tells the caller the
// text was refused.
bool ReadSwitch(std::string_view text, bool& on) {
  if (text == kOn) {
    on = true;
    return true;
  }
  if (text == kOff) {
    on = false;
    return true;
  }
  return false;
}

// An index outside the list shows as its decimal number (index 7 of a 3-item list shows "7"), so
// an odd byte stays visible. ReadItem refuses "7", so such a value can only be restated, which
// ApplyAs treats as no change.
template <class Items>
std::string ItemText(const Items& items, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return std::to_string(index);
  return std::string(items[static_cast<std::size_t>(index)]);
}

// Exact match against each item in order; the first equal item gives the index.
template <class Items>
bool ReadItem(const Items& items, std::string_view text, int& index) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == text) {
      index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

// Returns views of the items, so they stay valid only as long as `items` does.
template <class Items>
std::vector<std::string_view> ItemList(const Items& items) {
  return {items.begin(), items.end()};
}

// --- Field builders ----------------------------------------------------------------------

// `ref` reaches the field's member in a page, const or not: `[](auto& p) -> auto& {...}`.
template <class Page, class Ref>
PageField<Page> TextField(std::string label, std::vector<ByteRun> bytes, std::string row, Ref ref) {
  // get copies the member; set accepts any text of any length. Limits come later, when ApplyAs
  // runs the page check on its probe.
  PageField<Page> f;
  f.label = std::move(label);
  f.form = FieldForm::Text;
  f.bytes = std::move(bytes);
  f.row = std::move(row);
  f.get = [ref](const Page& p) { return std::string(ref(p)); };
  f.set = [ref](Page& p, std::string_view v) {
    ref(p) = std::string(v);
    return true;
  };
  return f;
}

template <class Page, class Ref>
PageField<Page> NumberField(std::string label, std::vector<ByteRun> bytes, std::string row,
                            Ref ref) {
  // Same get and set as a text field; only the form differs. A number's range and syntax are
  // judged by the page check, not here.
  PageField<Page> f = TextField<Page>(std::move(label), std::move(bytes), std::move(row), ref);
  f.form = FieldForm::Number;
  return f;
}

template <class Page, class Ref>
PageField<Page> SwitchField(std::string label, std::vector<ByteRun> bytes, Ref ref) {
  // A switch has no row, so it is never gated by another field being off.
  PageField<Page> f;
  f.label = std::move(label);
  f.form = FieldForm::Switch;
  f.bytes = std::move(bytes);
  f.get = [ref](const Page& p) { return std::string(SwitchText(ref(p))); };
  f.set = [ref](Page& p, std::string_view v) { return ReadSwitch(v, ref(p)); };
  return f;
}

template <class Page, class Items, class Ref>
PageField<Page> ChoiceField(std::string label, std::vector<ByteRun> bytes, std::string row,
                            const Items& items, Ref ref) {
  PageField<Page> f;
  f.label = std::move(label);
  f.form = FieldForm::Choice;
  f.choices = ItemList(items);
  f.bytes = std::move(bytes);
  f.row = std::move(row);
  // `items` is captured by reference, so the table passed in must outlive the field.
  f.get = [ref, &items](const Page& p) { return ItemText(items, ref(p)); };
  f.set = [ref, &items](Page& p, std::string_view v) { return ReadItem(items, v, ref(p)); };
  return f;
}

// --- The tables --------------------------------------------------------------------------

// Every field's bytes are runs of its record's layout, the same runs the codec uses.

std::vector<PageField<DockingPageValues>> BuildDockingFields() {
  using P = DockingPageValues;
  using namespace rules;
  namespace layout = docking_layout;
  // The push order is the order ShowRecord lists fields and the order DiffRecords pairs them by
  // index.
  std::vector<PageField<P>> f;
  f.push_back(TextField<P>(
      std::string(kCaptionSerialNumber), {layout::kSerialNumber}, "",
      [](auto& p) -> auto& { return p.serialNumber; }));
  f.push_back(NumberField<P>(
      std::string(kCaptionVersion), {layout::kVersion}, "",
      [](auto& p) -> auto& { return p.version; }));
  f.push_back(NumberField<P>(
      std::string(kCaptionAutoPowerOffTime), {layout::kAutoPowerOffTime}, "",
      [](auto& p) -> auto& { return p.autoPowerOffTime; }));
  f.push_back(NumberField<P>(
      std::string(kCaptionMaximumBumpTime), {layout::kMaximumBumpTime}, "",
      [](auto& p) -> auto& { return p.maximumBumpTime; }));
  f.push_back(TextField<P>(
      std::string(kCaptionLocation), {layout::kLocation}, "",
      [](auto& p) -> auto& { return p.location; }));
  PageField<P> date;
  date.label = std::string(kCaptionGasExpirationDate);
  date.form = FieldForm::Date;
  date.bytes = {layout::kGasExpirationDate};
  date.get = [](const P& p) { return FormatPageDate(p.gasExpirationDate); };
  // A false return makes ApplyAs report "is not a date" when the text has the date form, and the
  // expected form otherwise.
  date.set = [](P& p, std::string_view v) {
    // 2024-02-30 has the form but names no day: not a date, rather than out of range.
    const auto parsed = ParsePageDate(v);
    if (!parsed || !rules::IsCalendarDate(parsed->year, parsed->month, parsed->day)) return false;
    p.gasExpirationDate = *parsed;
    return true;
  };
  f.push_back(std::move(date));
  f.push_back(TextField<P>(
      std::string(kCaptionGasBottleLot), {layout::kGasBottleLot}, "",
      [](auto& p) -> auto& { return p.gasBottleLot; }));
  // The switch label at index i and the DockingSwitch with value i describe the same switch; `i`
  // is captured by value for each lambda.
  for (std::size_t i = 0; i < kDockingSwitchCount; ++i) {
    f.push_back(SwitchField<P>(
        std::string(kDockingSwitchLabels[i]),
        {layout::Switch(static_cast<DockingSwitch>(i))}, [i](auto& p) -> auto& {
          return p.switches[i];
        }));
  }
  // The list is usable only while Bump Tests is checked.
  f.push_back(ChoiceField<P>(
      std::string(kCaptionBumpResultDecision), {layout::kBumpResultDecision},
      std::string(kDockingSwitchLabels[static_cast<std::size_t>(DockingSwitch::BumpTests)]),
      kBumpResultDecisionItems, [](auto& p) -> auto& { return p.bumpResultDecision; }));
  return f;
}

std::vector<PageField<SingleGasPageValues>> BuildSingleGasFields() {
  using P = SingleGasPageValues;
  using namespace rules;
  namespace layout = single_gas_layout;
  // Display keeps list indexes instead of texts, which is why its member pointer cannot share the
  // GasTextRow type and stays null.
  struct Row {
    std::string_view caption;
    GasTextRow<kSingleGasCount> P::*member;  // null for Display
  };
  // In SingleGasRow order.
  const std::array<Row, kSingleGasRowCount> rows = {{
      {kCaptionUserId, &P::userId},
      {kCaptionCalibrationInterval, &P::calibrationInterval},
      {kCaptionBumpInterval, &P::bumpInterval},
      {kCaptionSelfTestInterval, &P::selfTestInterval},
      {kCaptionLowAlarm, &P::lowAlarm},
      {kCaptionHighAlarm, &P::highAlarm},
      {kCaptionDisplay, nullptr},
  }};
  std::vector<PageField<P>> f;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto row = static_cast<SingleGasRow>(r);
    const std::string caption(rows[r].caption);
    const auto member = rows[r].member;
    // The row's check box; its label is the bare caption, which the per-gas fields below name as
    // their row so they are gated by it.
    if (member != nullptr) {
      f.push_back(SwitchField<P>(
          caption,
          {layout::RowFlag(row)}, [member](auto& p) -> auto& { return (p.*member).checked; }));
    } else {
      f.push_back(SwitchField<P>(
          caption, {layout::RowFlag(row)}, [](auto& p) -> auto& { return p.display.checked; }));
    }
    for (std::size_t gas = 0; gas < kSingleGasCount; ++gas) {
      const std::string label = GridLabel(caption, kSingleGasNames[gas]);
      // User ID texts live in their own runs, not in the per-gas setting bytes used by the number
      // and display rows.
      if (row == SingleGasRow::UserId) {
        f.push_back(TextField<P>(
            label, {layout::UserId(gas)},
            caption, [gas](auto& p) -> auto& { return p.userId.text[gas]; }));
      } else if (member != nullptr) {
        f.push_back(NumberField<P>(
            label, {layout::Setting(gas, row)}, caption,
            [ member, gas ](auto& p) -> auto& { return (p.*member).text[gas]; }));
      } else {
        f.push_back(ChoiceField<P>(
            label, {layout::Setting(gas, row)}, caption,
            kSingleGasDisplayItems, [gas](auto& p) -> auto& { return p.display.index[gas]; }));
      }
    }
  }
  // Concentrations have an empty row, so they can be edited whatever the row boxes say.
  for (std::size_t gas = 0; gas < kSingleGasCount; ++gas) {
    f.push_back(NumberField<P>(
        GridLabel(kCaptionGasConcentration, kSingleGasNames[gas]), {layout::Concentration(gas)},
        "", [gas](auto& p) -> auto& { return p.concentration[gas]; }));
  }
  return f;
}

std::vector<PageField<MultiGasPageValues>> BuildMultiGasFields() {
  using P = MultiGasPageValues;
  using namespace rules;
  namespace layout = multi_gas_layout;
  struct Row {
    std::string_view caption;
    MultiGasFlag flag;
    MultiGasArray array;
  };
  constexpr std::array<Row, 6> rows = {{
      {kCaptionCalibrationInterval, MultiGasFlag::CalibrationInterval,
       MultiGasArray::CalibrationInterval},
      {kCaptionBumpInterval, MultiGasFlag::BumpInterval, MultiGasArray::BumpInterval},
      {kCaptionLowAlarm, MultiGasFlag::LowAlarm, MultiGasArray::LowAlarm},
      {kCaptionHighAlarm, MultiGasFlag::HighAlarm, MultiGasArray::HighAlarm},
      {kCaptionTwaAlarm, MultiGasFlag::TwaAlarm, MultiGasArray::TwaAlarm},
      {kCaptionStelAlarm, MultiGasFlag::StelAlarm, MultiGasArray::StelAlarm},
  }};
  // The exposure rows hold two gases and the others four, so their members have different types
  // and need separate arrays. Rows 0–3 index `wide`; rows 4 and 5 index `narrow` at r - 4, so
  // `rows` must list the four-gas rows first.
  const std::array<GasTextRow<kMultiGasCount> P::*, 4> wide = {
      &P::calibrationInterval, &P::bumpInterval, &P::lowAlarm, &P::highAlarm};
  const std::array<GasTextRow<kExposureGasCount> P::*, 2> narrow = {&P::twaAlarm, &P::stelAlarm};

  std::vector<PageField<P>> f;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string caption(rows[r].caption);
    if (r < wide.size()) {
      const auto member = wide[r];
      f.push_back(SwitchField<P>(
          caption, {layout::Flag(rows[r].flag)}, [member](auto& p) -> auto& {
            return (p.*member).checked;
          }));
    } else {
      const auto member = narrow[r - wide.size()];
      f.push_back(SwitchField<P>(
          caption, {layout::Flag(rows[r].flag)}, [member](auto& p) -> auto& {
            return (p.*member).checked;
          }));
    }
    // ArrayEntries gives 4 for the first four rows and 2 for TWA and STEL, so those two rows only
    // use the first two gas names.
    for (std::size_t gas = 0; gas < layout::ArrayEntries(rows[r].array); ++gas) {
      const std::vector<ByteRun> bytes = {layout::Value(rows[r].array, gas)};
      const std::string label = GridLabel(caption, kMultiGasNames[gas]);
      if (r < wide.size()) {
        const auto member = wide[r];
        f.push_back(NumberField<P>(
            label, bytes, caption,
            [ member, gas ](auto& p) -> auto& { return (p.*member).text[gas]; }));
      } else {
        const auto member = narrow[r - wide.size()];
        f.push_back(NumberField<P>(
            label, bytes, caption,
            [ member, gas ](auto& p) -> auto& { return (p.*member).text[gas]; }));
      }
    }
  }

  // Adds a bare check box with no row, for options whose value field, if any, is pushed
  // separately.
  const auto option = [&](std::string_view caption, MultiGasFlag which, auto box) {
    f.push_back(SwitchField<P>(std::string(caption), {layout::Flag(which)}, box));
  };
  option(
      kCaptionUserIdMessage, MultiGasFlag::UserId,
      [](auto& p) -> auto& { return p.userId.checked; });
  f.push_back(TextField<P>(
      ValueLabel(kCaptionUserIdMessage), {layout::kUserId}, std::string(kCaptionUserIdMessage),
      [](auto& p) -> auto& { return p.userId.text; }));
  option(
      kCaptionLanguage, MultiGasFlag::Language,
      [](auto& p) -> auto& { return p.language.checked; });
  f.push_back(ChoiceField<P>(
      ValueLabel(kCaptionLanguage), {layout::kLanguage}, std::string(kCaptionLanguage),
      kLanguageItems, [](auto& p) -> auto& { return p.language.index; }));
  option(
      kCaptionTwaMethod, MultiGasFlag::TwaMethod,
      [](auto& p) -> auto& { return p.twaMethod.checked; });
  f.push_back(ChoiceField<P>(
      ValueLabel(kCaptionTwaMethod), {layout::kTwaMethod}, std::string(kCaptionTwaMethod),
      kTwaMethodItems, [](auto& p) -> auto& { return p.twaMethod.index; }));
  // Adds a box and its value field, labelled "<caption> Value" with the caption as its row, so the
  // value is gated by the box. InTableTerms relies on this pairing.
  const auto scalar = [&](std::string_view caption, MultiGasFlag which, ByteRun run,
                          TextOption P::*member) {
    f.push_back(SwitchField<P>(
        std::string(caption),
        {layout::Flag(which)}, [member](auto& p) -> auto& { return (p.*member).checked; }));
    f.push_back(NumberField<P>(
        ValueLabel(caption), {run},
        std::string(caption), [member](auto& p) -> auto& { return (p.*member).text; }));
  };
  scalar(kCaptionTwaInterval, MultiGasFlag::TwaInterval, layout::kTwaInterval, &P::twaInterval);
  scalar(kCaptionStelInterval, MultiGasFlag::StelInterval, layout::kStelInterval, &P::stelInterval);
  scalar(kCaptionLelFullScale, MultiGasFlag::LelFullScale, layout::kLelFullScale, &P::lelFullScale);

  // In flag order, SafeDisplay first.
  const std::array<bool P::*, kMultiGasOptionCount> options = {
      &P::safeDisplay,    &P::dockLock, &P::maintenanceNotification,
      &P::latchingAlarms, &P::autoZero, &P::lelByVolumeCh4,
      &P::offLock};
  // The flag for option i is SafeDisplay + i, which holds only while the labels, this array and
  // the enum all list the options in the same order from SafeDisplay on.
  for (std::size_t i = 0; i < options.size(); ++i) {
    const auto member = options[i];
    option(
        kMultiGasOptionLabels[i],
        static_cast<MultiGasFlag>(static_cast<std::size_t>(MultiGasFlag::SafeDisplay) + i),
        [member](auto& p) -> auto& { return p.*member; });
  }
  // Concentrations, like the single-gas ones, have no row and are always editable.
  for (std::size_t gas = 0; gas < kMultiGasCount; ++gas) {
    f.push_back(NumberField<P>(
        GridLabel(kCaptionGasConcentration, kMultiGasNames[gas]),
        {layout::Value(MultiGasArray::Concentration, gas)},
        "", [gas](auto& p) -> auto& { return p.concentration[gas]; }));
  }
  return f;
}

// --- Per-record operations ---------------------------------------------------------------

template <class Page>
struct Ops;

// Each Ops specialisation gives the templates below one interface per record type: its record,
// field table, codec calls, checks, read-only labels and a probe page.
template <>
struct Ops<DockingPageValues> {
  using Record = DockingInfoRecord;
  static const auto& Fields() { return DockingFields(); }
  static void Defaults(DockingPageValues& p) { LoadDockingDefaults(p); }
  static void ToPage(const Record& r, DockingPageValues& p) { DockingInfoToPage(r, p); }
  static void FromPage(const DockingPageValues& p, Record& r) { DockingInfoFromPage(p, r); }
  static auto CheckPage(const DockingPageValues& p) { return CheckDockingPage(p); }
  static auto CheckRecord(const Record& r) { return CheckDockingRecord(r); }
  // Fields the page shows but never lets the technician change.
  static bool ReadOnly(std::string_view label) {
    // ApplyAs refuses a change to these labels but lets a technician restate the shown value.
    return label == rules::kCaptionSerialNumber || label == rules::kCaptionVersion ||
           label == kDockingSwitchLabels[static_cast<std::size_t>(DockingSwitch::AllowHibernate)];
  }
  // Page values every check accepts, to judge one field's value alone.
  static DockingPageValues Valid() {
    // The probe starts from defaults with a fixed gas expiration date; ApplyAs sets one field on
    // it and runs the page check, so any refusal belongs to that field.
    DockingPageValues p;
    LoadDockingDefaults(p);
    p.gasExpirationDate = {2030, 1, 1};
    return p;
  }
};

template <>
struct Ops<SingleGasPageValues> {
  using Record = SingleGasOptionRecord;
  static const auto& Fields() { return SingleGasFields(); }
  static void Defaults(SingleGasPageValues& p) { LoadSingleGasDefaults(p); }
  static void ToPage(const Record& r, SingleGasPageValues& p) { SingleGasOptionsToPage(r, p); }
  // From zero bytes, as the page's write paths encode: a row turned off must give its
  // flag 0 (only the named fields' bytes are taken from the result).
  static void FromPage(const SingleGasPageValues& p, Record& r) {
    // Unlike the other two types, whose FromPage writes over a copy of the original record.
    r = Record{};
    SingleGasOptionsFromPage(p, r);
  }
  static auto CheckPage(const SingleGasPageValues& p) { return CheckSingleGasPage(p); }
  static auto CheckRecord(const Record& r) { return CheckSingleGasRecord(r); }
  static bool ReadOnly(std::string_view) { return false; }
  static SingleGasPageValues Valid() {
    SingleGasPageValues p;
    LoadSingleGasDefaults(p);
    // Every row is turned on in the probe.
    for (auto* row : {&p.userId, &p.calibrationInterval, &p.bumpInterval, &p.selfTestInterval,
                      &p.lowAlarm, &p.highAlarm}) {
      row->checked = true;
    }
    p.display.checked = true;
    return p;
  }
};

template <>
struct Ops<MultiGasPageValues> {
  using Record = MultiGasOptionRecord;
  static const auto& Fields() { return MultiGasFields(); }
  static void Defaults(MultiGasPageValues& p) { LoadMultiGasDefaults(p); }
  static void ToPage(const Record& r, MultiGasPageValues& p) { MultiGasOptionsToPage(r, p); }
  static void FromPage(const MultiGasPageValues& p, Record& r) { MultiGasOptionsFromPage(p, r); }
  static auto CheckPage(const MultiGasPageValues& p) { return CheckMultiGasPage(p); }
  static auto CheckRecord(const Record& r) { return CheckMultiGasRecord(r); }
  // The page keeps the language but never shows it.
  static bool ReadOnly(std::string_view label) {
    // Both the language box and its value field count as read-only.
    return label == rules::kCaptionLanguage || label == ValueLabel(rules::kCaptionLanguage);
  }
  static MultiGasPageValues Valid() {
    MultiGasPageValues p;
    LoadMultiGasDefaults(p);
    for (auto* row : {&p.calibrationInterval, &p.bumpInterval, &p.lowAlarm, &p.highAlarm}) {
      row->checked = true;
    }
    p.twaAlarm.checked = p.stelAlarm.checked = true;
    p.userId.checked = p.language.checked = p.twaMethod.checked = true;
    p.twaInterval.checked = p.stelInterval.checked = p.lelFullScale.checked = true;
    return p;
  }
};

// True for the check box of a detector row: a one-byte flag that other fields follow.
template <class Page>
bool IsRowFlag(const PageField<Page>& field) {
  // A row flag is a one-byte switch that some other field names as its row. Example: the
  // calibration-interval box qualifies because every calibration grid field names it; a plain
  // option such as Safe Display does not.
  if (field.form != FieldForm::Switch || field.bytes.size() != 1 || field.bytes[0].size != 1) {
    return false;
  }
  const auto& fields = Ops<Page>::Fields();
  return std::any_of(fields.begin(), fields.end(),
                     [&](const auto& other) { return other.row == field.label; });
}

// The page values of a record. A row that is off shows what its bytes hold (read as if it
// were on), not the page's start texts: the bytes are kept, and a diff or a row turned on
// must see them.
template <class Page>
Page Shown(const typename Ops<Page>::Record& record) {
  // Every row flag is forced to 1 in a copy, so ToPage reads the values of rows that are off as if
  // they were on.
  auto allRows = record;
  for (const auto& field : Ops<Page>::Fields()) {
    if (IsRowFlag(field)) allRows.bytes[field.bytes[0].offset] = 1;
  }
  Page page;
  // Defaults fill whatever ToPage does not write.
  Ops<Page>::Defaults(page);
  Ops<Page>::ToPage(allRows, page);
  // The boxes are then set back from the real flag bytes; any nonzero byte shows as on.
  for (const auto& field : Ops<Page>::Fields()) {
    if (IsRowFlag(field)) field.set(page, record.bytes[field.bytes[0].offset] != 0 ? kOn : kOff);
  }
  return page;
}

template <class Record>
Record Load(std::span<const std::uint8_t> bytes) {
  Record record;
  // Extra input bytes are ignored and a shorter input fills only the front of the record.
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.bytes.size()), record.bytes.begin());
  return record;
}

template <class Page>
std::vector<ShownField> ShowAs(std::span<const std::uint8_t> bytes) {
  // Values are escaped on the way out, so a control byte or backslash in a record never breaks the
  // one-line-per-field text.
  const Page page = Shown<Page>(Load<typename Ops<Page>::Record>(bytes));
  std::vector<ShownField> shown;
  for (const auto& field : Ops<Page>::Fields()) {
    shown.push_back({field.label, Latin1ToUtf8(field.get(page))});
  }
  return shown;
}

template <class Page>
const PageField<Page>* Find(std::string_view label) {
  for (const auto& field : Ops<Page>::Fields()) {
    if (field.label == label) return &field;
  }
  return nullptr;
}

// The text held in a run, up to its first NUL.
std::string_view RunText(std::span<const std::uint8_t> bytes, const ByteRun& run) {
  // Expects the run to lie inside `bytes`. With no NUL the whole run is the text; with "AB" then
  // NUL then leftovers, the text is "AB", so bytes after the NUL never count as a difference.
  const auto* start = reinterpret_cast<const char*>(bytes.data() + run.offset);
  std::string_view text(start, run.size);
  return text.substr(0, text.find('\0'));
}

// True when the record's bytes of `field` differ from what the page writes for the value
// it shows (a value the page changed on reading, or a flag byte other than 0 and 1).
template <class Page>
bool BytesDisagree(const PageField<Page>& field, std::span<const std::uint8_t> held,
                   std::span<const std::uint8_t> written) {
  // Text runs are compared as text up to the first NUL; every other form compares each byte
  // exactly.
  for (const auto& run : field.bytes) {
    if (field.form == FieldForm::Text) {
      if (RunText(held, run) != RunText(written, run)) return true;
    } else if (!std::equal(held.begin() + static_cast<std::ptrdiff_t>(run.offset),
                           held.begin() + static_cast<std::ptrdiff_t>(run.offset + run.size),
                           written.begin() + static_cast<std::ptrdiff_t>(run.offset))) {
      return true;
    }
  }
  return false;
}

// A record check names a one-field row's value by the row's caption, which this table
// gives to the row's check box; such a sentence is put in the value field's name. (A
// flag byte other than 0 and 1, "is outside 0 to 1", stays with the box.)
template <class Page>
std::string InTableTerms(const std::string& refusal) {
  // Example: a refusal "<caption>: <reason>" finds "<caption> Value"; if that field's row is the
  // caption, the sentence becomes "<caption> Value: <reason>". Otherwise, and for the 0-to-1 flag
  // message, it is only escaped.
  const auto colon = refusal.find(": ");
  if (colon != std::string::npos && refusal.find(" is outside 0 to 1") == std::string::npos) {
    const std::string caption = refusal.substr(0, colon);
    const auto* field = Find<Page>(ValueLabel(caption));
    if (field != nullptr && field->row == caption) {
      return Latin1ToUtf8(field->label + refusal.substr(colon));
    }
  }
  return Latin1ToUtf8(refusal);
}

template <class Page>
std::optional<std::string> ApplyAs(std::span<std::uint8_t> bytes,
                                   std::span<const FieldEdit> edits) {
  using O = Ops<Page>;
  using Record = typename O::Record;
  // Stages: judge each edit alone, check row gating, encode, copy the named fields' runs, confirm
  // the result reads as asked, and only then write to `bytes`.
  const Record original = Load<Record>(bytes);
  const Page shown = Shown<Page>(original);
  Page edited = shown;

  // Fields already handled, used to refuse a field named twice and to know which runs to copy.
  std::vector<const PageField<Page>*> named;
  for (const FieldEdit& edit : edits) {
    const PageField<Page>* field = Find<Page>(edit.label);
    if (field == nullptr) return edit.label + ": no such field";
    if (std::find(named.begin(), named.end(), field) != named.end()) {
      return edit.label + ": named more than once";
    }
    // Checked before UnshownText, which also converts, so a failure there can only be a bad escape
    // and the messages stay distinct.
    if (!Utf8ToLatin1(edit.value)) {
      return edit.label + ": " + edit.value + " holds a character the record cannot hold";
    }
    const auto value = UnshownText(edit.value);
    if (!value) {
      return edit.label + ": " + edit.value +
             " holds a backslash that starts no escape (\\\\ for a backslash)";
    }
    // Tested after unescaping, so "\n" or "\x01" spell a control character and are refused like a
    // raw one.
    if (HasControlCharacter(*value)) return edit.label + ": the value holds a control character";
    if (O::ReadOnly(field->label) && *value != field->get(shown)) {
      return edit.label + ": the page does not let this field change";
    }
    // A value restated as shown is no change (a row that is off may show a value out of
    // range); any other value alone, against the page's own limits.
    if (*value == field->get(shown)) {
      named.push_back(field);
      continue;
    }
    // A fresh valid page per edit, so earlier edits cannot affect whether this value is accepted.
    Page probe = O::Valid();
    if (!field->set(probe, *value)) {
      std::string message = edit.label + ": " + edit.value + " is not ";
      // Text and number setters never fail, so only switches, dates and choice lists reach this
      // message.
      switch (field->form) {
        case FieldForm::Switch:
          message += "one of on, off";
          break;
        case FieldForm::Date:
          // Parsed but refused means a form-correct day that does not exist; a parse failure also
          // names the expected form.
          message +=
              ParsePageDate(*value) ? "a date" : "a date (" + std::string(kPageDateForm) + ")";
          break;
        default: {
          message += "one of ";
          for (std::size_t i = 0; i < field->choices.size(); ++i) {
            if (i != 0) message += ", ";
            message += field->choices[i];
          }
          break;
        }
      }
      return message;
    }
    // The check's sentence keeps its part from the colon on but takes this edit's label, since the
    // check names a row's value by its caption.
    if (const base::Status refusal = O::CheckPage(probe); !refusal.ok()) {
      // The probe holds no other refusable value, so the sentence is about this field;
      // it is named by this table's label (the check names a row's value by its caption).
      const auto colon = refusal.message.find(": ");
      return edit.label +
             Latin1ToUtf8(refusal.message.substr(colon == std::string::npos ? 0 : colon));
    }
    field->set(edited, *value);
    named.push_back(field);
  }

  // A field whose row is off cannot be typed into on the page; restating its shown value
  // is still fine (a record's text fed back unchanged).
  for (const auto* field : named) {
    if (field->row.empty() || field->get(edited) == field->get(shown)) continue;
    // The row's state as edited decides, not as it was in the record.
    if (Find<Page>(field->row)->get(edited) != kOn) {
      return field->label + ": " + field->row + " is off, so the field cannot change";
    }
  }

  // `baseline` is what the page would write for the values as shown, `encoded` what it writes for
  // the edited values; both start from the original.
  Record baseline = original;
  O::FromPage(shown, baseline);
  Record encoded = original;
  O::FromPage(edited, encoded);

  // Starts as the original, so bytes of fields not named are never touched.
  Record result = original;
  const auto take = [&](const PageField<Page>& field) {
    for (const auto& run : field.bytes) {
      std::copy_n(encoded.bytes.begin() + static_cast<std::ptrdiff_t>(run.offset), run.size,
                  result.bytes.begin() + static_cast<std::ptrdiff_t>(run.offset));
    }
  };
  for (const auto* field : named) {
    const bool changed = field->get(edited) != field->get(shown);
    const bool rowOn = field->row.empty() || Find<Page>(field->row)->get(edited) == kOn;
    // A restated field is also rewritten when its row is on and its bytes differ from what the
    // page writes. Example: a flag byte of 2 shows "on"; restating "on" writes 1.
    if (changed || (rowOn && BytesDisagree(*field, original.bytes, baseline.bytes))) take(*field);
    // Checking a row writes the values its fields show, as the page's Write does.
    if (field->form == FieldForm::Switch && changed && field->get(edited) == kOn) {
      for (const auto& member : O::Fields()) {
        if (member.row == field->label) take(member);
      }
    }
  }

  // What the record now shows must be exactly what was asked for and nothing else.
  const Page check = Shown<Page>(result);
  for (const auto& field : O::Fields()) {
    if (field.get(check) != field.get(edited)) {
      return field.label + ": the record would show " + Latin1ToUtf8(field.get(check)) +
             " instead of " + Latin1ToUtf8(field.get(edited)) + "; nothing was changed";
    }
  }
  // A set never turns a record the page accepts into one it refuses (a row turned on
  // whose kept value is out of range, say).
  if (O::CheckRecord(original).ok()) {
    if (const base::Status refusal = O::CheckRecord(result); !refusal.ok()) {
      return InTableTerms<Page>(refusal.message);
    }
  }
  // The only write to the caller's bytes; ApplyEdits has already made their size equal the
  // record's.
  std::copy(result.bytes.begin(), result.bytes.end(), bytes.begin());
  return std::nullopt;
}

template <class Page>
std::optional<std::string> WarningAs(std::span<const std::uint8_t> bytes) {
  // The record check's refusal, worded with this table's labels, or nullopt when the record
  // passes.
  const base::Status refusal = Ops<Page>::CheckRecord(Load<typename Ops<Page>::Record>(bytes));
  if (!refusal.ok()) return InTableTerms<Page>(refusal.message);
  return std::nullopt;
}

}  // namespace

// Backslash is doubled so UnshownText can undo every escape. Example: 0xE9 becomes C3 A9, 0x01
// becomes "\x01", and a tab becomes "\t".
std::string ShownText(std::string_view latin1) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(latin1.size());
  for (char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '\\') {
      out += "\\\\";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    } else if (c < 0x80) {
      out.push_back(ch);
    } else {
      // Only bytes 0xA0 to 0xFF reach here, so c >> 6 is 2 or 3 and the lead byte is C2 or C3, the
      // two leads Utf8ToLatin1 accepts.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Converts to Latin-1 first, then decodes escapes, so "\xe9" and "é" both give byte 0xE9. Hex
// digits may be upper or lower case.
std::optional<std::string> UnshownText(std::string_view shown) {
  const auto latin1 = Utf8ToLatin1(shown);
  if (!latin1) return std::nullopt;
  const auto hexDigit = [](char h) -> int {
    if (h >= '0' && h <= '9') return h - '0';
    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
    return -1;
  };
  std::string out;
  const std::string& in = *latin1;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out.push_back(in[i]);
      continue;
    }
    // A backslash as the last character starts no escape.
    if (i + 1 >= in.size()) return std::nullopt;
    const char kind = in[++i];
    if (kind == '\\') {
      out.push_back('\\');
    } else if (kind == 'n') {
      out.push_back('\n');
    } else if (kind == 'r') {
      out.push_back('\r');
    } else if (kind == 't') {
      out.push_back('\t');
    } else if (kind == 'x' && i + 2 < in.size() && hexDigit(in[i + 1]) >= 0 &&
               hexDigit(in[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexDigit(in[i + 1]) * 16 + hexDigit(in[i + 2])));
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// Built on first call by a function-local static; Find's pointers and ChoiceField's captures rely
// on these tables never being rebuilt or moved.
const std::vector<PageField<DockingPageValues>>& DockingFields() {
  static const auto fields = BuildDockingFields();
  return fields;
}
const std::vector<PageField<SingleGasPageValues>>& SingleGasFields() {
  static const auto fields = BuildSingleGasFields();
  return fields;
}
const std::vector<PageField<MultiGasPageValues>>& MultiGasFields() {
  static const auto fields = BuildMultiGasFields();
  return fields;
}

// InTableTerms builds the same label from a check's caption, so this wording must match the one
// used in the tables.
std::string ValueLabel(std::string_view caption) {
  return std::string(caption) + " Value";
}

std::string GridLabel(std::string_view caption, std::string_view gas) {
  std::string label(caption);
  label += ' ';
  label += gas;
  return label;
}

// 0 for a value outside the enum, which no record size can match.
std::size_t RecordSize(RecordType type) {
  switch (type) {
    case RecordType::Docking:
      return kDockingInfoSize;
    case RecordType::SingleGas:
      return kSingleGasOptionSize;
    case RecordType::MultiGas:
      return kMultiGasOptionSize;
  }
  return 0;
}

// The first type in list order whose size matches wins.
std::optional<RecordType> RecordTypeOfSize(std::size_t size) {
  for (RecordType type : {RecordType::Docking, RecordType::SingleGas, RecordType::MultiGas}) {
    if (RecordSize(type) == size) return type;
  }
  return std::nullopt;
}

// The u32 the record stores for its own size, or 0 when the layout's run is not four bytes or the
// input is too short to hold it.
std::uint32_t RecordLength(RecordType type, std::span<const std::uint8_t> bytes) {
  ByteRun run;
  switch (type) {
    case RecordType::Docking:
      run = docking_layout::kLength;
      break;
    case RecordType::SingleGas:
      run = single_gas_layout::kLength;
      break;
    case RecordType::MultiGas:
      run = multi_gas_layout::kLength;
      break;
  }
  if (run.size != 4 || bytes.size() < run.End()) return 0;
  return le::LoadU32(bytes, run);
}

std::string_view RecordTypeWord(RecordType type) {
  switch (type) {
    case RecordType::Docking:
      return "docking";
    case RecordType::SingleGas:
      return "tkl";
    case RecordType::MultiGas:
      return "rvx";
  }
  return "";
}

// Empty for a value outside the enum.
std::vector<ShownField> ShowRecord(RecordType type, std::span<const std::uint8_t> bytes) {
  switch (type) {
    case RecordType::Docking:
      return ShowAs<DockingPageValues>(bytes);
    case RecordType::SingleGas:
      return ShowAs<SingleGasPageValues>(bytes);
    case RecordType::MultiGas:
      return ShowAs<MultiGasPageValues>(bytes);
  }
  return {};
}

// One "Label: value" line per field, the form ParseRecordText reads back. Values are escaped, so a
// newline inside a value cannot split a line.
std::string RecordText(RecordType type, std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const auto& field : ShowRecord(type, bytes)) {
    text += field.label;
    text += ": ";
    text += field.value;
    text += '\n';
  }
  return text;
}

std::optional<std::string> RecordWarning(RecordType type, std::span<const std::uint8_t> bytes) {
  switch (type) {
    case RecordType::Docking:
      return WarningAs<DockingPageValues>(bytes);
    case RecordType::SingleGas:
      return WarningAs<SingleGasPageValues>(bytes);
    case RecordType::MultiGas:
      return WarningAs<MultiGasPageValues>(bytes);
  }
  return std::nullopt;
}

// Splits at the first '=', so the value may contain '=' but the label may not.
std::optional<FieldEdit> ParseAssignment(std::string_view text) {
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return FieldEdit{std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))};
}

// Lines are numbered from 1, blank ones included. A trailing CR is dropped, blank lines are
// skipped, and the text splits at the first ": ", keeping the value verbatim.
ParsedText ParseRecordText(std::string_view text) {
  ParsedText parsed;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const auto colon = line.find(": ");
    if (colon == std::string_view::npos) {
      // The first malformed line discards every edit read so far, so a caller gets either all
      // edits or an error.
      parsed.edits.clear();
      parsed.error = "line " + std::to_string(lineNumber) + ": not \"Label: value\"";
      return parsed;
    }
    parsed.edits.push_back(
        {std::string(line.substr(0, colon)), std::string(line.substr(colon + 2))});
  }
  return parsed;
}

base::Status ApplyEdits(RecordType type, std::span<std::uint8_t> bytes,
                        std::span<const FieldEdit> edits) {
  // Exact size is required here, unlike ShowRecord, which reads whatever prefix it is given.
  if (bytes.size() != RecordSize(type)) {
    return check::AsStatus(std::string("the record has the wrong length"));
  }
  switch (type) {
    case RecordType::Docking:
      return check::AsStatus(ApplyAs<DockingPageValues>(bytes, edits));
    case RecordType::SingleGas:
      return check::AsStatus(ApplyAs<SingleGasPageValues>(bytes, edits));
    case RecordType::MultiGas:
      return check::AsStatus(ApplyAs<MultiGasPageValues>(bytes, edits));
  }
  return check::AsStatus(std::string("unknown record type"));
}

// Both lists come from the same table in the same order, so fields pair by index; values are
// compared in their escaped shown form.
std::vector<FieldDifference> DiffRecords(RecordType type, std::span<const std::uint8_t> a,
                                         std::span<const std::uint8_t> b) {
  const auto before = ShowRecord(type, a);
  const auto after = ShowRecord(type, b);
  std::vector<FieldDifference> differences;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (before[i].value != after[i].value) {
      differences.push_back({before[i].label, before[i].value, after[i].value});
    }
  }
  return differences;
}

}  // namespace ql::records
