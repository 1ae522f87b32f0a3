/*
 * Builds the docking station settings page and moves its values between the widgets, a
 * DockingPageValues struct and the station's byte record. Values reads every control into the
 * struct and SetValues writes it back, so decoding, encoding, checking and drive access all pass
 * through the widgets. The constructor builds controls before layout and rule binding, then loads
 * defaults and disables the page. EnablePage stores m_enabled, which SetBusy uses to gate Read and
 * Write. The Bump Result Decision list is enabled only while the page is enabled and Bump Tests is
 * checked.
 */
#include "pages/docking_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "pages/control_id.h"
#include "pages/dialog_keys.h"
#include "pages/field_widgets.h"
#include "pages/firmware_block.h"
#include "records/config_files.h"
#include "rules/field_rules.h"
#include "rules/field_tables.h"

namespace ql::pages {

namespace {

QString Caption(std::string_view text) {
  return FromLatin1(text);
}

// The locale's short date with the year always in four digits.
QString FourDigitYearFormat() {
  // Example: a short format "M/d/yy" becomes "M/d/yyyy"; "dd.MM.yyyy" already has four digits and
  // is kept as it is.
  QString format = QLocale().dateFormat(QLocale::ShortFormat);
  if (!format.contains(QStringLiteral("yyyy"))) {
    format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  }
  return format;
}

QDate ToQDate(const records::PageDate& date) {
  return QDate(date.year, date.month, date.day);
}

}  // namespace

cDlgDockingTab::cDlgDockingTab(IPageHost& host, QWidget* parent) : RecordPage(host, parent) {
  BuildControls();
  // Installed without the Enter option, so Enter on this page clicks no button at all.
  SwallowDialogKeys(this);
  BuildLayout();
  BindRules();
  connect(m_read, &QPushButton::clicked, this, &cDlgDockingTab::OnRead);
  connect(m_write, &QPushButton::clicked, this, &cDlgDockingTab::OnWrite);
  // clicked fires only on a user click, not on setChecked; SetValues refreshes the list itself.
  connect(m_bumpTests, &QCheckBox::clicked, this, &cDlgDockingTab::UpdateBumpDecisionEnabled);
  connect(m_autoSyncBox, &QCheckBox::clicked, this, [this](bool checked) {
    m_autoSync = checked;
    emit autoSyncChanged(checked);
  });

  // Nothing shows these two again.
  m_dockingTimeLabel->hide();
  m_autoSyncBox->hide();
  // The station decides hibernation itself; the page only shows the record's switch.
  m_allowHibernate->setEnabled(false);
  // Defaults go in after BindRules, so each rule-bound field's change rule runs on its start text.
  LoadDefaults();
  EnablePage(false);
  // Their captions name the detector family; the record's text does not know it.
  NameField("Update Detector Configurations", m_updateConfig);
  NameField("Update Detector Firmware", m_updateFirmware);
  WatchFields();
}

void cDlgDockingTab::BuildControls() {
  using namespace rules;
  auto label = [this](int id, std::string_view text) { return NewLabel(this, id, Caption(text)); };
  // Reparents the new edit to the page and ties it to its caption; it returns a plain QLineEdit
  // pointer.
  auto field = [this](QLabel* caption, QLineEdit* edit, int id) {
    edit->setParent(this);
    NameByLabel(caption, edit, id);
    return edit;
  };
  auto check = [this](int id, const QString& text) { return NewCheckBox(this, id, text); };
  auto button = [this](int id, const QString& text, const QString& description) {
    return NewButton(this, id, text, description);
  };
  auto group = [this](int id, const QString& title) { return NewPageFrame(this, id, title); };

  m_infoGroup = group(1201, QStringLiteral("Docking Info"));
  m_serialLabel = label(1094, kCaptionSerialNumber);
  m_serial = field(m_serialLabel, new QLineEdit, 1054);
  m_serial->setReadOnly(true);
  m_serial->setMaxLength(static_cast<int>(kTextFieldMax));
  m_versionLabel = label(1095, kCaptionVersion);
  m_version = field(m_versionLabel, new QLineEdit, 1056);
  m_version->setReadOnly(true);
  m_locationLabel = label(1096, kCaptionLocation);
  m_location = field(m_locationLabel, new QLineEdit, 1053);
  m_location->setMaxLength(static_cast<int>(kTextFieldMax));
  m_autoPowerOffLabel = label(1097, kCaptionAutoPowerOffTime);
  // The cast holds because the object was created as a RuleEdit on the same line.
  m_autoPowerOff = static_cast<RuleEdit*>(field(m_autoPowerOffLabel, new RuleEdit, 1019));
  m_autoPowerOffArrows = NewArrowPair(this, 1080, m_autoPowerOffLabel->text());
  m_autoPowerOffUnit = label(1102, "seconds");
  m_maxBumpLabel = label(1098, kCaptionMaximumBumpTime);
  m_maxBump = static_cast<RuleEdit*>(field(m_maxBumpLabel, new RuleEdit, 1021));
  // setMaxLength also cuts text set by the program, so a longer value from a record shows only its
  // first three characters.
  m_maxBump->setMaxLength(3);
  m_maxBumpArrows = NewArrowPair(this, 1081, m_maxBumpLabel->text());
  m_maxBumpUnit = label(1103, "seconds");
  m_dateLabel = label(1099, kCaptionGasExpirationDate);
  // Starts at today; setDateRange below moves the date into the picker range if today lies outside
  // it.
  m_date = new QDateEdit(QDate::currentDate(), this);
  NameByLabel(m_dateLabel, m_date, 1025);
  m_date->setCalendarPopup(true);
  m_date->setDisplayFormat(FourDigitYearFormat());
  m_date->setDateRange(ToQDate(records::kPickerMinDate), ToQDate(records::kPickerMaxDate));
  m_lotLabel = label(1101, kCaptionGasBottleLot);
  m_lot = field(m_lotLabel, new QLineEdit, 1023);
  m_lot->setMaxLength(static_cast<int>(kTextFieldMax));
  // Typing takes digits only, up to the largest lot number the record's signed 32-bit field
  // holds; a record's negative lot number is still shown as it is.
  AcceptDigitsUpTo(m_lot, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()));
  m_readWriteLabel = label(1105, "Info Read/Write");
  m_dockingTimeLabel = label(1106, "Docking Time");
  m_autoSyncBox = check(1238, QStringLiteral(" Auto Sync"));
  m_read = button(1230, QStringLiteral("Read"), QStringLiteral("Read the docking station info"));
  m_write = button(1231, QStringLiteral("Write"), QStringLiteral("Write the docking station info"));

