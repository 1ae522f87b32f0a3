// The connection bar on its own: each control's signal on the technician's action and on
// nothing else, what the setters show, which controls each mode shows, and that a disabled
// control reports nothing.

#include "app/connection_bar.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <map>
#include <memory>

#include "pages/control_id.h"

using ql::app::ConnectionBar;
using ql::app::TransferMode;
using ql::engine::StatusMode;
using ql::protocol::DeviceType;

// Registers DeviceType with Qt's meta-type system so it can serve as a column type in the QTest
// data tables, such as the one in deviceTypeIndicator_data.
Q_DECLARE_METATYPE(DeviceType)

namespace {

// Ids of the bar's controls, looked up through Find. idsAndAccessibleNames pins each id to an
// accessible name, so a renumbered control fails there.
enum Id {
  kIr = 1044,
  kUsbDisk = 1046,
  kRefresh = 1078,
  kPort = 1075,
  kOpen = 1077,
  kStatus = 1228,
  kDeviceType = 1229,
  kModeCaption = 1230,
  kDiskModeChange = 1244,
};

// Reads the Base role of the widget's palette, the colour a line edit's background is filled with.
// The status test compares it with exact RGB values.
QColor Base(QWidget* field) {
  return field->palette().color(QPalette::Base);
}

}  // namespace

// Each test function gets a new, shown bar from init and a spy on each of its six signals. Counts
// and Only turn the spies into name-to-count maps, so one QCOMPARE proves that exactly the
// expected signal fired once and every other stayed silent.
class ConnectionBarTest : public QObject {
  Q_OBJECT

 private:
  // Made by init and destroyed by cleanup for every test function and data row, so no mode, port
  // list or enabled state carries from one row to the next.
  std::unique_ptr<ConnectionBar> m_bar;
  // One spy per signal, by name.
  std::map<QString, std::unique_ptr<QSignalSpy>> m_spies;

  // Looks up a bar control by id through ql::pages::Control, typed as T. Tests check the result
  // against nullptr where the control's presence is itself under test.
  template <typename T = QWidget>
  T* Find(int id) {
    return ql::pages::Control<T>(m_bar.get(), id);
  }
  // The number of emissions of every signal, by name.
  std::map<QString, int> Counts() const {
    std::map<QString, int> counts;
    // QSignalSpy::count returns a qsizetype; the cast keeps the value type equal to Only's, so the
    // two maps compare directly.
    for (const auto& [name, spy] : m_spies) counts[name] = static_cast<int>(spy->count());
    return counts;
  }
  // Builds the expected counts with the same keys as Counts: 1 for the named signal and 0 for
  // every other spy. For example, Only("open") gives diskModeChange 0, ir 0, open 1, port 0,
  // refresh 0, usbDisk 0. An empty name, as in settersSignalNothing, gives all zeros.
  std::map<QString, int> Only(const QString& name) const {
    std::map<QString, int> counts;
    for (const auto& [spyName, spy] : m_spies) counts[spyName] = spyName == name ? 1 : 0;
    return counts;
  }

 private slots:
  // The bar is shown first because a child's isVisible is only true once its top-level window is
  // shown. The spies are made after construction, so nothing the bar emits while being built is
  // counted.
  void init() {
    m_bar = std::make_unique<ConnectionBar>();
    m_bar->show();
    m_spies.clear();
    m_spies["ir"] = std::make_unique<QSignalSpy>(m_bar.get(), &ConnectionBar::irClicked);
    m_spies["usbDisk"] = std::make_unique<QSignalSpy>(m_bar.get(), &ConnectionBar::usbDiskClicked);
    m_spies["diskModeChange"] =
        std::make_unique<QSignalSpy>(m_bar.get(), &ConnectionBar::diskModeChangeClicked);
    m_spies["refresh"] = std::make_unique<QSignalSpy>(m_bar.get(), &ConnectionBar::refreshClicked);
    m_spies["open"] = std::make_unique<QSignalSpy>(m_bar.get(), &ConnectionBar::openClicked);
    m_spies["port"] = std::make_unique<QSignalSpy>(m_bar.get(), &ConnectionBar::portChosen);
  }
  void cleanup() {
    m_spies.clear();
    m_bar.reset();
  }

