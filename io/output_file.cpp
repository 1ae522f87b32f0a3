#include "io/output_file.h"

#include <system_error>

#include "io/staged_file.h"

namespace ql::io {

namespace fs = std::filesystem;

std::string FolderProblem(const fs::path& folder) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) return "no such folder " + folder.string();
  if (!fs::is_directory(status)) return folder.string() + " is not a folder";
  if (std::string why = detail::AccessProblem(folder, true); !why.empty()) {
    return "the folder " + folder.string() + " cannot be written to (" + why + ")";
  }
  return {};
}

bool OutputFile::Fail(const std::string& why) {
  error_ = "cannot write " + path_.string() + ": " + why;
  return false;
}

bool OutputFile::Check(const fs::path& path) {
  path_ = path;
  resolved_ = path;
  exists_ = false;
  error_.clear();
  std::error_code ec;
  // "out/" names a folder, whether or not one stands there.
  if (path.filename().empty()) {
    return Fail(fs::is_directory(path, ec) ? "it is a folder" : "it names a folder, not a file");
  }
  const fs::file_status own = fs::symlink_status(path, ec);
  if (fs::exists(own)) {
    if (fs::is_symlink(own)) {
      // The link stays; the file it leads to is what gets replaced.
      const fs::path target = fs::canonical(path, ec);
      if (ec) return Fail("it is a symbolic link that leads to no file (" + ec.message() + ")");
      if (!fs::is_regular_file(fs::status(target, ec))) {
        return Fail("it is a symbolic link to something that is not a regular file");
      }
      resolved_ = target;
    } else if (fs::is_directory(own)) {
      return Fail("it is a folder");
    } else if (!fs::is_regular_file(own)) {
      return Fail("it is not a regular file (a device, a pipe or a socket)");
    }
    exists_ = true;
    if (std::string why = detail::AccessProblem(resolved_, false); !why.empty()) {
      return Fail("the file cannot be written (" + why + ")");
    }
  } else if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    return Fail(ec.message());
  }  // else no such file (or no such folder, which the folder's check names)
  const fs::path folder = resolved_.has_parent_path() ? resolved_.parent_path() : fs::path(".");
  if (std::string why = FolderProblem(folder); !why.empty()) return Fail(why);
  return true;
}

bool OutputFile::Write(std::span<const std::uint8_t> bytes) {
  // What stands under the name may have changed while the result was being made.
  if (!Check(path_)) return false;
  const fs::path folder = resolved_.has_parent_path() ? resolved_.parent_path() : fs::path(".");
  StagedFile file;
  // The old file's permissions are set before any byte is written, so a private file's
  // contents are never readable by others, not even under the temporary name.
  if (!file.Create(folder, resolved_.filename().string()) ||
      (exists_ && !file.KeepAttributesOf(resolved_)) || !file.Write(bytes) || !file.Commit()) {
    return Fail(file.Error());
  }
  return true;
}

}  // namespace ql::io
