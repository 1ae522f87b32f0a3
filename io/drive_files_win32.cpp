// Drive files on Windows: every level is checked before it is used: a folder that is a
// reparse point (a symbolic link, a junction or a mounted volume) is never passed through,
// and every level and file must be on the root's own volume.

#include <windows.h>

#include <string>

#include "io/drive_files.h"
#include "io/drive_paths.h"
#include "io/file_io.h"
#include "io/staged_file.h"

namespace ql::io {
namespace {

namespace fs = std::filesystem;

std::wstring VolumeOf(const fs::path& path) {
  wchar_t volume[MAX_PATH + 1] = {};
  if (!::GetVolumePathNameW(path.c_str(), volume, MAX_PATH)) return {};
  return volume;
}

// A plain folder (or, with `wantFolder` false, a plain file) on `volume`.
bool PlainEntry(const fs::path& path, const std::wstring& volume, bool wantFolder) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
  if (((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != wantFolder) return false;
  return _wcsicmp(VolumeOf(path).c_str(), volume.c_str()) == 0;
}

// The folder named by the first `count` of `levels` below the root, checked level by
// level (and created when asked); nullopt when a level is not a plain folder of the drive.
std::optional<fs::path> CheckedFolder(const fs::path& root, const std::vector<std::string>& levels,
                                      std::size_t count, bool create, std::wstring& volume) {
  volume = VolumeOf(root);
  if (volume.empty()) return std::nullopt;
  const DWORD rootAttributes = ::GetFileAttributesW(root.c_str());
  if (rootAttributes == INVALID_FILE_ATTRIBUTES || !(rootAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::nullopt;
  }
  fs::path folder = root;
  for (std::size_t i = 0; i < count; ++i) {
    folder /= fs::path(levels[i]);
    if (create && ::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
      ::CreateDirectoryW(folder.c_str(), nullptr);
    }
    if (!PlainEntry(folder, volume, true)) return std::nullopt;
  }
  return folder;
}

// The regular file at `relative`, checked.
std::optional<fs::path> CheckedFile(const fs::path& root, std::string_view relative) {
  const auto parts = DriveComponents(relative);
  if (!parts) return std::nullopt;
  std::wstring volume;
  const auto folder = CheckedFolder(root, *parts, parts->size() - 1, false, volume);
  if (!folder) return std::nullopt;
  const fs::path file = *folder / fs::path(parts->back());
  if (!PlainEntry(file, volume, false)) return std::nullopt;
  return file;
}

}  // namespace

std::optional<std::size_t> ReadDriveFilePrefix(const fs::path& root, std::string_view relative,
                                               std::span<std::uint8_t> out) {
  const auto file = CheckedFile(root, relative);
  if (!file) return std::nullopt;
  return ReadFilePrefix(*file, out);
}

std::optional<std::vector<std::uint8_t>> ReadDriveFile(const fs::path& root,
                                                       std::string_view relative,
                                                       std::uintmax_t maxBytes) {
  const auto file = CheckedFile(root, relative);
  if (!file) return std::nullopt;
  return ReadWholeFile(*file, maxBytes);
}

// A level on the way that is missing, a link, a file or on another volume.
base::Status NotAFolderOnTheWay(std::string_view relative) {
  return base::Status::Error(
      base::ErrorKind::BadArgument,
      std::string(relative) + ": a folder on the way is not a folder of the drive");
}

base::Status WriteDriveFile(const fs::path& root, std::string_view relative,
                            std::span<const std::uint8_t> bytes) {
  const auto parts = DriveComponents(relative);
  if (!parts) return NotALayoutPath(relative);
  std::wstring volume;
  const auto folder = CheckedFolder(root, *parts, parts->size() - 1, true, volume);
  if (!folder) return NotAFolderOnTheWay(relative);
  StagedFile file;
  base::Status written = file.Create(*folder, parts->back());
  if (written.ok()) written = file.Write(bytes);
  if (written.ok()) written = file.Commit();
  if (!written.ok()) written.message = std::string(relative) + ": " + written.message;
  return written;
}

base::Status EnsureDirectories(const fs::path& root, std::string_view relative) {
  const std::vector<std::string> levels = DirectoryLevels(relative);
  std::wstring volume;
  if (!CheckedFolder(root, levels, levels.size(), true, volume)) {
    return NotAFolderOnTheWay(relative);
  }
  return base::Status::Ok();
}

}  // namespace ql::io
