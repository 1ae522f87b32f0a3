#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "app/connection_bar.h"
#include "app/qt_timer_host.h"
#include "app/traffic_monitor.h"
#include "app/ui_poster.h"
#include "app/window_look.h"
#include "engine/messages.h"
#include "pages/certificate_tab.h"
#include "pages/control_id.h"
#include "pages/dialog_keys.h"
#include "pages/docking_tab.h"
#include "pages/field_widgets.h"
#include "pages/log_tab.h"
#include "pages/record_page.h"
#include "pages/service_tab.h"
#include "pages/time_tab.h"

// The pictures live in a static library, whose resources are not registered on their own.
static void InitResources() {
  Q_INIT_RESOURCE(quaylink);
}

namespace ql::app {

using engine::ConnectionState;
using pages::FromLatin1;
using pages::SetControlId;
using protocol::DeviceType;

CdockingDlg::CdockingDlg(WindowServices services, QWidget* parent)
    : QDialog(parent), m_services(std::move(services)) {
  InitResources();
  m_poster = new UiPoster(this);
  m_timers = m_services.timers;
  if (m_timers == nullptr) {
    m_qtTimers = new QtTimerHost(this);
    m_timers = m_qtTimers;
  }
  auto port = m_services.makePort ? m_services.makePort() : link::MakePlatformSerialPort();
  // The pages exist before the engine: it talks to them from its first call.
  BuildControls();
  engine::EngineOptions options;
  options.transferClock = m_services.transferClock;
  options.monitor = &TrafficMonitor();
  m_engine = std::make_shared<engine::Engine>(*this, *m_timers, *m_poster, *m_services.wallClock,
                                              std::move(port), options);
  m_station.Attach(m_engine);
  if (m_qtTimers != nullptr) m_qtTimers->SetTarget([this](int id) { OnTimer(id); });
  StartUp();
}

CdockingDlg::~CdockingDlg() {
  Shutdown();
}

void CdockingDlg::BuildControls() {
  setWindowTitle(QStringLiteral("%1 %2").arg(QString::fromLatin1(kAppName), kVersion));
  setWindowIcon(QIcon(QStringLiteral(":/quaylink/icon.png")));
  SetControlId(this, 102);
  // Enter presses the focused OPEN or Disk Mode Change; it never closes the window.
  pages::SwallowDialogKeys(this, true);

  QMenuBar* menuBar = BuildMenu();

  m_bar = new ConnectionBar(this);
  m_transferStatus = new QLabel(this);
  SetControlId(m_transferStatus, 1093);
  m_mainBar = new QProgressBar(this);
  m_mainBar->setRange(0, 100);
  m_mainBar->setVisible(false);  // receives every update, never shown
  m_mainBar->setEnabled(false);
  SetControlId(m_mainBar, 1047);
  m_deck = new PageDeck(*this, this);

  m_serviceWindows = std::make_unique<ServiceWindows>(*this, *m_services.wallClock, this);

  m_logo = new QLabel(this);
  // Drawn at half its size, as the painting step asks.
  m_logo->setPixmap(QIcon(QStringLiteral(":/quaylink/logo.png")).pixmap(QSize(160, 34)));
  m_logo->setAccessibleName(QString::fromLatin1(kAppName));

  // Layout: the connection bar across the top, the tabs below, the logo at the foot.
  auto* foot = new QHBoxLayout;
  foot->addWidget(m_transferStatus, 1);
  foot->addWidget(m_mainBar);
  foot->addWidget(m_logo, 0, Qt::AlignRight | Qt::AlignBottom);

  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menuBar);
  layout->addWidget(m_bar);
  layout->addWidget(m_deck, 1);
  layout->addLayout(foot);
  layout->setSpacing(kWindowSpacing);

  connect(m_deck, &PageDeck::tabSelected, this, &CdockingDlg::OnTabChanged);
  connect(m_bar, &ConnectionBar::irClicked, this, &CdockingDlg::OnIrClicked);
  connect(m_bar, &ConnectionBar::usbDiskClicked, this, &CdockingDlg::OnUsbDiskClicked);
  connect(m_bar, &ConnectionBar::diskModeChangeClicked, this, &CdockingDlg::OnDiskModeChange);
  connect(m_bar, &ConnectionBar::openClicked, this, &CdockingDlg::OnOpenClicked);
  connect(m_bar, &ConnectionBar::refreshClicked, this, &CdockingDlg::RefreshPorts);
  connect(m_bar, &ConnectionBar::portChosen, this, [this](int index) {
    m_ports.Select(index < 0 ? m_ports.Entries().size() : static_cast<std::size_t>(index));
  });
  connect(&DockingPage(), &pages::cDlgDockingTab::autoSyncChanged, &TimePage(),
          &pages::cDlgtTimeSetTab::SetAutoSync);
  connect(&ServiceWindow(), &QDialog::finished, this, &CdockingDlg::UpdateUsbDiskChoice);
}

