// The checks of page values that a command-line writer runs before it sends anything.

#include <gtest/gtest.h>

#include "records/docking_info.h"
#include "records/multi_gas.h"
#include "records/single_gas.h"
#include "tests/support/refusal.h"

namespace ql::records {
namespace {

// This starts from the docking defaults and adds a serial number and a real expiration date. Every
// case below edits one field of this page, so the refusal it expects names that field.
DockingPageValues GoodDockingPage() {
  DockingPageValues page;
  LoadDockingDefaults(page);
  page.serialNumber = "SN1";
  page.gasExpirationDate = {2027, 1, 31};
  return page;
}

// Every row's check box is set because unchecked rows are skipped by the check (see
// UncheckedRowsAreNotWrittenSoNotChecked). With the boxes set, an edit to any row's cell is
// actually checked.
SingleGasPageValues GoodSingleGasPage() {
  SingleGasPageValues page;
  LoadSingleGasDefaults(page);
  page.userId.checked = page.calibrationInterval.checked = page.bumpInterval.checked =
      page.selfTestInterval.checked = page.lowAlarm.checked = page.highAlarm.checked =
          page.display.checked = true;
  return page;
}

// As with the single-gas page, each listed row and option is checked, so the cases below that edit
// them reach the check.
MultiGasPageValues GoodMultiGasPage() {
  MultiGasPageValues page;
  LoadMultiGasDefaults(page);
  page.calibrationInterval.checked = page.bumpInterval.checked = page.lowAlarm.checked =
      page.highAlarm.checked = page.twaAlarm.checked = page.stelAlarm.checked = true;
  page.userId.checked = page.language.checked = page.twaMethod.checked = true;
  page.twaInterval.checked = page.stelInterval.checked = page.lelFullScale.checked = true;
  return page;
}

// Each check should return no refusal for the good pages, and the parameterised cases build on
// those pages.
TEST(PageChecks, StartValuesPass) {
  EXPECT_EQ(ql::test::RefusalOf(CheckDockingPage(GoodDockingPage())), std::nullopt);
  EXPECT_EQ(ql::test::RefusalOf(CheckSingleGasPage(GoodSingleGasPage())), std::nullopt);
  EXPECT_EQ(ql::test::RefusalOf(CheckMultiGasPage(GoodMultiGasPage())), std::nullopt);
}

// A case has a test name, a function that breaks one field of a good page, and the exact refusal
// text expected.
struct DockingCase {
  const char* name;
  void (*edit)(DockingPageValues&);
  const char* refusal;
};
void PrintTo(const DockingCase& c, std::ostream* os) {
  *os << c.name;
}

class DockingChecks : public ::testing::TestWithParam<DockingCase> {};
// A refusal reads as the field label, then the typed text, then either the allowed range or the
// reason it is not a number or is too long.
TEST_P(DockingChecks, FirstRefusedField) {
  DockingPageValues page = GoodDockingPage();
  GetParam().edit(page);
  EXPECT_EQ(ql::test::RefusalOf(CheckDockingPage(page)),
            std::optional<std::string>(GetParam().refusal));
}
INSTANTIATE_TEST_SUITE_P(
    Fields, DockingChecks,
    ::testing::Values(
        DockingCase{"BumpTimeAbove", [](DockingPageValues& p) { p.maximumBumpTime = "500"; },
                    "Maximum Bump Time: 500 is outside 20 to 120"},
        DockingCase{"BumpTimeBelow", [](DockingPageValues& p) { p.maximumBumpTime = "5"; },
                    "Maximum Bump Time: 5 is outside 20 to 120"},
        DockingCase{"PowerOffNotYetLeft", [](DockingPageValues& p) { p.autoPowerOffTime = "1"; },
                    "Auto Power-Off Time: 1 is outside 60 to 3600"},
        DockingCase{"PowerOffNotANumber", [](DockingPageValues& p) { p.autoPowerOffTime = "5min"; },
                    "Auto Power-Off Time: 5min is not a number"},
        DockingCase{"LocationPunctuation", [](DockingPageValues& p) { p.location = "A-B"; },
                    "Location: A-B may hold letters and digits only"},
        DockingCase{"SerialTooLong", [](DockingPageValues& p) { p.serialNumber = "ABCDEFGHIJKLM"; },
                    "Serial Number: ABCDEFGHIJKLM is longer than 12 characters"},
        DockingCase{"VersionTooLarge", [](DockingPageValues& p) { p.version = "70000"; },
                    "Version: 70000 is outside 0 to 65535"},
        DockingCase{"LotTooLarge", [](DockingPageValues& p) { p.gasBottleLot = "99999999999"; },
                    "Gas Bottle Lot #: 99999999999 is outside -2147483648 to 2147483647"},
        DockingCase{"NoDate", [](DockingPageValues& p) { p.gasExpirationDate = {}; },
                    "Gas Expiration Date: 0000-00-00 is outside 1752-09-14 to 9999-12-31"},
        DockingCase{"NotADay",
                    [](DockingPageValues& p) {
                      // 2027 is not a leap year, so this is no real day. It gets the same range
                      // message as the empty date 0000-00-00 above.
                      p.gasExpirationDate = {2027, 2, 29};
                    },
                    "Gas Expiration Date: 2027-02-29 is outside 1752-09-14 to 9999-12-31"},
        DockingCase{"DecisionOutsideList", [](DockingPageValues& p) { p.bumpResultDecision = 3; },
                    "Bump Result Decision: 3 is outside 0 to 2"}),
    [](const auto& row) { return std::string(row.param.name); });

// Emptied version and lot fields pass the check. So does a lot of "-1", which is inside the signed
// 32-bit range that LotTooLarge shows: -2147483648 to 2147483647.
TEST(DockingChecks, EmptyVersionAndLotOfAFreshPagePass) {
  DockingPageValues page = GoodDockingPage();
  page.version.clear();
  page.gasBottleLot.clear();
  EXPECT_EQ(ql::test::RefusalOf(CheckDockingPage(page)), std::nullopt);
  page.gasBottleLot = "-1";  // as a station may report it
  EXPECT_EQ(ql::test::RefusalOf(CheckDockingPage(page)), std::nullopt);
}

// Setting values straight into the record bypasses the page. A maximum bump time of 500 decodes to
// a page showing 120, which passes, while CheckDockingRecord still reports the raw 500. A switch
// of 2 is outside 0 to 1. An all-zero record is refused for an Auto Power-Off Time of 0, which is
// below 60.
TEST(DockingChecks, RecordCheckSeesWhatDecodingWouldClamp) {
  DockingInfoRecord record;
  DockingInfoFromPage(GoodDockingPage(), record);
  EXPECT_EQ(ql::test::RefusalOf(CheckDockingRecord(record)), std::nullopt);

  record.SetMaximumBumpTime(500);
  DockingPageValues shown = GoodDockingPage();
  DockingInfoToPage(record, shown);
  EXPECT_EQ(shown.maximumBumpTime, "120");  // the page would show and send 120
  EXPECT_EQ(ql::test::RefusalOf(CheckDockingPage(shown)), std::nullopt);
  EXPECT_EQ(ql::test::RefusalOf(CheckDockingRecord(record)),
            "Maximum Bump Time: 500 is outside 20 to 120");

  record.SetMaximumBumpTime(30);
  record.SetSwitch(DockingSwitch::AllowHibernate, 2);
  EXPECT_EQ(ql::test::RefusalOf(CheckDockingRecord(record)),
            "Allow Hibernate: 2 is outside 0 to 1");

  DockingInfoRecord zeros;  // a station that was never set up
  EXPECT_EQ(ql::test::RefusalOf(CheckDockingRecord(zeros)),
            "Auto Power-Off Time: 0 is outside 60 to 3600");
}

struct SingleGasCase {
  const char* name;
  void (*edit)(SingleGasPageValues&);
  const char* refusal;
};
void PrintTo(const SingleGasCase& c, std::ostream* os) {
  *os << c.name;
}

class SingleGasChecks : public ::testing::TestWithParam<SingleGasCase> {};
// Each case changes one gas cell (kCO, kO2 or kH2S) of one row, or one gas's concentration.
TEST_P(SingleGasChecks, FirstRefusedField) {
  SingleGasPageValues page = GoodSingleGasPage();
  GetParam().edit(page);
  EXPECT_EQ(ql::test::RefusalOf(CheckSingleGasPage(page)),
            std::optional<std::string>(GetParam().refusal));
}
// The cases show the per-gas forms. H2S and O2 alarms take one decimal, as in 100.1 outside 0.1 to
// 100.0. CO alarms are whole numbers, so "30.5" is not a number. "n/a" is refused as a
// concentration, although NotUsedAndZeroPass shows it accepted in alarm cells.
INSTANTIATE_TEST_SUITE_P(
    Fields, SingleGasChecks,
    ::testing::Values(
        SingleGasCase{"SelfTestStillBeingTyped",
                      [](SingleGasPageValues& p) { p.selfTestInterval.text[kCO] = "1"; },
                      "Self-Test Interval (Hours) CO: 1 is outside 8 to 20"},
        SingleGasCase{"CalibrationAboveAYear",
                      [](SingleGasPageValues& p) { p.calibrationInterval.text[kO2] = "366"; },
                      "Calibration Interval (Days) O2: 366 is outside 1 to 365"},
        SingleGasCase{"H2sLowAlarmAbove",
                      [](SingleGasPageValues& p) { p.lowAlarm.text[kH2S] = "100.1"; },
                      "Low Alarm H2S: 100.1 is outside 0.1 to 100.0"},
        SingleGasCase{"CoHighAlarmAbove",
                      [](SingleGasPageValues& p) { p.highAlarm.text[kCO] = "301"; },
                      "High Alarm CO: 301 is outside 1 to 300"},
        SingleGasCase{"CoAlarmWithDecimals",
                      [](SingleGasPageValues& p) { p.highAlarm.text[kCO] = "30.5"; },
                      "High Alarm CO: 30.5 is not a number"},
        SingleGasCase{"O2AlarmAbove",
                      [](SingleGasPageValues& p) { p.highAlarm.text[kO2] = "35.0"; },
                      "High Alarm O2: 35.0 is outside 0.1 to 30.0"},
        SingleGasCase{"ConcentrationNotUsedIsNotANumber",
                      [](SingleGasPageValues& p) { p.concentration[kH2S] = "n/a"; },
                      "Gas Concentration H2S: n/a is not a number"},
        SingleGasCase{"CoConcentrationAbove",
                      [](SingleGasPageValues& p) { p.concentration[kCO] = "501"; },
                      "Gas Concentration CO: 501 is outside 0 to 500"},
        SingleGasCase{"UserIdTooLong",
                      [](SingleGasPageValues& p) { p.userId.text[kCO] = "0123456789ABC"; },
                      "User ID CO: 0123456789ABC is longer than 12 characters"},
        SingleGasCase{"DisplayOutsideList",
                      [](SingleGasPageValues& p) { p.display.index[kH2S] = -1; },
                      "Display H2S: -1 is outside 0 to 1"}),
    [](const auto& row) { return std::string(row.param.name); });

// The low-alarm row is unchecked, so its out-of-range 999 for H2S is not written and raises no
// refusal.
TEST(SingleGasChecks, UncheckedRowsAreNotWrittenSoNotChecked) {
  SingleGasPageValues page = GoodSingleGasPage();
  page.lowAlarm.checked = false;
  page.lowAlarm.text[kH2S] = "999";
  EXPECT_EQ(ql::test::RefusalOf(CheckSingleGasPage(page)), std::nullopt);
}

// "0" and "0.0" pass although the ranges above start at 8 hours and 0.1. "n/a" passes in these
// interval and alarm cells.
TEST(SingleGasChecks, NotUsedAndZeroPass) {
  SingleGasPageValues page = GoodSingleGasPage();
  page.lowAlarm.text = {"n/a", "n/a", "0.0"};
  page.selfTestInterval.text = {"0", "n/a", "20"};
  EXPECT_EQ(ql::test::RefusalOf(CheckSingleGasPage(page)), std::nullopt);
}

// The raw H2S low-alarm setting 2000 is reported as "200.0", so the record holds tenths here; 100
// is read as 10.0 and passes. A NaN concentration prints as "nan". A row flag of 3 is named
// without a gas because the flag belongs to the whole row.
TEST(SingleGasChecks, RecordCheckRefusesWhatThePageWouldClamp) {
  SingleGasOptionRecord record;
  SingleGasOptionsFromPage(GoodSingleGasPage(), record);
  EXPECT_EQ(ql::test::RefusalOf(CheckSingleGasRecord(record)), std::nullopt);
  record.SetSetting(kH2S, SingleGasRow::LowAlarm, 2000);
  EXPECT_EQ(ql::test::RefusalOf(CheckSingleGasRecord(record)),
            "Low Alarm H2S: 200.0 is outside 0.1 to 100.0");
  record.SetSetting(kH2S, SingleGasRow::LowAlarm, 100);
  record.SetConcentration(kO2, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(ql::test::RefusalOf(CheckSingleGasRecord(record)),
            "Gas Concentration O2: nan is not a number");
  record.SetConcentration(kO2, 180.0);
  record.SetRowFlag(SingleGasRow::HighAlarm, 3);
  EXPECT_EQ(ql::test::RefusalOf(CheckSingleGasRecord(record)), "High Alarm: 3 is outside 0 to 1");
}

struct MultiGasCase {
  const char* name;
  void (*edit)(MultiGasPageValues&);
  const char* refusal;
};
void PrintTo(const MultiGasCase& c, std::ostream* os) {
  *os << c.name;
}

class MultiGasChecks : public ::testing::TestWithParam<MultiGasCase> {};
// This works like the single-gas cases, but multi-gas rows also include TWA and STEL alarms and
// four gases, LEL among them.
TEST_P(MultiGasChecks, FirstRefusedField) {
  MultiGasPageValues page = GoodMultiGasPage();
  GetParam().edit(page);
  EXPECT_EQ(ql::test::RefusalOf(CheckMultiGasPage(page)),
            std::optional<std::string>(GetParam().refusal));
}
// Unlike the single-gas page, a multi-gas CO concentration takes one decimal. So "500.5" is
// refused as outside 0.0 to 500.0, not as "not a number". Bump interval days must be whole: "1.5"
// is not a number.
INSTANTIATE_TEST_SUITE_P(
    Fields, MultiGasChecks,
    ::testing::Values(MultiGasCase{"LelFullScaleNotYetLeft",
                                   [](MultiGasPageValues& p) { p.lelFullScale.text = "7.0"; },
                                   "100% LEL: 7.0 is outside 1.0 to 5.0"},
                      MultiGasCase{"TwaIntervalNotYetLeft",
                                   [](MultiGasPageValues& p) { p.twaInterval.text = "2"; },
                                   "TWA Intr: 2 is outside 4 to 16"},
                      MultiGasCase{"StelIntervalAbove",
                                   [](MultiGasPageValues& p) { p.stelInterval.text = "16"; },
                                   "STEL Intr: 16 is outside 5 to 15"},
                      MultiGasCase{"CoConcentrationTypedPastTheWholeCap",
                                   [](MultiGasPageValues& p) { p.concentration[kCO] = "500.5"; },
                                   "Gas Concentration CO: 500.5 is outside 0.0 to 500.0"},
                      MultiGasCase{"CoLowAlarmAbove",
                                   [](MultiGasPageValues& p) { p.lowAlarm.text[kCO] = "300.5"; },
                                   "Low Alarm CO: 300.5 is outside 0.1 to 300.0"},
                      MultiGasCase{"StelAlarmAbove",
                                   [](MultiGasPageValues& p) { p.stelAlarm.text[kH2S] = "100.5"; },
                                   "STEL Alarm H2S: 100.5 is outside 0.1 to 100.0"},
                      MultiGasCase{"LanguageOutsideList",
                                   [](MultiGasPageValues& p) { p.language.index = 6; },
                                   "Language: 6 is outside 0 to 5"},
                      MultiGasCase{"DaysNotANumber",
                                   [](MultiGasPageValues& p) { p.bumpInterval.text[kLEL] = "1.5"; },
                                   "Bump Interval (Days) LEL: 1.5 is not a number"}),
    [](const auto& row) { return std::string(row.param.name); });

// A TWA interval of 40 set in the record is refused, and 8 restores a value inside 4 to 16. A flag
// byte of 255 is then refused against 0 to 1.
TEST(MultiGasChecks, RecordCheckRefusesWhatThePageWouldClamp) {
  MultiGasOptionRecord record;
  MultiGasOptionsFromPage(GoodMultiGasPage(), record);
  EXPECT_EQ(ql::test::RefusalOf(CheckMultiGasRecord(record)), std::nullopt);
  record.SetTwaInterval(40);
  EXPECT_EQ(ql::test::RefusalOf(CheckMultiGasRecord(record)), "TWA Intr: 40 is outside 4 to 16");
  record.SetTwaInterval(8);
  record.SetFlag(MultiGasFlag::OffLock, 255);
  EXPECT_EQ(ql::test::RefusalOf(CheckMultiGasRecord(record)), "OFF Lock: 255 is outside 0 to 1");
}

// Whatever passes the check is encoded faithfully: decoding the bytes shows the same
// values again.
TEST(PageChecks, CheckedValuesSurviveEncodeAndDecode) {
  const MultiGasPageValues page = GoodMultiGasPage();
  MultiGasOptionRecord record;
  MultiGasOptionsFromPage(page, record);
  EXPECT_EQ(ql::test::RefusalOf(CheckMultiGasRecord(record)), std::nullopt);
  // decoded is not loaded with defaults first, so the compared texts and index are expected to
  // come from decoding the record.
  MultiGasPageValues decoded;
  MultiGasOptionsToPage(record, decoded);
  // The four low alarms come back with one decimal each, in the gas order H2S, CO, O2, LEL that
  // the layout test uses.
  EXPECT_EQ(decoded.lowAlarm.text, (std::array<std::string, 4>{"10.0", "30.0", "19.0", "10.0"}));
  EXPECT_EQ(decoded.lelFullScale.text, "2.5");
  EXPECT_EQ(decoded.twaMethod.index, 1);
}

}  // namespace
}  // namespace ql::records
