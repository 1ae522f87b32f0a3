#include <sys/stat.h>

#include "io/mount_point.h"

namespace ql::io {

bool IsMountRoot(const std::filesystem::path& folder) {
  struct stat self {};
  if (::lstat(folder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
  struct stat parent {};
  const std::filesystem::path up = folder / "..";
  if (::stat(up.c_str(), &parent) != 0) return false;
  struct stat system {};
  if (::stat("/", &system) != 0) return false;
  // A mount root sits on a device of its own; the system's own file system is never a
  // drive, wherever it is mounted again.
  return self.st_dev != parent.st_dev && self.st_dev != system.st_dev;
}

}  // namespace ql::io