void CdockingDlg::StartUp() {
  m_deck->BuildTabs(DeviceType::None, TransferMode::Link);
  m_deck->ShowPage(&DockingPage());
  EnableAllPages(false);
  RefreshPorts();
  // The disconnect state of the connection controls.
  SetStatus(engine::StatusMode::Disconnected, engine::msg::kStatusDisconnected);
  SetConnectCaption(engine::msg::kCaptionOpen);
  SetTransferModeUi(TransferMode::Link);
  ShowDeviceType(DeviceType::None);
  m_timers->StartTimer(engine::timer::kClockDisplay, std::chrono::milliseconds(500));
}

// ---- tabs and pages ------------------------------------------------------------------

void CdockingDlg::OnTabChanged(int selected) {
  m_deck->ForgetCurrentPage();
  const bool portClosedInLinkMode = !PortOpen() && LinkMode();
  if (portClosedInLinkMode || m_deviceType == DeviceType::None) {
    SetProgressPosition(0);
    ShowDockingPage();
    return;
  }
  int index = selected;
  // A log download keeps the Logs tab selected.
  if (m_logRunActive) {
    m_deck->SelectTab(m_previousTab);
    index = m_previousTab;
  }
  m_previousTab = index;
  SetProgressPosition(0);
  switch (index) {
    case 0:
    case 1:
      m_deck->ShowPage(index == 0 ? static_cast<QWidget*>(&DockingPage())
                                  : m_deck->DetectorPage(m_deviceType));
      UpdateUsbDiskChoice();
      break;
    case 2:
      m_deck->ShowPage(&LogPage());
      UpdateUsbDiskChoice();
      SetTransferModeUi(TransferMode::Link);
      LogPage().OnTabSelected();
      break;
    default:
      m_deck->ShowPage(&CertificatePage());
      UpdateUsbDiskChoice();
      SetTransferModeUi(TransferMode::Link);
      // A fresh start on the page: nothing shown, nothing to print, the list asked anew.
      CertificatePage().ClearPanel();
      if (m_engine) m_engine->ClearCertificate();
      CertificatePage().ClearList();
      break;
  }
}

void CdockingDlg::EnableAllPages(bool enabled) {
  m_deck->EnablePages(enabled);
  TimePage().SetStationAvailable(enabled);
}

// ---- transfer modes ------------------------------------------------------------------

void CdockingDlg::SetTransferModeUi(TransferMode mode) {
  m_mode = mode;
  m_bar->SetTransferMode(mode);
}

void CdockingDlg::OnUsbDiskClicked() {
  const bool inUsbDiskMode = !LinkMode();
  const auto root = usbdisk::ChooseUsbDrive(
      [this] {
        return m_services.choosers->ChooseDrive(this,
                                                QString::fromLatin1(usbdisk::kChooseDriveTitle));
      },
      *m_services.mountCheck, [this](std::string_view text) { ShowMessage(text); });
  if (!root) {
    // A second choice that came to nothing keeps the drive chosen before.
    SetTransferModeUi(inUsbDiskMode ? TransferMode::UsbDisk : TransferMode::Link);
    return;
  }
  m_usbRoot = *root;
  // Another drive in USB disk mode: the family, the tabs and the station's family to
  // return to stay as they are.
  if (inUsbDiskMode) {
    SetTransferModeUi(TransferMode::UsbDisk);
    return;
  }
  const int remembered = Tabs().currentIndex();
  m_activeDeviceType = m_deviceType;
  if (m_deviceType == DeviceType::None) m_deviceType = DeviceType::SingleGas;
  SetTransferModeUi(TransferMode::UsbDisk);
  m_deck->BuildTabs(m_deviceType, TransferMode::UsbDisk);
  EnableAllPages(true);
  ShowDeviceType(m_deviceType);
  Tabs().setCurrentIndex(std::min(remembered, Tabs().count() - 1));
  OnTabChanged(Tabs().currentIndex());
}

bool CdockingDlg::DriveStillMounted(std::string_view failureMessage) {
  return usbdisk::DriveStillMounted(m_usbRoot, *m_services.mountCheck, failureMessage,
                                    [this](std::string_view text) { ShowMessage(text); });
}

void CdockingDlg::OnIrClicked() {
  const int remembered = Tabs().currentIndex();
  m_deviceType = m_activeDeviceType;
  SetTransferModeUi(TransferMode::Link);
  m_deck->BuildTabs(m_deviceType, TransferMode::Link);
  ShowDeviceType(m_deviceType);
  if (!PortOpen()) m_deviceType = DeviceType::None;
  if (m_deviceType != DeviceType::None) {
    EnableAllPages(true);
    Tabs().setCurrentIndex(std::min(remembered, Tabs().count() - 1));
    OnTabChanged(Tabs().currentIndex());
  } else {
    EnableAllPages(false);
    ShowDockingPage();
  }
}

