#pragma once
// A file a command writes its result to, named by the technician on the command line.
//
// The target is checked before the work that makes the result begins (a station is
// contacted only when its answer has a place to go), and again when the result is
// written. A target that exists must be a regular file, or a symbolic link that leads to
// one: a device, a FIFO, a socket or a folder is refused and left as it was. A link is
// kept and the file it leads to is replaced, as an editor or cp does. The replaced
// file keeps its permission bits (and its owner and group, for root). The result is
// staged beside the file it replaces (see StagedFile), so a failure leaves that file as
// it was.
//
// Whether a file or folder may be written is judged by access(2), for the real user:
// root may replace a read-only file, as cp does. Standard library and the system's file
// calls only; one thread at a time; no function throws.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/status.h"

namespace ql::io {

// Checks that a file can be written into `folder`: it exists, is a folder (or a link to
// one) and the real user may create files in it. BadArgument saying why not
// ("no such folder <folder>", ...) when it is not so.
base::Status CheckFolder(const std::filesystem::path& folder);

class OutputFile {
 public:
  // Checks `path` as a place to write a result to and remembers it. When it cannot be
  // written, says why ("cannot write <path>: ..."): BadArgument for a target that is
  // refused (not a regular file, not writable, no such folder), Io when the system
  // cannot tell.
  base::Status Check(const std::filesystem::path& path);
  // Checks the target again and replaces the file it resolves to with `bytes`. On
  // failure, says why as Check does (Io when the write itself fails); the old file, if
  // any, is then left as it was.
  base::Status Write(std::span<const std::uint8_t> bytes);

  // The file a write replaces: the path checked, or the regular file its link leads to.
  const std::filesystem::path& Resolved() const { return resolved_; }

 private:
  base::Status Fail(base::ErrorKind kind, const std::string& why) const;

  std::filesystem::path path_;      // as the technician named it, for messages
  std::filesystem::path resolved_;  // the file that is replaced (or created)
  bool exists_ = false;             // resolved_ is a file that stands already
};

// The platform's side (output_file_posix.cpp, output_file_win32.cpp).
namespace detail {
// Empty when the real user may write `path` (a file, or for a folder: create files in it),
// else the system's reason.
std::string AccessProblem(const std::filesystem::path& path, bool folder);
}  // namespace detail

}  // namespace ql::io
