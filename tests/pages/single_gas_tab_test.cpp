// The single-gas (TKL) detector page through its widgets: the numeric field kinds and the
// self-test interval as typed, stepped and left, the rows' enabling, every control by its
// id, a record shown and encoded again, the Read and Write buttons in both transfer modes
// (with the older YBR.cfg on the drive), and the firmware block with its TKL renaming.

#include "pages/single_gas_tab.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include "pages/control_id.h"
#include "pages/field_widgets.h"
#include "records/firmware.h"
#include "records/single_gas.h"
#include "tests/pages/fake_host.h"

using ql::RecordType;
using ql::pages::ArrowPair;
using ql::pages::cDlgYBRTab;
using ql::pages::Control;
using ql::pages::FindControl;
using ql::pages::PageFrame;
using ql::records::kCO;
using ql::records::kH2S;
using ql::records::kO2;
using ql::records::SingleGasOptionRecord;
using ql::records::SingleGasRow;
using ql::testsupport::FakeHost;

// Lets the Arrow enum travel through a QTest data column, so arrows_data can add it with addColumn
// and arrows can read it back with QFETCH.
Q_DECLARE_METATYPE(ql::rules::Arrow)

namespace {

namespace fs = std::filesystem;

// Row check box ids in record order, and each row's three field ids.
constexpr int kRowBoxes[] = {1027, 1028, 1031, 1033, 1035, 1037, 1038};
// Indexed [row][gas], with gas in the order H2S, CO, O2 that everyControlHasItsIdAndName uses to
// build names. Row r here is opened by kRowBoxes[r]; for example, box 1035 (row 4) enables 1020,
// 1022 and 1024.
constexpr int kRowFields[7][3] = {
    {1006, 1007, 1008}, {1009, 1010, 1011}, {1013, 1014, 1015}, {1016, 1017, 1018},
    {1020, 1022, 1024}, {1026, 1043, 1045}, {1048, 1005, 1012},
};
// The arrow pairs beside the row fields. After EnablePage(false) every one of them must be
// disabled. In the name check each needs only a non-empty accessible name.
constexpr int kOptionArrows[] = {1052, 1055, 1057, 1058, 1059, 1060, 1063, 1064,
                                 1065, 1066, 1067, 1068, 1069, 1070, 1071};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, because
// both iterators then compare equal.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the parent folders first, so a test can place a file at a nested path such as
// Config/YBR/YBR.cfg on a fresh temporary drive.
void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Builds a firmware image that the page accepts for the single-gas type. The body is a known byte
// pattern, so a test can compare what was sent or copied with what was built here.
std::vector<std::uint8_t> ValidTklFirmware() {
  std::vector<std::uint8_t> bare(2500);
  // Counts up from 3 in 8-bit steps, wrapping after 255, so every byte of the 2500 is set and not
  // all bytes are equal.
  std::iota(bare.begin(), bare.end(), std::uint8_t{3});
  const auto tag = ql::records::MakeFirmwareTag(RecordType::SingleGas, "1.07");
  return *ql::records::PackFirmwareImage(bare, *tag);
}

// Copies the 8 bytes out with memcpy instead of casting the pointer. The offset into the byte
// array need not suit a double's alignment.
double DoubleAt(const SingleGasOptionRecord& record, std::size_t offset) {
  double value = 0;
  std::memcpy(&value, record.bytes.data() + offset, sizeof value);
  return value;
}

// Every row flagged, every field set to a value the page shows as it is.
SingleGasOptionRecord SampleRecord() {
  // Length 112 is also the file size that usbWriteThenRead expects for TKL.cfg, and the size of
  // the arrays that PageToRecord fills.
  SingleGasOptionRecord record;
  record.SetLength(112);
  for (std::size_t row = 0; row < ql::records::kSingleGasRowCount; ++row) {
    record.SetRowFlag(static_cast<SingleGasRow>(row), 1);
  }
  // Concentrations are stored at ten times their shown value for H2S and O2, but not for CO. The
  // page shows 250.0, 100.0 and 180.0 as 25.0, 100 and 18.0.
  record.SetConcentration(kH2S, 250.0);
  record.SetConcentration(kCO, 100.0);
  record.SetConcentration(kO2, 180.0);
  // The first id has 12 characters, the most a User ID field keeps when typed, so the full-length
  // case is also round-tripped.
  const char* ids[] = {"H2SUNIT00001", "CO-2", "O2"};
  // A calibration interval of 0 is shown as "n/a" (field 1010 in recordRoundTrip), and 365 is the
  // top of the interval range.
  const std::uint16_t calibration[] = {180, 0, 365};
  const std::uint16_t selfTest[] = {8, 20, 12};
  // H2S and O2 alarm values are in tenths and CO in whole units: 100 shows as 10.0, 35 as 35 and
  // 195 as 19.5.
  const std::uint16_t low[] = {100, 35, 195};
  const std::uint16_t high[] = {1000, 300, 235};
  for (std::size_t gas = 0; gas < 3; ++gas) {
    record.SetUserId(gas, ids[gas]);
    record.SetSetting(gas, SingleGasRow::CalibrationInterval, calibration[gas]);
    // Bump intervals of 1, 2 and 3 are not among the texts checked in recordRoundTrip, but
    // PageToRecord must still encode them back unchanged.
    record.SetSetting(gas, SingleGasRow::BumpInterval, static_cast<std::uint16_t>(gas + 1));
    record.SetSetting(gas, SingleGasRow::SelfTestInterval, selfTest[gas]);
    record.SetSetting(gas, SingleGasRow::LowAlarm, low[gas]);
    record.SetSetting(gas, SingleGasRow::HighAlarm, high[gas]);
    // Alternates 0, 1, 0. Display H2S shows item 0 ("Life") and Display CO shows item 1
    // ("Sensor").
    record.SetSetting(gas, SingleGasRow::Display, static_cast<std::uint16_t>(gas % 2));
  }
  return record;
}

// Members are destroyed in reverse order, so the window, and with it the page, goes before host.
// The page is built on a reference to host, so host must outlive it.
struct Fixture {
  FakeHost host;
  QWidget window;
  cDlgYBRTab* page;
  // A second widget to move focus to; leaving a field is what applies its leave rule.
  QLineEdit* other;

