#pragma once
// Shared by the platform files of the drive file access: a layout path as components.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace ql::io {

// "Config/TKL/TKL.cfg" as {"Config", "TKL", "TKL.cfg"}; '\\' separates too. nullopt for
// an empty path or one with an empty, "." or ".." component or a NUL byte.
std::optional<std::vector<std::string>> DriveComponents(std::string_view relative);

// The folder levels EnsureDirectories creates: the components before the last separator,
// up to the first that contains a '.'; empty components are skipped.
std::vector<std::string> DirectoryLevels(std::string_view relative);
// BadArgument: `relative` is not a layout path DriveComponents accepts.
base::Status NotALayoutPath(std::string_view relative);

}  // namespace ql::io
