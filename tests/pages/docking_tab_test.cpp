// The docking station page through its widgets: the field rules as a technician meets
// them (typing, arrows, leaving a field), the enabling rules, every control by its id,
// a record shown and encoded again, the Read and Write buttons in both transfer modes,
// and the firmware block.

#include "pages/docking_tab.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <vector>

#include "pages/control_id.h"
#include "pages/field_widgets.h"
#include "records/docking_info.h"
#include "records/firmware.h"
#include "tests/pages/fake_host.h"

using ql::RecordType;
using ql::pages::ArrowPair;
using ql::pages::cDlgDockingTab;
using ql::pages::Control;
using ql::pages::FindControl;
using ql::pages::PageFrame;
using ql::records::DockingInfoRecord;
using ql::records::DockingSwitch;
using ql::testsupport::FakeHost;

// Registers the arrow enum with Qt's meta-type system. QTest::addColumn and QFETCH need this
// before arrows_data can hold an Arrow in a data row.
Q_DECLARE_METATYPE(ql::rules::Arrow)

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, because
// the iterator over an unopened buffer starts at its end.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates every missing parent folder first, so a test can write straight into a nested path such
// as Config/Docking under a fresh temporary folder. create_directories throws if it cannot do so.
void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A docking station firmware container that passes the tag and digest check.
std::vector<std::uint8_t> ValidDockingFirmware() {
  // 3000 bytes that count up from 7 and wrap at 256. The payload is therefore not uniform, and
  // flipping a single byte changes its digest.
  std::vector<std::uint8_t> bare(3000);
  std::iota(bare.begin(), bare.end(), std::uint8_t{7});
  // The tag names the Docking record type and version "V2.10". The packed image is what
  // firmwareBrowse writes as the chosen file, and what firmwareWrite expects to reach the station
  // and the drive byte for byte.
  const auto tag = ql::records::MakeFirmwareTag(RecordType::Docking, "V2.10");
  return *ql::records::PackFirmwareImage(bare, *tag);
}

// A record with a value of each kind the page shows. It holds a version of 65535 and a bottle lot
// of -1, which the digit-only lot field could never take by typing. Bump Tests is off, so the
// decision list must end disabled, and Allow Hibernate is on although its check box stays
// disabled.
DockingInfoRecord SampleRecord() {
  DockingInfoRecord record;
  record.SetLength(64);
  record.SetSerialNumber("AB12");
  record.SetVersion(65535);
  record.SetBumpResultDecision(2);
  record.SetLocation("DOCK7");
  record.SetAutoPowerOffTime(600);
  record.SetMaximumBumpTime(60);
  record.SetGasExpirationDate(2027, 6, 30);
  record.SetGasBottleLot(-1);
  record.SetSwitch(DockingSwitch::Calibrate, 1);
  record.SetSwitch(DockingSwitch::BumpTests, 0);
  record.SetSwitch(DockingSwitch::AllowHibernate, 1);
  record.SetSwitch(DockingSwitch::UpdateDetectorConfigurations, 0);
  record.SetSwitch(DockingSwitch::UpdateDetectorFirmware, 1);
  return record;
}

// Copies the record's fixed 64 bytes into a vector so WriteBytes can put them in a docking file
// under the drive root.
std::vector<std::uint8_t> SampleBytes() {
  const DockingInfoRecord record = SampleRecord();
  return {record.bytes.begin(), record.bytes.end()};
}

// The page on a fake window, enabled as after connecting, shown so focus moves.
struct Fixture {
  // Declared before window, and members are destroyed in reverse order. So host outlives window
  // and the page that window owns and deletes, which was built on host.
  FakeHost host;
  QWidget window;
  cDlgDockingTab* page;
  // A second field in the same window. Giving it focus is how the tests leave a page field and so
  // run that field's leave rule.
  QLineEdit* other;

  Fixture() : page(new cDlgDockingTab(host, &window)), other(new QLineEdit(&window)) {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(page);
    layout->addWidget(other);
    page->EnablePage(true);
    window.show();
    // Only warns, so a test still runs if exposure times out.
    if (!QTest::qWaitForWindowExposed(&window)) qWarning("window not exposed");
  }

  template <typename T>
  T* Get(int id) {
    // Control looks the widget up by id and type T.
    T* control = Control<T>(page, id);
    // Stops the whole run with the id when no widget of type T carries it. Tests therefore never
    // dereference a null pointer, and the failure names the id.
    if (control == nullptr) qFatal("control %d missing", id);
    return control;
  }
  QLineEdit* Edit(int id) { return Get<QLineEdit>(id); }
  // A check box takes clicks on its box and caption only, so click its box.
  void Click(int id) {
    auto* button = Get<QAbstractButton>(id);
    // (height/2, height/2) falls inside the square at the left of a check box, whatever the
    // caption width. Other buttons take the click at their centre.
    const QPoint at = qobject_cast<QCheckBox*>(button) != nullptr
                          ? QPoint(button->height() / 2, button->height() / 2)
                          : button->rect().center();
    // A real mouse click is refused by a disabled button, unlike QAbstractButton::click. The
    // transfer tests therefore also prove the buttons are enabled.
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
  }
};

}  // namespace

