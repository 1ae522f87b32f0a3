/*
 * Appends a relative layout path to a drive root, yielding one path.
 */
#include "io/drive_layout.h"

#include <string>

namespace ql::io {

std::filesystem::path DrivePath(const std::filesystem::path& usbRoot, std::string_view relative) {
  return usbRoot / std::filesystem::path(std::string(relative));
}

}  // namespace ql::io
