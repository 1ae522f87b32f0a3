#include "tools/cli/result_target.h"

#include <ostream>

namespace ql::cli {

bool ResultTarget::Check(const CommandContext& ctx, const std::string& path) {
  toStandardOutput_ = path == kStandardOutput;
  if (toStandardOutput_) return true;
  if (file_.Check(path)) return true;
  ctx.err << "quaylink-cli: " << file_.Error() << "\n";
  return false;
}

bool ResultTarget::Write(const CommandContext& ctx, std::span<const std::uint8_t> bytes) {
  if (toStandardOutput_) {
    // A failure here (a closed pipe, a full disk) is reported by main as for any result.
    ctx.out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    ctx.out.flush();
    return true;
  }
  if (file_.Write(bytes)) return true;
  ctx.err << "quaylink-cli: " << file_.Error() << "\n";
  return false;
}

bool CheckResultFolder(const CommandContext& ctx, const std::string& dir) {
  const std::string problem = io::FolderProblem(dir);
  if (problem.empty()) return true;
  ctx.err << "quaylink-cli: cannot save into " << dir << ": " << problem << "\n";
  return false;
}

}  // namespace ql::cli
