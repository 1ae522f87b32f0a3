#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "io/output_file.h"

namespace ql::io::detail {

std::string AccessProblem(const std::filesystem::path& path, bool folder) {
  // access(2) asks for the real user, the one who ran the command; root passes for any
  // file, as cp does.
  if (::access(path.c_str(), folder ? (W_OK | X_OK) : W_OK) == 0) return {};
  return std::error_code(errno, std::generic_category()).message();
}

}  // namespace ql::io::detail
