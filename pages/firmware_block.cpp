/*
 * Builds and runs one firmware upgrade group for a record page, taking its ids, captions and
 * arrangement from a per-page table. Browse picks a file through the host's chooser and checks its
 * name against the page's rules (and, on the multi-gas page, its ".bin" ending). It then verifies
 * the contents into m_image and shows the path only when they pass. Write checks the path again
 * against the name Browse remembered. It then either hands the checked image to the station link
 * or copies the file into the page's folder on the USB drive. Messages, the shared progress and
 * the drive root all go through IPageHost.
 */
#include "pages/firmware_block.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>

#include "io/drive_files.h"
#include "io/drive_layout.h"
#include "pages/control_id.h"
#include "records/firmware_choice.h"
#include "rules/firmware_names.h"

namespace ql::pages {

namespace {

// The drive folder that CopyToDrive creates and copies into for this page. The return after the
// switch covers a RecordType value outside the three cases and falls back to the docking folder.
std::string_view DriveFolder(RecordType page) {
  switch (page) {
    case RecordType::Docking:
      return io::kDockingFirmwareFolder;
    case RecordType::SingleGas:
      return io::kSingleGasFirmwareFolder;
    case RecordType::MultiGas:
      return io::kMultiGasFirmwareFolder;
  }
  return io::kDockingFirmwareFolder;
}

// What the block looks like on each page: ids, captions and names, and its arrangement.
struct BlockLook {
  int groupId;
  const char* title;
  int labelId;
  int pathId;
  const char* pathName;
  // False lets the user type a path (multi-gas page). A typed path still passes
  // CheckFirmwareChoice in Write, and CopyToDrive checks that the file exists.
  bool pathReadOnly;
  int browseId;
  const char* browseCaption;
  const char* browseDescription;  // empty: none
  int barId;
  const char* barName;
  const char* writeCaption;
  const char* writeDescription;
  // The version label above the path (else below it, above the bar).
  bool labelFirst;
  // An empty row below takes the group's extra height (the docking page's group is as tall
  // as the switches beside it).
  bool stretchBelow;
  // The path's column takes the extra width.
  bool stretchPath;
};

// The three tables are function-local statics built on first use, so the returned reference stays
// valid for the life of the program. An unlisted page value gets the docking table.
const BlockLook& Look(RecordType page) {
  static const BlockLook docking{1100,
                                 "Docking Station Firmware Upgrade",
                                 1092,
                                 1029,
                                 "Docking station firmware file",
                                 true,
                                 1039,
                                 "Browse",
                                 "Choose a docking station firmware file",
                                 1229,
                                 "Docking station firmware upload",
                                 "Write",
                                 "Send the docking station firmware file",
                                 true,
                                 true,
                                 false};
  static const BlockLook singleGas{1116,
                                   "TKL Firmware Upgrade",
                                   1091,
                                   1072,
                                   "TKL firmware file",
                                   true,
                                   1073,
                                   " Browse",
                                   "Choose a TKL firmware file",
                                   1232,
                                   "TKL firmware upload",
                                   " Write",
                                   "Send the TKL firmware file",
                                   true,
                                   false,
                                   false};
  static const BlockLook multiGas{1117,
                                  "RVX Firmware Upgrade",
                                  1120,
                                  1118,
                                  "Firmware file",
                                  false,
                                  1119,
                                  " Browse",
                                  "",
                                  1236,
                                  "RVX firmware progress",
                                  " Write",
                                  "Write the RVX firmware",
                                  false,
                                  false,
                                  true};
  switch (page) {
    case RecordType::Docking:
      return docking;
    case RecordType::SingleGas:
      return singleGas;
    case RecordType::MultiGas:
      return multiGas;
  }
  return docking;
}

}  // namespace

// Look(page) is called in the initializer list because the base PageFrame needs the title before
// the body runs.
FirmwareBlock::FirmwareBlock(IPageHost& host, RecordType page, QWidget* parent)
    : PageFrame(QString::fromLatin1(Look(page).title), parent), m_host(host), m_page(page) {
  const BlockLook& look = Look(page);
  SetControlId(this, look.groupId);
  // Created in the order the keyboard visits them.
  m_label = NewLabel(this, look.labelId, {});
  // A plain QLineEdit, not a RuleEdit: the path has no field rules, only the read-only flag from
  // the table.
  m_path = new QLineEdit(this);
  m_path->setReadOnly(look.pathReadOnly);
  SetControlId(m_path, look.pathId, QString::fromLatin1(look.pathName));
  m_browse = NewButton(this, look.browseId, QString::fromLatin1(look.browseCaption),
                       QString::fromLatin1(look.browseDescription));
  m_bar = new QProgressBar(this);
  m_bar->setRange(0, 100);
  m_bar->setValue(0);
  SetControlId(m_bar, look.barId, QString::fromLatin1(look.barName));
  // The Write button takes the same id on every page; only its caption and description come from
  // the table.
  m_write = NewButton(this, 1041, QString::fromLatin1(look.writeCaption),
                      QString::fromLatin1(look.writeDescription));

  auto* layout = new QGridLayout(this);
  // With labelFirst the label takes row 0 (spanning both columns) and the path and Browse take row
  // 1. Without it, as on the multi-gas page, the path is row 0 and the label row 1. The bar and
  // Write are always row 2.
  const int pathRow = look.labelFirst ? 1 : 0;
  layout->addWidget(m_label, look.labelFirst ? 0 : 1, 0, 1, 2);
  layout->addWidget(m_path, pathRow, 0);
  layout->addWidget(m_browse, pathRow, 1);
  layout->addWidget(m_bar, 2, 0);
  layout->addWidget(m_write, 2, 1);
  // Row 3 holds no widget; its stretch absorbs the group's extra height so rows 0 to 2 stay
  // compact.
  if (look.stretchBelow) layout->setRowStretch(3, 1);
  if (look.stretchPath) layout->setColumnStretch(0, 1);

  // Only an empty text clears the label. Browse sets the label before it sets a non-empty path, so
  // a fresh version text survives. Clearing the path by hand or through Clear() removes a version
  // that no longer matches any file.
  connect(m_path, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (text.isEmpty()) m_label->clear();
  });
  connect(m_browse, &QPushButton::clicked, this, &FirmwareBlock::Browse);
  connect(m_write, &QPushButton::clicked, this, &FirmwareBlock::Write);
}