  m_switchGroup = group(1104, QStringLiteral("Enable/Disable Function"));
  m_calibrate = check(1062, QStringLiteral(" Calibrate"));
  m_bumpTests = check(1030, QStringLiteral(" Bump Tests"));
  m_allowHibernate = check(1032, QStringLiteral(" Allow Hibernate"));
  m_updateConfig = check(1034, QStringLiteral(" Update TKL Configurations"));
  m_updateFirmware = check(1036, QStringLiteral(" Update TKL Firmware"));
  m_bumpDecisionLabel = label(1223, kCaptionBumpResultDecision);
  m_bumpDecision = new QComboBox(this);
  NameByLabel(m_bumpDecisionLabel, m_bumpDecision, 1224);

  m_firmware = new FirmwareBlock(m_host, RecordType::Docking, this);

  SetCharWidth(m_serial, 13);
  SetCharWidth(m_version, 8);
  SetCharWidth(m_location, 13);
  SetCharWidth(m_autoPowerOff, 6);
  SetCharWidth(m_maxBump, 6);
  SetCharWidth(m_lot, 13);
}

void cDlgDockingTab::BuildLayout() {
  // Docking Info: identity and times on the left; location, date, lot and the record's
  // Read and Write on the right.
  auto* left = new QGridLayout;
  left->addWidget(m_serialLabel, 0, 0);
  left->addWidget(m_serial, 0, 1, 1, 3);
  left->addWidget(m_versionLabel, 1, 0);
  left->addWidget(m_version, 1, 1, 1, 3);
  left->addWidget(m_autoPowerOffLabel, 2, 0);
  left->addWidget(m_autoPowerOff, 2, 1);
  left->addWidget(m_autoPowerOffArrows, 2, 2);
  left->addWidget(m_autoPowerOffUnit, 2, 3);
  left->addWidget(m_maxBumpLabel, 3, 0);
  left->addWidget(m_maxBump, 3, 1);
  left->addWidget(m_maxBumpArrows, 3, 2);
  left->addWidget(m_maxBumpUnit, 3, 3);
  // The empty fifth column takes all spare width, so the four used columns keep their natural
  // size.
  left->setColumnStretch(4, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_readWriteLabel);
  buttons->addWidget(m_read);
  buttons->addWidget(m_write);
  buttons->addWidget(m_dockingTimeLabel);
  buttons->addWidget(m_autoSyncBox);
  buttons->addStretch(1);
  auto* right = new QGridLayout;
  right->addWidget(m_locationLabel, 0, 0);
  right->addWidget(m_location, 0, 1);
  right->addWidget(m_dateLabel, 1, 0);
  // AlignLeft keeps the date editor at its own width instead of filling the column.
  right->addWidget(m_date, 1, 1, Qt::AlignLeft);
  right->addWidget(m_lotLabel, 2, 0);
  right->addWidget(m_lot, 2, 1);
  right->addLayout(buttons, 3, 0, 1, 3);
  right->setColumnStretch(2, 1);

  auto* info = new QHBoxLayout(m_infoGroup);
  info->addLayout(left, 1);
  info->addLayout(right, 1);

  auto* switches = new QGridLayout(m_switchGroup);
  switches->addWidget(m_calibrate, 0, 0);
  switches->addWidget(m_bumpTests, 1, 0);
  switches->addWidget(m_allowHibernate, 2, 0);
  switches->addWidget(m_updateConfig, 0, 1);
  switches->addWidget(m_updateFirmware, 1, 1);
  auto* decision = new QHBoxLayout;
  decision->addWidget(m_bumpDecisionLabel);
  decision->addWidget(m_bumpDecision);
  decision->addStretch(1);
  switches->addLayout(decision, 3, 0, 1, 2);
  // The empty row below the list takes the spare height, keeping the switches at the top of the
  // frame.
  switches->setRowStretch(4, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_switchGroup, 1);
  bottom->addWidget(m_firmware, 1);
  auto* page = new QVBoxLayout(this);
  page->addWidget(m_infoGroup);
  page->addLayout(bottom, 1);
}

