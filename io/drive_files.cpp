// The parts of the drive file access that every platform shares: splitting a layout path
// into its components, and the copy of a computer's file onto the drive.

#include "io/drive_files.h"

#include "io/drive_paths.h"
#include "io/file_io.h"

namespace ql::io {

std::optional<std::vector<std::string>> DriveComponents(std::string_view relative) {
  std::vector<std::string> parts;
  std::string part;
  auto close = [&]() -> bool {
    if (part.empty() || part == "." || part == "..") return false;
    parts.push_back(std::move(part));
    part.clear();
    return true;
  };
  for (const char ch : relative) {
    if (ch == '/' || ch == '\\') {
      if (!close()) return std::nullopt;
    } else if (ch == '\0') {
      return std::nullopt;
    } else {
      part.push_back(ch);
    }
  }
  if (!close()) return std::nullopt;
  return parts;
}

std::vector<std::string> DirectoryLevels(std::string_view relative) {
  std::vector<std::string> levels;
  std::string component;
  for (const char ch : relative) {
    if (ch != '/' && ch != '\\') {
      component.push_back(ch);
      continue;
    }
    if (component.empty()) continue;  // "a//b" or a leading separator
    if (component.find('.') != std::string::npos || component.find('\0') != std::string::npos) {
      break;
    }
    levels.push_back(std::move(component));
    component.clear();
  }
  // Levels end at a separator, so the text after the last one (a file name, or a folder
  // written without a trailing separator) is never created.
  return levels;
}

base::Status CopyFileToDrive(const std::filesystem::path& source, const std::filesystem::path& root,
                             std::string_view relative, std::uintmax_t maxBytes) {
  const auto bytes = ReadWholeFile(source, maxBytes);
  if (!bytes) {
    return base::Status::Error(base::ErrorKind::Io, "cannot read " + source.string());
  }
  return WriteDriveFile(root, relative, *bytes);
}

base::Status NotALayoutPath(std::string_view relative) {
  return base::Status::Error(base::ErrorKind::BadArgument,
                             "\"" + std::string(relative) + "\" is not a drive path");
}

}  // namespace ql::io
