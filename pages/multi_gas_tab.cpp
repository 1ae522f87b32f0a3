/*
 * Builds the multi-gas record page. It has an option group with a per-gas grid of numeric rows,
 * single-field rows and seven switches, a gas concentration group, Read and Write buttons, and a
 * firmware block. Each option row is a check box plus its controls, registered in m_rows. The
 * box's toggled handler keeps those controls enabled only while the box is checked and the page is
 * enabled. Values() gathers every control into MultiGasPageValues and SetValues writes one back.
 * Record decoding and encoding, drive files and page checks all run on that struct in records
 * functions.
 */
#include "pages/multi_gas_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>

#include "pages/control_id.h"
#include "pages/dialog_keys.h"
#include "pages/field_widgets.h"
#include "pages/firmware_block.h"
#include "records/config_files.h"
#include "records/message_sink.h"
#include "records/record_text.h"
#include "rules/field_tables.h"

namespace ql::pages {

namespace {

using records::kMultiGasCount;

// Each table is indexed by gas column, 0 to 3, and gives the control id at that column.
constexpr std::array<int, 4> kCalibrationEdits = {1128, 1132, 1136, 1153};
constexpr std::array<int, 4> kCalibrationSpins = {1129, 1133, 1137, 1155};
constexpr std::array<int, 4> kBumpEdits = {1130, 1134, 1138, 1154};
constexpr std::array<int, 4> kBumpSpins = {1131, 1135, 1139, 1156};
constexpr std::array<int, 4> kLowEdits = {1140, 1142, 1144, 1157};
constexpr std::array<int, 4> kLowSpins = {1141, 1143, 1145, 1159};
constexpr std::array<int, 4> kHighEdits = {1146, 1151, 1149, 1158};
constexpr std::array<int, 4> kHighSpins = {1147, 1150, 1148, 1160};
// The STEL and TWA tables hold two ids each. NewGasRow makes one field per edit id, so those rows
// get fields only under the first two gas columns.
constexpr std::array<int, 2> kStelEdits = {1187, 1191};
constexpr std::array<int, 2> kStelSpins = {1189, 1193};
constexpr std::array<int, 2> kTwaEdits = {1186, 1190};
constexpr std::array<int, 2> kTwaSpins = {1188, 1192};
constexpr std::array<int, 4> kConcentrationEdits = {1208, 1209, 1210, 1219};
constexpr std::array<int, 4> kConcentrationSpins = {1211, 1212, 1213, 1221};
constexpr std::array<int, 4> kColumnLabelIds = {1121, 1122, 1123, 1152};
constexpr std::array<int, 4> kGasLabelIds = {1204, 1205, 1207, 1217};
constexpr std::array<int, 4> kGasUnitIds = {1214, 1215, 1216, 1220};
// The unit shown after each gas's concentration field, by gas index.
constexpr std::array<std::string_view, 4> kGasUnits = {"ppm", "ppm", "%", "ppm"};

struct SwitchSpec {
  int id;
  std::string_view caption;
};
// Record order of the seven option flags.
constexpr std::array<SwitchSpec, 7> kSwitches = {{
    {1167, " Safe Display"},
    {1174, " Dock Lock"},
    {1168, " Maintenance Notification"},
    {1175, " Latching Alarms"},
    {1169, " Auto Zero"},
    {1176, " LEL By Volume CH4"},
    {1170, " OFF Lock"},
}};

// Every caption table is 8-bit text, so this is FromLatin1 under a shorter name.
QString Text(std::string_view text) {
  return FromLatin1(text);
}

// Check box captions start with a blank; the accessible name is the caption's words.
QString BoxCaption(std::string_view caption) {
  return QStringLiteral(" ") + Text(caption);
}

// Wide enough for the longest value text ("300.0", "n/a") at any scale.
void SizeNumericEdit(QLineEdit* edit) {
  // The width of the sample text "000.0" in the field's own font plus 12 pixels of padding, so the
  // field grows with the font.
  const int width = edit->fontMetrics().horizontalAdvance(QStringLiteral("000.0")) + 12;
  edit->setFixedWidth(width);
}

// The arrows as high as their field, one above the other, so a row stays one line high.
void SizeArrows(ArrowPair* arrows, const QLineEdit* edit) {
  // Each arrow is half the field's hinted height, at least 8 pixels. For example, a hint of 22
  // gives two 11-pixel buttons stacked to 22, and a hint of 14 gives 8 each. The width is one font
  // line.
  const int height = std::max(8, edit->sizeHint().height() / 2);
  const int width = edit->fontMetrics().height();
  for (QToolButton* button : {arrows->UpButton(), arrows->DownButton()}) {
    button->setFixedSize(width, height);
  }
}

// Fills the first N texts from edits; the vector must hold at least N fields. The box state is
// read together with them, as the record stores a flag per row.
template <std::size_t N>
void ReadRow(const std::vector<RuleEdit*>& edits, const QCheckBox* box,
             records::GasTextRow<N>& row) {
  row.checked = box->isChecked();
  for (std::size_t gas = 0; gas < N; ++gas) row.text[gas] = ToLatin1(edits[gas]->text());
}

template <std::size_t N>
void WriteRow(const records::GasTextRow<N>& row, const std::vector<RuleEdit*>& edits,
              QCheckBox* box) {
  // The box is set first, so its toggled handler settles the row's enabling before the texts
  // arrive. Each setText then runs the field's change rule, which may rewrite the stored text.
  box->setChecked(row.checked);
  for (std::size_t gas = 0; gas < N; ++gas) edits[gas]->setText(FromLatin1(row.text[gas]));
}

// An index outside the list leaves the current choice unchanged. For example, index 5 in a
// three-item list, or -1, does nothing.
void SetListIndex(QComboBox* list, int index) {
  if (index >= 0 && index < list->count()) list->setCurrentIndex(index);
}

}  // namespace

// LoadDefaults fills the controls before EnablePage(false) disables them and clears every box and
// switch. WatchFields is called last, after all of these changes.
cDlgHWRTab::cDlgHWRTab(IPageHost& host, QWidget* parent) : RecordPage(host, parent) {
  BuildControls();
  SwallowDialogKeys(this);
  BuildLayout();
  LoadDefaults();
  EnablePage(false);
  WatchFields();
}

// Every option box is parented to m_optionGroup, so this may only be called after BuildControls
// has stored that frame.
QCheckBox* cDlgHWRTab::NewOptionBox(int id, const QString& caption) {
  return NewCheckBox(m_optionGroup, id, caption);
}

cDlgHWRTab::NumericRow cDlgHWRTab::NewGasRow(int boxId, std::string_view caption,
                                             std::span<const int> editIds,
                                             std::span<const int> spinIds,
                                             std::span<const rules::NumericField> fields) {
  // The row's box is created first because each field's rules receive it and act on the arrows
  // only while it is checked.
  NumericRow row;
  row.box = NewOptionBox(boxId, BoxCaption(caption));
  std::vector<QWidget*> controls;
  for (std::size_t gas = 0; gas < editIds.size(); ++gas) {
    const QString name = GasFieldName(caption, rules::kMultiGasNames[gas]);
    auto* edit = new RuleEdit(m_optionGroup);
    SetControlId(edit, editIds[gas], name);
    SizeNumericEdit(edit);
    auto* arrows = new ArrowPair(m_optionGroup);
    SetControlId(arrows, spinIds[gas]);
    arrows->SetFieldName(name);
    SizeArrows(arrows, edit);
    BindField(edit, arrows, NumericFieldRules(fields[gas], row.box));
    row.edits.push_back(edit);
    row.arrows.push_back(arrows);
    controls.push_back(edit);
    controls.push_back(arrows);
  }
  // Only the fields and arrows become the row's controls; the box itself stays outside, so it can
  // re-enable them.
  AddRow(row.box, std::move(controls));
  return row;
}

cDlgHWRTab::NumericRow cDlgHWRTab::NewFieldRow(int boxId, std::string_view caption, int editId,
                                               int spinId, const rules::NumericField& field) {
  NumericRow row;
  row.box = NewOptionBox(boxId, BoxCaption(caption));
  auto* edit = new RuleEdit(m_optionGroup);
  // The row's box bears the caption; its field is told apart by " Value".
  const QString name = FromLatin1(records::ValueLabel(caption));
  SetControlId(edit, editId, name);
  SizeNumericEdit(edit);
  auto* arrows = new ArrowPair(m_optionGroup);
  SetControlId(arrows, spinId);
  arrows->SetFieldName(name);
  SizeArrows(arrows, edit);
  BindField(edit, arrows, NumericFieldRules(field, row.box));
  row.edits.push_back(edit);
  row.arrows.push_back(arrows);
  AddRow(row.box, {edit, arrows});
  return row;
}

// The handler captures the row's index, not a reference. An index stays valid even if the vector's
// storage moves, and BuildControls reserves room for every row.
void cDlgHWRTab::AddRow(QCheckBox* box, std::vector<QWidget*> controls) {
  m_rows.push_back({box, std::move(controls)});
  const std::size_t index = m_rows.size() - 1;
  // Follows the box however it changes (a click, a loaded record, EnablePage's clearing),
  // so a row's fields are never usable while its box is clear.
  connect(box, &QCheckBox::toggled, this, [this, index] { ApplyRowEnabling(m_rows[index]); });
}

void cDlgHWRTab::BuildControls() {
  using namespace rules;
  // Twelve rows follow: six per-gas rows, user id, language and TWA method, and three single-value
  // rows.
  m_rows.reserve(12);

  // The three frames are made first because every control below is parented to one of them.
  auto* optionGroup = NewPageFrame(this, 1197, QStringLiteral("Option (Set By Dock)"));
  m_optionGroup = optionGroup;
  auto* concentrationGroup = NewPageFrame(this, 1206, Text(kCaptionGasConcentration));
  m_concentrationGroup = concentrationGroup;
  auto* transferGroup = NewPageFrame(this, 1173, QStringLiteral("RVX Option Info Read/Write"));
  m_transferGroup = transferGroup;

  // Column headers over the per-gas grid, one per gas name.
  for (std::size_t gas = 0; gas < kMultiGasCount; ++gas) {
    m_columnLabels[gas] = new QLabel(Text(kMultiGasNames[gas]), m_optionGroup);
    m_columnLabels[gas]->setAlignment(Qt::AlignCenter);
    SetControlId(m_columnLabels[gas], kColumnLabelIds[gas]);
  }

  // Rows in the order of their record flags.
  m_calibration = NewGasRow(1124, kCaptionCalibrationInterval, kCalibrationEdits, kCalibrationSpins,
                            std::array{kMultiGasDays, kMultiGasDays, kMultiGasDays, kMultiGasDays});
  m_bump = NewGasRow(1125, kCaptionBumpInterval, kBumpEdits, kBumpSpins,
                     std::array{kMultiGasDays, kMultiGasDays, kMultiGasDays, kMultiGasDays});
  // The low and high alarm rows take a whole table of field rules, one per gas, in place of four
  // copies of one rule.
  m_low = NewGasRow(1126, kCaptionLowAlarm, kLowEdits, kLowSpins, kMultiGasAlarm);
  m_high = NewGasRow(1127, kCaptionHighAlarm, kHighEdits, kHighSpins, kMultiGasAlarm);
  m_twa = NewGasRow(1184, kCaptionTwaAlarm, kTwaEdits, kTwaSpins, kMultiGasExposureAlarm);
  m_stel = NewGasRow(1185, kCaptionStelAlarm, kStelEdits, kStelSpins, kMultiGasExposureAlarm);

  m_userIdBox = NewOptionBox(1162, BoxCaption(kCaptionUserIdMessage));
  m_userId = new QLineEdit(m_optionGroup);
  SetControlId(m_userId, 1161, FromLatin1(records::ValueLabel(kCaptionUserIdMessage)));
  // The field stops typing at kTextFieldMax characters; CheckPage still checks the text against
  // what the record can hold.
  m_userId->setMaxLength(static_cast<int>(kTextFieldMax));
  // The detector shows 8-bit text: printable Latin-1 only.
  AcceptRecordTextOnly(m_userId);
  AddRow(m_userIdBox, {m_userId});

  // Created and registered like any row, so Values and SetValues carry its state even though the
  // two controls are hidden just below.
  m_languageBox = NewOptionBox(1163, BoxCaption(kCaptionLanguage));
  m_language = new QComboBox(m_optionGroup);
  SetControlId(m_language, 1164, FromLatin1(records::ValueLabel(kCaptionLanguage)));
  for (std::string_view item : kLanguageItems) m_language->addItem(Text(item));
  AddRow(m_languageBox, {m_language});
  // Never shown, yet loaded and stored with the rest, so a station's setting survives.
  m_languageBox->setVisible(false);
  m_language->setVisible(false);

  m_twaMethodBox = NewOptionBox(1165, BoxCaption(kCaptionTwaMethod));
  m_twaMethod = new QComboBox(m_optionGroup);
  SetControlId(m_twaMethod, 1177, FromLatin1(records::ValueLabel(kCaptionTwaMethod)));
  for (std::string_view item : kTwaMethodItems) m_twaMethod->addItem(Text(item));
  AddRow(m_twaMethodBox, {m_twaMethod});

  // The unit labels are made in the same order as these three rows; BuildLayout pairs them by
  // index i.
  m_twaInterval = NewFieldRow(1171, kCaptionTwaInterval, 1179, 1178, kTwaInterval);
  m_stelInterval = NewFieldRow(1166, kCaptionStelInterval, 1180, 1181, kStelInterval);
  m_lelFullScale = NewFieldRow(1172, kCaptionLelFullScale, 1182, 1183, kLelFullScale);
  constexpr std::array<std::pair<int, std::string_view>, 3> kUnits = {
      {{1194, "hr"}, {1195, "min"}, {1196, "%CH4"}}};
  for (std::size_t i = 0; i < kUnits.size(); ++i) {
    m_intervalUnits[i] = new QLabel(Text(kUnits[i].second), m_optionGroup);
    SetControlId(m_intervalUnits[i], kUnits[i].first);
  }

  // The switches belong to no row: EnablePage enables them with the page, and no box gates them.
  for (std::size_t i = 0; i < kSwitches.size(); ++i) {
    m_switches[i] = NewOptionBox(kSwitches[i].id, Text(kSwitches[i].caption));
  }

  // Concentration fields get no gating box (a null row), so their arrows act whenever the field is
  // enabled. The gas label becomes the field's buddy.
  for (std::size_t gas = 0; gas < kMultiGasCount; ++gas) {
    const QString name = GasFieldName(kCaptionGasConcentration, kMultiGasNames[gas]);
    m_gasLabels[gas] = new QLabel(Text(kMultiGasNames[gas]), m_concentrationGroup);
    SetControlId(m_gasLabels[gas], kGasLabelIds[gas]);
    m_gasUnits[gas] = new QLabel(Text(kGasUnits[gas]), m_concentrationGroup);
    SetControlId(m_gasUnits[gas], kGasUnitIds[gas]);
    m_concentration[gas] = new RuleEdit(m_concentrationGroup);
    SetControlId(m_concentration[gas], kConcentrationEdits[gas], name);
    SizeNumericEdit(m_concentration[gas]);
    m_gasLabels[gas]->setBuddy(m_concentration[gas]);
    m_concentrationArrows[gas] = new ArrowPair(m_concentrationGroup);
    SetControlId(m_concentrationArrows[gas], kConcentrationSpins[gas]);
    m_concentrationArrows[gas]->SetFieldName(name);
    SizeArrows(m_concentrationArrows[gas], m_concentration[gas]);
    BindField(m_concentration[gas], m_concentrationArrows[gas],
              NumericFieldRules(kMultiGasConcentration[gas], nullptr));
  }

  // Enter belongs to the page (swallowed), never to a button.
  m_read = NewButton(m_transferGroup, 1230, QStringLiteral(" Read"));
  m_write = NewButton(m_transferGroup, 1231, QStringLiteral(" Write"));
  // Parented to the page itself, not to a frame, so EnablePage reaches it only through
  // EnableBlock.
  m_firmware = new FirmwareBlock(m_host, RecordType::MultiGas, this);

  // Only these two frames have their titles greyed by EnablePage; the transfer group is not
  // listed.
  m_pageFrames = {concentrationGroup, optionGroup};
  // Labels that EnablePage enables and disables with the page.
  for (QLabel* label : m_gasLabels) m_pageLabels.push_back(label);
  for (QLabel* label : m_gasUnits) m_pageLabels.push_back(label);
  for (QLabel* label : m_columnLabels) m_pageLabels.push_back(label);
  for (QLabel* label : m_intervalUnits) m_pageLabels.push_back(label);

  connect(m_read, &QPushButton::clicked, this, &cDlgHWRTab::OnRead);
  connect(m_write, &QPushButton::clicked, this, &cDlgHWRTab::OnWrite);
}

void cDlgHWRTab::BuildLayout() {
  // Option group: the per-gas grid and the switches on the left, the single fields right.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(4);
  for (std::size_t gas = 0; gas < kMultiGasCount; ++gas) {
    // Column 0 holds the row boxes. Gas g uses column 1+2g for its field and 2+2g for its arrows,
    // so gas 3 lands in columns 7 and 8. Each header spans both of its gas's columns.
    grid->addWidget(m_columnLabels[gas], 0, 1 + 2 * static_cast<int>(gas), 1, 2);
  }
  int gridRow = 1;
  // The six per-gas rows take grid rows 1 to 6, under the header row 0.
  for (const NumericRow* row : {&m_calibration, &m_bump, &m_low, &m_high, &m_twa, &m_stel}) {
    grid->addWidget(row->box, gridRow, 0);
    for (std::size_t gas = 0; gas < row->edits.size(); ++gas) {
      grid->addWidget(row->edits[gas], gridRow, 1 + 2 * static_cast<int>(gas));
      grid->addWidget(row->arrows[gas], gridRow, 2 + 2 * static_cast<int>(gas));
    }
    ++gridRow;
  }
  grid->setColumnStretch(0, 1);

  auto* switches = new QGridLayout;
  for (std::size_t i = 0; i < m_switches.size(); ++i) {
    // Three switches per line: switch 4 goes to row 1, column 1, and the seventh sits alone in row
    // 2.
    switches->addWidget(m_switches[i], static_cast<int>(i / 3), static_cast<int>(i % 3));
  }

  auto* left = new QVBoxLayout;
  left->addLayout(grid);
  left->addSpacing(6);
  left->addLayout(switches);
  left->addStretch(1);

  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(4);
  int fieldRow = 0;
  fields->addWidget(m_userIdBox, fieldRow, 0);
  // fieldRow advances after each line; the value controls span columns 1 to 3 so they line up with
  // the single-value rows below.
  fields->addWidget(m_userId, fieldRow++, 1, 1, 3);
  fields->addWidget(m_languageBox, fieldRow, 0);
  fields->addWidget(m_language, fieldRow++, 1, 1, 3);
  fields->addWidget(m_twaMethodBox, fieldRow, 0);
  fields->addWidget(m_twaMethod, fieldRow++, 1, 1, 3);
  const std::array<const NumericRow*, 3> singles = {&m_twaInterval, &m_stelInterval,
                                                    &m_lelFullScale};
  // The field goes in column 1, its arrows in 2 and the unit label in 3; the trailing row stretch
  // keeps these lines at the top.
  for (std::size_t i = 0; i < singles.size(); ++i) {
    fields->addWidget(singles[i]->box, fieldRow, 0);
    fields->addWidget(singles[i]->edits[0], fieldRow, 1);
    fields->addWidget(singles[i]->arrows[0], fieldRow, 2);
    fields->addWidget(m_intervalUnits[i], fieldRow++, 3);
  }
  fields->setRowStretch(fieldRow, 1);

  auto* optionLayout = new QHBoxLayout(m_optionGroup);
  // The option group's left part gets three times the right part's share of extra width.
  optionLayout->addLayout(left, 3);
  optionLayout->addSpacing(8);
  optionLayout->addLayout(fields, 1);

  auto* concentrationLayout = new QGridLayout(m_concentrationGroup);
  concentrationLayout->setHorizontalSpacing(4);
  for (std::size_t gas = 0; gas < kMultiGasCount; ++gas) {
    const int row = static_cast<int>(gas);
    concentrationLayout->addWidget(m_gasLabels[gas], row, 0);
    concentrationLayout->addWidget(m_concentration[gas], row, 1);
    concentrationLayout->addWidget(m_concentrationArrows[gas], row, 2);
    concentrationLayout->addWidget(m_gasUnits[gas], row, 3);
  }
  concentrationLayout->setColumnStretch(4, 1);

  auto* transferLayout = new QHBoxLayout(m_transferGroup);
  transferLayout->addWidget(m_read);
  transferLayout->addWidget(m_write);

  auto* right = new QVBoxLayout;
  right->addWidget(m_concentrationGroup);
  right->addWidget(m_transferGroup);
  right->addWidget(m_firmware);
  right->addStretch(1);

  auto* page = new QHBoxLayout(this);
  page->addWidget(m_optionGroup, 1);
  page->addLayout(right);
}

// Collects the controls of every row, never the row boxes, in row order.
std::vector<QWidget*> cDlgHWRTab::OptionControls() const {
  std::vector<QWidget*> result;
  for (const RowControls& row : m_rows) {
    result.insert(result.end(), row.controls.begin(), row.controls.end());
  }
  return result;
}

void cDlgHWRTab::LoadDefaults() {
  // Starts from the page's current values, so anything LoadMultiGasDefaults leaves alone keeps its
  // shown value. The option controls are then disabled regardless of their boxes.
  records::MultiGasPageValues values = Values();
  records::LoadMultiGasDefaults(values);
  SetValues(values);
  for (QWidget* control : OptionControls()) control->setEnabled(false);
  m_firmware->Clear();
}

void cDlgHWRTab::EnablePage(bool enabled) {
  // m_enabled is stored first because the setChecked(false) calls below fire the row handlers,
  // which read it.
  m_enabled = enabled;
  if (!enabled) {
    for (QWidget* control : OptionControls()) control->setEnabled(false);
  }
  for (PageFrame* frame : m_pageFrames) frame->SetTitleEnabled(enabled);
  m_firmware->EnableBlock(enabled);
  // The concentration fields, arrows, boxes, switches, labels and transfer buttons follow the page
  // directly. Row fields are handled only through their boxes.
  std::vector<QWidget*> controls = m_pageLabels;
  for (const RowControls& row : m_rows) controls.push_back(row.box);
  controls.insert(controls.end(), m_switches.begin(), m_switches.end());
  controls.insert(controls.end(), m_concentration.begin(), m_concentration.end());
  controls.insert(controls.end(), m_concentrationArrows.begin(), m_concentrationArrows.end());
  controls.insert(controls.end(), {m_read, m_write});
  for (QWidget* control : controls) control->setEnabled(enabled);
  // Clearing a row's box disables its fields through its row handler.
  for (const RowControls& row : m_rows) row.box->setChecked(false);
  // Boxes and switches are cleared whether the page is enabled or disabled, so every option starts
  // unchecked after this call.
  for (QCheckBox* box : m_switches) box->setChecked(false);
}

void cDlgHWRTab::SetBusy(bool busy) {
  // Even when not busy, the buttons stay off while the page is disabled.
  for (QPushButton* button : {m_read, m_write}) button->setEnabled(!busy && m_enabled);
  m_firmware->SetBusy(busy, m_enabled);
}

void cDlgHWRTab::ApplyRowEnabling(const RowControls& row) {
  // Both conditions are needed. For example, a checked box on a disabled page still leaves the
  // row's fields disabled.
  const bool usable = row.box->isChecked() && m_enabled;
  for (QWidget* control : row.controls) control->setEnabled(usable);
}

void cDlgHWRTab::ApplyAllRowEnabling() {
  for (const RowControls& row : m_rows) ApplyRowEnabling(row);
}

// The switch index follows kSwitches, which is in record flag order; SetValues uses the same
// order.
records::MultiGasPageValues cDlgHWRTab::Values() const {
  records::MultiGasPageValues v;
  for (std::size_t gas = 0; gas < kMultiGasCount; ++gas) {
    v.concentration[gas] = ToLatin1(m_concentration[gas]->text());
  }
  ReadRow(m_calibration.edits, m_calibration.box, v.calibrationInterval);
  ReadRow(m_bump.edits, m_bump.box, v.bumpInterval);
  ReadRow(m_low.edits, m_low.box, v.lowAlarm);
  ReadRow(m_high.edits, m_high.box, v.highAlarm);
  ReadRow(m_twa.edits, m_twa.box, v.twaAlarm);
  ReadRow(m_stel.edits, m_stel.box, v.stelAlarm);
  v.userId = {m_userIdBox->isChecked(), ToLatin1(m_userId->text())};
  v.language = {m_languageBox->isChecked(), m_language->currentIndex()};
  v.twaMethod = {m_twaMethodBox->isChecked(), m_twaMethod->currentIndex()};
  v.twaInterval = {m_twaInterval.box->isChecked(), ToLatin1(m_twaInterval.edits[0]->text())};
  v.stelInterval = {m_stelInterval.box->isChecked(), ToLatin1(m_stelInterval.edits[0]->text())};
  v.lelFullScale = {m_lelFullScale.box->isChecked(), ToLatin1(m_lelFullScale.edits[0]->text())};
  v.safeDisplay = m_switches[0]->isChecked();
  v.dockLock = m_switches[1]->isChecked();
  v.maintenanceNotification = m_switches[2]->isChecked();
  v.latchingAlarms = m_switches[3]->isChecked();
  v.autoZero = m_switches[4]->isChecked();
  v.lelByVolumeCh4 = m_switches[5]->isChecked();
  v.offLock = m_switches[6]->isChecked();
  return v;
}

void cDlgHWRTab::SetValues(const records::MultiGasPageValues& v) {
  for (std::size_t gas = 0; gas < kMultiGasCount; ++gas) {
    m_concentration[gas]->setText(FromLatin1(v.concentration[gas]));
  }
  WriteRow(v.calibrationInterval, m_calibration.edits, m_calibration.box);
  WriteRow(v.bumpInterval, m_bump.edits, m_bump.box);
  WriteRow(v.lowAlarm, m_low.edits, m_low.box);
  WriteRow(v.highAlarm, m_high.edits, m_high.box);
  WriteRow(v.twaAlarm, m_twa.edits, m_twa.box);
  WriteRow(v.stelAlarm, m_stel.edits, m_stel.box);
  m_userIdBox->setChecked(v.userId.checked);
  m_userId->setText(FromLatin1(v.userId.text));
  m_languageBox->setChecked(v.language.checked);
  SetListIndex(m_language, v.language.index);
  m_twaMethodBox->setChecked(v.twaMethod.checked);
  SetListIndex(m_twaMethod, v.twaMethod.index);
  m_twaInterval.box->setChecked(v.twaInterval.checked);
  m_twaInterval.edits[0]->setText(FromLatin1(v.twaInterval.text));
  m_stelInterval.box->setChecked(v.stelInterval.checked);
  m_stelInterval.edits[0]->setText(FromLatin1(v.stelInterval.text));
  m_lelFullScale.box->setChecked(v.lelFullScale.checked);
  m_lelFullScale.edits[0]->setText(FromLatin1(v.lelFullScale.text));
  const std::array<bool, 7> switches = {v.safeDisplay,    v.dockLock, v.maintenanceNotification,
                                        v.latchingAlarms, v.autoZero, v.lelByVolumeCh4,
                                        v.offLock};
  for (std::size_t i = 0; i < switches.size(); ++i) m_switches[i]->setChecked(switches[i]);
  // toggled fires only on a change of state. This pass also covers rows whose box already had the
  // loaded value, so their fields match it.
  ApplyAllRowEnabling();
}

void cDlgHWRTab::FillFromRecord(std::span<const std::uint8_t> record) {
  // Anything but a whole record leaves the page as it was.
  if (record.size() != records::kMultiGasOptionSize) return;
  records::MultiGasOptionRecord decoded;
  std::copy(record.begin(), record.end(), decoded.bytes.begin());
  // The decoded values land on a copy of the current page, so anything MultiGasOptionsToPage does
  // not fill keeps its shown value.
  records::MultiGasPageValues values = Values();
  records::MultiGasOptionsToPage(decoded, values);
  SetValues(values);
}

void cDlgHWRTab::PageToRecord(std::span<std::uint8_t> record) const {
  records::MultiGasOptionRecord encoded;
  records::MultiGasOptionsFromPage(Values(), encoded);
  // The span is zeroed first and then gets as many encoded bytes as fit. A longer span keeps zeros
  // past the record, and a shorter one receives only its own length.
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  std::copy_n(encoded.bytes.begin(), std::min(record.size(), encoded.bytes.size()), record.begin());
}

base::Status cDlgHWRTab::CheckPage() const {
  // Typing cannot bring in a character the record cannot hold; a text set any other way is
  // refused here rather than written with '?'.
  if (m_userIdBox->isChecked()) {
    // The user id is checked only while its row is enabled by its box; the refusal names the field
    // by its " Value" label.
    if (auto refusal =
            CheckRecordText(records::ValueLabel(rules::kCaptionUserIdMessage), m_userId->text())) {
      return base::Status::Error(base::ErrorKind::BadArgument, std::move(*refusal));
    }
  }
  return records::CheckMultiGasPage(Values());
}

QAbstractButton* cDlgHWRTab::RecordWriteButton() const {
  return m_write;
}

base::Status cDlgHWRTab::ReadFromDrive(const std::filesystem::path& usbRoot,
                                       std::vector<std::uint8_t>& record) {
  records::MultiGasOptionRecord read;
  records::MultiGasPageValues values = Values();
  const base::Status status = records::ReadMultiGasFromDrive(usbRoot, read, values);
  // On failure the page and the record are both left as they were.
  if (status.ok()) {
    SetValues(values);
    record.assign(read.bytes.begin(), read.bytes.end());
  }
  return status;
}

base::Status cDlgHWRTab::WriteToDrive(const std::filesystem::path& usbRoot,
                                      std::vector<std::uint8_t>& record) const {
  records::MultiGasOptionRecord written;
  const base::Status status = records::SaveMultiGasCfg(usbRoot, Values(), written);
  // The record receives the encoded bytes whatever the returned status.
  record.assign(written.bytes.begin(), written.bytes.end());
  return status;
}

}  // namespace ql::pages
