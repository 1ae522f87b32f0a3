/*
 * Builds and drives the main window's tab bar and page stack. The constructor puts all five pages
 * into one stack with the window as their host, and forwards the bar's `currentChanged` as
 * `tabSelected`. `BuildTabs` fills the bar for a device type and transfer mode with signals
 * blocked, so only the technician's selections reach the window. The window maps a tab to a page
 * and calls `ShowPage`; the `m_current` it sets then drives `CurrentRecord` and the shown firmware
 * range.
 */
#include "app/page_deck.h"

#include <QIcon>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/window_look.h"
#include "pages/certificate_tab.h"
#include "pages/control_id.h"
#include "pages/docking_tab.h"
#include "pages/log_tab.h"
#include "pages/multi_gas_tab.h"
#include "pages/single_gas_tab.h"

namespace ql::app {

using protocol::DeviceType;

std::array<pages::RecordPage*, 3> RecordPages::All() const {
  return {docking, singleGas, multiGas};
}

pages::RecordPage& RecordPages::Of(RecordType type) const {
  switch (type) {
    case RecordType::Docking:
      return *docking;
    case RecordType::SingleGas:
      return *singleGas;
    case RecordType::MultiGas:
      return *multiGas;
  }
  // Reached only for a value outside the three cases; it keeps the function returning a reference.
  return *docking;
}

PageDeck::PageDeck(pages::IPageHost& host, QWidget* parent) : QWidget(parent) {
  // The items are rebuilt; the pages are shown and hidden on their own.
  m_tabs = new QTabBar(this);
  m_tabs->setExpanding(false);
  m_tabs->setDrawBase(true);
  pages::SetControlId(m_tabs, 1000, QStringLiteral("Pages"));
  m_stack = new QStackedWidget(this);
  m_stack->setFrameShape(QFrame::StyledPanel);
  m_records.docking = new pages::cDlgDockingTab(host, m_stack);
  m_records.singleGas = new pages::cDlgYBRTab(host, m_stack);
  m_records.multiGas = new pages::cDlgHWRTab(host, m_stack);
  m_logs = new pages::cDlgLOGTab(host, m_stack);
  m_certificates = new pages::cDlgCertiTab(host, m_stack);
  // Record pages go in first, in `All()` order, then logs and certificates; a page is shown by its
  // pointer, not by its stack index.
  for (pages::RecordPage* page : m_records.All()) m_stack->addWidget(page);
  m_stack->addWidget(m_logs);
  m_stack->addWidget(m_certificates);

  // No margin of its own: the tabs sit in the window's column as they always did.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kWindowSpacing);
  layout->addWidget(m_tabs);
  layout->addWidget(m_stack, 1);

  connect(m_tabs, &QTabBar::currentChanged, this, &PageDeck::tabSelected);
}

void PageDeck::BuildTabs(DeviceType type, TransferMode mode) {
  // The first call always builds, since `m_builtFor` starts empty; a repeat of the same pair
  // leaves the current tab as it is.
  if (m_builtFor == std::pair{type, mode}) return;
  m_builtFor = std::pair{type, mode};
  // Blocked so that removing and adding items, and the final `setCurrentIndex`, emit no
  // `tabSelected`.
  const QSignalBlocker block(m_tabs);
  while (m_tabs->count() > 0) m_tabs->removeTab(0);
  m_tabs->addTab(QIcon(QStringLiteral(":/quaylink/tab-docking.png")),
                 QStringLiteral("Docking Station"));
  if (type != DeviceType::None || mode == TransferMode::UsbDisk) {
    // Any type but SingleGas, including None in USB disk mode, gives the docking page the
    // multi-gas family.
    m_records.docking->SetDetectorFamily(type == DeviceType::SingleGas ? RecordType::SingleGas
                                                                       : RecordType::MultiGas);
    if (type == DeviceType::MultiGas) {
      m_tabs->addTab(QIcon(QStringLiteral(":/quaylink/tab-rvx.png")), QStringLiteral("RVX"));
    } else {
      m_tabs->addTab(QIcon(QStringLiteral(":/quaylink/tab-tkl.png")), QStringLiteral("TKL"));
    }
    if (mode == TransferMode::Link) {
      m_tabs->addTab(QIcon(QStringLiteral(":/quaylink/tab-logs.png")), QStringLiteral("Logs"));
      m_tabs->addTab(QIcon(QStringLiteral(":/quaylink/tab-certificates.png")),
                     QStringLiteral("Certification"));
    }
  }
  m_tabs->setCurrentIndex(0);
}

void PageDeck::SelectTab(int index) {
  const QSignalBlocker block(m_tabs);
  m_tabs->setCurrentIndex(index);
}

void PageDeck::ShowPage(QWidget* page) {
  m_stack->setCurrentWidget(page);
  m_current = page;
}

std::optional<RecordType> PageDeck::CurrentRecord() const {
  for (pages::RecordPage* page : m_records.All()) {
    // Compared by pointer with `m_current`: a log or certificate page, or null, yields nothing.
    if (m_current == page) return page->Type();
  }
  return std::nullopt;
}

pages::RecordPage* PageDeck::DetectorPage(DeviceType type) const {
  if (type == DeviceType::MultiGas) return m_records.multiGas;
  return m_records.singleGas;
}

void PageDeck::SetFirmwareProgress(int position) {
  // Each record page's bar takes the position, shown or not; only the range is limited to the
  // shown page.
  for (pages::RecordPage* page : m_records.All()) page->FirmwareBar()->setValue(position);
}

void PageDeck::SetShownFirmwareRange(int low, int high) {
  for (pages::RecordPage* page : m_records.All()) {
    // When the page shown is logs, certificates or none, no range changes.
    if (m_current == page) page->FirmwareBar()->setRange(low, high);
  }
}

void PageDeck::EnablePages(bool enabled) {
  for (pages::RecordPage* page : m_records.All()) page->EnablePage(enabled);
  m_logs->EnableControls(enabled);
  m_certificates->EnableRefresh(enabled);
}

void PageDeck::SetBusy(bool busy) {
  for (pages::RecordPage* page : m_records.All()) page->SetBusy(busy);
  m_logs->SetBusy(busy);
  m_certificates->SetBusy(busy);
}

}  // namespace ql::app