void cDlgDockingTab::BindRules() {
  FieldRules autoPowerOff;
  autoPowerOff.change = rules::AutoPowerOffTimeChanged;
  autoPowerOff.leave = rules::AutoPowerOffTimeLeft;
  autoPowerOff.step = rules::StepAutoPowerOffTime;
  autoPowerOff.caretToEndAlways = true;
  BindField(m_autoPowerOff, m_autoPowerOffArrows, std::move(autoPowerOff));

  FieldRules maxBump;
  maxBump.change = rules::MaximumBumpTimeChanged;
  maxBump.leave = rules::MaximumBumpTimeLeft;
  maxBump.step = rules::StepMaximumBumpTime;
  maxBump.caretToEndAlways = true;
  BindField(m_maxBump, m_maxBumpArrows, std::move(maxBump));

  // Serial Number and Location keep letters and digits, typed or decoded alike.
  for (QLineEdit* edit : {m_serial, m_location}) {
    connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
      const QString kept = FromLatin1(rules::KeepLettersAndDigits(ToLatin1(text)));
      // A text that loses characters is written back, which fires textChanged again; that second
      // pass drops nothing and only moves the caret to the end.
      if (kept != text) {
        edit->setText(kept);
      } else {
        edit->end(false);
      }
    });
  }
}

void cDlgDockingTab::LoadDefaults() {
  // LoadDockingDefaults works on a copy of what the page shows, then SetValues puts the result
  // back.
  records::DockingPageValues values = Values();
  records::LoadDockingDefaults(values);
  // Cleared first so a second call does not double the items; refilled before SetValues so the
  // default index passes its range check.
  m_bumpDecision->clear();
  for (std::string_view item : rules::kBumpResultDecisionItems) {
    m_bumpDecision->addItem(Caption(item));
  }
  SetValues(values);
  m_firmware->Clear();
  m_firmware->Bar()->setRange(0, 100);
  m_firmware->Bar()->setValue(0);
}

