#pragma once
// The sending side of the engine: one request at a time goes out through the pacer, and
// the engine's window timers watch it (resend ticks for short requests, response ticks for
// long ones). The engine decides what a time-out means; the transmitter counts the ticks.
//
// Threads: UI thread only, like the engine that owns it. The pacer's own thread only reads
// the frame handed to it while it runs.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>

#include "engine/engine_ui.h"
#include "engine/timer_host.h"
#include "link/drain.h"
#include "link/frame.h"
#include "link/frame_pacer.h"
#include "link/serial_channel.h"
#include "link/shared_flags.h"

namespace ql::engine {

class Transmitter {
 public:
  // All references must outlive the transmitter; `monitor` may be null.
  Transmitter(link::CSerialChannel& channel, link::FramePacer& pacer, link::SharedFlags& flags,
              IEngineUi& ui, ITimerHost& timers, link::ITrafficMonitor* monitor);
  Transmitter(const Transmitter&) = delete;
  Transmitter& operator=(const Transmitter&) = delete;

  // Starts a request (ending the one in flight first). Does nothing on a closed port.
  void Send(std::uint8_t code, std::span<const std::uint8_t> payload);
  // Ends the request in flight and kills every timer that watches a request or a transfer.
  void Stop();
  bool Running() const { return pacer_.Running(); }
  // The code of the request in flight, 0 when none.
  std::uint8_t LastCommand() const { return lastCommand_; }
  // Whether `answer` is one the request in flight can get: its own code, and for the
  // record of a write also the station's refusal.
  bool CanAnswer(std::uint8_t answer) const;
  // The answer the request waited for came: its resends and its response time-out end.
  void Answered();

  // A tick of timer::kResponse: true once the response time-out has run out.
  bool ResponseTick();
  // A tick of timer::kResend: lets the pacer repeat the request from where it paused;
  // true once the resends are used up (the count starts over).
  bool ResendTick();

  // The engine's window timers. Starting or killing a request or transfer timer starts
  // the response tick count over.
  void StartTimer(int id, std::chrono::milliseconds period);
  void KillTimer(int id);
  // Kills the request and transfer timers (all but the clock display's).
  void KillTimers();

 private:
  link::CSerialChannel& channel_;
  link::FramePacer& pacer_;
  link::SharedFlags& flags_;
  IEngineUi& ui_;
  ITimerHost& timers_;
  link::ITrafficMonitor* monitor_;

  link::TransmitBuffer transmit_{};
  std::atomic<bool> sendBusy_{false};
  std::uint8_t lastCommand_ = 0;
  int resendCounter_ = 0;
  std::uint8_t timeoutTicks_ = 0;
};

}  // namespace ql::engine
