#pragma once
// The main window `CdockingDlg`: the menu (main READ and WRITE, "Service", "Information..."),
// the connection bar, the page deck, the transfer status and the logo, and the date and
// time and service windows. It owns the engine and is its UI: every engine call to the
// window lands here on the GUI thread and goes on to the part it concerns. The pages reach
// the engine only through the window's station link (EngineLinkAdapter). The window
// switches between link and USB disk mode and decides which page a tab shows.
//
// GUI thread only. Closing the window ends every transfer and thread before it returns.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/engine_link_adapter.h"
#include "app/page_deck.h"
#include "app/service_windows.h"
#include "app/transfer_mode.h"
#include "app/window_services.h"
#include "engine/engine.h"
#include "engine/engine_ui.h"
#include "link/port_discovery.h"
#include "pages/page_host.h"
#include "protocol/commands.h"

class QAction;
class QMenuBar;
class QLabel;
class QProgressBar;
class QTabBar;

namespace ql::app {

class CCommDlg;
class ConnectionBar;
class UiPoster;
class QtTimerHost;

inline constexpr const char* kAppName = "Quaylink";
inline constexpr const char* kVersion = "v1.3.2";

// After a link mode write, the record is read back. Its fields that the station stored
// other than they were written follow this line, one "Label: written → stored" a line.
inline const QString kStoredDifferently =
    QStringLiteral("The station stored other values than were written (written \u2192 stored):");
// The read-back got no usable answer.
inline const QString kReadBackFailed = QStringLiteral(
    "The station reported the write complete, but its record could not be read "
    "back to check what it stored.");

class CdockingDlg final : public QDialog, public engine::IEngineUi, public pages::IPageHost {
  Q_OBJECT
 public:
  explicit CdockingDlg(WindowServices services = {}, QWidget* parent = nullptr);
  ~CdockingDlg() override;

  engine::Engine& StationEngine() { return *m_engine; }
  // Pages and controls, for the program's own tools (benchmark, screenshots) and tests.
  pages::cDlgDockingTab& DockingPage() const { return *m_deck->Records().docking; }
  pages::cDlgYBRTab& SingleGasPage() const { return *m_deck->Records().singleGas; }
  pages::cDlgHWRTab& MultiGasPage() const { return *m_deck->Records().multiGas; }
  pages::cDlgLOGTab& LogPage() const { return m_deck->Logs(); }
  pages::cDlgCertiTab& CertificatePage() const { return m_deck->Certificates(); }
  QTabBar& Tabs() const { return m_deck->Tabs(); }
  QWidget* CurrentPage() const { return m_deck->CurrentPage(); }
  pages::cDlgtTimeSetTab& TimePage() const { return m_serviceWindows->TimePage(); }
  pages::cDlgRNDTab& ServicePage() const { return m_serviceWindows->ServicePage(); }
  // The small windows the "Service" menu opens, and the traffic monitor.
  QDialog& TimeWindow() const { return m_serviceWindows->TimeWindow(); }
  QDialog& ServiceWindow() const { return m_serviceWindows->ServiceWindow(); }
  CCommDlg& TrafficMonitor() const { return m_serviceWindows->TrafficMonitor(); }
  // The main READ and WRITE (reached from the menu).
  void MainRead();
  void MainWrite();
  // The port list again (the refresh button).
  void RefreshPorts();
  // The "Service" menu. The service page works over the link: it selects link mode and
  // keeps "USB Disk" disabled while it is shown.
  void ShowTimeWindow();
  void ShowServiceWindow();
  void ShowTrafficMonitor();
  // Every window timer: the clock display's (the date and time page, while shown) here,
  // the others in the engine. The timer host calls it; tests with a virtual clock too.
  void OnTimer(int id);

  // engine::IEngineUi and pages::IPageHost
  void ShowMessage(std::string_view text) override;
  void SetProgressPosition(int position) override;
  void SetProgressRange(int low, int high) override;

