#pragma once
// Where a command's result goes: a file named by --out, --pdf or OUT, checked before the
// station is contacted and written as io::OutputFile writes (through a link, keeping the
// old file's permissions, never onto a device, FIFO or folder); or standard output for
// "-", as is usual. When the result takes standard output, the lines the command would
// print there go to standard error instead, so the result stays alone.

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include "io/output_file.h"
#include "tools/cli/commands.h"

namespace ql::cli {

class ResultTarget {
 public:
  // The name that stands for standard output.
  static constexpr std::string_view kStandardOutput = "-";

  // Checks `path`; false after saying why on ctx.err ("quaylink-cli: cannot write ...").
  bool Check(const CommandContext& ctx, const std::string& path);
  // Writes the result; false after saying why on ctx.err.
  bool Write(const CommandContext& ctx, std::span<const std::uint8_t> bytes);

  bool ToStandardOutput() const { return toStandardOutput_; }
  // Where the command's own lines go: stdout, or stderr when the result takes stdout.
  std::ostream& Lines(const CommandContext& ctx) const {
    return toStandardOutput_ ? ctx.err : ctx.out;
  }

 private:
  bool toStandardOutput_ = false;
  io::OutputFile file_;
};

// Checks the folder `dir` that files will be saved into; false after saying why on ctx.err.
bool CheckResultFolder(const CommandContext& ctx, const std::string& dir);

}  // namespace ql::cli
