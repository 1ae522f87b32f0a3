/*
 * Builds the connection bar of the main window and keeps it in step with what the window tells it.
 * The constructor creates every control, lays them out and wires each user action to one of the
 * bar's own signals, so the window never touches the child widgets. The setters only change what
 * is shown or enabled: SetTransferMode swaps the port controls for "Disk Mode Change", SetStatus
 * and ShowDeviceType recolour their fields, and SetPorts refills the list without emitting
 * portChosen.
 */
#include "app/connection_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/window_look.h"
#include "engine/messages.h"
#include "pages/control_id.h"
#include "pages/field_widgets.h"

namespace ql::app {

using pages::FromLatin1;
using pages::SetControlId;
using protocol::DeviceType;

namespace {

// A read-only field that only shows: no focus, centred bold text.
QLineEdit* ShowField(QWidget* parent, double scale) {
  // `parent` must not be null: its font is the base that `scale` enlarges.
  auto* field = new QLineEdit(parent);
  field->setReadOnly(true);
  field->setFocusPolicy(Qt::NoFocus);
  field->setAlignment(Qt::AlignCenter);
  field->setFont(ScaledFont(parent->font(), scale, QFont::Bold));
  return field;
}

}  // namespace

ConnectionBar::ConnectionBar(QWidget* parent) : QWidget(parent) {
  // Transfer mode: the two radio buttons and the mode caption.
  m_ir = new QRadioButton(QStringLiteral(" IR"), this);
  SetControlId(m_ir, 1044, QStringLiteral("IR"));
  m_usbDisk = new QRadioButton(QStringLiteral("USB Disk"), this);
  SetControlId(m_usbDisk, 1046, QStringLiteral("USB Disk"));
  m_modeCaption = new QLineEdit(this);
  m_modeCaption->setReadOnly(true);
  m_modeCaption->setFocusPolicy(Qt::NoFocus);
  m_modeCaption->setFrame(false);
  m_modeCaption->setFont(ScaledFont(font(), 1.4, QFont::Bold));
  // Dark grey text on white, as in SetStatus, where the first colour is the text and the second
  // the background.
  SetFieldColours(m_modeCaption, QColor(86, 86, 86), Qt::white);
  SetControlId(m_modeCaption, 1230, QStringLiteral("Transfer mode"));
  m_diskModeChange = new QPushButton(QStringLiteral("Disk Mode Change"), this);
  SetControlId(m_diskModeChange, 1244, QStringLiteral("Disk Mode Change"));
  m_diskModeChange->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // No default button: Enter presses the focused button only (SwallowDialogKeys).
  m_diskModeChange->setAutoDefault(false);

  // Port controls.
  m_refresh = new QToolButton(this);
  // The disabled picture shows while EnableRefresh(false) holds; the pressed one shows in Qt's
  // Active icon mode.
  QIcon refreshIcon(QStringLiteral(":/quaylink/refresh.png"));
  refreshIcon.addFile(QStringLiteral(":/quaylink/refresh-disabled.png"), {}, QIcon::Disabled);
  refreshIcon.addFile(QStringLiteral(":/quaylink/refresh-pressed.png"), {}, QIcon::Active);
  m_refresh->setIcon(refreshIcon);
  m_refresh->setIconSize(QSize(20, 20));
  m_refresh->setAutoRaise(true);
  m_refresh->setToolTip(tr("Refresh the port list"));
  SetControlId(m_refresh, 1078, QStringLiteral("Refresh ports"));
  m_portCombo = new QComboBox(this);
  // Keeps the list wide enough for about 12 characters even when port names are short.
  m_portCombo->setMinimumContentsLength(12);
  SetControlId(m_portCombo, 1075, QStringLiteral("Port"));
  m_open = new QPushButton(FromLatin1(engine::msg::kCaptionOpen), this);
  SetControlId(m_open, 1077, FromLatin1(engine::msg::kCaptionOpen));
  m_open->setAutoDefault(false);
  // The status and device type fields share the same bold font, 1.1 times the bar's own.
  m_status = ShowField(this, 1.1);
  SetControlId(m_status, 1228, QStringLiteral("Connection status"));
  m_deviceTypeField = ShowField(this, 1.1);
  SetControlId(m_deviceTypeField, 1229, QStringLiteral("Device type"));

  // Mode on the left, the port row in the middle, the device type on the right. The
  // window's spacing, and no margin of its own: the bar sits where its controls always sat.
  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(kWindowSpacing);
  auto* modeBox = new QVBoxLayout;
  auto* radios = new QHBoxLayout;
  radios->addWidget(m_ir);
  radios->addWidget(m_usbDisk);
  radios->addStretch();
  modeBox->addLayout(radios);
  modeBox->addWidget(m_modeCaption);
  top->addLayout(modeBox, 2);
  auto* portRow = new QHBoxLayout;
  portRow->addWidget(m_refresh);
  portRow->addWidget(m_portCombo, 1);
  portRow->addWidget(m_open);
  portRow->addWidget(m_status, 1);
  portRow->addWidget(m_diskModeChange);
  portRow->addStretch(0);
  top->addLayout(portRow, 3);
  top->addWidget(m_deviceTypeField, 1);

  // `clicked` fires only on a user press, never on setChecked, so SetTransferMode does not echo
  // back as irClicked or usbDiskClicked.
  connect(m_ir, &QRadioButton::clicked, this, &ConnectionBar::irClicked);
  connect(m_usbDisk, &QRadioButton::clicked, this, &ConnectionBar::usbDiskClicked);
  connect(m_diskModeChange, &QPushButton::clicked, this, &ConnectionBar::diskModeChangeClicked);
  connect(m_refresh, &QToolButton::clicked, this, &ConnectionBar::refreshClicked);
  connect(m_open, &QPushButton::clicked, this, &ConnectionBar::openClicked);
  // currentIndexChanged also fires on programmatic changes, which is why SetPorts blocks it.
  connect(m_portCombo, &QComboBox::currentIndexChanged, this, &ConnectionBar::portChosen);
}

void ConnectionBar::SetTransferMode(TransferMode mode) {
  const bool link = mode == TransferMode::Link;
  m_modeCaption->setText(link ? QStringLiteral("IR Link Transfer Mode")
                              : QStringLiteral("USB Disk Transfer Mode"));
  m_ir->setChecked(link);
  m_usbDisk->setChecked(!link);
  (link ? m_ir : m_usbDisk)->setFocus();
  // The device type field stays outside this list: its visibility belongs to ShowDeviceType alone.
  for (QWidget* control : {static_cast<QWidget*>(m_refresh), static_cast<QWidget*>(m_status),
                           static_cast<QWidget*>(m_portCombo), static_cast<QWidget*>(m_open)}) {
    control->setVisible(link);
  }
  m_diskModeChange->setVisible(!link);
}

void ConnectionBar::SetStatus(engine::StatusMode mode, const QString& text) {
  m_status->setText(text);
  if (mode == engine::StatusMode::Connected) {
    SetFieldColours(m_status, Qt::white, QColor(47, 157, 39));
  } else {
    SetFieldColours(m_status, Qt::black, QColor(255, 255, 0));
  }
}

void ConnectionBar::SetOpenCaption(const QString& caption) {
  m_open->setText(caption);
  m_open->setAccessibleName(caption);
}

void ConnectionBar::SetPorts(const QStringList& names, std::optional<int> selected) {
  // The blocker lifts when it goes out of scope, after the new selection is in place. With
  // {"COM1", "COM3"} and selected 1, COM3 is shown and no signal fires. Without `selected`, the
  // list shows its first entry, which Qt picks when items go into an empty combo.
  const QSignalBlocker block(m_portCombo);
  m_portCombo->clear();
  m_portCombo->addItems(names);
  if (selected) m_portCombo->setCurrentIndex(*selected);
}

void ConnectionBar::ShowDeviceType(DeviceType type) {
  switch (type) {
    case DeviceType::SingleGas:
      m_deviceTypeField->setText(QStringLiteral("TKL Type"));
      SetFieldColours(m_deviceTypeField, Qt::white, QColor(40, 40, 255));
      m_deviceTypeField->setVisible(true);
      break;
    case DeviceType::MultiGas:
      m_deviceTypeField->setText(QStringLiteral("RVX Type"));
      SetFieldColours(m_deviceTypeField, Qt::white, QColor(40, 40, 216));
      m_deviceTypeField->setVisible(true);
      break;
    // None and any value not named above land here; the text is still set while the field hides.
    default:
      m_deviceTypeField->setText(QStringLiteral("Tipo Seleccionar..."));
      SetFieldColours(m_deviceTypeField, Qt::black, QColor(255, 255, 0));
      m_deviceTypeField->setVisible(false);
      break;
  }
}

// These four setters only toggle enabled state; the window decides when.
void ConnectionBar::EnableOpen(bool enabled) {
  m_open->setEnabled(enabled);
}

void ConnectionBar::EnableRefresh(bool enabled) {
  m_refresh->setEnabled(enabled);
}

void ConnectionBar::EnableIr(bool enabled) {
  m_ir->setEnabled(enabled);
}

void ConnectionBar::EnableUsbDisk(bool enabled) {
  m_usbDisk->setEnabled(enabled);
}

}  // namespace ql::app
