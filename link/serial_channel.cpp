/*
 * Runs one serial port with a watch thread. Open starts the thread under a new generation number.
 * The thread waits for data, reads it into staging_, and Route sends each chunk to the transfer
 * stream, the receive queue or both. After each burst the thread posts a notification to the UI
 * thread and blocks until it has been handled or the channel closes. Posted tasks reach the
 * channel only through a weak pointer to NotifyState. Close wakes the port, releases that wait and
 * joins the thread, then closes the port under an exclusive lock that writers share.
 */
#include "link/serial_channel.h"

namespace ql::link {

// Lives on in posted tasks after the channel is gone, so a late notification finds
// `channel` null instead of a dangling pointer.
struct CSerialChannel::NotifyState {
  std::mutex mutex;
  std::condition_variable handled;
  std::uint64_t posted = 0;           // notifications posted
  std::uint64_t done = 0;             // notifications handled
  CSerialChannel* channel = nullptr;  // UI thread only
};

CSerialChannel::CSerialChannel(SharedFlags& flags, ISerialEvents& events, IUiPoster& poster,
                               std::unique_ptr<ISerialPort> port)
    : flags_(flags),
      events_(events),
      poster_(poster),
      port_(std::move(port)),
      notify_(std::make_shared<NotifyState>()) {
  notify_->channel = this;
}

CSerialChannel::~CSerialChannel() {
  Close();
  JoinWatchThread();
  // Queued tasks that still lock the state find no channel and do nothing.
  notify_->channel = nullptr;
}

void CSerialChannel::JoinWatchThread() {
  // A thread cannot join itself; when Close runs on the watch thread it defers instead.
  if (watch_.joinable() && watch_.get_id() != std::this_thread::get_id()) watch_.join();
}

base::Status CSerialChannel::Open(const std::string& path, const LineSettings& line) {
  if (connected_.load()) Close();
  // A thread left over from a deferred close must be joined before watch_ is assigned again,
  // because assigning to a joinable std::thread terminates the program.
  JoinWatchThread();
  portName_ = path;
  lastError_ = port_->Open(path, line);
  overflowReported_.store(false);
  if (!lastError_.ok()) return lastError_;
  // Each open gets the next number, for example 1 and then 2 after a reopen. Tasks posted under 1
  // are then ignored.
  const std::uint64_t generation = generation_.fetch_add(1) + 1;
  closeDeferred_.store(false);
  connected_.store(true);
  try {
    watch_ = std::thread([this, generation] { WatchLoop(generation); });
  } catch (const std::system_error& e) {
    // The thread could not start, so the port is closed again and the channel stays closed.
    connected_.store(false);
    port_->Close();
    lastError_ = base::Status::Error(base::ErrorKind::Io, e.what());
    return lastError_;
  }
  return base::Status::Ok();
}

void CSerialChannel::Close() {
  // The exchange lets only the first of several Close calls go on.
  if (!connected_.exchange(false)) return;
  port_->Wake();
  { std::lock_guard lock(notify_->mutex); }
  notify_->handled.notify_all();
  if (watch_.joinable() && watch_.get_id() == std::this_thread::get_id()) {
    // Called from inside a notification handled on the watch thread itself: the thread
    // closes the port when it leaves its loop.
    closeDeferred_.store(true);
    return;
  }
  JoinWatchThread();
  // This waits for writes already running, which hold the shared lock. Later writes see connected_
  // false and return 0.
  std::unique_lock lock(portMutex_);
  port_->Close();
}

std::size_t CSerialChannel::Write(std::span<const std::uint8_t> bytes) {
  std::shared_lock lock(portMutex_);
  if (!connected_.load()) return 0;
  return port_->Write(bytes, std::nullopt);
}

std::size_t CSerialChannel::WriteWithin(std::span<const std::uint8_t> bytes,
                                        std::chrono::milliseconds limit) {
  std::shared_lock lock(portMutex_);
  if (!connected_.load()) return 0;
  return port_->Write(bytes, limit);
}

void CSerialChannel::Route(std::span<const std::uint8_t> chunk) {
  // While a log receive is armed, bytes go only to the transfer stream. During a firmware upload
  // they go to the stream and also to the queue.
  if (flags_.logReceiveArmed.load()) {
    events_.OnTransferBytes(chunk);
    return;
  }
  if (flags_.firmwareUpload.load()) events_.OnTransferBytes(chunk);
  if (queue_.Push(chunk)) return;
  // Reported once, until RearmOverflowReport or the next Open clears the flag; later dropped
  // chunks are only counted.
  if (!overflowReported_.exchange(true)) PostMessage("buff full");
  droppedChunks_.fetch_add(1);  // after the post: whoever sees the count finds the message queued
}

void CSerialChannel::PostMessage(std::string text) {
  std::weak_ptr<NotifyState> weak = notify_;
  poster_.Post([weak, text = std::move(text)] {
    if (auto state = weak.lock(); state && state->channel) {
      state->channel->events_.OnChannelMessage(text);
    }
  });
}

void CSerialChannel::NotifyAndWait(std::uint64_t generation) {
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(notify_->mutex);
    ticket = ++notify_->posted;
  }
  std::weak_ptr<NotifyState> weak = notify_;
  poster_.Post([weak, ticket, generation] {
    auto state = weak.lock();
    if (!state) return;
    CSerialChannel* channel = state->channel;
    // A notification that arrives after Close (or after a reopen) is not delivered.
    if (channel != nullptr && channel->connected_.load() &&
        channel->generation_.load() == generation) {
      channel->events_.OnSerialData();
    }
    {
      std::lock_guard lock(state->mutex);
      // Taking the maximum keeps done from going back to a lower ticket.
      state->done = std::max(state->done, ticket);
    }
    state->handled.notify_all();
  });
  std::unique_lock lock(notify_->mutex);
  // The wait also ends when Close clears connected_ and notifies.
  notify_->handled.wait(lock, [&] { return notify_->done >= ticket || !connected_.load(); });
}

void CSerialChannel::WatchLoop(std::uint64_t generation) {
  bool lineLost = false;
  while (connected_.load()) {
    const WaitResult wait = port_->WaitForData();
    if (!connected_.load()) break;
    if (wait == WaitResult::LineLost) {
      lineLost = true;
      break;
    }
    if (wait != WaitResult::Data) continue;
    flags_.rxActivity.store(true);
    // Drains everything waiting in staging-sized chunks. For example, 20000 bytes arrive as 8192,
    // 8192 and 3616, then a read of 0 ends the burst.
    for (;;) {
      const std::optional<std::size_t> n = port_->Read(staging_);
      if (!n) {
        lineLost = true;
        break;
      }
      if (*n == 0) break;
      Route({staging_.data(), *n});
    }
    if (lineLost) break;
    // One notification per burst, waited on, so no bytes are added while the UI thread drains the
    // queue.
    NotifyAndWait(generation);
  }
  // Line loss is reported only while still open. The task checks generation and connection again,
  // so a Close or a reopen before it runs drops the report.
  if (lineLost && connected_.load()) {
    std::weak_ptr<NotifyState> weak = notify_;
    poster_.Post([weak, generation] {
      auto state = weak.lock();
      if (state && state->channel && state->channel->generation_.load() == generation &&
          state->channel->connected_.load()) {
        state->channel->events_.OnLineLost();
      }
    });
  }
  if (closeDeferred_.load()) {
    // Close returned early on this thread, so the port is closed here instead.
    std::unique_lock lock(portMutex_);
    port_->Close();
  }
}

}  // namespace ql::link