  // Both widgets are parented to window, which owns them and deletes them with it.
  Fixture() : page(new cDlgYBRTab(host, &window)), other(new QLineEdit(&window)) {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(page);
    layout->addWidget(other);
    // A new page reports itself disabled (see startValues), so the fixture enables it before any
    // typing or clicking.
    page->EnablePage(true);
    window.show();
    // Only warns if the window is not exposed. A test that depends on focus or mouse events would
    // then fail on its own checks.
    if (!QTest::qWaitForWindowExposed(&window)) qWarning("window not exposed");
  }

  // Looks a control up by its id and stops the whole run with qFatal when it is absent, instead of
  // letting a null pointer fail later.
  template <typename T>
  T* Get(int id) {
    T* control = Control<T>(page, id);
    if (control == nullptr) qFatal("control %d missing", id);
    return control;
  }
  QLineEdit* Edit(int id) { return Get<QLineEdit>(id); }
  // A check box takes clicks on its box and caption only, so click its box.
  void Click(int id) {
    auto* button = Get<QAbstractButton>(id);
    // The check box indicator is taken as a square as tall as the button at its left edge. Its
    // centre is therefore (h/2, h/2); the centre of a wide check box may fall on empty space past
    // the caption.
    const QPoint at = qobject_cast<QCheckBox*>(button) != nullptr
                          ? QPoint(button->height() / 2, button->height() / 2)
                          : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
  }
};

}  // namespace

class SingleGasTabTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs on a bare page that is not enabled and not shown, so these are the texts and states the
  // constructor sets.
  void startValues() {
    FakeHost host;
    cDlgYBRTab page(host);
    // Calibration, bump and self-test intervals all start as "n/a". The alarm and concentration
    // fields start with the numbers listed next.
    for (int id : {1009, 1010, 1011, 1013, 1014, 1015, 1016, 1017, 1018}) {
      QCOMPARE(Control<QLineEdit>(&page, id)->text(), QString("n/a"));
    }
    const std::pair<int, const char*> texts[] = {
        {1020, "10.0"}, {1022, "30"},   {1024, "19.0"}, {1026, "15.0"}, {1043, "60"},
        {1045, "23.0"}, {1199, "25.0"}, {1200, "100"},  {1203, "18.0"},
    };
    for (const auto& [id, text] : texts) {
      QCOMPARE(Control<QLineEdit>(&page, id)->text(), QString(text));
    }
    // The three Display lists hold two items and start on the second, "Sensor".
    for (int id : {1048, 1005, 1012}) {
      auto* list = Control<QComboBox>(&page, id);
      QCOMPARE(list->count(), 2);
      QCOMPARE(list->itemText(0), QString("Life"));
      QCOMPARE(list->currentText(), QString("Sensor"));
    }
    for (int id : kRowBoxes) QVERIFY(!Control<QCheckBox>(&page, id)->isChecked());
    // A new page reports itself disabled until EnablePage(true) is called.
    QVERIFY(!page.PageEnabled());
  }

  // Each row gives the text shown right after typing and the text after focus leaves. The two
  // differ only where a partial value is kept while typing and corrected on leaving.
  void typingAndLeaving_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("afterLeave");
    QTest::newRow("interval above 365") << 1009 << "400"
                                        << "365"
                                        << "365";
    QTest::newRow("interval letters removed") << 1013 << "12a3"
                                              << "123"
                                              << "123";
    QTest::newRow("interval zero is n/a") << 1011 << "0"
                                          << "n/a"
                                          << "n/a";
    QTest::newRow("interval letters only") << 1014 << "abc"
                                           << "n/a"
                                           << "n/a";
    QTest::newRow("interval no point") << 1010 << "1.5"
                                       << "15"
                                       << "15";
    QTest::newRow("H2S alarm one decimal") << 1020 << "1.5"
                                           << "1.5"
                                           << "1.5";
    QTest::newRow("H2S alarm above 100.0") << 1026 << "150"
                                           << "100.0"
                                           << "100.0";
    QTest::newRow("CO alarm whole numbers") << 1022 << "1.5"
                                            << "15"
                                            << "15";
    QTest::newRow("CO alarm above 300") << 1043 << "400"
                                        << "300"
                                        << "300";
    QTest::newRow("O2 alarm above 30.0") << 1045 << "35"
                                         << "30.0"
                                         << "30.0";
    // Self-test accepts 8 to 20. A "1" can still begin 10 to 19, so it is kept while typing and
    // raised to the lower limit 8 when left.
    QTest::newRow("self-test 1 is typing in progress") << 1016 << "1"
                                                       << "1"
                                                       << "8";
    QTest::newRow("self-test 1 then 5") << 1017 << "15"
                                        << "15"
                                        << "15";
    // No value in 8 to 20 begins with 5, so "5" becomes the lower limit 8 at once.
    QTest::newRow("self-test 5 gives 8") << 1018 << "5"
                                         << "8"
                                         << "8";
    QTest::newRow("self-test above 20") << 1016 << "25"
                                        << "20"
                                        << "20";
    // Zero is held while typing here but becomes "n/a" on leaving. In the interval fields it
    // becomes "n/a" at once.
    QTest::newRow("self-test 0 left is n/a") << 1016 << "0"
                                             << "0"
                                             << "n/a";
    QTest::newRow("user id at most 12") << 1006 << "ABCDEFGHIJKLMN"
                                        << "ABCDEFGHIJKL"
                                        << "ABCDEFGHIJKL";
    QTest::newRow("CO concentration above 500") << 1200 << "650"
                                                << "500"
                                                << "500";
    QTest::newRow("H2S concentration above 100.0") << 1199 << "150"
                                                   << "100.0"
                                                   << "100.0";
    QTest::newRow("O2 concentration may be 0") << 1203 << "0"
                                               << "0"
                                               << "0";
  }
  // Types each character through key events, so the page's typing rules apply as they would to a
  // user. setText would bypass them.
  void typingAndLeaving() {
    QFETCH(int, id);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, afterLeave);
    Fixture f;
    for (int box : kRowBoxes) f.Click(box);  // every row open for typing
    QLineEdit* edit = f.Edit(id);
    QVERIFY(edit->isEnabled());
    edit->setFocus();
    // Selecting all makes the typed text replace the field's start text, not add to it.
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
    // After the page corrects the text, the cursor must still sit at its end, so further typing
    // continues after the corrected value.
    QCOMPARE(edit->cursorPosition(), static_cast<int>(shown.size()));
    // Moving focus to the other widget fires the field's leave rule. The text compared next is the
    // result.
    f.other->setFocus();
    QCOMPARE(edit->text(), afterLeave);
  }

  // rowBox 0 marks the concentration fields, which have no row box and are open whenever the page
  // is enabled. Those fields stop at their limits (0, 500) instead of turning to "n/a".
  void arrows_data() {
    QTest::addColumn<int>("arrowsId");
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<int>("rowBox");  // 0: the field has no row
    QTest::addColumn<QString>("start");
    QTest::addColumn<ql::rules::Arrow>("arrow");
    QTest::addColumn<QString>("shown");
    using ql::rules::Arrow;
    QTest::newRow("self-test n/a up") << 1063 << 1016 << 1033 << "n/a" << Arrow::Up << "8";
    QTest::newRow("self-test 8 down") << 1064 << 1017 << 1033 << "8" << Arrow::Down << "n/a";
    QTest::newRow("self-test 20 up stays") << 1065 << 1018 << 1033 << "20" << Arrow::Up << "20";
    QTest::newRow("self-test 12 down") << 1063 << 1016 << 1033 << "12" << Arrow::Down << "11";
    QTest::newRow("interval n/a up") << 1052 << 1009 << 1028 << "n/a" << Arrow::Up << "1";
    QTest::newRow("interval n/a down stays")
        << 1058 << 1013 << 1031 << "n/a" << Arrow::Down << "n/a";
    QTest::newRow("interval 365 up stays") << 1057 << 1011 << 1028 << "365" << Arrow::Up << "365";
    QTest::newRow("H2S low 99.5 up") << 1066 << 1020 << 1035 << "99.5" << Arrow::Up << "100.0";
    QTest::newRow("H2S low 0.4 down") << 1066 << 1020 << 1035 << "0.4" << Arrow::Down << "n/a";
    // A start text with more decimals than the field shows is stepped to 2.8, not 2.85.
    QTest::newRow("H2S high 2.35 up") << 1069 << 1026 << 1037 << "2.35" << Arrow::Up << "2.8";
    QTest::newRow("O2 high 29.5 up") << 1071 << 1045 << 1037 << "29.5" << Arrow::Up << "30.0";
    QTest::newRow("O2 high 30.0 up stays") << 1071 << 1045 << 1037 << "30.0" << Arrow::Up << "30.0";
    QTest::newRow("CO low 300 up stays") << 1067 << 1022 << 1035 << "300" << Arrow::Up << "300";
    // CO concentration at 0 stays 0 on Down: these fields have no "n/a" step below zero.
    QTest::newRow("CO concentration 0 down") << 1074 << 1200 << 0 << "0" << Arrow::Down << "0";
    QTest::newRow("CO concentration 500 up") << 1074 << 1200 << 0 << "500" << Arrow::Up << "500";
    QTest::newRow("H2S concentration up") << 1061 << 1199 << 0 << "25.0" << Arrow::Up << "25.5";
    QTest::newRow("O2 concentration 0.0 down")
        << 1076 << 1203 << 0 << "0.0" << Arrow::Down << "0.0";
  }
  // The row box is clicked first so the field and its arrows are enabled. Then one arrow is
  // clicked with the mouse and the field's new text is compared.
  void arrows() {
    QFETCH(int, arrowsId);
    QFETCH(int, fieldId);
    QFETCH(int, rowBox);
    QFETCH(QString, start);
    QFETCH(ql::rules::Arrow, arrow);
    QFETCH(QString, shown);
    Fixture f;
    if (rowBox != 0) f.Click(rowBox);
    // setText places start values such as "2.35" or "99.5" directly, without going through the
    // typing rules.
    f.Edit(fieldId)->setText(start);
    auto* pair = f.Get<ArrowPair>(arrowsId);
    // Clicks the real child button of the pair, so the arrow pair's own wiring from button to
    // field is what gets tested.
    QTest::mouseClick(arrow == ql::rules::Arrow::Up ? pair->UpButton() : pair->DownButton(),
                      Qt::LeftButton);
    QCOMPARE(f.Edit(fieldId)->text(), shown);
  }

  // The arrows of an unchecked row change nothing, even when the field was left enabled
  // by a program that set its text.
  void arrowsOfAnUncheckedRowDoNothing_data() {
    QTest::addColumn<int>("arrowsId");
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<QString>("start");
    QTest::newRow("interval") << 1055 << 1010 << "n/a";
    QTest::newRow("self-test") << 1064 << 1017 << "n/a";
    QTest::newRow("H2S low alarm") << 1066 << 1020 << "10.0";
  }
  // No row box is clicked, so every row here is unchecked. The start texts are set directly so the
  // field holds a value the arrows could change.
  void arrowsOfAnUncheckedRowDoNothing() {
    QFETCH(int, arrowsId);
    QFETCH(int, fieldId);
    QFETCH(QString, start);
    Fixture f;
    f.Edit(fieldId)->setText(start);
    auto* pair = f.Get<ArrowPair>(arrowsId);
    pair->setEnabled(true);  // only the row's box may decide
    // Emitting clicked directly fires the pair's handler no matter what the button's enabled state
    // is. Only the page's own row check can then stop the change.
    emit pair->UpButton()->clicked();
    QCOMPARE(f.Edit(fieldId)->text(), start);
  }

  // The lambda counts how many of a row's three fields are enabled, so 0 means the row is closed
  // and 3 means it is fully open.
  void rowBoxesEnableTheirFields() {
    Fixture f;
    auto fieldsEnabled = [&f](int row) {
      int enabled = 0;
      for (int id : kRowFields[row]) enabled += f.Get<QWidget>(id)->isEnabled() ? 1 : 0;
      return enabled;
    };
    for (int row = 0; row < 7; ++row) QCOMPARE(fieldsEnabled(row), 0);
    // Box 1035 opens row 4 and its arrow pairs 1066 to 1068. Row 5 and its arrows (1069) must stay
    // closed.
    f.Click(1035);  // " Low Alarm"
    QCOMPARE(fieldsEnabled(4), 3);
    for (int id : {1066, 1067, 1068}) QVERIFY(f.Get<QWidget>(id)->isEnabled());
    QCOMPARE(fieldsEnabled(5), 0);
    QVERIFY(!f.Get<QWidget>(1069)->isEnabled());
    f.Click(1038);  // " Display"
    QCOMPARE(fieldsEnabled(6), 3);
    f.Click(1035);
    QCOMPARE(fieldsEnabled(4), 0);
    // Enabling the page again unchecks every row and closes its fields.
    f.page->EnablePage(true);
    // EnablePage(true) resets the rows even on a page that is already enabled, so a test can start
    // a read from unchecked rows.
    QVERIFY(!f.Get<QCheckBox>(1038)->isChecked());
    QCOMPARE(fieldsEnabled(6), 0);
  }

  // Checks which controls follow EnablePage and which follow SetBusy. The frames' titles follow
  // the page, except the record group frame, 1117.
  void enablePageAndBusy() {
    Fixture f;
    const int pageControls[] = {1027, 1028, 1031, 1033, 1035, 1037, 1038, 1199, 1200,
                                1203, 1061, 1074, 1076, 1072, 1073, 1113, 1114, 1115,
                                1106, 1107, 1108, 1109, 1110, 1111, 1230, 1231, 1041};
    const int frames[] = {1112, 1116, 1202};
    for (int id : pageControls) {
      QVERIFY2(f.Get<QWidget>(id)->isEnabled(), qPrintable(QString::number(id)));
    }
    for (int id : frames) QVERIFY(f.Get<PageFrame>(id)->TitleEnabled());
    // A row is checked before disabling, so the loop over kRowFields below proves that disabling
    // the page also closes the fields of a checked row.
    f.Click(1028);
    f.page->EnablePage(false);
    for (int id : pageControls) {
      QVERIFY2(!f.Get<QWidget>(id)->isEnabled(), qPrintable(QString::number(id)));
    }
    for (int id : frames) QVERIFY(!f.Get<PageFrame>(id)->TitleEnabled());
    // The firmware label and progress bar sit inside a disabled frame; they keep their own
    // state, as does the record group's frame.
    for (int id : {1091, 1232, 1117}) {
      QVERIFY2(f.Get<QWidget>(id)->isEnabled(), qPrintable(QString::number(id)));
    }
    QVERIFY(f.Get<PageFrame>(1117)->TitleEnabled());
    for (int id : kOptionArrows) QVERIFY(!f.Get<QWidget>(id)->isEnabled());
    for (const auto& row : kRowFields) {
      for (int id : row) QVERIFY(!f.Get<QWidget>(id)->isEnabled());
    }

    f.page->EnablePage(true);
    // Busy disables only Browse, Read, Write and the firmware Write (1073, 1230, 1231, 1041).
    // Fields such as 1199 stay editable.
    f.page->SetBusy(true);
    for (int id : {1073, 1230, 1231, 1041}) QVERIFY(!f.Get<QWidget>(id)->isEnabled());
    QVERIFY(f.Get<QWidget>(1199)->isEnabled());
    f.page->SetBusy(false);
    for (int id : {1073, 1230, 1231, 1041}) QVERIFY(f.Get<QWidget>(id)->isEnabled());
  }

  // Expected accessible names: a row box carries its caption, and a row field adds its gas, as in
  // "Low Alarm H2S" for 1020. Rows with an empty name only require that the id exists.
  void everyControlHasItsIdAndName_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    const char* captions[] = {"User ID",
                              "Calibration Interval (Days)",
                              "Bump Interval (Days)",
                              "Self-Test Interval (Hours)",
                              "Low Alarm",
                              "High Alarm",
                              "Display"};
    const char* gases[] = {"H2S", "CO", "O2"};
    for (int row = 0; row < 7; ++row) {
      QTest::addRow("box %d", kRowBoxes[row]) << kRowBoxes[row] << QString(captions[row]);
      for (int gas = 0; gas < 3; ++gas) {
        // Uses the same caption text that the box row above uses, so the field name is the box
        // name plus a space and the gas.
        const QString name = QString("%1 %2").arg(captions[row], gases[gas]);
        QTest::addRow("%s", qPrintable(name)) << kRowFields[row][gas] << name;
      }
    }
    QTest::newRow("low alarm H2S arrows") << 1066 << "Low Alarm H2S";
    QTest::newRow("self-test O2 arrows") << 1065 << "Self-Test Interval (Hours) O2";
    QTest::newRow("H2S concentration") << 1199 << "Gas Concentration H2S";
    QTest::newRow("CO concentration arrows") << 1074 << "Gas Concentration CO";
    QTest::newRow("O2 concentration") << 1203 << "Gas Concentration O2";
    QTest::newRow("read") << 1230 << "Read";
    QTest::newRow("write") << 1231 << "Write";
    QTest::newRow("browse") << 1073 << "Browse";
    QTest::newRow("firmware write") << 1041 << "Write";
    QTest::newRow("firmware path") << 1072 << "TKL firmware file";
    QTest::newRow("firmware bar") << 1232 << "TKL firmware upload";
    // The arrow pairs are listed with no fixed name. The test below still requires each of them to
    // have some name.
    for (int id : kOptionArrows) QTest::addRow("arrows %d", id) << id << QString();
    for (int id : {1112, 1113, 1114, 1115, 1202, 1106, 1107, 1108, 1109, 1110, 1111, 1117, 1116,
                   1091, 1052, 1061, 1076}) {
      QTest::addRow("control %d", id) << id << QString();
    }
  }
  // Uses a bare page that is not enabled and not shown, so names and ids are checked as the
  // constructor sets them.
  void everyControlHasItsIdAndName() {
    QFETCH(int, id);
    QFETCH(QString, name);
    FakeHost host;
    cDlgYBRTab page(host);
    QWidget* control = FindControl(&page, id);
    QVERIFY(control != nullptr);
    if (!name.isEmpty()) QCOMPARE(control->accessibleName(), name);
    // Arrow pairs must have a name even in rows where no exact name is given.
    if (qobject_cast<ArrowPair*>(control) != nullptr) {
      QVERIFY(!control->accessibleName().isEmpty());
    }
  }

  // Each concentration label's buddy is its field, so the label's shortcut moves focus to the
  // field it names.
  void concentrationLabelsAreBuddies() {
    FakeHost host;
    cDlgYBRTab page(host);
    QCOMPARE(Control<QLabel>(&page, 1106)->buddy(), FindControl(&page, 1199));
    QCOMPARE(Control<QLabel>(&page, 1107)->buddy(), FindControl(&page, 1200));
    QCOMPARE(Control<QLabel>(&page, 1108)->buddy(), FindControl(&page, 1203));
  }

  // The page's minimum size hint must fit 1000 by 420. On failure the real size is printed.
  void pageFitsItsTab() {
    FakeHost host;
    cDlgYBRTab page(host);
    const QSize size = page.minimumSizeHint();
    // Prints the actual width and height when the check fails, so the overflow can be read
    // straight from the test log.
    QVERIFY2(size.width() <= 1000 && size.height() <= 420,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
  }

  // A record shown by RecordToPage and encoded again by PageToRecord must come back byte for byte.
  void recordRoundTrip() {
    Fixture f;
    const SingleGasOptionRecord record = SampleRecord();
    // Every row in the sample is flagged, so showing it checks every row box and opens every
    // field.
    f.page->RecordToPage(record.bytes);
    for (int box : kRowBoxes) QVERIFY(f.Get<QCheckBox>(box)->isChecked());
    const std::pair<int, const char*> texts[] = {
        {1006, "H2SUNIT00001"}, {1007, "CO-2"}, {1009, "180"},   {1010, "n/a"},
        {1011, "365"},          {1016, "8"},    {1017, "20"},    {1020, "10.0"},
        {1022, "35"},           {1024, "19.5"}, {1026, "100.0"}, {1043, "300"},
        {1199, "25.0"},         {1200, "100"},  {1203, "18.0"},
    };
    for (const auto& [id, text] : texts) QCOMPARE(f.Edit(id)->text(), QString(text));
    // Display value 0 for H2S selects item 0, "Life"; value 1 for CO selects "Sensor".
    QCOMPARE(f.Get<QComboBox>(1048)->currentText(), QString("Life"));
    QCOMPARE(f.Get<QComboBox>(1005)->currentText(), QString("Sensor"));
    // Flagged rows are open for editing.
    QVERIFY(f.Edit(1045)->isEnabled());
    QVERIFY(f.Get<QWidget>(1071)->isEnabled());

    std::array<std::uint8_t, 112> encoded{};
    // Pre-filled with 0xEE so that any byte the encoder leaves unwritten shows up as a mismatch,
    // instead of passing as a zero.
    encoded.fill(0xEE);
    f.page->PageToRecord(encoded);
    // The sample's values are ones the page shows exactly (10.0 for 100, 19.5 for 195), so nothing
    // is lost on the way back.
    QVERIFY(encoded == record.bytes);
  }

  // A row that is unflagged in the record is unchecked and disabled, but its field keeps the text
  // that was typed before.
  void unflaggedRowsKeepTheirTexts() {
    Fixture f;
    f.Click(1028);
    f.Edit(1009)->setText("45");
    SingleGasOptionRecord record = SampleRecord();
    record.SetRowFlag(SingleGasRow::CalibrationInterval, 0);
    // The Display lists hold only two items, so 7 matches none of them.
    record.SetSetting(kH2S, SingleGasRow::Display, 7);  // outside the list
    f.page->RecordToPage(record.bytes);
    QVERIFY(!f.Get<QCheckBox>(1028)->isChecked());
    QCOMPARE(f.Edit(1009)->text(), QString("45"));
    QVERIFY(!f.Edit(1009)->isEnabled());
    // A Display value outside the list leaves the list on its current item, here its start item
    // "Sensor".
    QCOMPARE(f.Get<QComboBox>(1048)->currentText(), QString("Sensor"));
  }

  // Encodes a new enabled page with no rows checked. Only the length and the three concentrations
  // from the start texts 25.0, 100 and 18.0 are expected.
  void encodingWritesOnlyCheckedRows() {
    Fixture f;
    std::array<std::uint8_t, 112> bytes{};
    // The concentration fields have no row box, so they are encoded even with every row unchecked.
    f.page->PageToRecord(bytes);
    SingleGasOptionRecord record;
    record.bytes = bytes;
    QCOMPARE(record.Length(), 112u);
    QCOMPARE(DoubleAt(record, 16), 250.0);
    QCOMPARE(DoubleAt(record, 48), 100.0);
    QCOMPARE(DoubleAt(record, 80), 180.0);
    // Built through the same setters as the page's encoder would use. Every other byte, including
    // each row flag, must be zero.
    SingleGasOptionRecord expected;
    expected.SetLength(112);
    expected.SetConcentration(kH2S, 250.0);
    expected.SetConcentration(kCO, 100.0);
    expected.SetConcentration(kO2, 180.0);
    QVERIFY(record.bytes == expected.bytes);

    f.Click(1035);  // " Low Alarm" with its start texts 10.0, 30, 19.0
    f.page->PageToRecord(bytes);
    record.bytes = bytes;
    // Byte 8 becomes 1 once the Low Alarm box is checked, so it holds that row's flag.
    QCOMPARE(int{record.bytes[8]}, 1);
    QCOMPARE(record.Setting(kH2S, SingleGasRow::LowAlarm), std::uint16_t{100});
    QCOMPARE(record.Setting(kCO, SingleGasRow::LowAlarm), std::uint16_t{30});
    QCOMPARE(record.Setting(kO2, SingleGasRow::LowAlarm), std::uint16_t{190});
    QCOMPARE(record.Setting(kH2S, SingleGasRow::HighAlarm), std::uint16_t{0});
  }

  // The record holds 8-bit (Latin-1) text: typing takes only what it holds, and a text it
  // cannot hold (set any other way) is refused by Write rather than written with '?'.
  void userIdTakesOnlyWhatTheRecordHolds_data() {
    // Each row types characters one by one, and shown is what the field keeps. Characters outside
    // Latin-1 are dropped and the rest are kept in order.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // The middle character is outside Latin-1, so only A and B remain.
    QTest::newRow("Polish letter refused") << QString::fromUtf8("A\u017bB") << "AB";
    QTest::newRow("Latin-1 letters kept")
        << QString::fromUtf8("\u00c4\u00f8 1") << QString::fromUtf8("\u00c4\u00f8 1");
    QTest::newRow("Hangul refused") << QString::fromUtf8("\ud1b5C") << "C";
  }
  void userIdTakesOnlyWhatTheRecordHolds() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Fixture f;
    f.Click(1027);
    QLineEdit* edit = f.Edit(1007);
    edit->setFocus();
    // One key press per character, carrying the character (keyClicks takes ASCII only).
    for (const QChar c : typed) {
      // Key_unknown with a text makes the line edit insert that text through its normal key
      // handling, the same way a keyboard would.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(edit, &press);
    }
    QCOMPARE(edit->text(), shown);
  }

  // setText bypasses the typing filter, so Write must catch the non-Latin-1 User ID itself and
  // send nothing.
  void writeRefusesAUserIdTheRecordCannotHold() {
    Fixture f;
    f.Click(1027);
    // Field 1007 is User ID CO, which the refusal message names.
    f.Edit(1007)->setText(QString::fromUtf8("\u017bUK"));
    f.Click(1231);
    QVERIFY(f.host.station.calls.empty());
    QCOMPARE(f.host.messages,
             std::vector<std::string>{
                 "User ID CO: the text holds characters the record cannot hold (Latin-1 only)"});
    // An unchecked row is not written, so its text is no reason to refuse.
    f.host.messages.clear();
    // The second click unchecks row 1027. With the row closed, Write in the host's default mode
    // reaches the station with one page write.
    f.Click(1027);
    f.Click(1231);
    QCOMPARE(f.host.station.calls, std::vector<std::string>{"PageWrite tkl"});
    QVERIFY(f.host.messages.empty());
  }

  // Uses the host's default mode, in which Read and Write go to the station and report nothing
  // through the host's messages.
  void linkModeReadAndWrite() {
    Fixture f;
    // Sets the bar to 0 to 40 first, so Read's resetting of its maximum to 100 can be seen.
    f.Get<QProgressBar>(1232)->setRange(0, 40);
    f.Click(1230);
    QCOMPARE(f.Get<QProgressBar>(1232)->maximum(), 100);
    f.Click(1231);
    QCOMPARE(f.host.station.calls, (std::vector<std::string>{"PageRead tkl", "PageWrite tkl"}));
    QVERIFY(f.host.messages.empty());
  }

  // A self-test value of 1 is still only a partial value, as it would be while typing. Write
  // checks it against 8 to 20 and refuses before anything reaches the station.
  void linkModeWriteOfARefusedValueSendsNothing() {
    Fixture f;
    f.Click(1033);
    f.Edit(1016)->setText("1");  // typing in progress, not yet left
    f.Click(1231);
    QVERIFY(f.host.station.calls.empty());
    QCOMPARE(f.host.messages,
             std::vector<std::string>{"Self-Test Interval (Hours) H2S: 1 is outside 8 to 20"});
  }

  // In USB mode, Write stores the record in Config/TKL/TKL.cfg on the drive root. Read loads it
  // back from there without calling the station.
  void usbWriteThenRead() {
    Fixture f;
    QTemporaryDir drive;
    f.host.linkMode = false;
    f.host.usbRoot = drive.path().toStdString();
    f.Click(1028);
    f.Edit(1009)->setText("90");
    f.Click(1231);
    QCOMPARE(f.host.messages, std::vector<std::string>{"USB File write Success (TKL Info)"});
    const fs::path file = f.host.usbRoot / "Config/TKL/TKL.cfg";
    const auto bytes = ReadBytes(file);
    QCOMPARE(bytes.size(), std::size_t{112});
    SingleGasOptionRecord saved;
    std::copy(bytes.begin(), bytes.end(), saved.bytes.begin());
    QCOMPARE(int{saved.RowFlag(SingleGasRow::CalibrationInterval)}, 1);
    QCOMPARE(saved.Setting(kH2S, SingleGasRow::CalibrationInterval), std::uint16_t{90});
    QCOMPARE(int{saved.RowFlag(SingleGasRow::LowAlarm)}, 0);

    f.host.messages.clear();
    f.page->EnablePage(true);  // rows unchecked; the read checks them again
    f.Click(1230);
    QCOMPARE(f.host.messages, std::vector<std::string>{"USB File Read Success (TKL Info)"});
    QVERIFY(f.Get<QCheckBox>(1028)->isChecked());
    QVERIFY(f.Edit(1009)->isEnabled());
    QCOMPARE(f.Edit(1009)->text(), QString("90"));
    // Read sets the host's progress range to 0 to 100, so the test checks the last range the host
    // recorded.
    QVERIFY(!f.host.ranges.empty() && f.host.ranges.back() == std::make_pair(0, 100));
    QVERIFY(f.host.station.calls.empty());
  }

  // Only the older Config/YBR/YBR.cfg exists. Read must load it and also leave a byte-identical
  // TKL.cfg at the newer path.
  void usbReadMigratesTheOlderFile() {
    Fixture f;
    QTemporaryDir drive;
    f.host.linkMode = false;
    f.host.usbRoot = drive.path().toStdString();
    const SingleGasOptionRecord record = SampleRecord();
    const std::vector<std::uint8_t> bytes(record.bytes.begin(), record.bytes.end());
    // WriteBytes creates Config/YBR on the empty temporary drive before writing the file.
    WriteBytes(f.host.usbRoot / "Config/YBR/YBR.cfg", bytes);
    f.Click(1230);
    QCOMPARE(f.host.messages, std::vector<std::string>{"USB File Read Success (TKL Info)"});
    QCOMPARE(f.Edit(1006)->text(), QString("H2SUNIT00001"));
    // The copy has to be byte-identical, so the older file's contents are carried over unchanged.
    QVERIFY(ReadBytes(f.host.usbRoot / "Config/TKL/TKL.cfg") == bytes);
  }

  // Read from a drive with no file reports two messages and leaves the page's texts as they were.
  // Write under a root that is a plain file reports one failure.
  void usbFailures() {
    Fixture f;
    QTemporaryDir drive;
    f.host.linkMode = false;
    f.host.usbRoot = drive.path().toStdString();
    f.Click(1027);
    f.Edit(1006)->setText("KEEP");
    f.Click(1230);
    QCOMPARE(f.host.messages, (std::vector<std::string>{"File open error (TKL.cfg)",
                                                        "USB File Read Fail (TKL Info)"}));
    // A failed read changes nothing on the page, so text typed before the read is still there.
    QCOMPARE(f.Edit(1006)->text(), QString("KEEP"));

    f.host.messages.clear();
    // A regular file used as the drive root: no Config folder can be created under it, so the
    // write has to fail.
    const fs::path notADrive = f.host.usbRoot / "plain-file";
    WriteBytes(notADrive, {1, 2, 3});
    f.host.usbRoot = notADrive;
    f.Click(1231);
    QCOMPARE(f.host.messages, std::vector<std::string>{"USB File write Fail (TKL Info)"});
  }

  // Both YBR_ and TKL_ names are accepted. Name matching is case-sensitive, so a lower-case name
  // is refused with the list of expected names.
  void firmwareBrowse_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("intact");
    QTest::addColumn<QString>("message");
    QTest::newRow("YBR name") << "YBR_CO.bin" << true << QString();
    QTest::newRow("TKL name") << "TKL_O2.bin" << true << QString();
    // The bytes are intact here, so the refusal comes from the name alone.
    QTest::newRow("lower-case name")
        << "ybr_co.bin" << true
        << "File Name Mismatch \n(File Name : TKL_H2S.bin, TKL_CO.bin, TKL_O2.bin)";
    QTest::newRow("wrong digest") << "TKL_H2S.bin" << false
                                  << "This is not the correct Firmware File.";
  }
  void firmwareBrowse() {
    QFETCH(QString, name);
    QFETCH(bool, intact);
    QFETCH(QString, message);
    Fixture f;
    QTemporaryDir folder;
    auto content = ValidTklFirmware();
    // Changes one byte, so the packed image no longer matches its own check and is refused with
    // the wrong-file message.
    if (!intact) content[300] ^= 0x80;
    const fs::path file = fs::path(folder.path().toStdString()) / name.toStdString();
    WriteBytes(file, content);
    // Queues the path in the fake host's chooser, so the Browse click is answered with this file
    // instead of opening a dialog.
    f.host.choosers.files.push_back(file);
    f.Click(1073);
    if (message.isEmpty()) {
      QVERIFY(f.host.messages.empty());
      QCOMPARE(f.Edit(1072)->text(), QString::fromStdString(file.string()));
    } else {
      QCOMPARE(f.host.messages, std::vector<std::string>{message.toStdString()});
      QCOMPARE(f.Edit(1072)->text(), QString());
    }
  }

  // Covers Write with no file chosen, then a Write to the station, then a copy to a USB drive, and
  // finally clearing the firmware fields.
  void firmwareWrite() {
    Fixture f;
    // Without a chosen file, Write only reports "Firmware File Empty" and calls nothing.
    f.Click(1041);
    QCOMPARE(f.host.messages, std::vector<std::string>{"Firmware File Empty"});
    QVERIFY(f.host.station.calls.empty());

    QTemporaryDir folder;
    const fs::path file = fs::path(folder.path().toStdString()) / "YBR_CO.bin";
    const auto content = ValidTklFirmware();
    WriteBytes(file, content);
    f.host.choosers.files.push_back(file);
    f.Click(1073);
    f.host.messages.clear();
    f.Click(1041);
    // In the default mode, Write sends the chosen file to the station under the tkl type. The
    // image it passed must be exactly the bytes that were built.
    QCOMPARE(f.host.station.calls, std::vector<std::string>{"Firmware tkl " + file.string()});
    QVERIFY(f.host.station.lastImage && f.host.station.lastImage->content == content);

    QTemporaryDir drive;
    f.host.linkMode = false;
    f.host.usbRoot = drive.path().toStdString();
    // The same file, now in USB mode, is copied to the drive instead of being sent.
    f.Click(1041);
    QCOMPARE(f.host.messages, std::vector<std::string>{"USB File Write Success (TKL F/W)"});
    // The copy is renamed to the TKL_ prefix, so only TKL_CO.bin exists and the YBR_ name is never
    // written.
    QVERIFY(ReadBytes(f.host.usbRoot / "Firmware/TKL/TKL_CO.bin") == content);
    QVERIFY(!fs::exists(f.host.usbRoot / "Firmware/TKL/YBR_CO.bin"));

    // Emptying the path empties the version label.
    QVERIFY(!f.Get<QLabel>(1091)->text().isEmpty());
    // Browsing filled the version label. Clearing the fields empties both the label and the stored
    // firmware path.
    f.page->ClearFirmwareFields();
    QVERIFY(f.Get<QLabel>(1091)->text().isEmpty());
    QVERIFY(f.page->FirmwarePath().isEmpty());
  }

  // Escape and Return typed in a page field must not reach the dialog that holds the page.
  void enterAndEscapeDoNotCloseTheWindow_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("escape") << static_cast<int>(Qt::Key_Escape);
    QTest::newRow("enter") << static_cast<int>(Qt::Key_Return);
  }
  void enterAndEscapeDoNotCloseTheWindow() {
    QFETCH(int, key);
    FakeHost host;
    QDialog dialog;
    auto* page = new cDlgYBRTab(host, &dialog);
    // A default button, so an Enter that reached the dialog would accept it.
    auto* ok = new QPushButton("OK", &dialog);
    // Being the default button, it would accept the dialog on an Enter that reached the dialog,
    // which would fire finished.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(page);
    layout->addWidget(ok);
    page->EnablePage(true);
    // Counts finished, which is emitted when the dialog is accepted or rejected, so a close by
    // either key is caught.
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* field = Control<QLineEdit>(page, 1199);
    field->setFocus();
    QTest::keyClick(field, static_cast<Qt::Key>(key));
    // The dialog must still be visible and finished must never have fired, for both keys.
    QVERIFY(dialog.isVisible());
    QCOMPARE(finished.count(), 0);
  }
};

// Creates the application object that widgets need and runs every private slot as a test.
QTEST_MAIN(SingleGasTabTest)
#include "single_gas_tab_test.moc"
