#pragma once
// A station played from a script on a pseudo-terminal, for answers the emulator never
// gives: each step waits for a request of its code and puts its bytes on the line in one
// write (one answer frame, several back to back, or a damaged one). Requests that match
// no step in turn (the tool's repeated copies, requests after the script's end) get no
// answer. The requests taken are kept, so a test can check what the tool asked for.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "protocol/station_frames.h"
#include "tests/link/pty_pair.h"

namespace ql::testsupport {

class ScriptedStation {
 public:
  struct Step {
    std::uint8_t request = 0;
    std::vector<std::uint8_t> line;  // put on the line when the request arrives
  };

  // An answer frame as the station builds it.
  static std::vector<std::uint8_t> Answer(std::uint8_t code,
                                          std::span<const std::uint8_t> payload) {
    return protocol::BuildAnswerFrame(code, payload);
  }

  explicit ScriptedStation(std::vector<Step> steps) : steps_(std::move(steps)) {
    serving_ = std::thread([this] { Serve(); });
  }
  ~ScriptedStation() {
    stopping_ = true;
    serving_.join();
  }
  ScriptedStation(const ScriptedStation&) = delete;
  ScriptedStation& operator=(const ScriptedStation&) = delete;

  // The device the tool opens.
  const std::string& Device() const { return pty_.SlavePath(); }
  // The requests that a step answered, in order.
  std::vector<protocol::RequestFrame> Taken() const {
    std::lock_guard lock(mutex_);
    return taken_;
  }

 private:
  void Serve() {
    protocol::RequestParser parser;
    std::size_t next = 0;
    while (!stopping_) {
      pollfd p{pty_.MasterFd(), POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0 || (p.revents & POLLIN) == 0) {
        // The tool has not opened its end yet, or closed it: wait and look again.
        if (p.revents & POLLHUP) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      std::uint8_t buffer[512];
      const ssize_t n = ::read(pty_.MasterFd(), buffer, sizeof buffer);
      if (n <= 0) continue;
      for (ssize_t i = 0; i < n; ++i) {
        const auto request = parser.Feed(buffer[i], std::chrono::steady_clock::now());
        if (!request || next >= steps_.size() || request->code != steps_[next].request) continue;
        {
          std::lock_guard lock(mutex_);
          taken_.push_back(*request);
        }
        pty_.Send(steps_[next].line);
        ++next;
      }
    }
  }

  link::testsupport::PtyPair pty_;
  std::vector<Step> steps_;
  mutable std::mutex mutex_;
  std::vector<protocol::RequestFrame> taken_;  // guarded by mutex_
  std::atomic<bool> stopping_{false};
  std::thread serving_;
};

}  // namespace ql::testsupport