  // Each row puts the bar in a mode where the button is visible, which the test requires before
  // clicking. Disk Mode Change appears only in USB disk mode, and refresh and OPEN only in link
  // mode. Each radio row starts in the other radio's mode.
  void eachButtonSignalsItsOwnAction_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<TransferMode>("mode");
    QTest::addColumn<QString>("signal");
    QTest::newRow("IR") << int{kIr} << TransferMode::UsbDisk << "ir";
    QTest::newRow("USB Disk") << int{kUsbDisk} << TransferMode::Link << "usbDisk";
    QTest::newRow("Disk Mode Change")
        << int{kDiskModeChange} << TransferMode::UsbDisk << "diskModeChange";
    QTest::newRow("refresh") << int{kRefresh} << TransferMode::Link << "refresh";
    QTest::newRow("OPEN") << int{kOpen} << TransferMode::Link << "open";
  }
  // The click is a real mouse event. Comparing the whole count map means a click that also fired a
  // second signal, such as portChosen, fails the row.
  void eachButtonSignalsItsOwnAction() {
    QFETCH(int, id);
    QFETCH(TransferMode, mode);
    QFETCH(QString, signal);
    m_bar->SetTransferMode(mode);
    auto* button = Find<QAbstractButton>(id);
    QVERIFY(button != nullptr);
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(Counts(), Only(signal));
  }

  // The setters never speak for the technician.
  void settersSignalNothing() {
    // Covers both mode changes, a port list with a selection, then an empty list (which moves the
    // combo's current index), the status, the caption and the device type. None of these may count
    // as the technician's action.
    m_bar->SetTransferMode(TransferMode::UsbDisk);
    m_bar->SetTransferMode(TransferMode::Link);
    m_bar->SetPorts({"station0", "ttyUSB0"}, 1);
    m_bar->SetPorts({}, std::nullopt);
    m_bar->SetStatus(StatusMode::Connected, "Connected");
    m_bar->SetOpenCaption("CLOSE");
    m_bar->ShowDeviceType(DeviceType::MultiGas);
    QCOMPARE(Counts(), Only(QString()));
  }

  // SetPorts selects index 1 itself without emitting anything. setCurrentIndex(2) then stands in
  // for the technician's choice, and the single portChosen carries 2 as its first argument.
  void portListShowsTheNamesAndReportsAChoice() {
    auto* combo = Find<QComboBox>(kPort);
    QVERIFY(combo != nullptr);
    m_bar->SetPorts({"station0", "ttyUSB0", "ttyUSB1"}, 1);
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(2), QStringLiteral("ttyUSB1"));
    QCOMPARE(combo->currentIndex(), 1);
    combo->setCurrentIndex(2);
    QCOMPARE(m_spies["port"]->count(), 1);
    QCOMPARE(m_spies["port"]->at(0).at(0).toInt(), 2);
    // A new list with no choice of its own leaves the list's first name shown.
    m_bar->SetPorts({"ttyACM0"}, std::nullopt);
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->currentIndex(), 0);
    // Emptying the list also moves the current index, yet the count must stay at the one emission
    // from the earlier choice.
    m_bar->SetPorts({}, std::nullopt);
    QCOMPARE(combo->count(), 0);
    QCOMPARE(m_spies["port"]->count(), 1);
  }

  void eachModeShowsItsControls_data() {
    QTest::addColumn<TransferMode>("mode");
    QTest::addColumn<QString>("caption");
    QTest::newRow("link") << TransferMode::Link << "IR Link Transfer Mode";
    QTest::newRow("USB disk") << TransferMode::UsbDisk << "USB Disk Transfer Mode";
  }
  void eachModeShowsItsControls() {
    QFETCH(TransferMode, mode);
    QFETCH(QString, caption);
    // From the other mode, so every control changes.
    m_bar->SetTransferMode(mode == TransferMode::Link ? TransferMode::UsbDisk : TransferMode::Link);
    m_bar->SetTransferMode(mode);
    // In link mode, refresh, port, OPEN and status are shown and Disk Mode Change is hidden. USB
    // disk mode is the exact reverse.
    const bool link = mode == TransferMode::Link;
    QCOMPARE(Find<QLineEdit>(kModeCaption)->text(), caption);
    QCOMPARE(Find<QRadioButton>(kIr)->isChecked(), link);
    QCOMPARE(Find<QRadioButton>(kUsbDisk)->isChecked(), !link);
    for (int id : {kRefresh, kPort, kOpen, kStatus}) {
      // The control's id is the failure message, so a failing check names which control was wrong.
      QVERIFY2(Find(id)->isVisible() == link, qPrintable(QString::number(id)));
    }
    QCOMPARE(Find(kDiskModeChange)->isVisible(), !link);
    // The radios stay in both modes.
    QVERIFY(Find(kIr)->isVisible());
    QVERIFY(Find(kUsbDisk)->isVisible());
  }

  // The two states are set in turn, so the second call has to replace both the text and the
  // background colour left by the first.
  void statusFieldShowsTheTextInTheStatesColours() {
    auto* status = Find<QLineEdit>(kStatus);
    m_bar->SetStatus(StatusMode::Connected, "Connected");
    QCOMPARE(status->text(), QStringLiteral("Connected"));
    QCOMPARE(Base(status), QColor(47, 157, 39));
    m_bar->SetStatus(StatusMode::Disconnected, "Disconnected");
    QCOMPARE(status->text(), QStringLiteral("Disconnected"));
    QCOMPARE(Base(status), QColor(255, 255, 0));
  }

  // The accessible name follows the caption in both directions, to CLOSE and back to OPEN.
  void openCaptionIsItsAccessibleName() {
    auto* open = Find<QAbstractButton>(kOpen);
    m_bar->SetOpenCaption("CLOSE");
    QCOMPARE(open->text(), QStringLiteral("CLOSE"));
    QCOMPARE(open->accessibleName(), QStringLiteral("CLOSE"));
    m_bar->SetOpenCaption("OPEN");
    QCOMPARE(open->accessibleName(), QStringLiteral("OPEN"));
  }

  // Only the single-gas and multi-gas types show the field. None and Pump hide it and leave the
  // placeholder text in it.
  void deviceTypeIndicator_data() {
    QTest::addColumn<DeviceType>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    QTest::newRow("single gas") << DeviceType::SingleGas << "TKL Type" << true;
    QTest::newRow("multi gas") << DeviceType::MultiGas << "RVX Type" << true;
    QTest::newRow("none") << DeviceType::None << "Tipo Seleccionar..." << false;
    QTest::newRow("pump") << DeviceType::Pump << "Tipo Seleccionar..." << false;
  }
  void deviceTypeIndicator() {
    QFETCH(DeviceType, type);
    QFETCH(QString, text);
    QFETCH(bool, shown);
    auto* field = Find<QLineEdit>(kDeviceType);
    // From a shown family, so hiding is seen too.
    m_bar->ShowDeviceType(DeviceType::SingleGas);
    m_bar->ShowDeviceType(type);
    QCOMPARE(field->text(), text);
    QCOMPARE(field->isVisible(), shown);
  }

  // A disabled control reports nothing; enabled again, it does.
  void enableSetters_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("signal");
    QTest::newRow("OPEN") << int{kOpen} << "open";
    QTest::newRow("refresh") << int{kRefresh} << "refresh";
    QTest::newRow("IR") << int{kIr} << "ir";
    QTest::newRow("USB Disk") << int{kUsbDisk} << "usbDisk";
  }
  // Link mode makes OPEN and refresh visible. The map pairs each id with its enable setter, called
  // through a pointer to member. A click on a disabled button must leave its spy at 0, and the
  // same click after re-enabling must make it 1.
  void enableSetters() {
    QFETCH(int, id);
    QFETCH(QString, signal);
    m_bar->SetTransferMode(TransferMode::Link);
    const std::map<int, void (ConnectionBar::*)(bool)> setters{
        {kOpen, &ConnectionBar::EnableOpen},
        {kRefresh, &ConnectionBar::EnableRefresh},
        {kIr, &ConnectionBar::EnableIr},
        {kUsbDisk, &ConnectionBar::EnableUsbDisk}};
    auto* button = Find<QAbstractButton>(id);
    (m_bar.get()->*setters.at(id))(false);
    QVERIFY(!button->isEnabled());
    // Only this control.
    for (const auto& [other, setter] : setters) {
      // Disabling one control must leave the other three enabled, so a setter that switched off a
      // group would fail here.
      if (other != id) QVERIFY2(Find(other)->isEnabled(), qPrintable(QString::number(other)));
    }
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_spies[signal]->count(), 0);
    (m_bar.get()->*setters.at(id))(true);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_spies[signal]->count(), 1);
  }

  // Every control keeps its id and accessible name.
  void idsAndAccessibleNames_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::newRow("IR") << int{kIr} << "IR";
    QTest::newRow("USB Disk") << int{kUsbDisk} << "USB Disk";
    QTest::newRow("caption") << int{kModeCaption} << "Transfer mode";
    QTest::newRow("Disk Mode Change") << int{kDiskModeChange} << "Disk Mode Change";
    QTest::newRow("refresh") << int{kRefresh} << "Refresh ports";
    QTest::newRow("port") << int{kPort} << "Port";
    QTest::newRow("OPEN") << int{kOpen} << "OPEN";
    QTest::newRow("status") << int{kStatus} << "Connection status";
    QTest::newRow("device type") << int{kDeviceType} << "Device type";
  }
  // Find's default type QWidget is enough, since only the accessible name is read.
  void idsAndAccessibleNames() {
    QFETCH(int, id);
    QFETCH(QString, name);
    QWidget* control = Find(id);
    QVERIFY(control != nullptr);
    QCOMPARE(control->accessibleName(), name);
  }
};

QTEST_MAIN(ConnectionBarTest)
#include "connection_bar_test.moc"
