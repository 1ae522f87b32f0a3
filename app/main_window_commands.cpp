/*
 * Builds the menu bar and carries out its commands and the port controls. READ and WRITE pass the
 * mode, port state, tab index and device type to the shared main actions, which call back into the
 * engine with the record type they chose. The service menu opens the small windows. `OnTimer`
 * sends the clock display timer to the service windows and every other timer to the engine.
 */
#include "app/main_window.h"

// The window's commands: its menu (the main READ and WRITE, the "Service" menu's windows,
// the about box) and the port controls (the port list refreshed, OPEN).

#include <QAction>
#include <QDialog>
#include <QMenuBar>
#include <QTabBar>

#include "app/about_dialog.h"
#include "app/connection_bar.h"
#include "app/main_actions.h"
#include "pages/control_id.h"
#include "pages/field_widgets.h"

namespace ql::app {

using pages::FromLatin1;
using protocol::DeviceType;

QMenuBar* CdockingDlg::BuildMenu() {
  auto* menuBar = new QMenuBar(this);
  QMenu* station = menuBar->addMenu(tr("&Station"));
  m_readAction = station->addAction(QStringLiteral("READ"), this, &CdockingDlg::MainRead);
  // The control id property lets the program's tools and tests find each action by the number the
  // dialog template gives it.
  m_readAction->setProperty(pages::kControlIdProperty, 1040);
  m_writeAction = station->addAction(QStringLiteral("WRITE"), this, &CdockingDlg::MainWrite);
  m_writeAction->setProperty(pages::kControlIdProperty, 1042);
  // Service functions, out of a technician's everyday way.
  QMenu* service = menuBar->addMenu(tr("S&ervice"));
  service->addAction(QStringLiteral("Date and Time"), this, &CdockingDlg::ShowTimeWindow);
  service->addAction(QStringLiteral("Service"), this, &CdockingDlg::ShowServiceWindow);
  service->addAction(QStringLiteral("Traffic Monitor"), this, &CdockingDlg::ShowTrafficMonitor);
  QMenu* help = menuBar->addMenu(tr("&Help"));
  QAction* about = help->addAction(QStringLiteral("Information..."), this, &CdockingDlg::ShowAbout);
  about->setProperty(pages::kControlIdProperty, 16);
  return menuBar;
}

void CdockingDlg::RefreshPorts() {
  m_ports.Refresh(m_services.discovery);
  QStringList names;
  for (const link::PortEntry& entry : m_ports.Entries()) names << FromLatin1(entry.name);
  const auto selected = m_ports.Selected();
  // The list's selection is an index; the bar gets it as an int, or nothing when no port is
  // selected.
  m_bar->SetPorts(names, selected ? std::optional<int>(static_cast<int>(*selected)) : std::nullopt);
}

void CdockingDlg::OnOpenClicked() {
  // With no engine the click does nothing; otherwise the engine decides whether to open or close,
  // given the selected port's device path.
  if (m_engine) m_engine->OpenCloseButton(m_ports.SelectedDevicePath());
}

void CdockingDlg::MainRead() {
  MainReadAction(*this,
                 MainActionContext{LinkMode(), PortOpen(), Tabs().currentIndex(), m_deviceType},
                 m_deck->Records(), [this](RecordType type) { m_engine->MainRead(type); });
}

void CdockingDlg::MainWrite() {
  MainWriteAction(*this,
                  MainActionContext{LinkMode(), PortOpen(), Tabs().currentIndex(), m_deviceType},
                  m_deck->Records(), [this](RecordType type) { m_engine->PageWrite(type); });
}

void CdockingDlg::ShowAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CdockingDlg::ShowTimeWindow() {
  m_serviceWindows->ShowTimeWindow(StationClockOffset());
}

void CdockingDlg::ShowServiceWindow() {
  // The service page works only over the link, so USB disk mode is left first.
  if (!LinkMode()) OnIrClicked();
  ServiceWindow().show();
  // Runs after `show()`, so the now visible service window keeps "USB Disk" disabled.
  UpdateUsbDiskChoice();
  BringToFront(ServiceWindow());
}

void CdockingDlg::UpdateUsbDiskChoice() {
  const bool stationTabs = LinkMode() && PortOpen() && m_deviceType != DeviceType::None;
  // Station tabs exist only in link mode with an open port and a known device type; then only
  // index 0 or 1 (docking or detector) counts as a record tab, so Logs at index 2 disables "USB
  // Disk".
  const bool recordTab = !stationTabs || Tabs().currentIndex() <= 1;
  m_bar->EnableUsbDisk(!Busy() && !ServiceWindow().isVisible() && recordTab);
}

void CdockingDlg::ShowTrafficMonitor() {
  m_serviceWindows->ShowTrafficMonitor();
}

void CdockingDlg::OnTimer(int id) {
  // The clock display timer stops here; every other id goes to the engine, if there is one.
  if (id == engine::timer::kClockDisplay) {
    m_serviceWindows->RefreshClocks(StationClockOffset());
    return;
  }
  if (m_engine) m_engine->OnTimer(id);
}

std::optional<std::int64_t> CdockingDlg::StationClockOffset() const {
  if (m_engine && m_engine->StationClockKnown()) return m_engine->StationClockOffset();
  return std::nullopt;
}

}  // namespace ql::app
