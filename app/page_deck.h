#pragma once
// The page deck of the main window: the tab bar, the stack under it and the five pages of
// the tabs (docking station, the two detector families, logs, certificates). It builds
// the tab items for a station and a transfer mode, and shows the page it is told to; which
// page a tab stands for is the window's decision.
//
// GUI thread only.

#include <QWidget>
#include <array>
#include <optional>
#include <utility>

#include "app/transfer_mode.h"
#include "pages/page_host.h"
#include "protocol/commands.h"
#include "rules/record_type.h"

class QStackedWidget;
class QTabBar;

namespace ql::pages {
class RecordPage;
class cDlgDockingTab;
class cDlgYBRTab;
class cDlgHWRTab;
class cDlgLOGTab;
class cDlgCertiTab;
}  // namespace ql::pages

namespace ql::app {

// The three record pages, listed here once.
struct RecordPages {
  pages::cDlgDockingTab* docking = nullptr;
  pages::cDlgYBRTab* singleGas = nullptr;
  pages::cDlgHWRTab* multiGas = nullptr;

  std::array<pages::RecordPage*, 3> All() const;
  pages::RecordPage& Of(RecordType type) const;
};

class PageDeck final : public QWidget {
  Q_OBJECT
 public:
  // The pages reach the window (and through it the engine) as `host`.
  PageDeck(pages::IPageHost& host, QWidget* parent);

  // "Docking Station" always; with a family (always in USB disk mode) its detector tab
  // ("TKL" or "RVX"), and in link mode "Logs" and "Certification". The first tab is
  // selected, without `tabSelected`. The same type and mode as last time change nothing.
  void BuildTabs(protocol::DeviceType type, TransferMode mode);
  QTabBar& Tabs() const { return *m_tabs; }
  // Selects the tab without `tabSelected`.
  void SelectTab(int index);
  void ShowPage(QWidget* page);
  // The page shown, or null while a tab change is being decided.
  QWidget* CurrentPage() const { return m_current; }
  void ForgetCurrentPage() { m_current = nullptr; }
  // The record of the page shown: nothing for the log and certificate pages (and while a
  // tab change is being decided).
  std::optional<RecordType> CurrentRecord() const;

  const RecordPages& Records() const { return m_records; }
  // The detector page of the family: the multi-gas page for MultiGas, else the single-gas.
  pages::RecordPage* DetectorPage(protocol::DeviceType type) const;
  pages::cDlgDockingTab& Docking() const { return *m_records.docking; }
  pages::cDlgLOGTab& Logs() const { return *m_logs; }
  pages::cDlgCertiTab& Certificates() const { return *m_certificates; }

  // The record pages' firmware bars: every one's position; the range of the one shown.
  void SetFirmwareProgress(int position);
  void SetShownFirmwareRange(int low, int high);

  // Every page of the deck at once.
  void EnablePages(bool enabled);
  void SetBusy(bool busy);

 signals:
  // The technician (or the window through `Tabs()`) selected the tab at `index`.
  void tabSelected(int index);

 private:
  QTabBar* m_tabs = nullptr;  // 1000
  QStackedWidget* m_stack = nullptr;
  RecordPages m_records;
  pages::cDlgLOGTab* m_logs = nullptr;
  pages::cDlgCertiTab* m_certificates = nullptr;
  QWidget* m_current = nullptr;
  // The type and mode the tab items were last built for.
  std::optional<std::pair<protocol::DeviceType, TransferMode>> m_builtFor;
};

}  // namespace ql::app
