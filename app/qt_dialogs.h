#pragma once
// The real message box and choosers of the window (tests replace them).

#include <QString>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/window_services.h"
#include "pages/page_host.h"

namespace ql::app {

class MessageBoxPresenter final : public IMessagePresenter {
 public:
  void Show(QWidget* parent, const QString& text) override;
};

// The folder where the desktop mounts `user`'s removable drives, under `root`: media/<user>
// (Debian's udisks), else run/media/<user> (other distributions), whichever exists first.
// Nothing when neither exists or `user` is no plain name.
std::optional<std::filesystem::path> RemovableMediaFolder(std::string_view user,
                                                          const std::filesystem::path& root);

// Qt's file dialogs. The firmware file chooser and the folder chooser each start in the
// folder last chosen with them in this session (the working directory at first); the drive
// chooser starts in the user's removable-media folder when there is one. GUI thread only.
class DialogChoosers final : public pages::IChoosers {
 public:
  // `mediaRoot`: where RemovableMediaFolder looks (the file system's root but in tests).
  explicit DialogChoosers(std::filesystem::path mediaRoot = "/");

  std::optional<std::filesystem::path> ChooseFile(QWidget* parent) override;
  std::optional<std::filesystem::path> ChooseFolder(QWidget* parent, const QString& title) override;
  std::optional<std::filesystem::path> ChooseDrive(QWidget* parent, const QString& title) override;
  std::optional<std::filesystem::path> ChooseSaveFile(QWidget* parent, const QString& title,
                                                      const QString& suggestedName) override;

 private:
  std::filesystem::path m_mediaRoot;
  QString m_lastFileFolder;
  QString m_lastFolder;
};

}  // namespace ql::app