void CdockingDlg::OnDiskModeChange() {
  if (LinkMode() || m_deviceType == DeviceType::None) return;
  m_deviceType =
      m_deviceType == DeviceType::SingleGas ? DeviceType::MultiGas : DeviceType::SingleGas;
  m_deck->SelectTab(0);
  SetProgressPosition(0);
  m_deck->ShowPage(&DockingPage());
  SetTransferModeUi(TransferMode::UsbDisk);
  m_deck->BuildTabs(m_deviceType, TransferMode::UsbDisk);
  EnableAllPages(true);
  ShowDeviceType(m_deviceType);
}

// ---- engine::IEngineUi ---------------------------------------------------------------

void CdockingDlg::ShowMessage(std::string_view text) {
  ShowText(FromLatin1(text));
}

void CdockingDlg::ShowText(const QString& shown) {
  emit messageShown(shown);
  if (m_shutDown) return;  // no boxes while the window closes
  m_services.messages->Show(this, shown);
}

void CdockingDlg::SetProgressPosition(int position) {
  m_mainBar->setValue(position);
  m_deck->SetFirmwareProgress(position);
}

void CdockingDlg::SetProgressRange(int low, int high) {
  m_mainBar->setRange(low, high);
  m_deck->SetShownFirmwareRange(low, high);
}

void CdockingDlg::EnableMainControls(bool requestInFlight) {
  if (!requestInFlight) m_justOpened = false;
  m_requestInFlight = requestInFlight;
  ApplyBusy();
}

void CdockingDlg::ApplyBusy() {
  const bool busy = Busy();
  // While the station is being identified, OPEN stays: a port with no station behind it
  // must be closable. A log save run keeps it disabled from its start to its end.
  m_bar->EnableOpen(!busy || (m_justOpened && !m_logRunActive));
  m_readAction->setEnabled(!busy);
  m_writeAction->setEnabled(!busy);
  m_bar->EnableIr(!busy);
  UpdateUsbDiskChoice();
  m_deck->SetBusy(busy);
  m_serviceWindows->SetBusy(busy);
}

void CdockingDlg::SetStatus(engine::StatusMode mode, std::string_view text) {
  m_bar->SetStatus(mode, FromLatin1(text));
}

void CdockingDlg::SetConnectCaption(std::string_view caption) {
  m_bar->SetOpenCaption(FromLatin1(caption));
}

void CdockingDlg::EnableRefreshButton(bool enabled) {
  m_bar->EnableRefresh(enabled);
}

void CdockingDlg::EnableTransferModeButtons() {
  m_bar->EnableIr(!Busy());
  UpdateUsbDiskChoice();
}

void CdockingDlg::OnConnectionState(ConnectionState state, const base::Status& reason) {
  // "Port open fail" says that the port did not open; the system's reason says why (no
  // permission, held by another program), which is what the technician can act on.
  if (state == ConnectionState::Closed && m_connectionState == ConnectionState::Opening &&
      !reason.ok()) {
    ShowText(QString::fromStdString(reason.message));
  }
  m_connectionState = state;
  if (state == ConnectionState::Identifying) m_justOpened = true;
  if (state == ConnectionState::Closed) {
    m_justOpened = false;
    m_activeDeviceType = DeviceType::None;
    if (LinkMode()) m_deviceType = DeviceType::None;
    // The address belonged to the station that was connected.
    ServicePage().ClearIpAddress();
  }
  emit connectionStateChanged(state);
}

void CdockingDlg::OnRequestEnded(const engine::RequestEnd& end) {
  ReadBackAfterWrite(end);
  emit requestEnded(end);
}

void CdockingDlg::BuildTabItems(DeviceType deviceType) {
  if (LinkMode()) {
    m_deviceType = deviceType;
    m_activeDeviceType = deviceType;
    m_deck->BuildTabs(deviceType, TransferMode::Link);
  } else {
    // In USB disk mode the tabs follow the family chosen for the drive; the station's
    // answer is kept for the return to link mode.
    m_activeDeviceType = deviceType;
  }
}

std::optional<RecordType> CdockingDlg::SelectedRecord() const {
  return m_deck->CurrentRecord();
}

void CdockingDlg::ShowDockingPage() {
  m_deck->SelectTab(0);
  m_deck->ShowPage(&DockingPage());
}

void CdockingDlg::ShowDeviceType(DeviceType deviceType) {
  m_bar->ShowDeviceType(LinkMode() ? deviceType : m_deviceType);
}

