/*
 * Builds the single-gas page from the layout tables below, binds each numeric field's rules, and
 * converts between the widgets, the page value struct and the option record. Values and SetValues
 * are the only bridge between widgets and data. FillFromRecord decodes into values and shows them;
 * PageToRecord encodes Values(); the drive read and write pass the same struct to the records
 * layer. A row's fields are enabled only while the page is enabled and the row's box is checked;
 * ApplyRowEnabling recomputes this after each box click, SetValues and EnablePage. The constructor
 * calls WatchFields last, after every field exists and the start values are shown.
 */
#include "pages/single_gas_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "pages/control_id.h"
#include "pages/dialog_keys.h"
#include "pages/field_widgets.h"
#include "pages/firmware_block.h"
#include "records/config_files.h"
#include "records/record_text.h"
#include "rules/field_rules.h"
#include "rules/field_tables.h"

namespace ql::pages {

namespace {

using records::SingleGasPageValues;
using records::SingleGasRow;

// The option rows in record order: box id, caption, and per gas the field's and the
// arrows' ids (0: the row has no arrows).
struct RowLayout {
  int box;
  std::string_view caption;
  // field and arrows are indexed by gas in the order of rules::kSingleGasNames, the same order as
  // the column labels.
  std::array<int, 3> field;
  std::array<int, 3> arrows;
};

constexpr std::array<RowLayout, records::kSingleGasRowCount> kRowLayout = {{
    {1027, rules::kCaptionUserId, {1006, 1007, 1008}, {0, 0, 0}},
    {1028, rules::kCaptionCalibrationInterval, {1009, 1010, 1011}, {1052, 1055, 1057}},
    {1031, rules::kCaptionBumpInterval, {1013, 1014, 1015}, {1058, 1059, 1060}},
    {1033, rules::kCaptionSelfTestInterval, {1016, 1017, 1018}, {1063, 1064, 1065}},
    {1035, rules::kCaptionLowAlarm, {1020, 1022, 1024}, {1066, 1067, 1068}},
    {1037, rules::kCaptionHighAlarm, {1026, 1043, 1045}, {1069, 1070, 1071}},
    {1038, rules::kCaptionDisplay, {1048, 1005, 1012}, {0, 0, 0}},
}};

constexpr std::size_t kDisplayRow = static_cast<std::size_t>(SingleGasRow::Display);

// The text rows of the page values, in record order (every row but Display).
constexpr std::array<records::GasTextRow<records::kSingleGasCount> SingleGasPageValues::*, 6>
    kTextRows = {&SingleGasPageValues::userId,       &SingleGasPageValues::calibrationInterval,
                 &SingleGasPageValues::bumpInterval, &SingleGasPageValues::selfTestInterval,
                 &SingleGasPageValues::lowAlarm,     &SingleGasPageValues::highAlarm};

struct ConcentrationLayout {
  int label;
  int field;
  int arrows;
  int unit;
  std::string_view unitText;
};

// One entry per gas, in kSingleGasNames order: label id, field id, arrows id, unit label id and
// unit text. The first two gases are in ppm, the third in %.
constexpr std::array<ConcentrationLayout, 3> kConcentrationLayout = {{
    {1106, 1199, 1061, 1109, "ppm"},
    {1107, 1200, 1074, 1110, "ppm"},
    {1108, 1203, 1076, 1111, "%"},
}};

}  // namespace

cDlgYBRTab::cDlgYBRTab(IPageHost& host, QWidget* parent) : RecordPage(host, parent) {
  BuildControls();
  SwallowDialogKeys(this);
  BuildLayout();
  BindRules();
  connect(m_read, &QPushButton::clicked, this, &cDlgYBRTab::OnRead);
  connect(m_write, &QPushButton::clicked, this, &cDlgYBRTab::OnWrite);
  // r is captured by value, so a click re-applies only that row's enabling.
  for (std::size_t r = 0; r < kRows; ++r) {
    connect(m_rows[r].box, &QCheckBox::clicked, this, [this, r] { ApplyRowEnabling(r); });
  }
  LoadDefaults();
  EnablePage(false);
  WatchFields();
}

void cDlgYBRTab::BuildControls() {
  auto button = [this](int id, const QString& text, const QString& description) {
    return NewButton(this, id, text, description);
  };
  auto group = [this](int id, const QString& title) { return NewPageFrame(this, id, title); };

  m_gridGroup = group(1112, QStringLiteral("TKL Configuration Options"));
  for (std::size_t gas = 0; gas < kGases; ++gas) {
    m_columnLabels[gas] = new QLabel(FromLatin1(rules::kSingleGasNames[gas]), this);
    m_columnLabels[gas]->setAlignment(Qt::AlignCenter);
    SetControlId(m_columnLabels[gas], 1113 + static_cast<int>(gas));
  }
  for (std::size_t r = 0; r < kRows; ++r) {
    const RowLayout& layout = kRowLayout[r];
    Row& row = m_rows[r];
    // The leading space appears only in the box's shown text; the control's name gets the bare
    // caption.
    const QString caption = QLatin1Char(' ') + FromLatin1(layout.caption);
    row.box = new QCheckBox(caption, this);
    SetControlId(row.box, layout.box, FromLatin1(layout.caption));
    for (std::size_t gas = 0; gas < kGases; ++gas) {
      // This per-gas name becomes the field's control name, so it is what WatchFields and the
      // error labels can find.
      const QString name = GasFieldName(layout.caption, rules::kSingleGasNames[gas]);
      // Display gets a combo box per gas and skips the edit setup. edit[gas] stays null in this
      // row and list[gas] stays null in every other row; the null checks in the enabling loops
      // depend on that.
      if (r == kDisplayRow) {
        row.list[gas] = new QComboBox(this);
        SetControlId(row.list[gas], layout.field[gas], name);
        continue;
      }
      row.edit[gas] = new RuleEdit(this);
      SetControlId(row.edit[gas], layout.field[gas], name);
      // User ID fields are 13 characters wide; the numeric fields are 6.
      SetCharWidth(row.edit[gas], r == 0 ? 13 : 6);
      if (r == 0) {
        // Only User ID is limited to the record's text length and to characters the record text
        // accepts.
        row.edit[gas]->setMaxLength(static_cast<int>(rules::kTextFieldMax));
        AcceptRecordTextOnly(row.edit[gas]);
      }
      // A zero arrows id leaves arrows[gas] null. BuildLayout then spans the field over both of
      // its columns.
      if (layout.arrows[gas] != 0) row.arrows[gas] = NewArrowPair(this, layout.arrows[gas], name);
    }
  }

  m_concentrationGroup = group(1202, FromLatin1(rules::kCaptionGasConcentration));
  for (std::size_t gas = 0; gas < kGases; ++gas) {
    const ConcentrationLayout& layout = kConcentrationLayout[gas];
    const QString name = GasFieldName(rules::kCaptionGasConcentration, rules::kSingleGasNames[gas]);
    m_concentrationLabels[gas] =
        NewLabel(this, layout.label, FromLatin1(rules::kSingleGasNames[gas]));
    m_concentration[gas] = new RuleEdit(this);
    m_concentrationLabels[gas]->setBuddy(m_concentration[gas]);
    SetControlId(m_concentration[gas], layout.field, name);
    SetCharWidth(m_concentration[gas], 6);
    m_concentrationArrows[gas] = NewArrowPair(this, layout.arrows, name);
    m_concentrationUnits[gas] = NewLabel(this, layout.unit, FromLatin1(layout.unitText));
  }

  m_recordGroup = group(1117, QStringLiteral("TKL Option Info Read/Write"));
  m_read = button(1230, QStringLiteral(" Read"), QStringLiteral("Read the TKL options"));
  m_write = button(1231, QStringLiteral(" Write"), QStringLiteral("Write the TKL options"));

  // m_firmware is the base class's member, built here as every page must.
  m_firmware = new FirmwareBlock(m_host, RecordType::SingleGas, this);
}

void cDlgYBRTab::BuildLayout() {
  // The option grid on the left: a column of row boxes, then per gas a field and its
  // arrows.
  auto* grid = new QGridLayout(m_gridGroup);
  for (std::size_t gas = 0; gas < kGases; ++gas) {
    // Each gas takes two grid columns, 1 + 2*gas for the field and the next for its arrows, with
    // the header spanning both. Gas 2, for example, uses columns 5 and 6; column 0 holds the row
    // boxes.
    grid->addWidget(m_columnLabels[gas], 0, 1 + 2 * static_cast<int>(gas), 1, 2);
  }
  for (std::size_t r = 0; r < kRows; ++r) {
    const Row& row = m_rows[r];
    const int line = 1 + static_cast<int>(r);
    grid->addWidget(row.box, line, 0);
    for (std::size_t gas = 0; gas < kGases; ++gas) {
      const int column = 1 + 2 * static_cast<int>(gas);
      QWidget* field = r == kDisplayRow ? static_cast<QWidget*>(row.list[gas]) : row.edit[gas];
      if (row.arrows[gas] != nullptr) {
        grid->addWidget(field, line, column);
        grid->addWidget(row.arrows[gas], line, column + 1);
      } else {
        grid->addWidget(field, line, column, 1, 2);
      }
    }
  }
  // The stretch row after the last option row keeps the rows packed at the top of the frame.
  grid->setRowStretch(static_cast<int>(kRows) + 1, 1);

  auto* concentration = new QGridLayout(m_concentrationGroup);
  for (std::size_t gas = 0; gas < kGases; ++gas) {
    const int line = static_cast<int>(gas);
    concentration->addWidget(m_concentrationLabels[gas], line, 0);
    concentration->addWidget(m_concentration[gas], line, 1);
    concentration->addWidget(m_concentrationArrows[gas], line, 2);
    concentration->addWidget(m_concentrationUnits[gas], line, 3);
  }
  concentration->setColumnStretch(4, 1);

  auto* record = new QHBoxLayout(m_recordGroup);
  record->addWidget(m_read);
  record->addWidget(m_write);
  record->addStretch(1);

  auto* right = new QVBoxLayout;
  right->addWidget(m_concentrationGroup);
  right->addWidget(m_recordGroup);
  right->addWidget(m_firmware);
  right->addStretch(1);
  auto* page = new QHBoxLayout(this);
  // The grid gets three parts of the width and the right-hand column two.
  page->addWidget(m_gridGroup, 3);
  page->addLayout(right, 2);
}

void cDlgYBRTab::BindRules() {
  using rules::NumericField;
  // Starts at 1 to skip User ID, which is free text with no numeric rules, and stops before
  // Display, whose fields are lists.
  for (std::size_t r = 1; r < kDisplayRow; ++r) {
    Row& row = m_rows[r];
    const auto kind = static_cast<SingleGasRow>(r);
    for (std::size_t gas = 0; gas < kGases; ++gas) {
      FieldRules fieldRules;
      if (kind == SingleGasRow::SelfTestInterval) {
        const QCheckBox* box = row.box;
        fieldRules.change = rules::SelfTestIntervalChanged;
        fieldRules.leave = rules::SelfTestIntervalLeft;
        // Captures the box pointer, not its state, so each step sees whether the row is checked at
        // that moment.
        fieldRules.step = [box](std::string_view text, rules::Arrow arrow) {
          return rules::StepSelfTestInterval(text, arrow, box->isChecked());
        };
      } else if (kind == SingleGasRow::LowAlarm || kind == SingleGasRow::HighAlarm) {
        // Alarm limits differ per gas; the interval rows share one rule table for all gases.
        fieldRules = NumericFieldRules(rules::kSingleGasAlarm[gas], row.box);
      } else {
        fieldRules = NumericFieldRules(rules::kSingleGasInterval, row.box);
      }
      BindField(row.edit[gas], row.arrows[gas], std::move(fieldRules));
    }
  }
  for (std::size_t gas = 0; gas < kGases; ++gas) {
    // Concentration fields have no row box, so nullptr is passed where the row fields pass their
    // box.
    BindField(m_concentration[gas], m_concentrationArrows[gas],
              NumericFieldRules(rules::kSingleGasConcentration[gas], nullptr));
  }
}

void cDlgYBRTab::LoadDefaults() {
  // Defaults are loaded over the page's current values, not over a fresh struct.
  SingleGasPageValues values = Values();
  records::LoadSingleGasDefaults(values);
  // The lists are refilled before SetValues so the display indexes it sets fall inside them.
  for (QComboBox* list : m_rows[kDisplayRow].list) {
    list->clear();
    for (std::string_view item : rules::kSingleGasDisplayItems) list->addItem(FromLatin1(item));
  }
  SetValues(values);
  // SetValues enabled rows by their boxes; this then closes every option field, so defaults never
  // leave a field open.
  SetOptionFieldsEnabled(false);
  m_firmware->Clear();
}

void cDlgYBRTab::SetOptionFieldsEnabled(bool enabled) {
  for (const Row& row : m_rows) {
    for (std::size_t gas = 0; gas < kGases; ++gas) {
      if (row.edit[gas] != nullptr) row.edit[gas]->setEnabled(enabled);
      if (row.list[gas] != nullptr) row.list[gas]->setEnabled(enabled);
      if (row.arrows[gas] != nullptr) row.arrows[gas]->setEnabled(enabled);
    }
  }
}

void cDlgYBRTab::ApplyRowEnabling(std::size_t r) {
  const Row& row = m_rows[r];
  // For example, with the page enabled but the box unchecked, all three fields and their arrows
  // are disabled.
  const bool on = m_enabled && row.box->isChecked();
  for (std::size_t gas = 0; gas < kGases; ++gas) {
    if (row.edit[gas] != nullptr) row.edit[gas]->setEnabled(on);
    if (row.list[gas] != nullptr) row.list[gas]->setEnabled(on);
    if (row.arrows[gas] != nullptr) row.arrows[gas]->setEnabled(on);
  }
}

void cDlgYBRTab::EnablePage(bool enabled) {
  m_enabled = enabled;
  // Enabling does not open the option fields here; the row loop below decides them box by box.
  if (!enabled) SetOptionFieldsEnabled(false);
  std::vector<QWidget*> controls = {m_read, m_write};
  for (const Row& row : m_rows) controls.push_back(row.box);
  for (std::size_t gas = 0; gas < kGases; ++gas) {
    controls.insert(controls.end(),
                    {m_columnLabels[gas], m_concentrationLabels[gas], m_concentration[gas],
                     m_concentrationArrows[gas], m_concentrationUnits[gas]});
  }
  for (QWidget* control : controls) control->setEnabled(enabled);
  m_firmware->EnableBlock(enabled);
  for (PageFrame* frame : {m_gridGroup, m_concentrationGroup}) frame->SetTitleEnabled(enabled);
  // Every row starts unchecked; its fields follow the box, so none is left open for
  // typing while the row would not be written.
  for (std::size_t r = 0; r < kRows; ++r) {
    // setChecked does not emit clicked, so the box's lambda does not run; ApplyRowEnabling is
    // called directly instead.
    m_rows[r].box->setChecked(false);
    ApplyRowEnabling(r);
  }
}

void cDlgYBRTab::SetBusy(bool busy) {
  // Read and Write come back after a busy spell only if the page is enabled; the firmware block
  // gets both states to do the same.
  for (QPushButton* button : {m_read, m_write}) button->setEnabled(!busy && m_enabled);
  m_firmware->SetBusy(busy, m_enabled);
}

SingleGasPageValues cDlgYBRTab::Values() const {
  SingleGasPageValues values;
  for (std::size_t gas = 0; gas < kGases; ++gas) {
    values.concentration[gas] = ToLatin1(m_concentration[gas]->text());
  }
  for (std::size_t r = 0; r < kTextRows.size(); ++r) {
    auto& row = values.*kTextRows[r];
    // Every row's text is read whether or not its box is checked; the records layer gets the
    // checked flag along with it.
    row.checked = m_rows[r].box->isChecked();
    for (std::size_t gas = 0; gas < kGases; ++gas) {
      row.text[gas] = ToLatin1(m_rows[r].edit[gas]->text());
    }
  }
  values.display.checked = m_rows[kDisplayRow].box->isChecked();
  for (std::size_t gas = 0; gas < kGases; ++gas) {
    // currentIndex is -1 when a list is empty.
    values.display.index[gas] = m_rows[kDisplayRow].list[gas]->currentIndex();
  }
  return values;
}

void cDlgYBRTab::SetValues(const SingleGasPageValues& values) {
  for (std::size_t gas = 0; gas < kGases; ++gas) {
    // setText makes each field's change rule run, as if the value had been typed.
    m_concentration[gas]->setText(FromLatin1(values.concentration[gas]));
  }
  for (std::size_t r = 0; r < kTextRows.size(); ++r) {
    const auto& row = values.*kTextRows[r];
    m_rows[r].box->setChecked(row.checked);
    for (std::size_t gas = 0; gas < kGases; ++gas) {
      m_rows[r].edit[gas]->setText(FromLatin1(row.text[gas]));
    }
  }
  m_rows[kDisplayRow].box->setChecked(values.display.checked);
  for (std::size_t gas = 0; gas < kGases; ++gas) {
    QComboBox* list = m_rows[kDisplayRow].list[gas];
    const int index = values.display.index[gas];
    // For example, index 5 against a three-item list keeps the current selection.
    if (index >= 0 && index < list->count()) list->setCurrentIndex(index);
  }
  // The boxes were set without clicked signals, so every row's enabling is recomputed here.
  for (std::size_t r = 0; r < kRows; ++r) ApplyRowEnabling(r);
}

void cDlgYBRTab::FillFromRecord(std::span<const std::uint8_t> record) {
  records::SingleGasOptionRecord decoded;
  // A shorter span leaves the remaining bytes as the struct starts them; a longer one is cut to
  // the record's size.
  std::copy_n(record.begin(), std::min(record.size(), decoded.bytes.size()), decoded.bytes.begin());
  // Decoding writes into the page's current values, which SetValues then shows.
  SingleGasPageValues values = Values();
  records::SingleGasOptionsToPage(decoded, values);
  SetValues(values);
}

void cDlgYBRTab::PageToRecord(std::span<std::uint8_t> record) const {
  records::SingleGasOptionRecord encoded;  // zero-filled
  records::SingleGasOptionsFromPage(Values(), encoded);
  // Zeroing the whole span first means any bytes past the encoded record go out as zeros.
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  std::copy_n(encoded.bytes.begin(), std::min(record.size(), encoded.bytes.size()), record.begin());
}

base::Status cDlgYBRTab::CheckPage() const {
  // The values below are already 8-bit: a character the record cannot hold is caught on
  // the shown text, before it would go out as '?'.
  const Row& userIds = m_rows[static_cast<std::size_t>(SingleGasRow::UserId)];
  // The box check is in the loop condition, so an unchecked User ID row is not checked at all.
  for (std::size_t gas = 0; gas < kGases && userIds.box->isChecked(); ++gas) {
    const std::string label =
        records::GridLabel(rules::kCaptionUserId, rules::kSingleGasNames[gas]);
    // The first refused gas is returned as a sentence naming its grid label; later gases are not
    // checked.
    if (auto refusal = CheckRecordText(label, userIds.edit[gas]->text())) {
      return base::Status::Error(base::ErrorKind::BadArgument, std::move(*refusal));
    }
  }
  // Only once every shown User ID passes do the numeric rules run on the page values.
  return records::CheckSingleGasPage(Values());
}

QAbstractButton* cDlgYBRTab::RecordWriteButton() const {
  return m_write;
}

base::Status cDlgYBRTab::ReadFromDrive(const std::filesystem::path& usbRoot,
                                       std::vector<std::uint8_t>& record) {
  records::SingleGasOptionRecord read;
  SingleGasPageValues values = Values();
  // Values are shown and the record is filled only on success; on failure both the page and the
  // record are left unchanged.
  const base::Status status = records::ReadSingleGasFromDrive(usbRoot, read, values);
  if (status.ok()) {
    SetValues(values);
    record.assign(read.bytes.begin(), read.bytes.end());
  }
  return status;
}

base::Status cDlgYBRTab::WriteToDrive(const std::filesystem::path& usbRoot,
                                      std::vector<std::uint8_t>& record) const {
  records::SingleGasOptionRecord written;
  const base::Status status = records::SaveSingleGasCfg(usbRoot, Values(), written);
  // record receives the encoded bytes whatever the status; the caller decides by the status.
  record.assign(written.bytes.begin(), written.bytes.end());
  return status;
}

void cDlgYBRTab::BeforeTransfer() {
  // A firmware transfer may have set a different range on the shared bar, so a record Read or
  // Write resets it to percent.
  m_firmware->Bar()->setRange(0, 100);
}

}  // namespace ql::pages
