#pragma once
// The bookkeeping of operations: which one is in flight, and that each ends exactly once.
//
// An operation is a request a front end started and whatever it leads to (engine_ui.h
// lists them). Begin makes one the operation in flight; it ends through End (or
// EndByAnswer from a response handler) and is reported to IEngineUi::OnRequestEnded once;
// a later End finds nothing in flight and reports nothing. A call that starts nothing is
// reported once through Refuse, and leaves the operation in flight alone.
//
// Threads: UI thread only, like the engine that owns it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/status.h"
#include "engine/engine_ui.h"

namespace ql::engine {

class OperationTracker {
 public:
  // `ui` must outlive the tracker.
  explicit OperationTracker(IEngineUi& ui) : ui_(ui) {}
  OperationTracker(const OperationTracker&) = delete;
  OperationTracker& operator=(const OperationTracker&) = delete;

  // The code of the request that started the operation in flight.
  std::optional<std::uint8_t> Current() const { return operation_; }
  // An end was recorded for the operation in flight (Stop with its result still to come).
  bool EndRecorded() const { return pendingEnd_.has_value(); }

  // Called with every end just before it is reported: `inFlight` for the end of the
  // operation in flight, false for a call refused at once.
  void OnBeforeEnd(std::function<void(const RequestEnd&, bool inFlight)> hook) {
    beforeEnd_ = std::move(hook);
  }

  // Makes `request` the operation in flight. One of another kind in flight ends first:
  // with its recorded end, else Aborted. The same kind again carries the one in flight on.
  void Begin(std::uint8_t request);
  // Reports the operation in flight; nothing when none is.
  void End(RequestOutcome outcome, base::Status status = base::Status::Ok());
  // Ends the operation in flight with its recorded end.
  void EndAsRecorded();
  // Reports a call that starts nothing, after showing `message` when `show`.
  void Refuse(std::uint8_t request, base::ErrorKind kind, std::string_view message,
              bool show = true);
  // The port closes under the operation in flight: ends it now, or, when its own result
  // is still to come (`resultToCome`), records why for that result to report.
  void Stop(RequestOutcome outcome, base::Status status, bool resultToCome);

  // Around a response handler: StartAnswer marks whether the frame `answer` answers the
  // operation in flight and returns that operation; FinishAnswer returns whether the frame
  // answered it and the handler left it running.
  std::optional<std::uint8_t> StartAnswer(std::uint8_t answer);
  bool FinishAnswer();
  // From a response handler: ends the operation only when the frame answers it.
  void EndByAnswer(RequestOutcome outcome, base::Status status = base::Status::Ok());
  // Ends it Refused by the station, the status carrying `message`.
  void RefuseByAnswer(std::string_view message);

 private:
  // An outcome recorded for the operation in flight while its own result is still to come.
  struct PendingEnd {
    RequestOutcome outcome;
    base::Status status;
  };

  IEngineUi& ui_;
  std::optional<std::uint8_t> operation_;
  std::optional<PendingEnd> pendingEnd_;
  // Set while a handler runs for a frame that answers the operation in flight.
  bool answeringOperation_ = false;
  std::function<void(const RequestEnd&, bool)> beforeEnd_;
};

}  // namespace ql::engine