void CdockingDlg::EnableStationPages(bool enabled) {
  // The IP address follows the station whatever the mode.
  ServicePage().EnableIpControls(enabled);
  if (!LinkMode()) return;  // USB disk mode keeps its pages, the date and time page too
  EnableAllPages(enabled);
}

void CdockingDlg::ClearFirmwareFields(RecordType page) {
  m_deck->Records().Of(page).ClearFirmwareFields();
}

void CdockingDlg::ClearLogList() {
  LogPage().ClearList();
}

void CdockingDlg::ClearCertificateList() {
  CertificatePage().ClearList();
}

void CdockingDlg::AddCertificateRow(std::string_view name) {
  CertificatePage().AddRow(FromLatin1(name));
}

void CdockingDlg::ShowCertificate(const records::CertificateRecord& certificate) {
  CertificatePage().ShowCertificate(certificate);
}

void CdockingDlg::RecordToPage(RecordType type, std::span<const std::uint8_t> record) {
  m_deck->Records().Of(type).RecordToPage(record);
}

void CdockingDlg::PageToRecord(RecordType type, std::span<std::uint8_t> record) {
  m_deck->Records().Of(type).PageToRecord(record);
  // The engine asks for the page only to send it: read back once the write has ended.
  m_written = type;
}

void CdockingDlg::ShowStationClock(const protocol::DateTime& station) {
  TimePage().ShowStationClock(station);
}

void CdockingDlg::ClearStationClock() {
  TimePage().ClearStationClock();
}

void CdockingDlg::ShowIpAddress(const std::array<std::uint8_t, 4>& address) {
  ServicePage().ShowIpAddress(address);
}

void CdockingDlg::ClearTransferStatus() {
  m_transferStatus->clear();
}

void CdockingDlg::SetFirmwareProgressRange(RecordType page, int low, int high) {
  m_deck->Records().Of(page).FirmwareBar()->setRange(low, high);
}

void CdockingDlg::DisableUsbDiskChoice() {
  m_bar->EnableUsbDisk(false);
}

void CdockingDlg::AddLogRow(std::string_view name) {
  LogPage().AddRow(FromLatin1(name));
}

void CdockingDlg::EnableLogSaveControls(bool enabled) {
  LogPage().EnableSaveControls(enabled);
  m_logRunActive = !enabled;
  ApplyBusy();
}

// ---- the read-back after a link mode write -------------------------------------------

void CdockingDlg::ReadBackAfterWrite(const engine::RequestEnd& end) {
  if (end.request != protocol::cmd::kWriteRequest) return;
  if (end.outcome != engine::RequestOutcome::Done || !m_written) {
    m_written.reset();
    return;
  }
  // After the engine's handler has returned: the read-back is a request of its own.
  QTimer::singleShot(0, this, [this] {
    const std::optional<RecordType> written = std::exchange(m_written, std::nullopt);
    if (written && !m_shutDown && PortOpen() && !m_requestInFlight) m_engine->ReadBack(*written);
  });
}

void CdockingDlg::OnReadBack(const engine::ReadBackResult& result) {
  if (result.Failed()) {
    // A close the technician asked for needs no word.
    if (result.outcome != engine::RequestOutcome::Aborted) ShowText(kReadBackFailed);
    return;
  }
  if (result.sent.size() != result.stored.size()) return;  // nothing written to compare with
  m_deck->Records().Of(result.type).TakeReadBack(result.sent, result.stored);
  if (!result.differences.empty()) {
    QString text = kStoredDifferently;
    for (const records::FieldDifference& d : result.differences) {
      text += QStringLiteral("\n%1: %2 \u2192 %3")
                  .arg(FromLatin1(d.label), FromLatin1(d.before), FromLatin1(d.after));
    }
    ShowText(text);
  } else if (result.hiddenBytesDiffer) {
    // Nothing on the page shows it, but the record did not land as it was sent.
    ShowMessage(engine::msg::kStoredHiddenBytesDiffer);
  }
}

// ---- shutdown ------------------------------------------------------------------------

void CdockingDlg::closeEvent(QCloseEvent* event) {
  Shutdown();
  QDialog::closeEvent(event);
}

void CdockingDlg::reject() {
  // The close box: Escape never gets here (swallowed above).
  Shutdown();
  QDialog::reject();
}

void CdockingDlg::Shutdown() {
  if (m_shutDown) return;
  m_shutDown = true;
  m_timers->KillTimer(engine::timer::kClockDisplay);
  m_serviceWindows->HideAll();
  // Ends the request in flight and closes the port; the engine's destructor ends and
  // joins the watch thread, the pacer and the transfer workers without waiting for a
  // transfer to finish. The page windows, still there, find no engine behind the station
  // link from here on.
  m_engine->Disconnect();
  m_engine.reset();
}

}  // namespace ql::app
