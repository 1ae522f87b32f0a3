#pragma once
// Files on a USB drive. A drive is untrusted: whoever prepared it may have put links,
// devices or pipes where the layout expects folders and files. So every path is resolved
// from the chosen root one component at a time, a symbolic link is never followed, and
// every folder and file must lie on the root's own file system: nothing a drive holds
// can make the tool read or write anywhere else. Only regular files are read.
//
// `relative` is a drive layout path with '/' separators ("Config/TKL/TKL.cfg"); a
// backslash counts as a separator too. An empty, "." or ".." component is refused.
// Files are written whole through io::StagedFile. Standard library only; no function
// here throws.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace ql::io {

// Reads up to out.size() bytes from the start of the drive file; the rest of `out` is
// left as it was. nullopt when the file is missing, is not a regular file of the drive,
// or cannot be read.
std::optional<std::size_t> ReadDriveFilePrefix(const std::filesystem::path& root,
                                               std::string_view relative,
                                               std::span<std::uint8_t> out);

// Reads the whole drive file; nullopt as above, or when it is longer than `maxBytes`.
std::optional<std::vector<std::uint8_t>> ReadDriveFile(const std::filesystem::path& root,
                                                       std::string_view relative,
                                                       std::uintmax_t maxBytes);

// Writes `bytes` to the drive file, replacing an older one, after creating the missing
// folders on the way. On failure an older file stays as it was, and the status says why:
// BadArgument when `relative` is not a layout path or a level of it is not a folder of
// the drive (a link, a file, another file system), Io when the system refuses a step.
base::Status WriteDriveFile(const std::filesystem::path& root, std::string_view relative,
                            std::span<const std::uint8_t> bytes);

// Copies a file of this computer (`source`, chosen by the technician) to the drive file:
// Io when `source` cannot be read whole within `maxBytes`, else as WriteDriveFile.
base::Status CopyFileToDrive(const std::filesystem::path& source, const std::filesystem::path& root,
                             std::string_view relative, std::uintmax_t maxBytes);

// Creates the missing directory levels of `relative` below `root`. The walk stops at the
// first component that contains a "." (a file name) or at the end, so both "Config/RVX/"
// and "Config/RVX/RVX.cfg" create Config and Config/RVX. The root itself is never
// created, and its own name is not inspected (a mount point may contain dots). A level
// that cannot be created, or that is not a folder of the drive, ends the walk with the
// reason (kinds as for WriteDriveFile); the levels before it stay.
base::Status EnsureDirectories(const std::filesystem::path& root, std::string_view relative);

}  // namespace ql::io
