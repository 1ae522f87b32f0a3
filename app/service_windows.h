#pragma once
// The "Service" menu's windows, out of a technician's everyday way: the date and time page
// and the service page, each in a small non-modal window of the main window (out of the
// tab control, so the tab rules stay whole), and the traffic monitor, a window of its own.
//
// GUI thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/wall_clock.h"
#include "pages/page_host.h"

class QDialog;
class QWidget;

namespace ql::pages {
class cDlgtTimeSetTab;
class cDlgRNDTab;
}  // namespace ql::pages

namespace ql::app {

class CCommDlg;

class ServiceWindows {
 public:
  // The page windows are `owner`'s; the pages reach the window as `host`.
  ServiceWindows(pages::IPageHost& host, const engine::IWallClock& wallClock, QWidget* owner);
  ~ServiceWindows();
  ServiceWindows(const ServiceWindows&) = delete;
  ServiceWindows& operator=(const ServiceWindows&) = delete;

  pages::cDlgtTimeSetTab& TimePage() const { return *m_timePage; }
  pages::cDlgRNDTab& ServicePage() const { return *m_servicePage; }
  QDialog& TimeWindow() const { return *m_timeWindow; }
  QDialog& ServiceWindow() const { return *m_serviceWindow; }
  CCommDlg& TrafficMonitor() const { return *m_monitor; }

  // Shows the date and time window with the clocks (`stationClockOffset` when the station
  // clock is known); the pickers start at the PC time when the window was hidden.
  void ShowTimeWindow(std::optional<std::int64_t> stationClockOffset);
  // The clocks again while the date and time window is shown.
  void RefreshClocks(std::optional<std::int64_t> stationClockOffset);
  void ShowTrafficMonitor();
  void SetBusy(bool busy);
  void HideAll();

 private:
  // A window of its own (the desktop's child).
  std::unique_ptr<CCommDlg> m_monitor;
  pages::cDlgtTimeSetTab* m_timePage = nullptr;
  pages::cDlgRNDTab* m_servicePage = nullptr;
  QDialog* m_timeWindow = nullptr;
  QDialog* m_serviceWindow = nullptr;
};

// Shows `window` in front and gives it the focus.
void BringToFront(QWidget& window);

}  // namespace ql::app
