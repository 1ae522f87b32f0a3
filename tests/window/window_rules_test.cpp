// The window's own rules without a station, or with a silent one: the tab items, USB disk
// mode with a temporary folder standing in for the drive (the mode switch, the drive check,
// the main READ and WRITE with the drive layout and the older file names), "Send timeOut"
// on the virtual clock, the keyboard, and the accessible name and id of every control.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <fstream>

#include "app/traffic_monitor.h"
#include "engine/messages.h"
#include "link/port_discovery.h"
#include "pages/certificate_tab.h"
#include "pages/docking_tab.h"
#include "pages/field_widgets.h"
#include "pages/log_tab.h"
#include "pages/multi_gas_tab.h"
#include "pages/service_tab.h"
#include "pages/single_gas_tab.h"
#include "pages/time_tab.h"
#include "protocol/commands.h"
#include "protocol/log_list.h"
#include "protocol/request_block.h"
#include "protocol/station_frames.h"
#include "records/firmware.h"
#include "tests/support/fixed_wall_clock.h"
#include "tests/support/virtual_timer_host.h"
#include "tests/window/window_rig.h"

using ql::RecordType;
using ql::testsupport::Bytes;
using ql::testsupport::ReadBytes;
using ql::testsupport::WindowRig;
using ql::testsupport::WriteBytes;
namespace fs = std::filesystem;
namespace msg = ql::engine::msg;

namespace {

QString Q(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

Bytes Firmware(RecordType family) {
  Bytes bare(4096);
  for (std::size_t i = 0; i < bare.size(); ++i) bare[i] = static_cast<std::uint8_t>(i ^ 0x5A);
  return *ql::records::PackFirmwareImage(bare, *ql::records::MakeFirmwareTag(family, "1.2"));
}

// A pseudo-terminal registered as a bridge, with nobody answering unless the test does.
class SilentStation {
 public:
  SilentStation() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(m_master);
    ::unlockpt(m_master);
    m_device = ::ptsname(m_master);
    const std::string& device = m_device;
    // Keeps the line up while the tool opens and closes it.
    m_keep = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const fs::path folder = ql::link::BridgeFolder();
    if (const ql::base::Status made = ql::link::MakeBridgeFolder(folder); !made.ok()) {
      qFatal("cannot make the bridge folder: %s", made.message.c_str());
    }
    std::ofstream(folder / (std::to_string(::getpid()) + ".bridge"))
        << "name=silent0\npath=" << device << "\npid=" << ::getpid() << "\n";
  }
  ~SilentStation() {
    ::close(m_keep);
    ::close(m_master);
  }
  const std::string& Device() const { return m_device; }
  // Answers the next request with `code` (read within `limit` of real time). The window
  // goes on handling its events meanwhile, so it can send the request.
  bool Answer(std::uint8_t code, const Bytes& payload, int limitMs = 5000) {
    ql::protocol::RequestParser parser;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents();
      pollfd pfd{m_master, POLLIN, 0};
      if (::poll(&pfd, 1, 20) <= 0) continue;
      std::uint8_t buffer[256];
      const ssize_t n = ::read(m_master, buffer, sizeof buffer);
      for (ssize_t i = 0; i < n; ++i) {
        const auto request = parser.Feed(buffer[i], std::chrono::steady_clock::now());
        if (request && request->code == code) {
          const Bytes frame = ql::protocol::BuildAnswerFrame(code, payload);
          return ::write(m_master, frame.data(), frame.size()) ==
                 static_cast<ssize_t>(frame.size());
        }
      }
    }
    return false;
  }
  // Raw bytes on the line, as a station mid-transfer sends them.
  bool Send(const Bytes& bytes) {
    return ::write(m_master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

 private:
  int m_master = -1;
  int m_keep = -1;
  std::string m_device;
};

// The window on the virtual clock (which must outlive it), with OPEN pressed on the first
// port: a silent station's when the test has one.
ql::app::CdockingDlg& OpenOnVirtualClock(WindowRig& rig,
                                         ql::testsupport::VirtualTimerHost& timers) {
  auto& window = rig.MakeWindow(&timers);
  timers.SetTarget([&window](int id) { window.StationEngine().OnTimer(id); });
  window.RefreshPorts();
  rig.Click(1077);
  return window;
}

}  // namespace

class WindowRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void startShowsOnlyTheDockingStationTab() {
    WindowRig rig(QTest::currentTestFunction());
    auto& window = rig.MakeWindow();
    QCOMPARE(rig.TabTexts(), QStringList{"Docking Station"});
    QCOMPARE(window.windowTitle(), QString("Quaylink v1.3.2"));
    QCOMPARE(rig.Find<QLineEdit>(1228)->text(), Q(msg::kStatusDisconnected));
    QCOMPARE(rig.Find<QLineEdit>(1230)->text(), QString("IR Link Transfer Mode"));
    QVERIFY(rig.Find<QRadioButton>(1044)->isChecked());
    QVERIFY(!rig.Find(1229)->isVisible());
    QVERIFY(!window.DockingPage().PageEnabled());
    window.Tabs().setCurrentIndex(0);
    QCOMPARE(window.CurrentPage(), static_cast<QWidget*>(&window.DockingPage()));
  }

