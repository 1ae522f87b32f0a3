/*
 * Implements ResultTarget and the folder check. Check must run before Write: it records whether
 * the path is "-" and, if not, checks the file through io::OutputFile. Write then either streams
 * the bytes to ctx.out or hands them to that file. Every failure is said on ctx.err with the
 * quaylink-cli prefix and gives false.
 */
#include "tools/cli/result_target.h"

#include <ostream>

namespace ql::cli {

bool ResultTarget::Check(const CommandContext& ctx, const std::string& path) {
  // This is set on every call, so a later Check with a file path clears an earlier "-".
  toStandardOutput_ = path == kStandardOutput;
  if (toStandardOutput_) return true;
  const base::Status checked = file_.Check(path);
  if (checked.ok()) return true;
  ctx.err << "quaylink-cli: " << checked.message << "\n";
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
  const base::Status written = file_.Write(bytes);
  if (written.ok()) return true;
  ctx.err << "quaylink-cli: " << written.message << "\n";
  return false;
}

bool CheckResultFolder(const CommandContext& ctx, const std::string& dir) {
  const base::Status usable = io::CheckFolder(dir);
  if (usable.ok()) return true;
  ctx.err << "quaylink-cli: cannot save into " << dir << ": " << usable.message << "\n";
  return false;
}

}  // namespace ql::cli
