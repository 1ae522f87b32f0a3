/*
 * Writes each received file through one StagedFile. BeginFile drops any unfinished file and
 * creates a new one, and Write appends while counting bytes against the declared size. Commit
 * flushes the file and moves it into place, and Abort discards it.
 */
#include "records/folder_sink.h"

#include <system_error>
#include <utility>

namespace ql::records {

using base::ErrorKind;
using base::Status;

FolderSink::FolderSink(std::filesystem::path folder) : folder_(std::move(folder)) {}

Status FolderSink::Prepare() {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder_, ec)) {
    return Status::Error(ErrorKind::BadArgument, folder_.string() + " is not a folder");
  }
  return Status::Ok();
}

Status FolderSink::BeginFile(std::string_view name, std::uint64_t declaredSize) {
  // A file begun but never committed is discarded first, so a new BeginFile never leaves an older
  // temporary behind.
  Abort();
  if (Status created = file_.Create(folder_, name); !created.ok()) {
    return Status::Error(ErrorKind::Io, "cannot create " + std::string(name) + " in " +
                                            folder_.string() + ": " + created.message);
  }
  name_ = name;
  declared_ = declaredSize;
  written_ = 0;
  return Status::Ok();
}

Status FolderSink::Write(std::span<const std::uint8_t> bytes) {
  if (!file_.IsOpen()) return Status::Error(ErrorKind::BadArgument, "no file is open");
  // written_ never passes declared_, so this subtraction cannot wrap. With a size of 1024 and 1000
  // bytes written, a block of 30 is refused and the partial file is dropped.
  if (bytes.size() > declared_ - written_) {
    file_.Discard();
    return Status::Error(ErrorKind::BadArgument, "more bytes for " + name_ + " than its size of " +
                                                     std::to_string(declared_));
  }
  if (Status written = file_.Write(bytes); !written.ok()) {
    return Status::Error(ErrorKind::Io, "cannot write " + name_ + ": " + written.message);
  }
  written_ += bytes.size();
  return Status::Ok();
}

Status FolderSink::Commit() {
  // Finish comes before Commit so the data is flushed before the file takes its final name.
  if (Status finished = file_.Finish(); !finished.ok()) {
    return Status::Error(ErrorKind::Io, "cannot write " + name_ + ": " + finished.message);
  }
  if (Status committed = file_.Commit(); !committed.ok()) {
    return Status::Error(ErrorKind::Io, "cannot store " + name_ + ": " + committed.message);
  }
  return Status::Ok();
}

void FolderSink::Abort() {
  file_.Discard();
}

}  // namespace ql::records
