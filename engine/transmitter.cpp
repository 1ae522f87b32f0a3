#include "engine/transmitter.h"

#include "protocol/commands.h"

namespace ql::engine {

namespace {

namespace cmd = protocol::cmd;
using namespace std::chrono_literals;

constexpr int kResendLimit = 100;
constexpr std::uint8_t kResponseTickLimit = 10;
// Requests with a payload of this size or more are supervised by timer 0, not resent.
constexpr std::size_t kLongRequest = 12;

}  // namespace

Transmitter::Transmitter(link::CSerialChannel& channel, link::FramePacer& pacer,
                         link::SharedFlags& flags, IEngineUi& ui, ITimerHost& timers,
                         link::ITrafficMonitor* monitor)
    : channel_(channel),
      pacer_(pacer),
      flags_(flags),
      ui_(ui),
      timers_(timers),
      monitor_(monitor) {}

void Transmitter::StartTimer(int id, std::chrono::milliseconds period) {
  if (id <= timer::kLogWatchdog) timeoutTicks_ = 0;
  timers_.StartTimer(id, period);
}

void Transmitter::KillTimer(int id) {
  if (id <= timer::kLogWatchdog) timeoutTicks_ = 0;
  timers_.KillTimer(id);
}

void Transmitter::KillTimers() {
  for (int id : {timer::kResponse, timer::kResend, timer::kFirmware, timer::kLogWatchdog,
                 timer::kParserGap}) {
    KillTimer(id);
  }
}

void Transmitter::Send(std::uint8_t code, std::span<const std::uint8_t> payload) {
  if (!channel_.IsConnected()) return;
  if (pacer_.Running()) Stop();
  if (sendBusy_.exchange(true)) return;
  const std::size_t size = link::BuildFrame(code, payload, transmit_);
  if (size == 0) {
    sendBusy_.store(false);
    return;
  }
  if (monitor_ != nullptr && monitor_->MonitorVisible()) {
    monitor_->LogSent({transmit_.data(), size});
  }
  // A flooding line is reported once per request, not once per dropped chunk.
  channel_.RearmOverflowReport();
  pacer_.Start({transmit_.data(), size});
  ui_.EnableMainControls(true);
  lastCommand_ = code;
  flags_.rxActivity.store(false);
  // A log file request is watched by the log save run's watchdog, which also covers its
  // answer; every other request gets the response time-out of its length, the lists and
  // the certificate included, so a silent station cannot keep one waiting for ever.
  if (code == cmd::kLogFile) return;
  if (payload.size() < kLongRequest) {
    StartTimer(timer::kResend, 200ms);
  } else {
    StartTimer(timer::kResponse, 500ms);
  }
}

void Transmitter::Stop() {
  KillTimers();
  if (pacer_.Running()) {
    sendBusy_.store(false);
    pacer_.Stop();
    ui_.EnableMainControls(false);
    flags_.rxActivity.store(true);
  }
  lastCommand_ = 0;
}

bool Transmitter::CanAnswer(std::uint8_t answer) const {
  if (lastCommand_ == 0) return false;
  return answer == lastCommand_ || (lastCommand_ == cmd::kWriteData && answer == cmd::kWriteFail);
}

void Transmitter::Answered() {
  resendCounter_ = 0;
  KillTimer(timer::kResend);
  KillTimer(timer::kResponse);
}

bool Transmitter::ResponseTick() {
  const std::uint8_t ticks = timeoutTicks_;
  timeoutTicks_ = static_cast<std::uint8_t>(ticks + 1);
  return ticks >= kResponseTickLimit;
}

bool Transmitter::ResendTick() {
  // Let the pacer repeat the request from where it paused.
  flags_.rxActivity.store(false);
  if (++resendCounter_ <= kResendLimit) return false;
  resendCounter_ = 0;
  return true;
}

}  // namespace ql::engine