void cDlgDockingTab::EnablePage(bool enabled) {
  m_enabled = enabled;
  // The version field and Allow Hibernate are outside the list below: disabling turns them off,
  // but enabling does not turn them back on. The serial field and the decision list are not in the
  // list either.
  if (!enabled) {
    m_version->setEnabled(false);
    m_allowHibernate->setEnabled(false);
  }
  QWidget* const controls[] = {
      m_location,
      m_autoPowerOff,
      m_maxBump,
      m_date,
      m_lot,
      m_calibrate,
      m_bumpTests,
      m_updateConfig,
      m_updateFirmware,
      m_autoPowerOffArrows,
      m_maxBumpArrows,
      m_serialLabel,
      m_versionLabel,
      m_locationLabel,
      m_autoPowerOffLabel,
      m_maxBumpLabel,
      m_dateLabel,
      m_lotLabel,
      m_bumpDecisionLabel,
      m_autoPowerOffUnit,
      m_maxBumpUnit,
      m_readWriteLabel,
      m_read,
      m_write,
  };
  for (QWidget* control : controls) control->setEnabled(enabled);
  m_firmware->EnableBlock(enabled);
  for (PageFrame* frame : {m_infoGroup, m_switchGroup}) frame->SetTitleEnabled(enabled);
  // The decision list depends on m_enabled, so it is re-evaluated after every change of it.
  UpdateBumpDecisionEnabled();
}

void cDlgDockingTab::SetBusy(bool busy) {
  // Example: after EnablePage(true), SetBusy(true) turns both buttons off and SetBusy(false) turns
  // them on again; on a disabled page they stay off.
  for (QPushButton* button : {m_read, m_write}) button->setEnabled(!busy && m_enabled);
  m_firmware->SetBusy(busy, m_enabled);
}

void cDlgDockingTab::UpdateBumpDecisionEnabled() {
  m_bumpDecision->setEnabled(m_enabled && m_bumpTests->isChecked());
}

records::DockingPageValues cDlgDockingTab::Values() const {
  records::DockingPageValues values;
  values.serialNumber = ToLatin1(m_serial->text());
  values.version = ToLatin1(m_version->text());
  // ToLatin1 turns a character Latin-1 cannot hold into '?', so such text reaches the struct
  // changed.
  values.location = ToLatin1(m_location->text());
  values.autoPowerOffTime = ToLatin1(m_autoPowerOff->text());
  values.maximumBumpTime = ToLatin1(m_maxBump->text());
  const QDate date = m_date->date();
  values.gasExpirationDate = {date.year(), date.month(), date.day()};
  values.gasBottleLot = ToLatin1(m_lot->text());
  // Gives -1 when the list has no items.
  values.bumpResultDecision = m_bumpDecision->currentIndex();
  using records::DockingSwitch;
  values.SetSwitch(DockingSwitch::Calibrate, m_calibrate->isChecked());
  values.SetSwitch(DockingSwitch::BumpTests, m_bumpTests->isChecked());
  values.SetSwitch(DockingSwitch::AllowHibernate, m_allowHibernate->isChecked());
  values.SetSwitch(DockingSwitch::UpdateDetectorConfigurations, m_updateConfig->isChecked());
  values.SetSwitch(DockingSwitch::UpdateDetectorFirmware, m_updateFirmware->isChecked());
  return values;
}

