// Drive files on POSIX: every level is opened with openat(O_NOFOLLOW) from the folder
// above it, and checked with fstat to be on the root's device, so a link or a mount point
// planted on the drive is never passed through.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "io/drive_files.h"
#include "io/drive_paths.h"
#include "io/staged_file.h"

namespace ql::io {
namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool OnDevice(int fd, dev_t device, bool wantFolder) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_dev != device) return false;
  return wantFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// The root as the technician chose it, and the device it is on.
struct Root {
  Fd fd;
  dev_t device = 0;
};

std::optional<Root> OpenRoot(const std::filesystem::path& root) {
  Root opened{Fd(::open(root.c_str(), kFolderFlags)), 0};
  if (!opened.fd.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(opened.fd.get(), &st) != 0) return std::nullopt;
  opened.device = st.st_dev;
  return opened;
}

// Opens the folder `name` below `parent`, creating it first when `create` is set. When it
// fails, `err` is the failed call's errno, or 0 for a folder on another device.
Fd OpenLevel(int parent, const std::string& name, dev_t device, bool create, int& err) {
  Fd level(::openat(parent, name.c_str(), kFolderFlags));
  err = level.valid() ? 0 : errno;
  if (!level.valid() && err == ENOENT && create) {
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
      err = errno;
      return {};
    }
    level = Fd(::openat(parent, name.c_str(), kFolderFlags));
    err = level.valid() ? 0 : errno;
  }
  if (!level.valid()) return {};
  if (!OnDevice(level.get(), device, true)) return {};
  return level;
}

std::string ErrnoText(int err) {
  return std::error_code(err, std::generic_category()).message();
}

base::Status RootError(const std::filesystem::path& root, int err) {
  // A link or a file chosen as the drive is refused, as a link on the drive is.
  const bool refused = err == ELOOP || err == ENOTDIR;
  return base::Status::Error(refused ? base::ErrorKind::BadArgument : base::ErrorKind::Io,
                             "cannot open the drive " + root.string() + ": " + ErrnoText(err));
}

// Why `levels[0..count)` could not be opened at `level`: a link, a file or another file
// system where a folder of the drive belongs is refused; anything else is the system's.
base::Status LevelError(const std::vector<std::string>& levels, std::size_t level, int err) {
  std::string path;
  for (std::size_t i = 0; i <= level; ++i) path += (i ? "/" : "") + levels[i];
  if (err == 0 || err == ELOOP || err == ENOTDIR) {
    return base::Status::Error(base::ErrorKind::BadArgument,
                               path + " is not a folder of the drive");
  }
  return base::Status::Error(base::ErrorKind::Io, path + ": " + ErrnoText(err));
}

// Opens the folder named by `levels` below the root into `folder`; empty `levels` gives
// the root itself.
base::Status OpenFolder(Root& root, const std::vector<std::string>& levels, std::size_t count,
                        bool create, Fd& folder) {
  folder = std::move(root.fd);
  for (std::size_t i = 0; i < count; ++i) {
    int err = 0;
    folder = OpenLevel(folder.get(), levels[i], root.device, create, err);
    if (!folder.valid()) return LevelError(levels, i, err);
  }
  return base::Status::Ok();
}

// The regular file at `relative`, open for reading.
Fd OpenDriveFile(const std::filesystem::path& rootPath, std::string_view relative) {
  const auto parts = DriveComponents(relative);
  if (!parts) return {};
  auto root = OpenRoot(rootPath);
  if (!root) return {};
  const dev_t device = root->device;
  Fd folder;
  if (!OpenFolder(*root, *parts, parts->size() - 1, false, folder).ok()) return {};
  // O_NONBLOCK: a FIFO planted under the name must not hang the open; it is refused below.
  Fd file(::openat(folder.get(), parts->back().c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid() || !OnDevice(file.get(), device, false)) return {};
  return file;
}

// Reads into `out` until it is full or the file ends; nullopt on a read error.
std::optional<std::size_t> ReadInto(int fd, std::span<std::uint8_t> out) {
  std::size_t total = 0;
  while (total < out.size()) {
    const ssize_t n = ::read(fd, out.data() + total, out.size() - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

}  // namespace

std::optional<std::size_t> ReadDriveFilePrefix(const std::filesystem::path& root,
                                               std::string_view relative,
                                               std::span<std::uint8_t> out) {
  const Fd file = OpenDriveFile(root, relative);
  if (!file.valid()) return std::nullopt;
  return ReadInto(file.get(), out);
}

std::optional<std::vector<std::uint8_t>> ReadDriveFile(const std::filesystem::path& root,
                                                       std::string_view relative,
                                                       std::uintmax_t maxBytes) {
  const Fd file = OpenDriveFile(root, relative);
  if (!file.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || st.st_size < 0 ||
      static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  const auto read = ReadInto(file.get(), bytes);
  if (!read || *read != bytes.size()) return std::nullopt;
  // A file that grew since its size was taken is read whole or refused.
  std::uint8_t more = 0;
  if (ReadInto(file.get(), std::span(&more, 1)) != std::optional<std::size_t>(0)) {
    return std::nullopt;
  }
  return bytes;
}

base::Status WriteDriveFile(const std::filesystem::path& root, std::string_view relative,
                            std::span<const std::uint8_t> bytes) {
  const auto parts = DriveComponents(relative);
  if (!parts) return NotALayoutPath(relative);
  auto opened = OpenRoot(root);
  if (!opened) return RootError(root, errno);
  Fd folder;
  if (base::Status reached = OpenFolder(*opened, *parts, parts->size() - 1, true, folder);
      !reached.ok()) {
    return reached;
  }
  StagedFile file;
  base::Status written = file.CreateIn(folder.get(), parts->back());
  if (written.ok()) written = file.Write(bytes);
  if (written.ok()) written = file.Commit();
  if (!written.ok()) written.message = std::string(relative) + ": " + written.message;
  return written;
}

base::Status EnsureDirectories(const std::filesystem::path& root, std::string_view relative) {
  const std::vector<std::string> levels = DirectoryLevels(relative);
  auto opened = OpenRoot(root);
  if (!opened) return RootError(root, errno);
  Fd folder;
  return OpenFolder(*opened, levels, levels.size(), true, folder);
}

}  // namespace ql::io