  void enterAndEscapeDoNothing_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << static_cast<int>(Qt::Key_Return);
    QTest::newRow("Escape") << static_cast<int>(Qt::Key_Escape);
  }
  void enterAndEscapeDoNothing() {
    QFETCH(int, key);
    WindowRig rig(QTest::currentDataTag());
    auto& window = rig.MakeWindow();
    QTest::keyClick(&window, static_cast<Qt::Key>(key));
    QVERIFY(window.isVisible());
    QVERIFY(rig.messages.texts.isEmpty());
  }

  void usbDiskModeSwitchesTabsAndFamily() {
    WindowRig rig(QTest::currentTestFunction());
    auto& window = rig.MakeWindow();
    rig.EnterUsbDiskMode();
    QCOMPARE(rig.choosers.folderTitles, std::vector<QString>{"Select USB Disk to Save"});
    QCOMPARE(rig.TabTexts(), (QStringList{"Docking Station", "TKL"}));
    QCOMPARE(rig.Find<QLineEdit>(1229)->text(), QString("TKL Type"));
    QVERIFY(rig.Find(1229)->isVisible());
    QCOMPARE(rig.Find<QLineEdit>(1230)->text(), QString("USB Disk Transfer Mode"));
    QVERIFY(!rig.Find(1077)->isVisible());
    QVERIFY(rig.Find(1244)->isVisible());
    QVERIFY(window.DockingPage().PageEnabled());

    rig.Click(1244);  // Disk Mode Change
    QCOMPARE(rig.TabTexts(), (QStringList{"Docking Station", "RVX"}));
    QCOMPARE(rig.Find<QLineEdit>(1229)->text(), QString("RVX Type"));
    window.Tabs().setCurrentIndex(1);
    QCOMPARE(window.CurrentPage(), static_cast<QWidget*>(&window.MultiGasPage()));

    // Back to link mode with the port closed: pages disabled, docking page, no indicator.
    rig.Click(1044);
    QCOMPARE(rig.TabTexts(), QStringList{"Docking Station"});
    QCOMPARE(window.CurrentPage(), static_cast<QWidget*>(&window.DockingPage()));
    QVERIFY(!rig.Find(1229)->isVisible());
    QVERIFY(!window.DockingPage().PageEnabled());
    QVERIFY(rig.Find(1077)->isVisible());
    QVERIFY(rig.messages.texts.isEmpty());
  }

  void driveChoiceMustBeAMountedRoot_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("a folder on a drive") << false << QStringList{"Please select only usb driver"};
    QTest::newRow("chooser cancelled") << true << QStringList{};
  }
  void driveChoiceMustBeAMountedRoot() {
    QFETCH(bool, cancel);
    QFETCH(QStringList, messages);
    WindowRig rig(QTest::currentDataTag());
    rig.MakeWindow();
    const fs::path drive = rig.dir / "drive";
    fs::create_directories(drive / "Config");
    rig.mounts.roots.insert(drive);
    rig.choosers.folders.push_back(cancel ? std::optional<fs::path>() : drive / "Config");
    rig.Click(1046);
    QCOMPARE(rig.messages.texts, messages);
    QVERIFY(rig.Find<QRadioButton>(1044)->isChecked());
    QVERIFY(!rig.Find<QRadioButton>(1046)->isChecked());
    QCOMPARE(rig.TabTexts(), QStringList{"Docking Station"});
  }

  // Main WRITE puts the record and the page's firmware at the drive layout's paths; main
  // READ takes the record back, also from the older file name, which it copies forward.
  void mainWriteAndReadUseTheDriveLayout_data() {
    QTest::addColumn<int>("family");  // 0 docking, 1 TKL, 2 RVX
    QTest::addColumn<QString>("firmwareName");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("firmwareOnDrive");
    QTest::addColumn<QString>("olderConfig");
    QTest::newRow("docking") << 0 << "DK_FW.bin"
                             << "Config/Docking/Docking.cfg"
                             << "Firmware/Docking/DK_FW.bin"
                             << "";
    QTest::newRow("TKL, YBR names") << 1 << "YBR_CO.bin"
                                    << "Config/TKL/TKL.cfg"
                                    << "Firmware/TKL/TKL_CO.bin"
                                    << "Config/YBR/YBR.cfg";
    QTest::newRow("RVX, HWR names") << 2 << "HWR_FW.bin"
                                    << "Config/RVX/RVX.cfg"
                                    << "Firmware/RVX/HWR_FW.bin"
                                    << "Config/HWR/HWR.cfg";
  }
  void mainWriteAndReadUseTheDriveLayout() {
    QFETCH(int, family);
    QFETCH(QString, firmwareName);
    QFETCH(QString, config);
    QFETCH(QString, firmwareOnDrive);
    QFETCH(QString, olderConfig);
    WindowRig rig(QTest::currentDataTag());
    auto& window = rig.MakeWindow();
    const fs::path drive = rig.EnterUsbDiskMode();
    if (family == 2) rig.Click(1244);
    window.Tabs().setCurrentIndex(family == 0 ? 0 : 1);
    const RecordType type = family == 0   ? RecordType::Docking
                            : family == 1 ? RecordType::SingleGas
                                          : RecordType::MultiGas;
    ql::pages::RecordPage* page =
        family == 0   ? static_cast<ql::pages::RecordPage*>(&window.DockingPage())
        : family == 1 ? static_cast<ql::pages::RecordPage*>(&window.SingleGasPage())
                      : &window.MultiGasPage();
    QCOMPARE(window.CurrentPage(), static_cast<QWidget*>(page));

    const fs::path file = rig.dir / firmwareName.toStdString();
    const Bytes firmware = Firmware(type);
    WriteBytes(file, firmware);
    rig.choosers.files.push_back(file);
    const int browse = family == 0 ? 1039 : family == 1 ? 1073 : 1119;
    rig.Click(browse, page);
    QCOMPARE(page->FirmwarePath(), QString::fromStdString(file.string()));

    rig.messages.texts.clear();
    window.MainWrite();
    QCOMPARE(rig.messages.texts, QStringList{"USB file write success"});
    const std::size_t size = family == 0   ? ql::records::kDockingInfoSize
                             : family == 1 ? ql::records::kSingleGasOptionSize
                                           : ql::records::kMultiGasOptionSize;
    Bytes encoded(size, 0);
    page->PageToRecord(encoded);
    QCOMPARE(ReadBytes(drive / config.toStdString()), encoded);
    QCOMPARE(ReadBytes(drive / firmwareOnDrive.toStdString()), firmware);

    // READ: from the current name, or from the older one, which is copied forward.
    if (!olderConfig.isEmpty()) {
      fs::create_directories((drive / olderConfig.toStdString()).parent_path());
      fs::rename(drive / config.toStdString(), drive / olderConfig.toStdString());
    }
    rig.messages.texts.clear();
    window.MainRead();
    QCOMPARE(rig.messages.texts, QStringList{"USB file read success"});
    QCOMPARE(ReadBytes(drive / config.toStdString()), encoded);
    Bytes again(size, 0);
    page->PageToRecord(again);
    QCOMPARE(again, encoded);
  }

  // A drive pulled or unmounted after it was chosen leaves its mount point behind as a
  // folder of this computer's own disk: every file action says the drive is gone and
  // writes nothing there; the window stays in USB disk mode.
  void aDriveThatIsGoneIsNeitherReadNorWritten_data() {
    QTest::addColumn<int>("action");  // 0 READ, 1 WRITE, 2 page Read, 3 page Write
    QTest::addColumn<QString>("failure");
    QTest::newRow("READ") << 0 << "USB file read fail";
    QTest::newRow("WRITE") << 1 << "USB File write Fail (Docking Info)";
    QTest::newRow("page Read") << 2 << "USB File Read Fail (Docking Info)";
    QTest::newRow("page Write") << 3 << "USB File write Fail (Docking Info)";
  }
  void aDriveThatIsGoneIsNeitherReadNorWritten() {
    QFETCH(int, action);
    QFETCH(QString, failure);
    WindowRig rig(QTest::currentDataTag());
    auto& window = rig.MakeWindow();
    const fs::path drive = rig.EnterUsbDiskMode();
    WriteBytes(drive / "Config/Docking/Docking.cfg", Bytes(64, 0));
    rig.mounts.roots.erase(drive);
    fs::remove_all(drive / "Config");
    rig.messages.texts.clear();
    switch (action) {
      case 0:
        window.MainRead();
        break;
      case 1:
        window.MainWrite();
        break;
      default:
        rig.Click(action == 2 ? 1230 : 1231, &window.DockingPage());
        break;
    }
    QCOMPARE(rig.messages.texts, (QStringList{failure, QString::fromStdString(drive.string()) +
                                                           " is no longer mounted"}));
    QVERIFY(fs::is_empty(drive));
    QCOMPARE(rig.Find<QLineEdit>(1230)->text(), QString("USB Disk Transfer Mode"));
    QVERIFY(rig.Find<QRadioButton>(1046)->isChecked());
  }

  // A drive whose Config folder is a link to a folder of this computer: WRITE reports the
  // failure and writes nothing there.
  void mainWriteDoesNotFollowALinkOnTheDrive() {
    WindowRig rig(QTest::currentTestFunction());
    auto& window = rig.MakeWindow();
    const fs::path drive = rig.dir / "drive";
    const fs::path elsewhere = rig.dir / "elsewhere";
    fs::create_directories(drive);
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, drive / "Config");
    rig.mounts.roots.insert(drive);
    rig.choosers.folders.push_back(drive);
    rig.Click(1046);
    rig.messages.texts.clear();
    window.MainWrite();
    QCOMPARE(rig.messages.texts, QStringList{"USB File write Fail (Docking Info)"});
    QVERIFY(fs::is_empty(elsewhere));
  }

  // Choosing the drive a second time keeps the family and the station's family to return
  // to; a second choice that comes to nothing keeps the drive chosen before. Back on IR
  // with no station: one tab, no indicator.
  void aSecondDriveChoiceKeepsTheModeAndTheFamily_data() {
    QTest::addColumn<bool>("secondChosen");
    QTest::newRow("second drive chosen") << true;
    QTest::newRow("second choice cancelled") << false;
  }
  void aSecondDriveChoiceKeepsTheModeAndTheFamily() {
    QFETCH(bool, secondChosen);
    WindowRig rig(QTest::currentDataTag());
    auto& window = rig.MakeWindow();
    const fs::path first = rig.dir / "first";
    const fs::path second = rig.dir / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    rig.mounts.roots = {first, second};
    rig.choosers.folders.push_back(first);
    rig.Click(1046);
    rig.Click(1244);  // RVX
    rig.choosers.folders.push_back(secondChosen ? std::optional<fs::path>(second) : std::nullopt);
    rig.Click(1046);
    QCOMPARE(static_cast<ql::pages::IPageHost&>(window).UsbRoot(), secondChosen ? second : first);
    QVERIFY(rig.Find<QRadioButton>(1046)->isChecked());
    QCOMPARE(rig.Find<QLineEdit>(1230)->text(), QString("USB Disk Transfer Mode"));
    QCOMPARE(rig.TabTexts(), (QStringList{"Docking Station", "RVX"}));
    QCOMPARE(rig.Find<QLineEdit>(1229)->text(), QString("RVX Type"));
    QVERIFY(rig.Find(1244)->isVisible());

    rig.Click(1044);
    QCOMPARE(rig.TabTexts(), QStringList{"Docking Station"});
    QVERIFY(!rig.Find(1229)->isVisible());
    QVERIFY(!window.DockingPage().PageEnabled());
    QVERIFY(rig.messages.texts.isEmpty());
  }

  // Enter on a focused OPEN or Disk Mode Change presses it; nothing is a default button.
  void enterPressesTheFocusedButton() {
    WindowRig rig(QTest::currentTestFunction());
    auto& window = rig.MakeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (auto* button : window.findChildren<QPushButton*>()) {
      QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->text()));
    }
    auto* open = rig.Find<QPushButton>(1077);
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Return);  // no port selected: OPEN says so
    QVERIFY(!rig.messages.texts.isEmpty());
    QCOMPARE(rig.messages.texts.front(), Q(msg::kPortOpenFail));

    rig.EnterUsbDiskMode();
    auto* change = rig.Find<QPushButton>(1244);
    change->setFocus();
    QTest::keyClick(change, Qt::Key_Enter);
    QCOMPARE(rig.TabTexts(), (QStringList{"Docking Station", "RVX"}));
    QVERIFY(window.isVisible());
  }

  // The date and time window follows the pages: enabled in USB disk mode, disabled in
  // link mode with the port closed. Its pickers start at the time it is shown.
  void timeWindowFollowsTheModeAndStartsAtThePcsTime() {
    ql::testsupport::FixedWallClock clock;
    clock.now = ql::testsupport::LocalEpoch(2026, 3, 4, 5, 6, 7);
    WindowRig rig(QTest::currentTestFunction());
    auto& window = rig.MakeWindow(nullptr, &clock);
    auto& page = window.TimePage();
    clock.now = ql::testsupport::LocalEpoch(2026, 3, 4, 9, 0, 0);
    window.ShowTimeWindow();
    QCOMPARE(page.PickedDateTime().hour, 9);
    auto* read = rig.Find<QAbstractButton>(1233, &page);
    QVERIFY(!read->isEnabled());

    rig.EnterUsbDiskMode();
    QVERIFY(read->isEnabled());
    QVERIFY(rig.Find(1232, &page)->isEnabled());
    rig.Click(1044);
    QVERIFY(!read->isEnabled());

    window.TimeWindow().hide();
    clock.now = ql::testsupport::LocalEpoch(2026, 3, 4, 11, 30, 0);
    window.ShowTimeWindow();
    QCOMPARE(page.PickedDateTime().hour, 11);
    QCOMPARE(page.PickedDateTime().minute, 30);
  }

  // While work is in flight (a request, a log save run) nothing that starts other work can
  // be pressed: not OPEN, not "USB Disk" (whatever tab is selected), not the pages' or the
  // service and date and time windows' requests; nor while the service window is open.
  void workInFlightLocksEveryControlThatStartsWork() {
    ql::testsupport::VirtualTimerHost timers;
    WindowRig rig(QTest::currentTestFunction());
    SilentStation station;
    auto& window = OpenOnVirtualClock(rig, timers);
    // A single-gas station, through the automatic read.
    QVERIFY(station.Answer(ql::protocol::cmd::kDeviceType, {1}));
    QVERIFY(station.Answer(ql::protocol::cmd::kReadRecord, Bytes(112, 0)));
    QVERIFY(station.Answer(ql::protocol::cmd::kReadRecord, Bytes(64, 0)));
    ql::protocol::RequestBlock clock;
    clock.time = {2026, 1, 2, 3, 4, 5};
    const auto clockBytes = clock.Bytes();
    QVERIFY(
        station.Answer(ql::protocol::cmd::kReadClock, Bytes(clockBytes.begin(), clockBytes.end())));
    QVERIFY(rig.WaitForMessage(Q(msg::kReadComplete)));
    QCOMPARE(rig.TabTexts().size(), 4);
    const auto starters = [&] {
      std::vector<std::pair<QString, QWidget*>> all = {
          {"OPEN", rig.Find(1077)},
          {"USB Disk", rig.Find(1046)},
          {"IR", rig.Find(1044)},
          {"docking Read", rig.Find(1230, &window.DockingPage())},
          {"Local Save", rig.Find(1084, &window.LogPage())},
          {"log Refresh", rig.Find(1086, &window.LogPage())},
          {"certificate Refresh", rig.Find(1257, &window.CertificatePage())},
          {"certificate Load", rig.Find(1258, &window.CertificatePage())},
          {"clock read", rig.Find(1233, &window.TimePage())},
          {"clock set", rig.Find(1232, &window.TimePage())}};
      for (auto* button : window.ServicePage().findChildren<QPushButton*>()) {
        all.emplace_back(button->text(), button);
      }
      return all;
    };
    const auto enabledStarters = [&] {
      QStringList enabled;
      for (const auto& [name, control] : starters()) {
        if (control->isEnabled()) enabled << name;
      }
      return enabled;
    };
    window.Tabs().setCurrentIndex(2);  // Logs
    rig.Click(1086, &window.LogPage());
    QCOMPARE(enabledStarters(), QStringList{});  // the log list request is out
    const std::vector<std::string> names = {"A.LOG"};
    QVERIFY(station.Answer(ql::protocol::cmd::kLogList, ql::protocol::BuildLogList(names)));
    QVERIFY(rig.WaitForMessage(Q(msg::kLogListOk)));
    QVERIFY(rig.Find(1084, &window.LogPage())->isEnabled());

    // A log save run: the station accepts, and the file is still to come.
    rig.Click(1083, &window.LogPage());  // Select All
    rig.choosers.folders.push_back(rig.dir);
    rig.Click(1084, &window.LogPage());
    QVERIFY(station.Answer(ql::protocol::cmd::kLogFile, {1}));
    QTest::qWait(100);  // the acceptance is handled, the receive is waiting for data
    QCOMPARE(enabledStarters(), QStringList{});
    window.Tabs().setCurrentIndex(0);
    QCOMPARE(enabledStarters(), QStringList{});
    // The station gives up: the run ends and everything comes back.
    QVERIFY(station.Send({0x18, 0x18, 0x18}));
    QVERIFY(rig.WaitForMessage(Q(msg::kLogSaveFail)));
    QVERIFY(QTest::qWaitFor([&] { return rig.Find(1077)->isEnabled(); }, 5000));
    QVERIFY(!rig.Find(1046)->isEnabled());  // the Logs tab is still selected
    window.Tabs().setCurrentIndex(0);
    QVERIFY(rig.Find(1046)->isEnabled());

    // The service window open: "USB Disk" stays disabled on a record tab too.
    window.ShowServiceWindow();
    window.Tabs().setCurrentIndex(1);
    window.Tabs().setCurrentIndex(0);
    QVERIFY(!rig.Find(1046)->isEnabled());
    window.ServiceWindow().close();
    QVERIFY(rig.Find(1046)->isEnabled());
  }

  void mainReadAndWriteNeedAnOpenPortInLinkMode() {
    WindowRig rig(QTest::currentTestFunction());
    auto& window = rig.MakeWindow();
    window.MainRead();
    window.MainWrite();
    QCOMPARE(rig.messages.texts, (QStringList{Q(msg::kPortNotOpen), Q(msg::kPortOpenCheck)}));
  }

  // No answer: the device type query gives up after its resends, on the virtual clock.
  void silentStationEndsInSendTimeOut() {
    // The clock outlives the window, whose engine stops its timers on closing.
    ql::testsupport::VirtualTimerHost timers;
    WindowRig rig(QTest::currentTestFunction());
    SilentStation silent;
    OpenOnVirtualClock(rig, timers);
    QCOMPARE(rig.Find<QAbstractButton>(1077)->text(), Q(msg::kCaptionClose));
    timers.Advance(std::chrono::seconds(19));
    QVERIFY(rig.messages.texts.isEmpty());
    timers.Advance(std::chrono::seconds(2));
    QCOMPARE(rig.messages.texts, QStringList{Q(msg::kSendTimeout)});
    QCOMPARE(rig.Find<QAbstractButton>(1077)->text(), Q(msg::kCaptionOpen));
    QCOMPARE(rig.Find<QLineEdit>(1228)->text(), Q(msg::kStatusDisconnected));
  }

  // A station that names its family and then falls silent: the record read gives up.
  void unansweredReadEndsInSendTimeOut() {
    // The clock outlives the window, whose engine stops its timers on closing.
    ql::testsupport::VirtualTimerHost timers;
    WindowRig rig(QTest::currentTestFunction());
    SilentStation station;
    auto& window = OpenOnVirtualClock(rig, timers);
    QVERIFY(station.Answer(ql::protocol::cmd::kDeviceType, {2}));
    QVERIFY(QTest::qWaitFor([&] { return rig.TabTexts().size() == 4; }, 5000));
    QVERIFY(window.MultiGasPage().PageEnabled());
    timers.Advance(std::chrono::seconds(30));
    QVERIFY(rig.messages.Has(Q(msg::kSendTimeout)));
    // The port stays open; the buttons are usable again.
    QCOMPARE(rig.Find<QAbstractButton>(1077)->text(), Q(msg::kCaptionClose));
    QVERIFY(rig.Find<QAbstractButton>(1230, &window.DockingPage())->isEnabled());
  }

  // A port that does not open: "Port open fail", then the system's reason, here another
  // program's lock on the port.
  void portThatDoesNotOpenSaysWhy() {
    WindowRig rig(QTest::currentTestFunction());
    SilentStation station;
    const int holder = ::open(station.Device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(holder >= 0);
    QVERIFY(::flock(holder, LOCK_EX | LOCK_NB) == 0);
    rig.MakeWindow();
    rig.window->RefreshPorts();
    rig.Click(1077);
    ::close(holder);
    QCOMPARE(rig.messages.texts.size(), 2);
    QCOMPARE(rig.messages.texts[0], Q(msg::kPortOpenFail));
    QVERIFY2(
        rig.messages.texts[1].startsWith(QString::fromStdString(station.Device()) + " is in use"),
        qPrintable(rig.messages.texts[1]));
    QCOMPARE(rig.Find<QAbstractButton>(1077)->text(), Q(msg::kCaptionOpen));
  }

  // A write the station took, whose read-back gets no answer: the technician is told that
  // what the station stored was not checked.
  void unansweredReadBackSaysTheWriteWasNotChecked() {
    ql::testsupport::VirtualTimerHost timers;
    WindowRig rig(QTest::currentTestFunction());
    SilentStation station;
    auto& window = OpenOnVirtualClock(rig, timers);
    QVERIFY(station.Answer(ql::protocol::cmd::kDeviceType, {3}));  // a pump station: no read
    QVERIFY(QTest::qWaitFor([&] { return window.DockingPage().PageEnabled(); }, 5000));
    rig.messages.texts.clear();
    rig.Click(1231, &window.DockingPage());
    QVERIFY(station.Answer(ql::protocol::cmd::kWriteRequest, {}));
    QVERIFY(station.Answer(ql::protocol::cmd::kWriteData, {1}));
    QVERIFY(rig.WaitForMessage(Q(msg::kWriteCompleteDocking), 5000));
    // The read-back goes out and gets nothing.
    QVERIFY(QTest::qWaitFor(
        [&] {
          return window.StationEngine().PortOpen() &&
                 !rig.Find<QAbstractButton>(1231, &window.DockingPage())->isEnabled();
        },
        5000));
    timers.Advance(std::chrono::seconds(30));
    QCOMPARE(rig.messages.texts, (QStringList{Q(msg::kWriteCompleteDocking), Q(msg::kSendTimeout),
                                              ql::app::kReadBackFailed}));
  }

  // A station that stores the record other than it was sent only where no field shows it:
  // the page has nothing to mark, so the technician is told in words, not left with the
  // write's success alone.
  void readBackOfHiddenBytesThatDifferIsReported() {
    ql::testsupport::VirtualTimerHost timers;
    WindowRig rig(QTest::currentTestFunction());
    SilentStation station;
    auto& window = OpenOnVirtualClock(rig, timers);
    QVERIFY(station.Answer(ql::protocol::cmd::kDeviceType, {3}));  // a pump station: no read
    QVERIFY(QTest::qWaitFor([&] { return window.DockingPage().PageEnabled(); }, 5000));
    Bytes sent(64);
    window.DockingPage().PageToRecord(sent);
    QCOMPARE(sent[31], std::uint8_t{0});  // the location's last byte, behind its end
    rig.messages.texts.clear();
    rig.Click(1231, &window.DockingPage());
    QVERIFY(station.Answer(ql::protocol::cmd::kWriteRequest, {}));
    QVERIFY(station.Answer(ql::protocol::cmd::kWriteData, {1}));
    QVERIFY(rig.WaitForMessage(Q(msg::kWriteCompleteDocking), 5000));
    Bytes stored = sent;
    stored[31] = 'X';
    QVERIFY(station.Answer(ql::protocol::cmd::kReadRecord, stored));
    QVERIFY(rig.WaitForMessage(Q(msg::kStoredHiddenBytesDiffer), 5000));
    QCOMPARE(rig.messages.texts,
             (QStringList{Q(msg::kWriteCompleteDocking), Q(msg::kStoredHiddenBytesDiffer)}));
  }

  // Every interactive control has its id and a name for screen readers: the main window's,
  // its page windows' and the traffic monitor's.
  void everyControlHasAnIdAndAnAccessibleName() {
    WindowRig rig(QTest::currentTestFunction());
    auto& window = rig.MakeWindow();
    QStringList missing;
    auto widgets = window.findChildren<QWidget*>();
    widgets += window.TrafficMonitor().findChildren<QWidget*>();
    QVERIFY(widgets.contains(&window.TimePage()));
    QVERIFY(widgets.contains(&window.ServicePage()));
    for (QWidget* widget : widgets) {
      const bool interactive = qobject_cast<QAbstractButton*>(widget) != nullptr ||
                               qobject_cast<QLineEdit*>(widget) != nullptr ||
                               qobject_cast<QComboBox*>(widget) != nullptr ||
                               qobject_cast<QDateTimeEdit*>(widget) != nullptr ||
                               qobject_cast<QAbstractItemView*>(widget) != nullptr;
      if (!interactive) continue;
      // Parts of a composite control (a combo's edit and its popup list, a date edit's
      // text, the tab bar's scroll arrows, a list's header) are named through their control.
      QWidget* parent = widget->parentWidget();
      const bool insideList =
          parent != nullptr && (qobject_cast<QAbstractItemView*>(parent) ||
                                qobject_cast<QAbstractItemView*>(parent->parentWidget()));
      const bool comboPopup =
          parent != nullptr && qobject_cast<QComboBox*>(parent->parentWidget()) != nullptr;
      if (qobject_cast<QComboBox*>(parent) || comboPopup ||
          qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QTabBar*>(parent) || insideList ||
          widget->objectName().startsWith("qt_")) {
        continue;
      }
      if (parent != nullptr && qobject_cast<ql::pages::ArrowPair*>(parent) != nullptr) {
        if (widget->accessibleName().isEmpty()) missing << "arrow of " + parent->accessibleName();
        continue;
      }
      if (!widget->property("controlId").isValid() || widget->accessibleName().isEmpty()) {
        missing << QStringLiteral("%1 id %2 '%3'")
                       .arg(widget->metaObject()->className())
                       .arg(widget->property("controlId").toInt())
                       .arg(widget->accessibleName());
      }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join("\n")));
  }
};

QTEST_MAIN(WindowRulesTest)
#include "window_rules_test.moc"