// Each setText fires the field's change rule and the letter-and-digit filter, so the shown text
// can differ from the struct's.
void cDlgDockingTab::SetValues(const records::DockingPageValues& values) {
  m_serial->setText(FromLatin1(values.serialNumber));
  m_version->setText(FromLatin1(values.version));
  m_location->setText(FromLatin1(values.location));
  m_autoPowerOff->setText(FromLatin1(values.autoPowerOffTime));
  m_maxBump->setText(FromLatin1(values.maximumBumpTime));
  // A date the picker cannot take keeps the previous date, and a later Values returns that
  // previous date.
  if (records::IsPickerDate(values.gasExpirationDate)) {
    m_date->setDate(ToQDate(values.gasExpirationDate));
  }
  m_lot->setText(FromLatin1(values.gasBottleLot));
  // An out-of-range index leaves the current selection as it was.
  if (values.bumpResultDecision >= 0 && values.bumpResultDecision < m_bumpDecision->count()) {
    m_bumpDecision->setCurrentIndex(values.bumpResultDecision);
  }
  using records::DockingSwitch;
  m_calibrate->setChecked(values.Switch(DockingSwitch::Calibrate));
  m_bumpTests->setChecked(values.Switch(DockingSwitch::BumpTests));
  m_allowHibernate->setChecked(values.Switch(DockingSwitch::AllowHibernate));
  m_updateConfig->setChecked(values.Switch(DockingSwitch::UpdateDetectorConfigurations));
  m_updateFirmware->setChecked(values.Switch(DockingSwitch::UpdateDetectorFirmware));
  // setChecked does not emit clicked, so the connection in the constructor never sees this change;
  // the list is refreshed here.
  UpdateBumpDecisionEnabled();
}

void cDlgDockingTab::SetDetectorFamily(RecordType family) {
  const bool singleGas = family == RecordType::SingleGas;
  m_updateConfig->setText(singleGas ? QStringLiteral(" Update TKL Configurations")
                                    : QStringLiteral(" Update RVX Config"));
  m_updateFirmware->setText(singleGas ? QStringLiteral(" Update TKL Firmware")
                                      : QStringLiteral(" Update RVX Firmware"));
  // The accessible names follow the captions without their leading space.
  m_updateConfig->setAccessibleName(m_updateConfig->text().trimmed());
  m_updateFirmware->setAccessibleName(m_updateFirmware->text().trimmed());
}

void cDlgDockingTab::FillFromRecord(std::span<const std::uint8_t> record) {
  records::DockingInfoRecord decoded;
  // A shorter span fills only the first bytes of decoded; a longer one is cut to the record's
  // size.
  std::copy_n(record.begin(), std::min(record.size(), decoded.bytes.size()), decoded.bytes.begin());
  // DockingInfoToPage writes onto a copy of what the page shows, and SetValues shows the result
  // with every rule applied.
  records::DockingPageValues values = Values();
  records::DockingInfoToPage(decoded, values);
  SetValues(values);
}

void cDlgDockingTab::PageToRecord(std::span<std::uint8_t> record) const {
  records::DockingInfoRecord encoded;
  records::DockingInfoFromPage(Values(), encoded);
  // Copies no more than either size; a target longer than the record keeps its tail bytes
  // untouched.
  std::copy_n(encoded.bytes.begin(), std::min(record.size(), encoded.bytes.size()), record.begin());
}

base::Status cDlgDockingTab::CheckPage() const {
  // Checks what the widgets show now, not any stored record.
  return records::CheckDockingPage(Values());
}

QAbstractButton* cDlgDockingTab::RecordWriteButton() const {
  return m_write;
}

base::Status cDlgDockingTab::ReadFromDrive(const std::filesystem::path& usbRoot,
                                           std::vector<std::uint8_t>& record) {
  records::DockingInfoRecord read;
  records::DockingPageValues values = Values();
  const base::Status status = records::ReadDockingFromDrive(usbRoot, read, values);
  // On failure the page and record are left unchanged.
  if (status.ok()) {
    SetValues(values);
    record.assign(read.bytes.begin(), read.bytes.end());
  }
  return status;
}

base::Status cDlgDockingTab::WriteToDrive(const std::filesystem::path& usbRoot,
                                          std::vector<std::uint8_t>& record) const {
  records::DockingInfoRecord written;
  const base::Status status = records::SaveDockingCfg(usbRoot, Values(), written);
  // record receives whatever SaveDockingCfg left in written, even when status reports failure.
  record.assign(written.bytes.begin(), written.bytes.end());
  return status;
}

}  // namespace ql::pages
