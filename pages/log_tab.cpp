/*
 * Builds the log page: a one-column table of checkable names, Select All, Local Save and Refresh.
 * The buttons forward to the station link through the host; ClearList and AddRow fill the list
 * from outside. Save and Refresh follow two flags, m_saveEnabled and m_busy, which ApplyEnabling
 * combines whenever either changes. Select All follows only EnableControls.
 */
#include "pages/log_tab.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "pages/control_id.h"
#include "pages/dialog_keys.h"
#include "pages/field_widgets.h"

namespace ql::pages {

namespace {

// Fixed pixel width of the single column; the last section does not stretch, so a long name is cut
// rather than widening the column.
constexpr int kNameColumnWidth = 150;
// The name exactly as the station sent it; the shown text is only for reading.
constexpr int kNameRole = Qt::UserRole;

}  // namespace

cDlgLOGTab::cDlgLOGTab(IPageHost& host, QWidget* parent)
    : QWidget(parent),
      m_host(host),
      m_list(new QTableWidget(0, 1, this)),
      m_selectAll(new QCheckBox(QStringLiteral("Select All"), this)),
      m_save(new QPushButton(QStringLiteral("Local Save"), this)),
      m_refresh(new QPushButton(QStringLiteral("Refresh"), this)) {
  SwallowDialogKeys(this);
  SetControlId(m_list, 1082, QStringLiteral("Log File Name"));
  SetControlId(m_selectAll, 1083, m_selectAll->text());
  SetControlId(m_save, 1084, m_save->text());
  SetControlId(m_refresh, 1086, m_refresh->text());

  auto* header = new QTableWidgetItem(QStringLiteral("Log File Name"));
  header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_list->setHorizontalHeaderItem(0, header);
  m_list->setColumnWidth(0, kNameColumnWidth);
  m_list->horizontalHeader()->setStretchLastSection(false);
  m_list->verticalHeader()->setVisible(false);
  m_list->setShowGrid(true);
  // No edit triggers and no ItemIsEditable flag: a name cannot be changed, yet its check box still
  // toggles because the item is user-checkable.
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Selecting a row and checking it are independent; CheckedNames reads only the check states.
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setWordWrap(false);

  for (QPushButton* button : {m_save, m_refresh}) button->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_selectAll);
  buttons->addStretch(1);
  buttons->addWidget(m_save);
  buttons->addWidget(m_refresh);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list, 1);
  layout->addLayout(buttons);

  // `clicked`, not `toggled`: clearing the box from the program keeps the rows' checks.
  connect(m_selectAll, &QCheckBox::clicked, this, &cDlgLOGTab::OnSelectAll);
  connect(m_save, &QPushButton::clicked, this, &cDlgLOGTab::OnLocalSave);
  connect(m_refresh, &QPushButton::clicked, this, &cDlgLOGTab::OnRefresh);

  // Both flags start false, so Save and Refresh begin disabled along with Select All.
  EnableControls(false);
}

void cDlgLOGTab::ClearList() {
  m_list->setRowCount(0);
}

void cDlgLOGTab::AddRow(const QString& name) {
  auto* item = new QTableWidgetItem(name);
  // The name is kept in kNameRole as well as shown. CheckedNames reads the role, so the request
  // carries the name exactly as received whatever the display does to it.
  item->setData(kNameRole, name);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  const int row = m_list->rowCount();
  m_list->insertRow(row);
  m_list->setItem(row, 0, item);
}

// Rows without an item are skipped, so an empty or half-filled table yields an empty list.
QStringList cDlgLOGTab::CheckedNames() const {
  QStringList names;
  for (int row = 0; row < m_list->rowCount(); ++row) {
    const QTableWidgetItem* item = m_list->item(row, 0);
    if (item != nullptr && item->checkState() == Qt::Checked) {
      names.push_back(item->data(kNameRole).toString());
    }
  }
  return names;
}

void cDlgLOGTab::EnableControls(bool enabled) {
  m_selectAll->setEnabled(enabled);
  EnableSaveControls(enabled);
}

void cDlgLOGTab::EnableSaveControls(bool enabled) {
  m_saveEnabled = enabled;
  ApplyEnabling();
}

// isEnabledTo(this) reports the button's own state relative to the page, ignoring whether the page
// or its ancestors are disabled.
bool cDlgLOGTab::SaveEnabled() const {
  return m_save->isEnabledTo(this);
}

void cDlgLOGTab::SetBusy(bool busy) {
  m_busy = busy;
  ApplyEnabling();
}

// For example, with m_saveEnabled true and m_busy true both buttons are off; when busy clears they
// come back without the save flag being set again.
void cDlgLOGTab::ApplyEnabling() {
  m_save->setEnabled(m_saveEnabled && !m_busy);
  m_refresh->setEnabled(m_saveEnabled && !m_busy);
}

// Refresh is set straight from Save's state, bypassing the flags. setChecked from code emits no
// clicked, so OnSelectAll does not run and the rows keep their checks.
void cDlgLOGTab::OnTabSelected() {
  m_refresh->setEnabled(SaveEnabled());
  m_selectAll->setChecked(false);
}

void cDlgLOGTab::OnSelectAll(bool checked) {
  const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
  for (int row = 0; row < m_list->rowCount(); ++row) {
    if (QTableWidgetItem* item = m_list->item(row, 0)) item->setCheckState(state);
  }
}

// The empty list and folder go to the engine only so it shows its refusal; no folder is asked for.
void cDlgLOGTab::OnLocalSave() {
  IStationLink& station = m_host.Station();
  if (!station.PortOpen()) {
    // The engine refuses it with its own message and resets the progress.
    station.SaveLogs({}, {});
    return;
  }
  // The progress is reset before the chooser opens, so a cancelled choice leaves it at zero.
  m_host.SetProgressPosition(0);
  const auto folder =
      m_host.Choosers().ChooseFolder(this, QStringLiteral("Select Location to Save Log File To"));
  if (!folder) return;
  std::vector<std::string> names;
  // Names go to the engine as 8-bit text, converted from the stored role value.
  for (const QString& name : CheckedNames()) names.push_back(ToLatin1(name));
  // An empty list is the engine's to refuse ("Not Selected !!").
  station.SaveLogs(names, *folder);
}

// Clearing Select All from code emits no clicked, so the rows are not unchecked here.
void cDlgLOGTab::OnRefresh() {
  m_selectAll->setChecked(false);
  m_host.Station().RefreshLogList();  // clears the status text and the progress itself
}

}  // namespace ql::pages
