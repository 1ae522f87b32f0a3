/*
 * Writes a whole file through a StagedFile that stages the bytes beside the target and then
 * commits them. It reads either a bounded prefix or a whole file under a size limit. Each read
 * returns nullopt on any failure instead of a status.
 */
#include "io/file_io.h"

#include <fstream>
#include <string>
#include <system_error>

#include "io/staged_file.h"

namespace ql::io {

base::Status WriteFileAtomically(const std::filesystem::path& path,
                                 std::span<const std::uint8_t> bytes) {
  // A bare name such as "out.bin" has no parent, so the file is staged in the current folder.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  StagedFile file;
  base::Status written = file.Create(folder, path.filename().string());
  if (written.ok()) written = file.Write(bytes);
  // Each step runs only after the previous one succeeds, and a failing StagedFile step removes its
  // temporary file itself.
  if (written.ok()) written = file.Commit();
  if (!written.ok()) written.message = "cannot write " + path.string() + ": " + written.message;
  return written;
}

std::optional<std::size_t> ReadFilePrefix(const std::filesystem::path& path,
                                          std::span<std::uint8_t> out) {
  std::error_code ec;
  // A folder under the file's name opens on some systems and reads nothing.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (in.bad()) return std::nullopt;
  // A file shorter than `out` sets eof and fail, but not bad, so gcount gives the shorter count.
  return static_cast<std::size_t>(in.gcount());
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                       std::uintmax_t maxBytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // A size error or a file over the limit is refused before any buffer is allocated.
  if (ec || size > maxBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad() || static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
  // A file that grew since its size was taken is read whole or refused.
  if (in.peek() != std::ifstream::traits_type::eof()) return std::nullopt;
  return bytes;
}

}  // namespace ql::io
