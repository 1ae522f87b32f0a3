// Record pages: the record reads (a page's Read, the main READ, the automatic read after the
// device type answer and the read-back after a write) and the record write.

#include <algorithm>

#include "engine/engine.h"
#include "engine/messages.h"

namespace ql::engine {

using base::ErrorKind;
using base::Status;
using link::ReceivedFrame;

// Maps a record type to the engine's fixed-size buffer for it. A value outside the three
// enumerators gets an empty span.
std::span<std::uint8_t> Engine::Buffer(RecordType type) {
  switch (type) {
    case RecordType::Docking:
      return docking_;
    case RecordType::SingleGas:
      return singleGas_;
    case RecordType::MultiGas:
      return multiGas_;
  }
  return {};
}

// Stamps block_ with the target and the PC's current local time. Reads, writes and the clock read
// that follows a docking read all send this block.
void Engine::PrepareBlock(std::int32_t target) {
  block_.target = target;
  block_.SetLocalTime(clock_.Now());
}

// A value outside the enum falls back to the docking target.
static std::int32_t TargetCode(RecordType type) {
  switch (type) {
    case RecordType::Docking:
      return protocol::kTargetDocking;
    case RecordType::SingleGas:
      return protocol::kTargetSingleGas;
    case RecordType::MultiGas:
      return protocol::kTargetMultiGas;
  }
  return protocol::kTargetDocking;
}

// There is no busy check here. PageRead, MainRead and ReadBack check before they call, and
// OnReadData calls it to go on inside an operation already under way. The buffer is zeroed even
// when the port is closed, so a refused read leaves zeros behind rather than an older record.
void Engine::StartRecordRead(RecordType type, bool readBack) {
  readBack_ = false;
  ui_.SetProgressRange(0, 100);
  ui_.SetProgressPosition(0);
  PrepareBlock(TargetCode(type));
  std::ranges::fill(Buffer(type), std::uint8_t{0});
  if (RefuseUnlessOpen(cmd::kReadRecord, msg::kPortOpenCheck)) return;
  operations_.Begin(cmd::kReadRecord);
  // readBack_ is set only after Begin. A refusal at the port check leaves it false, so
  // BeforeRequestEnd reports that refusal through readBackCall_ and not as an in-flight read-back.
  readBack_ = readBack;
  readBackType_ = type;
  transmitter_.Send(cmd::kReadRecord, block_.Bytes());
}

// Does nothing for a family without a detector record. Otherwise SingleGas reads the single-gas
// record and any other such family reads the multi-gas one.
void Engine::StartDetectorRead() {
  const DeviceType type = deviceType_.load();
  if (!protocol::HasDetectorRecord(type)) return;
  readTarget_ = ReadTarget::Detector;
  StartRecordRead(type == DeviceType::SingleGas ? RecordType::SingleGas : RecordType::MultiGas);
}

void Engine::PageRead(RecordType type) {
  if (RefuseWhileBusy(cmd::kReadRecord)) return;
  readTarget_ = ReadTarget::FollowPage;
  StartRecordRead(type);
}

void Engine::MainRead(RecordType type) {
  if (RefuseWhileBusy(cmd::kReadRecord)) return;
  readTarget_ = type == RecordType::Docking ? ReadTarget::Docking : ReadTarget::Detector;
  StartRecordRead(type);
}

// readBackCall_ lives only for the length of this call, so a refusal made at once (busy or closed
// port) still reaches IEngineUi::OnReadBack through BeforeRequestEnd.
void Engine::ReadBack(RecordType type) {
  readBackCall_ = type;
  if (!RefuseWhileBusy(cmd::kReadRecord)) StartRecordRead(type, true);
  readBackCall_.reset();
}

// Only the request block goes out here. The record bytes are taken from the page when the
// station's ready answer arrives (OnWriteReady).
void Engine::PageWrite(RecordType type) {
  ui_.SetProgressRange(0, 100);
  ui_.SetProgressPosition(0);
  PrepareBlock(TargetCode(type));
  if (RefuseUnlessOpen(cmd::kWriteRequest, msg::kPortOpenCheck) ||
      RefuseWhileBusy(cmd::kWriteRequest)) {
    return;
  }
  operations_.Begin(cmd::kWriteRequest);
  transmitter_.Send(cmd::kWriteRequest, block_.Bytes());
}

namespace {

// Which record page an answer is taken for: a detector record is always the station's own
// family's, whichever detector page asked.
enum class PageKind { None, Docking, Detector };

PageKind KindOf(std::optional<RecordType> record) {
  if (!record) return PageKind::None;
  return *record == RecordType::Docking ? PageKind::Docking : PageKind::Detector;
}

}  // namespace

// A read-back answer never touches the pages. Otherwise an explicit read target decides the page,
// and FollowPage takes the selected tab.
void Engine::OnReadData(const ReceivedFrame& frame) {
  transmitter_.Stop();
  if (readBack_) {
    OnReadBack(frame);
    return;
  }
  const PageKind kind = readTarget_ == ReadTarget::Docking    ? PageKind::Docking
                        : readTarget_ == ReadTarget::Detector ? PageKind::Detector
                                                              : KindOf(ui_.SelectedRecord());
  const auto payload = frame.Payload();
  // Copies what the answer has, at most the record's size.
  auto take = [&](std::span<std::uint8_t> buffer) {
    std::copy_n(payload.begin(), std::min(payload.size(), buffer.size()), buffer.begin());
    return payload.size() == buffer.size();
  };

  if (kind == PageKind::Docking) {
    // On success the operation stays open: the clock read goes out under it, and OnClockRead ends
    // it once readSequencePending_ is set.
    if (take(docking_)) {
      ui_.SetProgressPosition(100);
      ui_.RecordToPage(RecordType::Docking, docking_);
      readTarget_ = ReadTarget::FollowPage;
      readSequencePending_ = true;
      transmitter_.Send(cmd::kReadClock, block_.Bytes());
      ui_.ClearFirmwareFields(RecordType::Docking);
    } else {
      ui_.SetProgressPosition(0);
      ui_.ShowMessage(msg::kReadFailure);
      ui_.ClearFirmwareFields(RecordType::Docking);
      readTarget_ = ReadTarget::FollowPage;
      operations_.RefuseByAnswer(msg::kReadFailure);
    }
    readTarget_ = ReadTarget::FollowPage;
    return;
  }
  if (kind != PageKind::Detector) {
    readTarget_ = ReadTarget::FollowPage;
    operations_.EndByAnswer(RequestOutcome::Refused,
                            Status::Error(ErrorKind::BadArgument, "no record page is selected"));
    return;
  }

  bool ok = false;
  std::string_view failure;
  const DeviceType type = deviceType_.load();
  // The buffer is chosen by the station's family, not by which detector tab is selected.
  if (protocol::HasDetectorRecord(type)) {
    const RecordType recordType =
        type == DeviceType::MultiGas ? RecordType::MultiGas : RecordType::SingleGas;
    ok = take(Buffer(recordType));
    if (ok) {
      ui_.SetProgressPosition(100);
      ui_.RecordToPage(recordType, Buffer(recordType));
    } else {
      // A one-byte answer is read as the station refusing a record of the wrong family.
      failure = frame.length == 1 ? msg::kDeviceTypeMismatch : msg::kReadFailure;
    }
  } else {
    failure = msg::kDeviceTypeMismatch;
  }
  if (!ok) {
    ui_.SetProgressPosition(0);
    ui_.ShowMessage(failure);
  }
  ui_.ClearFirmwareFields(RecordType::SingleGas);
  ui_.ClearFirmwareFields(RecordType::MultiGas);

  // There are three exits. A page read that succeeds ends Done. A successful read started by READ
  // or by the device type answer goes on to the docking record inside the same operation. A
  // failure refuses with the message already shown.
  if (ok && readTarget_ == ReadTarget::FollowPage) {
    ui_.ShowMessage(msg::kReadComplete);
    operations_.EndByAnswer(RequestOutcome::Done);
  } else if (ok) {
    // A read started by READ or by the device type answer goes on with the station's
    // own record, whatever tab is selected.
    readTarget_ = ReadTarget::Docking;
    StartRecordRead(RecordType::Docking);
    return;
  } else {
    readTarget_ = ReadTarget::FollowPage;
    operations_.RefuseByAnswer(failure);
  }
  readTarget_ = ReadTarget::FollowPage;
}

// This path needs the exact record size, unlike take above. A match is copied into the engine's
// buffer only; the page keeps what the user sees.
void Engine::OnReadBack(const ReceivedFrame& frame) {
  readBack_ = false;
  const std::span<std::uint8_t> buffer = Buffer(readBackType_);
  const auto payload = frame.Payload();
  if (payload.size() != buffer.size()) {
    // The front end says that the write could not be checked; the engine adds no box.
    ui_.SetProgressPosition(0);
    const std::string_view why = frame.length == 1 ? msg::kDeviceTypeMismatch : msg::kReadFailure;
    ReportReadBack(readBackType_, RequestOutcome::Refused,
                   Status::Error(ErrorKind::Protocol, std::string(why)));
    operations_.RefuseByAnswer(why);
    return;
  }
  std::ranges::copy(payload, buffer.begin());
  ui_.SetProgressPosition(100);
  ReportReadBack(readBackType_, RequestOutcome::Done, Status::Ok(), buffer);
  operations_.EndByAnswer(RequestOutcome::Done);
}

void Engine::ReportReadBack(RecordType type, RequestOutcome outcome, Status status,
                            std::span<const std::uint8_t> stored) {
  ReadBackResult result;
  result.type = type;
  result.outcome = outcome;
  result.status = std::move(status);
  // The last write's bytes are attached only when that write was for this same record type.
  if (sent_ && sent_->type == type) result.sent = sent_->bytes;
  if (outcome == RequestOutcome::Done) {
    result.stored.assign(stored.begin(), stored.end());
    // A comparison happens only when the read came back Done and both byte vectors have the same
    // length. Bytes that differ while DiffRecords finds no differing field set hiddenBytesDiffer.
    if (result.sent.size() == result.stored.size()) {
      result.identical = result.sent == result.stored;
      if (!result.identical) {
        result.differences = records::DiffRecords(type, result.sent, result.stored);
        result.hiddenBytesDiffer = result.differences.empty();
      }
    }
  }
  ui_.OnReadBack(result);
}

void Engine::BeforeRequestEnd(const RequestEnd& end, bool inFlight) {
  if (end.request != cmd::kReadRecord) return;
  // An in-flight end with readBack_ still set means no answer came. OnReadBack clears the flag
  // first, so an answered read-back is never reported twice.
  if (inFlight && readBack_) {
    // The read-back ended without its answer: a time-out, a close, a newer request.
    readBack_ = false;
    ReportReadBack(readBackType_, end.outcome, end.status);
  } else if (!inFlight && readBackCall_) {
    const RecordType type = *readBackCall_;
    readBackCall_.reset();
    ReportReadBack(type, end.outcome, end.status);
  }
}

void Engine::OnWriteReady(const ReceivedFrame& frame) {
  transmitter_.Stop();
  ui_.SetProgressPosition(20);
  // All three buffers are zeroed, so any byte the page does not fill goes out as zero. sent_ keeps
  // a copy for a later read-back.
  for (RecordType t : {RecordType::Docking, RecordType::SingleGas, RecordType::MultiGas}) {
    std::ranges::fill(Buffer(t), std::uint8_t{0});
  }
  const PageKind page = KindOf(ui_.SelectedRecord());
  if (page == PageKind::Docking) {
    ui_.PageToRecord(RecordType::Docking, docking_);
    sent_ = SentRecord{RecordType::Docking, {docking_.begin(), docking_.end()}};
    transmitter_.Send(cmd::kWriteData, docking_);
  } else if (page == PageKind::Detector) {
    const DeviceType type = deviceType_.load();
    // A one-byte ready answer on a detector page is taken as a family mismatch, and nothing is
    // written.
    if (type == DeviceType::MultiGas && frame.length != 1) {
      ui_.PageToRecord(RecordType::MultiGas, multiGas_);
      sent_ = SentRecord{RecordType::MultiGas, {multiGas_.begin(), multiGas_.end()}};
      transmitter_.Send(cmd::kWriteData, multiGas_);
    } else if (type == DeviceType::SingleGas && frame.length != 1) {
      ui_.PageToRecord(RecordType::SingleGas, singleGas_);
      sent_ = SentRecord{RecordType::SingleGas, {singleGas_.begin(), singleGas_.end()}};
      transmitter_.Send(cmd::kWriteData, singleGas_);
    } else {
      ui_.SetProgressPosition(0);
      ShowAndRefuse(msg::kDeviceTypeMismatch);
    }
  } else {
    operations_.EndByAnswer(RequestOutcome::Refused,
                            Status::Error(ErrorKind::BadArgument, "no record page is selected"));
  }
}

void Engine::OnWriteComplete(const ReceivedFrame& frame) {
  transmitter_.Stop();
  ui_.SetProgressPosition(100);
  // No payload byte counts as "USB link not present".
  const bool usbLinked = frame.length >= 1 && frame.payload[0] == 1;
  const PageKind page = KindOf(ui_.SelectedRecord());
  // With no record page selected no message is shown, but the write still ends Done.
  if (page != PageKind::None) {
    if (!usbLinked) {
      ui_.ShowMessage(msg::kWriteCompleteUsbNotConnected);
    } else if (page == PageKind::Docking) {
      ui_.ShowMessage(msg::kWriteCompleteDocking);
    } else if (deviceType_.load() == DeviceType::MultiGas) {
      ui_.ShowMessage(msg::kWriteCompleteMultiGas);
    } else {
      ui_.ShowMessage(msg::kWriteCompleteSingleGas);
    }
  }
  // The station took the record; without its USB link it passes it on later.
  operations_.EndByAnswer(RequestOutcome::Done);
}

// The payload of a failure answer is ignored.
void Engine::OnWriteFail(const ReceivedFrame&) {
  transmitter_.Stop();
  ui_.SetProgressPosition(0);
  ShowAndRefuse(msg::kWriteFail);
}

}  // namespace ql::engine
