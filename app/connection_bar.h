#pragma once
// The bar across the top of the main window: the transfer mode (the " IR" and "USB Disk"
// radios with the mode caption, "Disk Mode Change" in USB disk mode), the port controls
// (refresh, port list, OPEN, status field) and the device type indicator. It shows what it
// is told and reports what the technician does; the window decides what follows.
//
// GUI thread only.

#include <QStringList>
#include <QWidget>
#include <optional>

#include "app/transfer_mode.h"
#include "engine/engine_ui.h"
#include "protocol/commands.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace ql::app {

class ConnectionBar final : public QWidget {
  Q_OBJECT
 public:
  explicit ConnectionBar(QWidget* parent = nullptr);

  // Checks the mode's radio and gives it the focus, sets the caption; link mode shows the
  // port controls, USB disk mode "Disk Mode Change" instead.
  void SetTransferMode(TransferMode mode);
  // The status field: white on green when connected, black on yellow otherwise.
  void SetStatus(engine::StatusMode mode, const QString& text);
  // OPEN's caption (it reads "CLOSE" while a port is open), its accessible name with it.
  void SetOpenCaption(const QString& caption);
  // The port list; `selected` is shown when there is one, without `portChosen`.
  void SetPorts(const QStringList& names, std::optional<int> selected);
  // "TKL Type" or "RVX Type"; hidden for no family.
  void ShowDeviceType(protocol::DeviceType type);
  void EnableOpen(bool enabled);
  void EnableRefresh(bool enabled);
  void EnableIr(bool enabled);
  void EnableUsbDisk(bool enabled);

 signals:
  void irClicked();
  void usbDiskClicked();
  void diskModeChangeClicked();
  void refreshClicked();
  void openClicked();
  // The technician picked the port at `index` (-1: the list is empty).
  void portChosen(int index);

 private:
  QRadioButton* m_ir = nullptr;             // 1044
  QRadioButton* m_usbDisk = nullptr;        // 1046
  QLineEdit* m_modeCaption = nullptr;       // 1230
  QPushButton* m_diskModeChange = nullptr;  // 1244
  QToolButton* m_refresh = nullptr;         // 1078
  QComboBox* m_portCombo = nullptr;         // 1075
  QPushButton* m_open = nullptr;            // 1077
  QLineEdit* m_status = nullptr;            // 1228
  QLineEdit* m_deviceTypeField = nullptr;   // 1229
};

}  // namespace ql::app