QString FirmwareBlock::Path() const {
  return m_path->text();
}

// The label and the bar are left out, so a version text and a finished upload's position stay
// readable while the page is disabled. Only the title is greyed, as PageFrame describes.
void FirmwareBlock::EnableBlock(bool enabled) {
  for (QWidget* control : {static_cast<QWidget*>(m_path), static_cast<QWidget*>(m_browse),
                           static_cast<QWidget*>(m_write)}) {
    control->setEnabled(enabled);
  }
  SetTitleEnabled(enabled);
}

// The path field is not touched: only the two buttons that start work follow the busy state.
void FirmwareBlock::SetBusy(bool busy, bool enabled) {
  for (QPushButton* button : {m_browse, m_write}) button->setEnabled(!busy && enabled);
}

void FirmwareBlock::Browse() {
  const auto chosen = m_host.Choosers().ChooseFile(parentWidget());
  if (!chosen) return;
  const std::string path = chosen->string();
  // The name is remembered and stored in m_image before any check. So even a rejected file
  // replaces what Write later passes to CheckFirmwareChoice.
  m_browsedName = std::string(rules::FileNamePart(path));
  m_image.fileName = m_browsedName;
  // The shared progress is reset before the checks, so a refused file also leaves it at zero.
  m_host.SetProgressPosition(0);
  if (!rules::IsBrowseFirmwareName(m_page, m_browsedName)) {
    m_host.ShowMessage(rules::FirmwareNameMismatchMessage(m_page));
    return;
  }
  if (m_page == RecordType::MultiGas && !rules::EndsInBin(path)) {
    m_host.ShowMessage(rules::kMsgNotCorrectBinFile);
    return;
  }
  // VerifyFirmwareFile fills m_image and returns a label shown whether or not the file passed. On
  // failure the path field keeps its previous text.
  const records::FirmwareCheck check = records::VerifyFirmwareFile(m_page, *chosen, m_image);
  m_label->setText(FromLatin1(check.label));
  if (check.ok()) {
    m_path->setText(QString::fromStdString(path));
  } else {
    m_host.ShowMessage(rules::kMsgNotCorrectFirmware);
  }
}

void FirmwareBlock::Write() {
  // The docking page's bar range is left as it is; the other pages reset their own bar to 0..100
  // before each attempt.
  if (m_page != RecordType::Docking) m_bar->setRange(0, 100);
  m_host.SetProgressRange(0, 100);
  m_host.SetProgressPosition(0);
  const std::string pathText = m_path->text().toStdString();
  records::FirmwareChoice choice = records::CheckFirmwareChoice(m_page, pathText, m_browsedName);
  // An empty label from the check leaves the current version text in place rather than blanking
  // it.
  if (!choice.label.empty()) m_label->setText(FromLatin1(choice.label));
  if (!choice.ok()) {
    m_host.ShowMessage(choice.status.message);
    return;
  }
  // In link mode the checked image is moved into the station's write; choice is a local, so
  // nothing uses it afterwards.
  if (m_host.LinkMode()) {
    m_host.Station().StartFirmwareWrite(m_page, std::move(choice.image));
  } else {
    CopyToDrive(pathText);
  }
}

void FirmwareBlock::CopyToDrive(const std::string& pathText) {
  // DriveStillMounted receives the failure message to show, and a false result ends the copy with
  // nothing written.
  if (!m_host.DriveStillMounted(rules::FirmwareUsbWriteFailMessage(m_page))) return;
  const std::filesystem::path root = m_host.UsbRoot();
  // A folder that cannot be made fails the copy below, which says so.
  static_cast<void>(io::EnsureDirectories(root, DriveFolder(m_page)));
  const std::filesystem::path source{pathText};
  std::error_code ec;
  // Only the multi-gas page checks that the file exists here. The error_code overload reports a
  // missing or unreadable path as false instead of throwing.
  if (m_page == RecordType::MultiGas && !std::filesystem::is_regular_file(source, ec)) {
    m_host.ShowMessage(rules::kMsgFileNotFind);
    return;
  }
  // The drive name comes from the page's rule applied to the source's file name part. It is joined
  // to the folder by plain string concatenation, so the folder constant must carry its own
  // separator.
  const std::string target = rules::UsbFirmwareName(m_page, rules::FileNamePart(pathText));
  // The copy is capped at kMaxFirmwareFileSize bytes.
  const base::Status copied = io::CopyFileToDrive(
      source, root, std::string(DriveFolder(m_page)) + target, records::kMaxFirmwareFileSize);
  if (copied.ok()) {
    m_host.ShowMessage(rules::FirmwareUsbWriteSuccessMessage(m_page));
    if (m_page == RecordType::Docking) m_bar->setValue(0);
  } else {
    m_host.ShowMessage(rules::FirmwareUsbWriteFailMessage(m_page));
  }
  // The shared progress returns to zero whether the copy succeeded or failed.
  m_host.SetProgressPosition(0);
}

void FirmwareBlock::Clear() {
  m_path->clear();
  m_label->clear();
}

}  // namespace ql::pages
