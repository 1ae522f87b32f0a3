/*
 * Holds the request code of the operation in flight, an end recorded for it by Stop, and a flag
 * telling whether the frame now being handled answers it. Begin, Stop, EndAsRecorded and
 * EndByAnswer all report through End. End and Refuse call the beforeEnd hook and then the UI. End
 * clears all three fields before it calls out, so an End made again from the hook or the UI finds
 * nothing in flight. An end that Stop records waits until EndAsRecorded runs, or until a newer
 * Begin of another kind does.
 */
#include "engine/operation_tracker.h"

#include <string>
#include <utility>

#include "protocol/commands.h"

namespace ql::engine {

namespace {

using base::ErrorKind;
using base::Status;
namespace cmd = protocol::cmd;

// The requests whose answers belong to an operation started by `request`.
bool AnswersOperation(std::uint8_t request, std::uint8_t answer) {
  switch (request) {
    case cmd::kReadRecord:  // a docking station record read goes on with the clock
      return answer == cmd::kReadRecord || answer == cmd::kReadClock;
    // A write request also owns the data and failure frames that follow it, so a kWriteFail answer
    // can end it.
    case cmd::kWriteRequest:
      return answer == cmd::kWriteRequest || answer == cmd::kWriteData || answer == cmd::kWriteFail;
    default:
      return answer == request;
  }
}

}  // namespace

void OperationTracker::Begin(std::uint8_t request) {
  if (operation_ == request) {
    pendingEnd_.reset();  // the same kind again carries the one in flight on
    return;
  }
  // A recorded end wins over Aborted, so the reason Stop recorded is the one reported.
  if (operation_) {
    if (pendingEnd_) {
      EndAsRecorded();
    } else {
      End(RequestOutcome::Aborted, Status::Error(ErrorKind::Aborted, "ended by a newer request"));
    }
  }
  operation_ = request;
  pendingEnd_.reset();
}

void OperationTracker::End(RequestOutcome outcome, Status status) {
  if (!operation_) return;
  const RequestEnd end{*operation_, outcome, std::move(status)};
  // Cleared before the hook and the UI run, so a Begin or End from them starts fresh and cannot
  // report this operation twice.
  operation_.reset();
  pendingEnd_.reset();
  answeringOperation_ = false;
  if (beforeEnd_) beforeEnd_(end, true);
  ui_.OnRequestEnded(end);
}

void OperationTracker::EndAsRecorded() {
  if (!pendingEnd_) return;
  // Moved out first: End clears the record.
  PendingEnd recorded = std::move(*pendingEnd_);
  End(recorded.outcome, std::move(recorded.status));
}

void OperationTracker::Refuse(std::uint8_t request, ErrorKind kind, std::string_view message,
                              bool show) {
  if (show) ui_.ShowMessage(message);
  const RequestEnd end{request, RequestOutcome::Refused, Status::Error(kind, std::string(message))};
  // Touches no tracker state: the operation in flight, if any, keeps running, and the hook hears
  // inFlight false.
  if (beforeEnd_) beforeEnd_(end, false);
  ui_.OnRequestEnded(end);
}

void OperationTracker::Stop(RequestOutcome outcome, Status status, bool resultToCome) {
  if (!operation_) return;
  if (resultToCome) {
    // No report here; the later result reaches it through EndAsRecorded or a newer Begin.
    pendingEnd_ = PendingEnd{outcome, std::move(status)};
    return;
  }
  End(outcome, std::move(status));
}

std::optional<std::uint8_t> OperationTracker::StartAnswer(std::uint8_t answer) {
  // Recomputed for every frame, and false whenever nothing is in flight.
  answeringOperation_ = operation_ && AnswersOperation(*operation_, answer);
  return operation_;
}

bool OperationTracker::FinishAnswer() {
  // Reads and clears the flag together; an End inside the handler already cleared it, so true
  // means the operation is still running.
  return std::exchange(answeringOperation_, false);
}

void OperationTracker::EndByAnswer(RequestOutcome outcome, Status status) {
  if (answeringOperation_) End(outcome, std::move(status));
}

void OperationTracker::RefuseByAnswer(std::string_view message) {
  EndByAnswer(RequestOutcome::Refused, Status::Error(ErrorKind::Protocol, std::string(message)));
}

}  // namespace ql::engine
