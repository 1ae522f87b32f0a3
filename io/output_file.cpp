#include "io/output_file.h"

#include <system_error>

#include "io/staged_file.h"

namespace ql::io {

namespace fs = std::filesystem;

base::Status CheckFolder(const fs::path& folder) {
  using base::ErrorKind;
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) {
    return base::Status::Error(ErrorKind::BadArgument, "no such folder " + folder.string());
  }
  if (!fs::is_directory(status)) {
    return base::Status::Error(ErrorKind::BadArgument, folder.string() + " is not a folder");
  }
  if (std::string why = detail::AccessProblem(folder, true); !why.empty()) {
    return base::Status::Error(ErrorKind::BadArgument, "the folder " + folder.string() +
                                                           " cannot be written to (" + why + ")");
  }
  return base::Status::Ok();
}

base::Status OutputFile::Fail(base::ErrorKind kind, const std::string& why) const {
  return base::Status::Error(kind, "cannot write " + path_.string() + ": " + why);
}

base::Status OutputFile::Check(const fs::path& path) {
  using base::ErrorKind;
  path_ = path;
  resolved_ = path;
  exists_ = false;
  std::error_code ec;
  // "out/" names a folder, whether or not one stands there.
  if (path.filename().empty()) {
    return Fail(ErrorKind::BadArgument,
                fs::is_directory(path, ec) ? "it is a folder" : "it names a folder, not a file");
  }
  const fs::file_status own = fs::symlink_status(path, ec);
  if (fs::exists(own)) {
    if (fs::is_symlink(own)) {
      // The link stays; the file it leads to is what gets replaced.
      const fs::path target = fs::canonical(path, ec);
      if (ec)
        return Fail(ErrorKind::BadArgument,
                    "it is a symbolic link that leads to no file (" + ec.message() + ")");
      if (!fs::is_regular_file(fs::status(target, ec))) {
        return Fail(ErrorKind::BadArgument,
                    "it is a symbolic link to something that is not a regular file");
      }
      resolved_ = target;
    } else if (fs::is_directory(own)) {
      return Fail(ErrorKind::BadArgument, "it is a folder");
    } else if (!fs::is_regular_file(own)) {
      return Fail(ErrorKind::BadArgument,
                  "it is not a regular file (a device, a pipe or a socket)");
    }
    exists_ = true;
    if (std::string why = detail::AccessProblem(resolved_, false); !why.empty()) {
      return Fail(ErrorKind::BadArgument, "the file cannot be written (" + why + ")");
    }
  } else if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    return Fail(ErrorKind::Io, ec.message());
  }  // else no such file (or no such folder, which the folder's check names)
  const fs::path folder = resolved_.has_parent_path() ? resolved_.parent_path() : fs::path(".");
  if (base::Status usable = CheckFolder(folder); !usable.ok()) {
    return Fail(usable.kind, usable.message);
  }
  return base::Status::Ok();
}

base::Status OutputFile::Write(std::span<const std::uint8_t> bytes) {
  // What stands under the name may have changed while the result was being made.
  if (base::Status checked = Check(path_); !checked.ok()) return checked;
  const fs::path folder = resolved_.has_parent_path() ? resolved_.parent_path() : fs::path(".");
  StagedFile file;
  // The old file's permissions are set before any byte is written, so a private file's
  // contents are never readable by others, not even under the temporary name.
  base::Status written = file.Create(folder, resolved_.filename().string());
  if (written.ok() && exists_) written = file.KeepAttributesOf(resolved_);
  if (written.ok()) written = file.Write(bytes);
  if (written.ok()) written = file.Commit();
  if (!written.ok()) return Fail(written.kind, written.message);
  return base::Status::Ok();
}

}  // namespace ql::io