class DockingTabTest : public QObject {
  Q_OBJECT

 private slots:
  // A bare page with no window and no EnablePage call. It checks the values the constructor sets,
  // and that the page starts disabled.
  void startValues() {
    FakeHost host;
    cDlgDockingTab page(host);
    QCOMPARE(Control<QLineEdit>(&page, 1019)->text(), QString("300"));
    QCOMPARE(Control<QLineEdit>(&page, 1021)->text(), QString("30"));
    QCOMPARE(Control<QLineEdit>(&page, 1056)->text(), QString());  // no default version
    auto* list = Control<QComboBox>(&page, 1224);
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->itemText(2), QString("Beep + Concentration"));
    QCOMPARE(list->currentText(), QString("Beep"));
    // Calibrate, Bump Tests and both Update boxes start checked; Allow Hibernate starts clear.
    for (int id : {1062, 1030, 1034, 1036}) QVERIFY(Control<QCheckBox>(&page, id)->isChecked());
    QVERIFY(!Control<QCheckBox>(&page, 1032)->isChecked());
    QVERIFY(!page.PageEnabled());
    QCOMPARE(Control<QProgressBar>(&page, 1229)->maximum(), 100);
    QVERIFY(Control<QDateEdit>(&page, 1025)->calendarPopup());
    QVERIFY(Control<QDateEdit>(&page, 1025)->displayFormat().contains("yyyy"));
    // LoadDefaults keeps the identity fields.
    Control<QLineEdit>(&page, 1053)->setText("HALL2");
    // Power-off is moved off its default as well, so the checks below show that LoadDefaults does
    // restore ordinary fields to 300.
    Control<QLineEdit>(&page, 1019)->setText("900");
    page.LoadDefaults();
    QCOMPARE(Control<QLineEdit>(&page, 1053)->text(), QString("HALL2"));
    QCOMPARE(Control<QLineEdit>(&page, 1019)->text(), QString("300"));
  }

  // Each row gives the keys typed over a selected field, the text expected right after typing, and
  // the text after focus leaves. Rows where the last two differ are the rules that wait for the
  // leave.
  void typingAndLeaving_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("afterLeave");
    // Bump time allows 20 to 120. A lone 5 is raised to the 20 minimum while typing, not only on
    // leave.
    QTest::newRow("bump time 5 gives 20 at once") << 1021 << "5"
                                                  << "20"
                                                  << "20";
    // The second 5 lands after the "20" already shown, and the result is held at the 120 maximum.
    QTest::newRow("bump time 5 then 5 gives 120") << 1021 << "55"
                                                  << "120"
                                                  << "120";
    // "\b" is Backspace over the whole selection. The emptied field shows 1 while it has focus,
    // and takes the 60 minimum only once left.
    QTest::newRow("power-off emptied is 1, left is 60") << 1019 << "\b"
                                                        << "1"
                                                        << "60";
    // A value below the minimum stays while typing, so partial numbers such as 4 can be entered;
    // the clamp waits for the leave.
    QTest::newRow("power-off below 60 clamps on leave") << 1019 << "45"
                                                        << "45"
                                                        << "60";
    // Values above 3600 are cut back as they are typed, without waiting for the leave.
    QTest::newRow("power-off above 3600") << 1019 << "4000"
                                          << "3600"
                                          << "3600";
    // Hyphen and space are dropped as they are typed; letters and digits keep their order.
    QTest::newRow("location keeps letters and digits") << 1053 << "A-B C"
                                                       << "ABC"
                                                       << "ABC";
    QTest::newRow("location at most 12") << 1053 << "ABCDEFGHIJKLMN"
                                         << "ABCDEFGHIJKL"
                                         << "ABCDEFGHIJKL";
    // The letter and the hyphen are dropped, and the digits around them join up.
    QTest::newRow("lot takes digits only") << 1023 << "12a-3"
                                           << "123"
                                           << "123";
    // 2147483647, the largest 32-bit signed value, is accepted whole.
    QTest::newRow("lot at most what the record holds") << 1023 << "2147483647"
                                                       << "2147483647"
                                                       << "2147483647";
    // The tenth keystroke would pass that limit, so only that key is refused and the first nine
    // digits stay.
    QTest::newRow("lot one above the record refused") << 1023 << "2147483648"
                                                      << "214748364"
                                                      << "214748364";
    // After ten digits, 1234567890, the following 1 and 2 would each pass the 32-bit limit, so
    // both are refused.
    QTest::newRow("lot of 12 digits refused") << 1023 << "123456789012"
                                              << "1234567890"
                                              << "1234567890";
  }
  // selectAll makes the typed keys replace the start value. The cursor check shows that any
  // correction leaves the caret at the end, where the next key lands.
  void typingAndLeaving() {
    QFETCH(int, id);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, afterLeave);
    Fixture f;
    QLineEdit* edit = f.Edit(id);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(edit->cursorPosition(), static_cast<int>(shown.size()));
    f.other->setFocus();
    QCOMPARE(edit->text(), afterLeave);
  }

  // Opening the field's context menu is not leaving it: an emptied Auto Power-Off Time
  // keeps its "1" while the menu is open, and the menu's Paste replaces the selection.
  void contextMenuDoesNotRunTheLeaveRule() {
    Fixture f;
    QLineEdit* edit = f.Edit(1019);
    edit->setFocus();
    edit->selectAll();
    // Backspace over the selection empties the field, which then shows 1 while it keeps focus.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QString("1"));
    edit->selectAll();
    // With 120 on the clipboard, the menu's Paste replaces the selected 1.
    QApplication::clipboard()->setText("120");
    QString whileOpen;
    bool pasted = false;
    // A zero timer runs only when the event loop next turns, after sendEvent below has raised the
    // menu, so the timer sees the menu as the active popup. With no popup it does nothing, and
    // QTRY_VERIFY times out.
    QTimer::singleShot(0, edit, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      whileOpen = edit->text();
      for (QAction* action : menu->actions()) {
        // Action texts carry & mnemonic markers, which are removed before matching so "&Paste" is
        // found.
        if (action->text().remove(QLatin1Char('&')).startsWith(QLatin1String("Paste"))) {
          action->trigger();
          pasted = true;
        }
      }
      menu->close();
    });
    const QPoint at = edit->rect().center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    QApplication::sendEvent(edit, &menuEvent);
    // QTRY_VERIFY spins the event loop until the timer has pasted, or fails after its timeout.
    QTRY_VERIFY(pasted);
    QCOMPARE(whileOpen, QString("1"));
    QCOMPARE(edit->text(), QString("120"));
    // The final leave keeps 120, which already lies in 60 to 3600.
    f.other->setFocus();
    QCOMPARE(edit->text(), QString("120"));
  }

  // Pasted text meets the same limits as typed text.
  void lotRefusesAPasteBeyondTheRecord() {
    Fixture f;
    QLineEdit* edit = f.Edit(1023);
    // 42 is a known text that must survive a refused paste.
    edit->setText("42");
    edit->setFocus();
    edit->selectAll();
    // 11 digits pass the 2147483647 limit, so the whole paste is dropped rather than trimmed, and
    // 42 stays.
    QApplication::clipboard()->setText("12345678901");
    edit->paste();
    QCOMPARE(edit->text(), QString("42"));
    QApplication::clipboard()->setText("2147483647");
    // The selection survives the refused paste, so the limit value replaces 42 in full instead of
    // being appended.
    edit->paste();
    QCOMPARE(edit->text(), QString("2147483647"));
  }

  // Rows pair an arrow control with its field, a start text, the arrow clicked and the expected
  // result. The ends of each range are where the arrows stop.
  void arrows_data() {
    QTest::addColumn<int>("arrowsId");
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<QString>("start");
    QTest::addColumn<ql::rules::Arrow>("arrow");
    QTest::addColumn<QString>("shown");
    using ql::rules::Arrow;
    // Power-off arrows keep the value in 60 to 3600: 59 up gives 60, and at either end the arrow
    // pointing outward leaves the value as it is.
    QTest::newRow("power-off 59 up") << 1080 << 1019 << "59" << Arrow::Up << "60";
    QTest::newRow("power-off 60 down stays") << 1080 << 1019 << "60" << Arrow::Down << "60";
    QTest::newRow("power-off 90 down") << 1080 << 1019 << "90" << Arrow::Down << "60";
    QTest::newRow("power-off 3590 up capped") << 1080 << 1019 << "3590" << Arrow::Up << "3600";
    QTest::newRow("power-off 3600 up stays") << 1080 << 1019 << "3600" << Arrow::Up << "3600";
    // Bump time arrows keep 20 to 120: 50 down gives 40, and 115 up stops at 120.
    QTest::newRow("bump 115 up capped") << 1081 << 1021 << "115" << Arrow::Up << "120";
    QTest::newRow("bump 20 down stays") << 1081 << 1021 << "20" << Arrow::Down << "20";
    QTest::newRow("bump 50 down") << 1081 << 1021 << "50" << Arrow::Down << "40";
  }
  void arrows() {
    QFETCH(int, arrowsId);
    QFETCH(int, fieldId);
    QFETCH(QString, start);
    QFETCH(ql::rules::Arrow, arrow);
    QFETCH(QString, shown);
    Fixture f;
    // setText without focus, so the start text is taken as given, even 59, which is below the
    // range.
    f.Edit(fieldId)->setText(start);
    auto* pair = f.Get<ArrowPair>(arrowsId);
    // Clicks the pair's own button widget, the path a mouse takes.
    QTest::mouseClick(arrow == ql::rules::Arrow::Up ? pair->UpButton() : pair->DownButton(),
                      Qt::LeftButton);
    QCOMPARE(f.Edit(fieldId)->text(), shown);
  }

  void enablePageAndBusy() {
    Fixture f;
    // Every control that EnablePage switches, by id. The frames are listed apart because only
    // their titles change.
    const int pageControls[] = {1053, 1019, 1021, 1025, 1023, 1062, 1030, 1034, 1036, 1029,
                                1039, 1080, 1081, 1094, 1095, 1096, 1097, 1098, 1099, 1101,
                                1223, 1102, 1103, 1105, 1230, 1231, 1041, 1224};
    const int frames[] = {1201, 1104, 1100};
    // Fixture already enabled the page, so this is a real change from on to off.
    f.page->EnablePage(false);
    for (int id : pageControls)
      QVERIFY2(!f.Get<QWidget>(id)->isEnabled(), qPrintable(QString::number(id)));
    for (int id : frames) QVERIFY(!f.Get<PageFrame>(id)->TitleEnabled());
    QVERIFY(!f.Get<QWidget>(1056)->isEnabled());
    f.page->EnablePage(true);
    for (int id : pageControls)
      QVERIFY2(f.Get<QWidget>(id)->isEnabled(), qPrintable(QString::number(id)));
    for (int id : frames) QVERIFY(f.Get<PageFrame>(id)->TitleEnabled());
    // Version and Allow Hibernate never come back; the serial number is read-only.
    QVERIFY(!f.Get<QWidget>(1056)->isEnabled());
    QVERIFY(!f.Get<QWidget>(1032)->isEnabled());
    QVERIFY(f.Edit(1054)->isReadOnly());

    // SetBusy touches only the four transfer buttons: Browse, Read, Write and firmware Write.
    // Fields such as Location stay usable.
    f.page->SetBusy(true);
    for (int id : {1039, 1230, 1231, 1041}) QVERIFY(!f.Get<QWidget>(id)->isEnabled());
    QVERIFY(f.Get<QWidget>(1053)->isEnabled());
    // Clearing busy after an enabled page brings all four back.
    f.page->SetBusy(false);
    for (int id : {1039, 1230, 1231, 1041}) QVERIFY(f.Get<QWidget>(id)->isEnabled());
    f.page->EnablePage(false);
    f.page->SetBusy(false);  // the remembered state is disabled
    for (int id : {1039, 1230, 1231, 1041}) QVERIFY(!f.Get<QWidget>(id)->isEnabled());
  }

  // The serial number, the firmware label and the progress bar sit inside frames the page
  // disables; they keep their own state.
  void disablingThePageLeavesTheUnlistedControlsAlone() {
    Fixture f;
    f.page->EnablePage(false);
    // Qt reports a widget as disabled whenever an ancestor is, so these true results also show
    // that no enclosing widget was disabled.
    for (int id : {1054, 1092, 1229}) {
      QVERIFY2(f.Get<QWidget>(id)->isEnabled(), qPrintable(QString::number(id)));
    }
  }

  // The decision list 1224 is enabled only while the page is enabled and Bump Tests is checked.
  void bumpTestsDriveTheDecisionList() {
    Fixture f;
    auto* list = f.Get<QComboBox>(1224);
    QVERIFY(list->isEnabled());
    f.Click(1030);
    QVERIFY(!f.Get<QCheckBox>(1030)->isChecked());
    QVERIFY(!list->isEnabled());
    // Enabling the page again must not override the unchecked Bump Tests.
    f.page->EnablePage(true);
    QVERIFY(!list->isEnabled());
    f.Click(1030);
    QVERIFY(list->isEnabled());
    // Disabling the page wins even while Bump Tests is checked.
    f.page->EnablePage(false);
    QVERIFY(!list->isEnabled());
  }

  void hiddenControlsAndAutoSync() {
    Fixture f;
    // 1106 and 1238 exist but are never shown, not even after EnablePage.
    QVERIFY(!f.Get<QWidget>(1106)->isVisible());
    QVERIFY(!f.Get<QWidget>(1238)->isVisible());
    f.page->EnablePage(true);
    QVERIFY(!f.Get<QWidget>(1238)->isVisible());
    QSignalSpy spy(f.page, &cDlgDockingTab::autoSyncChanged);
    // click() works on a hidden button, so the auto-sync signal can be checked without showing it.
    // Each click emits the new checked state once.
    f.Get<QCheckBox>(1238)->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QVERIFY(f.page->AutoSync());
    f.Get<QCheckBox>(1238)->click();
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QVERIFY(!f.page->AutoSync());
  }

  // Captions carry a leading space, and the accessible name is the caption trimmed.
  void detectorFamilyCaptions_data() {
    QTest::addColumn<RecordType>("family");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("firmware");
    QTest::newRow("single-gas") << RecordType::SingleGas << " Update TKL Configurations"
                                << " Update TKL Firmware";
    QTest::newRow("multi-gas") << RecordType::MultiGas << " Update RVX Config"
                               << " Update RVX Firmware";
  }
  void detectorFamilyCaptions() {
    QFETCH(RecordType, family);
    QFETCH(QString, config);
    QFETCH(QString, firmware);
    FakeHost host;
    cDlgDockingTab page(host);
    // Switching to MultiGas first means the single-gas row proves the captions switch back, not
    // merely that they start that way.
    page.SetDetectorFamily(RecordType::MultiGas);
    page.SetDetectorFamily(family);
    QCOMPARE(Control<QCheckBox>(&page, 1034)->text(), config);
    QCOMPARE(Control<QCheckBox>(&page, 1036)->text(), firmware);
    QCOMPARE(Control<QCheckBox>(&page, 1034)->accessibleName(), config.trimmed());
  }

  // Named controls check their accessible name. The label rows only check that the id exists,
  // since their expected name is empty.
  void everyControlHasItsIdAndName_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::newRow("serial") << 1054 << "Serial Number";
    QTest::newRow("version") << 1056 << "Version";
    QTest::newRow("location") << 1053 << "Location";
    QTest::newRow("power-off") << 1019 << "Auto Power-Off Time";
    QTest::newRow("power-off arrows") << 1080 << "Auto Power-Off Time";
    QTest::newRow("bump time") << 1021 << "Maximum Bump Time";
    QTest::newRow("bump time arrows") << 1081 << "Maximum Bump Time";
    QTest::newRow("date") << 1025 << "Gas Expiration Date";
    QTest::newRow("lot") << 1023 << "Gas Bottle Lot #";
    QTest::newRow("auto sync") << 1238 << "Auto Sync";
    QTest::newRow("read") << 1230 << "Read";
    QTest::newRow("write") << 1231 << "Write";
    QTest::newRow("calibrate") << 1062 << "Calibrate";
    QTest::newRow("bump tests") << 1030 << "Bump Tests";
    QTest::newRow("hibernate") << 1032 << "Allow Hibernate";
    // A fresh page shows the single-gas captions, so these two names are those captions without
    // the leading space.
    QTest::newRow("update config") << 1034 << "Update TKL Configurations";
    QTest::newRow("update firmware") << 1036 << "Update TKL Firmware";
    QTest::newRow("decision") << 1224 << "Bump Result Decision";
    QTest::newRow("browse") << 1039 << "Browse";
    // Shares the name Write with 1231; only the ids tell the record Write and the firmware Write
    // apart.
    QTest::newRow("firmware write") << 1041 << "Write";
    QTest::newRow("firmware path") << 1029 << "Docking station firmware file";
    QTest::newRow("firmware bar") << 1229 << "Docking station firmware upload";
    for (int id : {1201, 1094, 1095, 1096, 1097, 1098, 1099, 1101, 1102, 1103, 1105, 1106, 1104,
                   1223, 1100, 1092}) {
      QTest::addRow("label %d", id) << id << QString();
    }
  }
  void everyControlHasItsIdAndName() {
    QFETCH(int, id);
    QFETCH(QString, name);
    FakeHost host;
    cDlgDockingTab page(host);
    QWidget* control = FindControl(&page, id);
    QVERIFY(control != nullptr);
    if (!name.isEmpty()) QCOMPARE(control->accessibleName(), name);
  }

  void labelsNameTheirFields_data() {
    QTest::addColumn<int>("label");
    QTest::addColumn<int>("field");
    QTest::newRow("serial") << 1094 << 1054;
    QTest::newRow("version") << 1095 << 1056;
    QTest::newRow("location") << 1096 << 1053;
    QTest::newRow("power-off") << 1097 << 1019;
    QTest::newRow("bump time") << 1098 << 1021;
    QTest::newRow("date") << 1099 << 1025;
    QTest::newRow("lot") << 1101 << 1023;
    QTest::newRow("decision") << 1223 << 1224;
  }
  void labelsNameTheirFields() {
    QFETCH(int, label);
    QFETCH(int, field);
    FakeHost host;
    cDlgDockingTab page(host);
    // The label's buddy is the field, so the label's mnemonic moves focus there. The field's
    // accessible name is the label text itself.
    auto* caption = Control<QLabel>(&page, label);
    QVERIFY(caption != nullptr);
    QCOMPARE(caption->buddy(), FindControl(&page, field));
    QCOMPARE(FindControl(&page, field)->accessibleName(), caption->text());
  }

  void pageFitsItsTab() {
    FakeHost host;
    cDlgDockingTab page(host);
    // minimumSizeHint is the smallest size the layout accepts, and it must fit within 1000 by 420.
    const QSize size = page.minimumSizeHint();
    QVERIFY2(size.width() <= 1000 && size.height() <= 420,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
  }

  void recordRoundTrip() {
    Fixture f;
    const DockingInfoRecord record = SampleRecord();
    // RecordToPage takes the record's 64 bytes directly.
    f.page->RecordToPage(record.bytes);
    QCOMPARE(f.Edit(1054)->text(), QString("AB12"));
    QCOMPARE(f.Edit(1056)->text(), QString("65535"));
    QCOMPARE(f.Edit(1053)->text(), QString("DOCK7"));
    QCOMPARE(f.Edit(1019)->text(), QString("600"));
    QCOMPARE(f.Edit(1021)->text(), QString("60"));
    QCOMPARE(f.Get<QDateEdit>(1025)->date(), QDate(2027, 6, 30));
    QCOMPARE(f.Edit(1023)->text(), QString("-1"));
    QCOMPARE(f.Get<QComboBox>(1224)->currentIndex(), 2);
    QVERIFY(f.Get<QCheckBox>(1032)->isChecked());
    QVERIFY(!f.Get<QCheckBox>(1030)->isChecked());
    QVERIFY(!f.Get<QComboBox>(1224)->isEnabled());  // follows Bump Tests

    std::array<std::uint8_t, 64> encoded{};
    // 0xEE in every byte means any byte PageToRecord leaves unwritten would differ from the
    // record. Equality therefore shows that all 64 bytes are written.
    encoded.fill(0xEE);
    f.page->PageToRecord(encoded);
    QVERIFY(encoded == record.bytes);
  }

  void decodedTextsPassTheFieldRules() {
    Fixture f;
    // Kept to show that an unusable date leaves the date edit as it was.
    const QDate before = f.Get<QDateEdit>(1025)->date();
    DockingInfoRecord record = SampleRecord();
    // Each value breaks a field rule: punctuation in the serial, a bump time of 500 above 120, a
    // power-off of 0, an all-zero date, and decision 9, beyond the three list items.
    record.SetSerialNumber("A-1 B.2");
    record.SetMaximumBumpTime(500);
    record.SetAutoPowerOffTime(0);
    record.SetGasExpirationDate(0, 0, 0);
    record.SetBumpResultDecision(9);
    f.page->RecordToPage(record.bytes);
    QCOMPARE(f.Edit(1054)->text(), QString("A1B2"));
    QCOMPARE(f.Edit(1021)->text(), QString("120"));
    // Power-off 0 is shown as 1, the same text an emptied field shows, because no leave has run.
    QCOMPARE(f.Edit(1019)->text(), QString("1"));
    QCOMPARE(f.Get<QDateEdit>(1025)->date(), before);
    // The out-of-range decision falls back to the first item.
    QCOMPARE(f.Get<QComboBox>(1224)->currentIndex(), 0);

    std::array<std::uint8_t, 64> encoded{};
    f.page->PageToRecord(encoded);
    DockingInfoRecord back;
    back.bytes = encoded;
    QCOMPARE(back.SerialNumber(), std::string("A1B2"));  // sent without the others
    // The length field still reads 64 after encoding.
    QCOMPARE(back.Length(), 64u);
  }

  void linkModeReadAndWrite() {
    Fixture f;
    // With the host's link mode left as it is, both clicks reach the station as a page read and a
    // page write of the docking record, and no message appears.
    f.Click(1230);
    f.Click(1231);
    QCOMPARE(f.host.station.calls,
             (std::vector<std::string>{"PageRead docking", "PageWrite docking"}));
    QVERIFY(f.host.messages.empty());
  }

  void linkModeWriteOfARefusedValueSendsNothing() {
    Fixture f;
    f.Edit(1019)->setText("45");  // typed, not yet left
    // Write checks every field before sending, so the unclamped 45 stops it. The message names the
    // field, the value and the range.
    f.Click(1231);
    QVERIFY(f.host.station.calls.empty());
    QVERIFY(!f.host.messages.empty());
    QCOMPARE(f.host.messages.front(), std::string("Auto Power-Off Time: 45 is outside 60 to 3600"));
  }

  void usbWriteThenRead() {
    Fixture f;
    QTemporaryDir drive;
    // Turning linkMode off sends transfers to files under usbRoot, here a temporary folder.
    f.host.linkMode = false;
    f.host.usbRoot = drive.path().toStdString();
    f.Edit(1053)->setText("ROOM9");
    f.Edit(1023)->setText("4711");
    f.Click(1231);
    QCOMPARE(f.host.messages, std::vector<std::string>{"USB File write Success (Docking Info)"});
    // The progress range is set to 0 to 100, and the bar ends back at 0.
    QVERIFY(!f.host.ranges.empty() && f.host.ranges.back() == std::make_pair(0, 100));
    QVERIFY(!f.host.positions.empty() && f.host.positions.back() == 0);
    // The record is written as exactly 64 bytes at Config/Docking/Docking.cfg under the drive
    // root.
    const fs::path file = f.host.usbRoot / "Config/Docking/Docking.cfg";
    const auto bytes = ReadBytes(file);
    QCOMPARE(bytes.size(), std::size_t{64});
    DockingInfoRecord saved;
    std::copy(bytes.begin(), bytes.end(), saved.bytes.begin());
    QCOMPARE(saved.Location(), std::string("ROOM9"));
    QCOMPARE(saved.GasBottleLot(), 4711);

    // Another record on the drive is read back into the page.
    WriteBytes(file, SampleBytes());
    f.host.messages.clear();
    f.Click(1230);
    QCOMPARE(f.host.messages, std::vector<std::string>{"USB File Read Success (Docking Info)"});
    QCOMPARE(f.Edit(1053)->text(), QString("DOCK7"));
    QCOMPARE(f.Edit(1023)->text(), QString("-1"));
    // Neither button calls the station in USB mode.
    QVERIFY(f.host.station.calls.empty());
  }

  void usbReadOfAShortFile() {
    Fixture f;
    QTemporaryDir drive;
    f.host.linkMode = false;
    f.host.usbRoot = drive.path().toStdString();
    auto bytes = SampleBytes();
    bytes.resize(10);  // length and the first six serial characters
    WriteBytes(f.host.usbRoot / "Config/Docking/Docking.cfg", bytes);
    // A short file still counts as a success; bytes past its end decode as zero.
    f.Click(1230);
    QCOMPARE(f.host.messages, std::vector<std::string>{"USB File Read Success (Docking Info)"});
    QCOMPARE(f.Edit(1054)->text(), QString("AB12"));
    QCOMPARE(f.Edit(1021)->text(), QString("20"));  // zero, shown as the field allows
  }

  void usbFailures() {
    Fixture f;
    QTemporaryDir drive;
    f.host.linkMode = false;
    f.host.usbRoot = drive.path().toStdString();
    // Location is set first to show that a failed read leaves the page untouched.
    f.Edit(1053)->setText("KEEP");
    f.Click(1230);
    // The open error comes first and names the file; the read failure follows.
    QCOMPARE(f.host.messages, (std::vector<std::string>{"File open error (Docking.cfg)",
                                                        "USB File Read Fail (Docking Info)"}));
    QCOMPARE(f.Edit(1053)->text(), QString("KEEP"));

    // A drive root that is a file: nothing can be created under it.
    f.host.messages.clear();
    const fs::path notADrive = f.host.usbRoot / "plain-file";
    WriteBytes(notADrive, {1, 2, 3});
    f.host.usbRoot = notADrive;
    f.Click(1231);
    QCOMPARE(f.host.messages, std::vector<std::string>{"USB File write Fail (Docking Info)"});

    // A refused value writes no file.
    f.host.messages.clear();
    f.host.usbRoot = drive.path().toStdString();
    // 59 stays unclamped because focus never left the field. Write refuses it before creating any
    // folder.
    f.Edit(1019)->setText("59");
    f.Click(1231);
    QCOMPARE(f.host.messages,
             std::vector<std::string>{"Auto Power-Off Time: 59 is outside 60 to 3600"});
    QVERIFY(!fs::exists(f.host.usbRoot / "Config/Docking/Docking.cfg"));
  }

  void firmwareBrowse_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("intact");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("accepted");
    // Each row gives the chosen file name, whether its content matches its digest, the single
    // message expected, and whether the path is accepted.
    QTest::newRow("valid") << "DK_FW.bin" << true << QString() << true;
    QTest::newRow("valid second name") << "DK_FW_TORVELINE.bin" << true << QString() << true;
    // The name check is case-sensitive, and its message names the expected file.
    QTest::newRow("lower-case name")
        << "dk_fw.bin" << true << "File Name Mismatch \n(File Name : DK_FW.bin)" << false;
    QTest::newRow("wrong digest") << "DK_FW.bin" << false
                                  << "This is not the correct Firmware File." << false;
  }
  void firmwareBrowse() {
    QFETCH(QString, name);
    QFETCH(bool, intact);
    QFETCH(QString, message);
    QFETCH(bool, accepted);
    Fixture f;
    QTemporaryDir folder;
    auto content = ValidDockingFirmware();
    if (!intact) content[0] ^= 0x01;  // the image no longer matches its digest
    const fs::path file = fs::path(folder.path().toStdString()) / name.toStdString();
    WriteBytes(file, content);
    // The host's chooser hands out this path when Browse asks for a file.
    f.host.choosers.files.push_back(file);
    f.Click(1039);
    // An accepted file fills the path field with its full path and puts text in the firmware label
    // 1092. A refused one leaves the path empty.
    if (message.isEmpty()) {
      QVERIFY(f.host.messages.empty());
    } else {
      QCOMPARE(f.host.messages, std::vector<std::string>{message.toStdString()});
    }
    QCOMPARE(f.Edit(1029)->text(), accepted ? QString::fromStdString(file.string()) : QString());
    if (accepted) QVERIFY(!f.Get<QLabel>(1092)->text().isEmpty());
  }

  void firmwareWrite() {
    Fixture f;
    // Write with no file chosen only reports the empty path.
    f.Click(1041);
    QCOMPARE(f.host.messages, std::vector<std::string>{"Firmware File Empty"});

    QTemporaryDir folder;
    const fs::path file = fs::path(folder.path().toStdString()) / "DK_FW.bin";
    const auto content = ValidDockingFirmware();
    WriteBytes(file, content);
    f.host.choosers.files.push_back(file);
    f.Click(1039);
    // Drops the Firmware File Empty message from the first click, so the later comparisons are
    // exact.
    f.host.messages.clear();
    f.Click(1041);
    // In link mode the station gets the path, and the image it receives is the file's bytes
    // unchanged.
    QCOMPARE(f.host.station.calls, std::vector<std::string>{"Firmware docking " + file.string()});
    QVERIFY(f.host.station.lastImage && f.host.station.lastImage->content == content);

    QTemporaryDir drive;
    f.host.linkMode = false;
    f.host.usbRoot = drive.path().toStdString();
    // In USB mode the file is copied to Firmware/Docking under its own name, and the station count
    // stays at one.
    f.Click(1041);
    QCOMPARE(f.host.messages, std::vector<std::string>{"USB File Write Success (Docking F/W)"});
    QVERIFY(ReadBytes(f.host.usbRoot / "Firmware/Docking/DK_FW.bin") == content);
    QCOMPARE(f.host.station.calls.size(), std::size_t{1});

    // The drive is gone: nothing is copied into the folder it leaves behind.
    fs::remove_all(f.host.usbRoot / "Firmware");
    // With driveMounted false the write fails, and a second message names the root as no longer
    // mounted.
    f.host.driveMounted = false;
    f.host.messages.clear();
    f.Click(1041);
    QCOMPARE(f.host.messages,
             (std::vector<std::string>{"USB File Write Fail (Docking F/W)",
                                       f.host.usbRoot.string() + " is no longer mounted"}));
    QVERIFY(!fs::exists(f.host.usbRoot / "Firmware"));
  }

  void enterAndEscapeDoNotCloseTheWindow_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("escape") << static_cast<int>(Qt::Key_Escape);
    QTest::newRow("enter") << static_cast<int>(Qt::Key_Return);
  }
  void enterAndEscapeDoNotCloseTheWindow() {
    QFETCH(int, key);
    FakeHost host;
    QDialog dialog;
    // The page sits in a real QDialog, which handles Escape by rejecting and Enter by pressing its
    // default button.
    auto* page = new cDlgDockingTab(host, &dialog);
    // A default button, so an Enter that reached the dialog would accept it.
    auto* ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(page);
    layout->addWidget(ok);
    page->EnablePage(true);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* location = Control<QLineEdit>(page, 1053);
    location->setFocus();
    // The key goes to Location. Had it reached the dialog, finished would fire and the dialog
    // would hide.
    QTest::keyClick(location, static_cast<Qt::Key>(key));
    QVERIFY(dialog.isVisible());
    QCOMPARE(finished.count(), 0);
    // Enter also set off no Write to the station.
    QVERIFY(host.station.calls.empty());
  }
};

// QTEST_MAIN builds the QApplication the widgets need. The moc include supplies the meta-object
// code for this Q_OBJECT class, which is defined in this .cpp file.
QTEST_MAIN(DockingTabTest)
#include "docking_tab_test.moc"
