/*
 * Implements the window's modal message box and its file, folder, drive and save choosers on Qt's
 * dialogs. Each chooser runs its dialog modally. It returns nothing when the dialog is cancelled
 * or selects nothing, and otherwise converts the first selected path to a filesystem path. The
 * file chooser and the folder chooser each remember, per DialogChoosers object, the folder of
 * their last accepted choice and start there next time. The drive chooser instead starts in the
 * folder RemovableMediaFolder finds for the login name read from the environment.
 */
#include "app/qt_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <string>
#include <system_error>
#include <utility>

#include "app/main_window.h"

namespace ql::app {

void MessageBoxPresenter::Show(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kAppName), text, QMessageBox::Ok,
                  parent);
  // exec blocks until OK is pressed; the box lives on the stack, so nothing of it outlives Show.
  box.exec();
}

namespace {

std::optional<QString> RunFolderDialog(QWidget* parent, const QString& title,
                                       const QString& start) {
  QFileDialog dialog(parent, title, start);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // A cancelled dialog, or an accepted one with no selection, gives nothing, so callers never get
  // an empty path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

// The login name, from the environment the desktop session sets.
std::string UserName() {
  QString user = qEnvironmentVariable("USER");
  // LOGNAME is the fallback when USER is unset or empty; if both are empty the name is empty,
  // which RemovableMediaFolder rejects.
  if (user.isEmpty()) user = qEnvironmentVariable("LOGNAME");
  return user.toStdString();
}

}  // namespace

std::optional<std::filesystem::path> RemovableMediaFolder(std::string_view user,
                                                          const std::filesystem::path& root) {
  // A name, never a path: nothing that would lead out of the media folders.
  if (user.empty() || user == "." || user == ".." || user.find('/') != std::string_view::npos ||
      user.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  // Order matters: with root "/" and user "tech", /media/tech is tried before /run/media/tech, and
  // the first that is a directory wins.
  for (const std::filesystem::path& base : {root / "media", root / "run" / "media"}) {
    // The error_code overload keeps a missing or unreadable folder from throwing; such a folder
    // just counts as not a directory.
    std::error_code error;
    const std::filesystem::path folder = base / std::string(user);
    if (std::filesystem::is_directory(folder, error)) return folder;
  }
  return std::nullopt;
}

DialogChoosers::DialogChoosers(std::filesystem::path mediaRoot)
    : m_mediaRoot(std::move(mediaRoot)) {}

std::optional<std::filesystem::path> DialogChoosers::ChooseFile(QWidget* parent) {
  // m_lastFileFolder starts empty, so the first dialog opens in Qt's default folder.
  QFileDialog dialog(parent, {}, m_lastFileFolder);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // One entry shown as "Binary File(*.bin)" that lists every file: the pattern is the
  // hidden "(*)".
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(QStringLiteral("Binary File(*.bin) (*)"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString path = dialog.selectedFiles().constFirst();
  // Only an accepted choice moves the start folder, and it keeps the chosen file's folder, not the
  // file.
  m_lastFileFolder = QFileInfo(path).absolutePath();
  return std::filesystem::path(path.toStdString());
}

std::optional<std::filesystem::path> DialogChoosers::ChooseFolder(QWidget* parent,
                                                                  const QString& title) {
  const auto path = RunFolderDialog(parent, title, m_lastFolder);
  if (!path) return std::nullopt;
  m_lastFolder = *path;
  return std::filesystem::path(path->toStdString());
}

std::optional<std::filesystem::path> DialogChoosers::ChooseDrive(QWidget* parent,
                                                                 const QString& title) {
  QString start;
  // Nothing is remembered between drive choices: each call looks for the media folder again, and
  // when none exists start stays empty.
  if (const auto media = RemovableMediaFolder(UserName(), m_mediaRoot)) {
    start = QString::fromStdString(media->string());
  }
  const auto path = RunFolderDialog(parent, title, start);
  if (!path) return std::nullopt;
  return std::filesystem::path(path->toStdString());
}

std::optional<std::filesystem::path> DialogChoosers::ChooseSaveFile(QWidget* parent,
                                                                    const QString& title,
                                                                    const QString& suggestedName) {
  // This dialog gets no start folder of its own. selectFile puts suggestedName in the name field,
  // and the default suffix turns a typed "report" into "report.pdf".
  QFileDialog dialog(parent, title, {}, QStringLiteral("PDF File(*.pdf)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  dialog.selectFile(suggestedName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(dialog.selectedFiles().constFirst().toStdString());
}

}  // namespace ql::app
