// The station clock: its read and its setting, and the offset the clock page follows.

#include "engine/engine.h"
#include "engine/messages.h"

namespace ql::engine {

using base::ErrorKind;
using base::Status;
using link::ReceivedFrame;

// A read started here clears readSequencePending_, so its answer neither shows the read sequence's
// "complete" message nor goes on to a detector read. A closed port refuses without a message. It
// sends block_ as the last PrepareBlock left it.
void Engine::ReadStationClock() {
  readSequencePending_ = false;
  if (RefuseUnlessOpen(cmd::kReadClock, "the port is not open", false) ||
      RefuseWhileBusy(cmd::kReadClock)) {
    return;
  }
  operations_.Begin(cmd::kReadClock);
  transmitter_.Send(cmd::kReadClock, block_.Bytes());
}

// Builds its own block with target 0 and the chosen time. block_ is left as it is, so a later
// clock read still sends the block of the last record request.
void Engine::SetStationClock(const DateTime& dateTime) {
  readSequencePending_ = false;
  if (RefuseUnlessOpen(cmd::kSetClock, "the port is not open", false) ||
      RefuseWhileBusy(cmd::kSetClock)) {
    return;
  }
  RequestBlock b;
  b.target = 0;
  b.time = dateTime;
  operations_.Begin(cmd::kSetClock);
  transmitter_.Send(cmd::kSetClock, b.Bytes());
}

bool Engine::TakeStationClock(const ReceivedFrame& frame, bool replaceEmptyDate) {
  // PC time is taken before the answer is parsed, so the parsing time does not enter the offset.
  const std::time_t now = clock_.Now();
  const std::optional<RequestBlock> block = RequestBlock::Parse(frame.Payload());
  if (!block) {
    ui_.ShowMessage(msg::kClockInvalid);
    return false;
  }
  DateTime t = block->time;
  // Only a read answer may carry month 0 and day 0; that date becomes 1 January, so the conversion
  // below does not reject it.
  if (replaceEmptyDate && t.month == 0 && t.day == 0) {
    t.month = 1;
    t.day = 1;
  }
  // A day past the month's end (31 February) would roll into the next month: the page
  // would show one date and follow another.
  const std::optional<std::time_t> station = protocol::LocalTimeToEpoch(t);
  if (!station) {
    ui_.ShowMessage(msg::kClockInvalid);
    return false;
  }
  // Example: PC at epoch 1000 and station at 940 give an offset of 60, which means the station is
  // 60 seconds behind.
  clockOffset_ = static_cast<std::int64_t>(now) - static_cast<std::int64_t>(*station);
  stationClockKnown_ = true;
  ui_.ShowStationClock(t);
  return true;
}

void Engine::OnClockRead(const ReceivedFrame& frame) {
  transmitter_.Stop();
  if (!TakeStationClock(frame, true)) {
    operations_.RefuseByAnswer(msg::kClockInvalid);
    return;
  }
  if (readSequencePending_) {
    readSequencePending_ = false;
    ui_.ShowMessage(msg::kReadComplete);
  }
  operations_.EndByAnswer(RequestOutcome::Done);
}

// The set ends its own operation first, and only then does a pending sequence start the detector
// read as an operation of its own.
void Engine::OnClockSet(const ReceivedFrame& frame) {
  transmitter_.Stop();
  if (!TakeStationClock(frame, false)) {
    operations_.RefuseByAnswer(msg::kClockInvalid);
    return;
  }
  operations_.EndByAnswer(RequestOutcome::Done);
  if (!readSequencePending_) return;
  readSequencePending_ = false;
  StartDetectorRead();
}
}  // namespace ql::engine
