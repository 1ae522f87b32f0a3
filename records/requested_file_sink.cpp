/*
 * Wraps an inner file sink so that a receive stores only the requested file. BeginFile is the one
 * gate: it refuses a second file, a wrong name or a dot-leading name before the inner sink sees
 * it. Every other call passes straight through.
 */
#include "records/requested_file_sink.h"

#include <utility>

namespace ql::records {

using base::ErrorKind;
using base::Status;

RequestedFileSink::RequestedFileSink(link::IFileSink& inner, std::string requested)
    : inner_(inner), requested_(std::move(requested)) {}

Status RequestedFileSink::Prepare() {
  return inner_.Prepare();
}

Status RequestedFileSink::BeginFile(std::string_view name, std::uint64_t declaredSize) {
  const std::string got(name);
  // The second-file test comes first, so a repeat of the requested name is reported as a second
  // file rather than passing the name test.
  if (begun_) {
    return Status::Error(ErrorKind::Protocol, "the station sent a second file, " + got +
                                                  ", after " + requested_ + "; it is not stored");
  }
  if (got != requested_) {
    return Status::Error(ErrorKind::Protocol, "the station sent " + got + " instead of " +
                                                  requested_ + "; it is not stored");
  }
  if (got.starts_with('.')) {
    return Status::Error(ErrorKind::Protocol,
                         got + " is not stored: a received file name may not start with a dot");
  }
  // Set before the inner call, so even if the inner sink refuses this file, any later file counts
  // as a second one.
  begun_ = true;
  return inner_.BeginFile(name, declaredSize);
}

Status RequestedFileSink::Write(std::span<const std::uint8_t> bytes) {
  return inner_.Write(bytes);
}

Status RequestedFileSink::Commit() {
  return inner_.Commit();
}

void RequestedFileSink::Abort() {
  inner_.Abort();
}

}  // namespace ql::records