 signals:
  // Every typed event of the engine, for the program's tools and tests.
  void connectionStateChanged(ql::engine::ConnectionState state);
  void requestEnded(ql::engine::RequestEnd end);
  void messageShown(const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  // engine::IEngineUi
  void EnableMainControls(bool requestInFlight) override;
  void SetStatus(engine::StatusMode mode, std::string_view text) override;
  void SetConnectCaption(std::string_view caption) override;
  void EnableRefreshButton(bool enabled) override;
  void EnableTransferModeButtons() override;
  void OnConnectionState(engine::ConnectionState state, const base::Status& reason) override;
  void OnRequestEnded(const engine::RequestEnd& end) override;
  void BuildTabItems(protocol::DeviceType deviceType) override;
  std::optional<RecordType> SelectedRecord() const override;
  void ShowDockingPage() override;
  void ShowDeviceType(protocol::DeviceType deviceType) override;
  void EnableStationPages(bool enabled) override;
  void ClearFirmwareFields(RecordType page) override;
  void ClearLogList() override;
  void ClearCertificateList() override;
  void AddCertificateRow(std::string_view name) override;
  void ShowCertificate(const records::CertificateRecord& certificate) override;
  void RecordToPage(RecordType type, std::span<const std::uint8_t> record) override;
  void PageToRecord(RecordType type, std::span<std::uint8_t> record) override;
  void OnReadBack(const engine::ReadBackResult& result) override;
  void ShowStationClock(const protocol::DateTime& station) override;
  void ClearStationClock() override;
  void ShowIpAddress(const std::array<std::uint8_t, 4>& address) override;
  void ClearTransferStatus() override;
  void SetFirmwareProgressRange(RecordType page, int low, int high) override;
  void DisableUsbDiskChoice() override;
  void AddLogRow(std::string_view name) override;
  void EnableLogSaveControls(bool enabled) override;

  // pages::IPageHost
  bool LinkMode() const override { return m_mode == TransferMode::Link; }
  std::filesystem::path UsbRoot() const override { return m_usbRoot; }
  bool DriveStillMounted(std::string_view failureMessage) override;
  pages::IStationLink& Station() override { return m_station; }
  pages::IChoosers& Choosers() override { return *m_services.choosers; }
  pages::ICertificatePrinter& Printer() override { return *m_services.printer; }

  void BuildControls();
  // The menu bar with its actions (main_window_commands.cpp, with what they do).
  QMenuBar* BuildMenu();
  void StartUp();
  void OnTabChanged(int index);
  // The mode's radio, caption and controls; the pages ask `LinkMode()`.
  void SetTransferModeUi(TransferMode mode);
  bool PortOpen() const { return m_station.PortOpen(); }
  void OnIrClicked();
  void OnUsbDiskClicked();
  void OnDiskModeChange();
  void EnableAllPages(bool enabled);
  void OnOpenClicked();
  void ShowAbout();
  // The station clock's offset from the PC clock, when the engine knows it.
  std::optional<std::int64_t> StationClockOffset() const;
  // Every control that starts work follows whether work is in flight (a request, an upload,
  // a log save run): while it is, none of them can start another.
  bool Busy() const { return m_requestInFlight || m_logRunActive; }
  void ApplyBusy();
  // "USB Disk" is offered only with nothing in flight, the service window closed, and a
  // record tab selected (or no station tabs at all).
  void UpdateUsbDiskChoice();
  void Shutdown();
  // The one message path, for a text of the window's own.
  void ShowText(const QString& text);
  // The read-back after a link mode write: `PageToRecord` notes which record was sent;
  // this function, given every request's end, reads it back once a write has ended well;
  // `OnReadBack` then shows the engine's comparison (the station's values on the page, the
  // fields it stored differently, or that the read-back failed).
  void ReadBackAfterWrite(const engine::RequestEnd& end);

  // Every service set: the caller's, or the real one.
  WindowServices m_services;
  RealServices m_realServices{m_services};

  UiPoster* m_poster = nullptr;
  QtTimerHost* m_qtTimers = nullptr;
  engine::ITimerHost* m_timers = nullptr;
  // They must outlive the engine, which logs to the traffic monitor.
  std::unique_ptr<ServiceWindows> m_serviceWindows;
  // Shared only with the station link, which holds it weakly: it ends with `Shutdown`.
  std::shared_ptr<engine::Engine> m_engine;
  EngineLinkAdapter m_station;
  link::PortList m_ports;

  // Controls (ids as the dialog template has them).
  ConnectionBar* m_bar = nullptr;
  PageDeck* m_deck = nullptr;
  QLabel* m_transferStatus = nullptr;  // 1093
  QProgressBar* m_mainBar = nullptr;   // 1047
  QAction* m_readAction = nullptr;     // 1040
  QAction* m_writeAction = nullptr;    // 1042
  QLabel* m_logo = nullptr;

  TransferMode m_mode = TransferMode::Link;
  std::filesystem::path m_usbRoot;
  protocol::DeviceType m_deviceType = protocol::DeviceType::None;
  protocol::DeviceType m_activeDeviceType = protocol::DeviceType::None;
  int m_previousTab = 0;
  bool m_justOpened = false;
  bool m_requestInFlight = false;
  bool m_logRunActive = false;
  bool m_shutDown = false;
  // The record the last link mode write sent, until its read-back has come.
  std::optional<RecordType> m_written;
  engine::ConnectionState m_connectionState = engine::ConnectionState::Closed;
};

}  // namespace ql::app
