// Every labelled field of each record, walked through the label table behind `records
// set`, `diff` and the change marks, and through the record's codec: a field set to
// another valid value changes bytes only inside the runs its record's layout names for it
// (and at least one of them), the table names exactly those runs, and no two fields share
// a byte. A codec, table or layout that puts a field on other bytes fails here.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "records/docking_info.h"
#include "records/docking_layout.h"
#include "records/multi_gas.h"
#include "records/multi_gas_layout.h"
#include "records/record_text.h"
#include "records/single_gas.h"
#include "records/single_gas_layout.h"
#include "tests/support/refusal.h"

namespace ql::records {
namespace {

using Runs = std::vector<ByteRun>;
using Expected = std::map<std::string, Runs>;

// The page's labels, written out here rather than taken from the table.
constexpr std::array<const char*, 3> kSingleGases = {"H2S", "CO", "O2"};
constexpr std::array<const char*, 4> kMultiGases = {"H2S", "CO", "O2", "LEL"};

std::string Grid(std::string_view caption, std::string_view gas) {
  return std::string(caption) + " " + std::string(gas);
}

// Values tried, in order, for a field that is not a switch: the first one the page
// accepts that differs from the field's value and reads back from the bytes as it was set
// is used.
const std::vector<std::string>& NumberCandidates() {
  static const std::vector<std::string> values = {
      "1",   "2",   "5",    "7",    "9",    "10",   "12",    "15",  "20",  "25",
      "30",  "45",  "60",   "90",   "100",  "120",  "200",   "300", "365", "1.0",
      "2.5", "5.0", "12.5", "19.5", "22.0", "50.0", "100.0", "n/a"};
  return values;
}

template <class Page>
std::vector<std::string> ValuesToTry(const PageField<Page>& field) {
  switch (field.form) {
    case FieldForm::Choice:
      return {field.choices.begin(), field.choices.end()};
    case FieldForm::Date:
      return {"2031-07-15", "2029-03-01"};
    case FieldForm::Text:
      return {"Z9", "QA7", "4711", "815"};
    default:
      return NumberCandidates();
  }
}

// One record type: its table, codec, a page every check accepts, and the runs its layout
// names for each label.
template <class Page>
struct Layout;

template <>
struct Layout<DockingPageValues> {
  using Record = DockingInfoRecord;
  static const auto& Fields() { return DockingFields(); }
  static DockingPageValues Valid() {
    DockingPageValues p;
    LoadDockingDefaults(p);
    p.serialNumber = "DS26";
    p.version = "132";
    p.location = "BAY3";
    p.gasExpirationDate = {2030, 1, 1};
    p.gasBottleLot = "240517";
    return p;
  }
  static Record Encode(const DockingPageValues& p) {
    Record r;
    DockingInfoFromPage(p, r);
    return r;
  }
  static DockingPageValues Decode(const Record& r) {
    DockingPageValues p;
    DockingInfoToPage(r, p);
    return p;
  }
  static auto Check(const DockingPageValues& p) { return ql::test::RefusalOf(CheckDockingPage(p)); }
  static Expected Runs() {
    namespace L = docking_layout;
    Expected e = {
        {"Serial Number", {L::kSerialNumber}},
        {"Version", {L::kVersion}},
        {"Auto Power-Off Time", {L::kAutoPowerOffTime}},
        {"Maximum Bump Time", {L::kMaximumBumpTime}},
        {"Location", {L::kLocation}},
        {"Gas Expiration Date", {L::kGasExpirationDate}},
        {"Gas Bottle Lot #", {L::kGasBottleLot}},
        {"Calibrate", {L::Switch(DockingSwitch::Calibrate)}},
        {"Bump Tests", {L::Switch(DockingSwitch::BumpTests)}},
        {"Allow Hibernate", {L::Switch(DockingSwitch::AllowHibernate)}},
        {"Update Detector Configurations",
         {L::Switch(DockingSwitch::UpdateDetectorConfigurations)}},
        {"Update Detector Firmware", {L::Switch(DockingSwitch::UpdateDetectorFirmware)}},
        {"Bump Result Decision", {L::kBumpResultDecision}},
    };
    return e;
  }
};

template <>
struct Layout<SingleGasPageValues> {
  using Record = SingleGasOptionRecord;
  static const auto& Fields() { return SingleGasFields(); }
  static SingleGasPageValues Valid() {
    SingleGasPageValues p;
    LoadSingleGasDefaults(p);
    for (auto* row : {&p.userId, &p.calibrationInterval, &p.bumpInterval, &p.selfTestInterval,
                      &p.lowAlarm, &p.highAlarm}) {
      row->checked = true;
    }
    p.userId.text = {"TECH01", "TECH02", "TECH03"};
    p.display.checked = true;
    return p;
  }
  // From zero bytes, as the page's write paths encode.
  static Record Encode(const SingleGasPageValues& p) {
    Record r;
    SingleGasOptionsFromPage(p, r);
    return r;
  }
  static SingleGasPageValues Decode(const Record& r) {
    SingleGasPageValues p;
    LoadSingleGasDefaults(p);
    SingleGasOptionsToPage(r, p);
    return p;
  }
  static auto Check(const SingleGasPageValues& p) {
    return ql::test::RefusalOf(CheckSingleGasPage(p));
  }
  static Expected Runs() {
    namespace L = single_gas_layout;
    struct Row {
      const char* caption;
      SingleGasRow row;
    };
    const Row rows[] = {
        {"User ID", SingleGasRow::UserId},
        {"Calibration Interval (Days)", SingleGasRow::CalibrationInterval},
        {"Bump Interval (Days)", SingleGasRow::BumpInterval},
        {"Self-Test Interval (Hours)", SingleGasRow::SelfTestInterval},
        {"Low Alarm", SingleGasRow::LowAlarm},
        {"High Alarm", SingleGasRow::HighAlarm},
        {"Display", SingleGasRow::Display},
    };
    Expected e;
    for (const Row& r : rows) {
      e[r.caption] = {L::RowFlag(r.row)};
      for (std::size_t gas = 0; gas < kSingleGases.size(); ++gas) {
        e[Grid(r.caption, kSingleGases[gas])] = {
            r.row == SingleGasRow::UserId ? L::UserId(gas) : L::Setting(gas, r.row)};
      }
    }
    for (std::size_t gas = 0; gas < kSingleGases.size(); ++gas) {
      e[Grid("Gas Concentration", kSingleGases[gas])] = {L::Concentration(gas)};
    }
    return e;
  }
};

template <>
struct Layout<MultiGasPageValues> {
  using Record = MultiGasOptionRecord;
  static const auto& Fields() { return MultiGasFields(); }
  static MultiGasPageValues Valid() {
    MultiGasPageValues p;
    LoadMultiGasDefaults(p);
    for (auto* row : {&p.calibrationInterval, &p.bumpInterval, &p.lowAlarm, &p.highAlarm}) {
      row->checked = true;
    }
    p.twaAlarm.checked = p.stelAlarm.checked = true;
    p.userId = {true, "TECH01"};
    p.language.checked = p.twaMethod.checked = true;
    p.twaInterval.checked = p.stelInterval.checked = p.lelFullScale.checked = true;
    return p;
  }
  static Record Encode(const MultiGasPageValues& p) {
    Record r;
    MultiGasOptionsFromPage(p, r);
    return r;
  }
  static MultiGasPageValues Decode(const Record& r) {
    MultiGasPageValues p;
    LoadMultiGasDefaults(p);
    MultiGasOptionsToPage(r, p);
    return p;
  }
  static auto Check(const MultiGasPageValues& p) {
    return ql::test::RefusalOf(CheckMultiGasPage(p));
  }
  static Expected Runs() {
    namespace L = multi_gas_layout;
    struct Row {
      const char* caption;
      MultiGasFlag flag;
      MultiGasArray array;
      std::size_t gases;
    };
    const Row rows[] = {
        {"Calibration Interval (Days)", MultiGasFlag::CalibrationInterval,
         MultiGasArray::CalibrationInterval, 4},
        {"Bump Interval (Days)", MultiGasFlag::BumpInterval, MultiGasArray::BumpInterval, 4},
        {"Low Alarm", MultiGasFlag::LowAlarm, MultiGasArray::LowAlarm, 4},
        {"High Alarm", MultiGasFlag::HighAlarm, MultiGasArray::HighAlarm, 4},
        {"TWA Alarm", MultiGasFlag::TwaAlarm, MultiGasArray::TwaAlarm, 2},
        {"STEL Alarm", MultiGasFlag::StelAlarm, MultiGasArray::StelAlarm, 2},
    };
    Expected e;
    for (const Row& r : rows) {
      e[r.caption] = {L::Flag(r.flag)};
      for (std::size_t gas = 0; gas < r.gases; ++gas) {
        e[Grid(r.caption, kMultiGases[gas])] = {L::Value(r.array, gas)};
      }
    }
    struct Option {
      const char* caption;
      MultiGasFlag flag;
      ByteRun value;
    };
    const Option options[] = {
        {"User ID / Message", MultiGasFlag::UserId, L::kUserId},
        {"Language", MultiGasFlag::Language, L::kLanguage},
        {"TWA Method", MultiGasFlag::TwaMethod, L::kTwaMethod},
        {"TWA Intr", MultiGasFlag::TwaInterval, L::kTwaInterval},
        {"STEL Intr", MultiGasFlag::StelInterval, L::kStelInterval},
        {"100% LEL", MultiGasFlag::LelFullScale, L::kLelFullScale},
    };
    for (const Option& o : options) {
      e[o.caption] = {L::Flag(o.flag)};
      e[std::string(o.caption) + " Value"] = {o.value};
    }
    e["Safe Display"] = {L::Flag(MultiGasFlag::SafeDisplay)};
    e["Dock Lock"] = {L::Flag(MultiGasFlag::DockLock)};
    e["Maintenance Notification"] = {L::Flag(MultiGasFlag::MaintenanceNotification)};
    e["Latching Alarms"] = {L::Flag(MultiGasFlag::LatchingAlarms)};
    e["Auto Zero"] = {L::Flag(MultiGasFlag::AutoZero)};
    e["LEL By Volume CH4"] = {L::Flag(MultiGasFlag::LelByVolumeCh4)};
    e["OFF Lock"] = {L::Flag(MultiGasFlag::OffLock)};
    for (std::size_t gas = 0; gas < kMultiGases.size(); ++gas) {
      e[Grid("Gas Concentration", kMultiGases[gas])] = {
          L::Value(MultiGasArray::Concentration, gas)};
    }
    return e;
  }
};

bool InRuns(const Runs& runs, std::size_t at) {
  for (const ByteRun& run : runs) {
    if (run.Holds(at)) return true;
  }
  return false;
}

std::string Describe(const Runs& runs) {
  std::string text;
  for (const ByteRun& run : runs) {
    text += "[" + std::to_string(run.offset) + ", " + std::to_string(run.End()) + ") ";
  }
  return text;
}

template <class Page>
class RecordLayout : public testing::Test {};

struct TypeNames {
  template <class Page>
  static std::string GetName(int) {
    if (std::is_same_v<Page, DockingPageValues>) return "docking";
    if (std::is_same_v<Page, SingleGasPageValues>) return "tkl";
    return "rvx";
  }
};

using PageTypes = testing::Types<DockingPageValues, SingleGasPageValues, MultiGasPageValues>;
TYPED_TEST_SUITE(RecordLayout, PageTypes, TypeNames);

// The table names every field the layout lists and no other, each on the layout's runs,
// and no byte belongs to two fields.
TYPED_TEST(RecordLayout, TableRunsAreTheLayoutsAndDoNotOverlap) {
  using L = Layout<TypeParam>;
  const Expected expected = L::Runs();
  const auto& fields = L::Fields();
  EXPECT_EQ(fields.size(), expected.size());
  for (const auto& field : fields) {
    const auto it = expected.find(field.label);
    ASSERT_NE(it, expected.end()) << field.label << " has no runs in the layout";
    EXPECT_EQ(field.bytes, it->second)
        << field.label << ": table " << Describe(field.bytes) << "layout " << Describe(it->second);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    for (std::size_t j = i + 1; j < fields.size(); ++j) {
      for (const ByteRun& a : fields[i].bytes) {
        for (const ByteRun& b : fields[j].bytes) {
          EXPECT_FALSE(Overlap(a, b)) << fields[i].label << " and " << fields[j].label;
        }
      }
    }
  }
}

// Each field set to another valid value through the table and encoded by the codec
// changes bytes of its own runs only. A row's check box may also write the values of the
// row's fields (turning a row on sends what it shows), and nothing else.
TYPED_TEST(RecordLayout, SettingAFieldChangesOnlyItsRuns) {
  using L = Layout<TypeParam>;
  const Expected expected = L::Runs();
  ASSERT_EQ(L::Check(L::Valid()), std::nullopt);
  for (const auto& field : L::Fields()) {
    SCOPED_TRACE(field.label);
    const auto own = expected.find(field.label);
    ASSERT_NE(own, expected.end());
    Runs allowed = own->second;

    TypeParam before = L::Valid();
    TypeParam after = before;
    if (field.form == FieldForm::Switch) {
      ASSERT_TRUE(field.set(before, "off"));
      ASSERT_TRUE(field.set(after, "on"));
      for (const auto& member : L::Fields()) {
        if (member.row == field.label) {
          const auto runs = expected.at(member.label);
          allowed.insert(allowed.end(), runs.begin(), runs.end());
        }
      }
    } else {
      const std::string was = field.get(L::Decode(L::Encode(before)));
      bool found = false;
      for (const std::string& value : ValuesToTry(field)) {
        TypeParam probe = before;
        if (!field.set(probe, value) || L::Check(probe)) continue;
        // Another value, read back from the bytes as it was set.
        if (value == was || field.get(L::Decode(L::Encode(probe))) != value) continue;
        after = probe;
        found = true;
        break;
      }
      ASSERT_TRUE(found) << "no other valid value to set";
    }

    const auto a = L::Encode(before).bytes;
    const auto b = L::Encode(after).bytes;
    bool ownChanged = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      EXPECT_TRUE(InRuns(allowed, i)) << "byte " << i << " changed, outside " << Describe(allowed);
      ownChanged = ownChanged || InRuns(own->second, i);
    }
    EXPECT_TRUE(ownChanged) << "no byte of " << Describe(own->second) << "changed";
  }
}

// Every record states its own length in its first four bytes, little-endian; too few bytes
// state none.
TEST(RecordLength, FirstFourBytesLittleEndian) {
  for (const RecordType type : {RecordType::Docking, RecordType::SingleGas, RecordType::MultiGas}) {
    SCOPED_TRACE(std::string(RecordTypeWord(type)));
    std::vector<std::uint8_t> bytes(RecordSize(type), 0xEE);
    bytes[0] = 0x64;
    bytes[1] = 0x03;
    bytes[2] = 0x02;
    bytes[3] = 0x01;
    EXPECT_EQ(RecordLength(type, bytes), 0x01020364u);
    EXPECT_EQ(RecordLength(type, std::span(bytes).first(3)), 0u);
  }
}

}  // namespace
}  // namespace ql::records
