/*
 * Builds the Service menu's two page windows and the traffic monitor once, then shows, refreshes,
 * marks busy and hides them on request. Each page is reparented into a non-modal QDialog whose
 * parent is `owner`, so Qt deletes the dialogs and pages with the owner. The monitor is held by a
 * unique_ptr and is destroyed with this object. The stored raw pointers are valid only while
 * `owner` lives.
 */
#include "app/service_windows.h"

#include <QDialog>
#include <QVBoxLayout>

#include "app/traffic_monitor.h"
#include "pages/service_tab.h"
#include "pages/time_tab.h"

namespace ql::app {

namespace {

// A page shown as a small non-modal window of the main window, out of the tab control.
QDialog* PageWindow(QWidget* owner, QWidget* page, const QString& title) {
  auto* window = new QDialog(owner);
  window->setWindowTitle(title);
  window->setModal(false);
  auto* layout = new QVBoxLayout(window);
  // Reparenting before addWidget makes the dialog own the page, so the page is deleted with its
  // dialog.
  page->setParent(window);
  layout->addWidget(page);
  return window;
}

}  // namespace

void BringToFront(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

ServiceWindows::ServiceWindows(pages::IPageHost& host, const engine::IWallClock& wallClock,
                               QWidget* owner)
    : m_monitor(std::make_unique<CCommDlg>()) {
  m_timePage = new pages::cDlgtTimeSetTab(host, wallClock);
  m_timeWindow = PageWindow(owner, m_timePage, QStringLiteral("Date and Time"));
  m_servicePage = new pages::cDlgRNDTab(host);
  m_serviceWindow = PageWindow(owner, m_servicePage, QStringLiteral("Service"));
}

ServiceWindows::~ServiceWindows() = default;

void ServiceWindows::ShowTimeWindow(std::optional<std::int64_t> stationClockOffset) {
  // The pickers start at the time the window is shown, not the time it was built.
  if (!m_timeWindow->isVisible()) m_timePage->FillPickersWithPcTime();
  m_timePage->RefreshClock(stationClockOffset);
  BringToFront(*m_timeWindow);
}

void ServiceWindows::RefreshClocks(std::optional<std::int64_t> stationClockOffset) {
  // A hidden window is not refreshed; ShowTimeWindow refreshes the clock whenever it shows the
  // window.
  if (m_timeWindow->isVisible()) m_timePage->RefreshClock(stationClockOffset);
}

void ServiceWindows::ShowTrafficMonitor() {
  BringToFront(*m_monitor);
}

void ServiceWindows::SetBusy(bool busy) {
  m_timePage->SetBusy(busy);
  m_servicePage->SetBusy(busy);
}

// Hides all three windows and deletes none of them; a later Show call brings them back.
void ServiceWindows::HideAll() {
  for (QWidget* window :
       {static_cast<QWidget*>(m_timeWindow), static_cast<QWidget*>(m_serviceWindow),
        static_cast<QWidget*>(m_monitor.get())}) {
    window->hide();
  }
}

}  // namespace ql::app
