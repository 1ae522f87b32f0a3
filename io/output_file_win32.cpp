#include <io.h>

#include <cerrno>
#include <system_error>

#include "io/output_file.h"

namespace ql::io::detail {

std::string AccessProblem(const std::filesystem::path& path, bool folder) {
  // Windows keeps no write bit on folders; a file's read-only attribute is what _waccess
  // reports.
  if (folder || ::_waccess(path.c_str(), 2) == 0) return {};
  return std::error_code(errno, std::generic_category()).message();
}

}  // namespace ql::io::detail
