#include "engine/engine.h"

#include <algorithm>
#include <cstdio>

#include "engine/messages.h"

namespace ql::engine {

using link::ReceivedFrame;
using namespace std::chrono_literals;

namespace {

using base::ErrorKind;
using base::Status;

// The size of the record a read of `target` asks for.
std::size_t RecordSizeOf(std::int32_t target) {
  switch (target) {
    case protocol::kTargetSingleGas:
      return records::kSingleGasOptionSize;
    case protocol::kTargetMultiGas:
      return records::kMultiGasOptionSize;
    default:
      return records::kDockingInfoSize;
  }
}

// The end of an operation whose port somebody closed.
Status PortClosed() {
  return Status::Error(ErrorKind::Aborted, "the port was closed");
}

}  // namespace

// What a transfer reports from its worker thread, carried over to the UI thread.
class Engine::TransferObserver final : public link::ITransferObserver {
 public:
  explicit TransferObserver(Engine& engine) : engine_(engine) {}
  void SetProgressRange(int low, int high) override {
    engine_.PostToUi([low, high](Engine& e) { e.ui_.SetProgressRange(low, high); });
  }
  void SetProgressPosition(int position) override {
    engine_.PostToUi([position](Engine& e) { e.ui_.SetProgressPosition(position); });
  }
  void RestartWatchdog() override {
    engine_.PostToUi([](Engine& e) {
      if (e.logRunActive_)
        e.transmitter_.StartTimer(timer::kLogWatchdog, std::chrono::milliseconds(10000));
    });
  }
  void ClearStatusText() override {
    engine_.PostToUi([](Engine& e) { e.ui_.ClearTransferStatus(); });
  }

 private:
  Engine& engine_;
};

// Searched in this order; the first match wins.
const std::array<Engine::ResponseEntry, 20> Engine::kResponseTable = {{
    {cmd::kDeviceType, &Engine::OnDeviceType},
    {cmd::kWriteSerialNumber, &Engine::OnSerialNumberWritten},
    {cmd::kWriteRequest, &Engine::OnWriteReady},
    {cmd::kWriteData, &Engine::OnWriteComplete},
    {cmd::kWriteFail, &Engine::OnWriteFail},
    {cmd::kReadRecord, &Engine::OnReadData},
    {cmd::kLogList, &Engine::OnLogList},
    {cmd::kLogFile, &Engine::OnLogFileStart},
    {cmd::kCertificateList, &Engine::OnCertificateList},
    {cmd::kCertificateData, &Engine::OnCertificateData},
    {cmd::kFirmwareDocking, &Engine::OnFirmwareStart},
    {cmd::kFirmwareSingleGas, &Engine::OnFirmwareStart},
    {cmd::kFirmwareMultiGas, &Engine::OnFirmwareStart},
    {cmd::kSetClock, &Engine::OnClockSet},
    {cmd::kReadClock, &Engine::OnClockRead},
    {cmd::kEraseFirmware, &Engine::OnFirmwareErased},
    {cmd::kFactoryDefault, &Engine::OnFactoryDefault},
    {cmd::kSelfTest, &Engine::OnSelfTestDone},
    {cmd::kEthernetLinkTest, &Engine::OnEthernetLinkTest},
    {cmd::kIpAddress, &Engine::OnIpAddress},
}};

Engine::Engine(IEngineUi& ui, ITimerHost& timers, link::IUiPoster& poster, const IWallClock& clock,
               std::unique_ptr<link::ISerialPort> port, EngineOptions options)
    : ui_(ui),
      clock_(clock),
      monitor_(options.monitor),
      poster_(poster),
      stream_(options.transferClock ? *options.transferClock : link::SteadyClock::Instance()),
      channel_(flags_, *this, poster, std::move(port)),
      parser_(*this),
      pacer_(channel_, flags_.rxActivity),
      transmitter_(channel_, pacer_, flags_, ui, timers, options.monitor),
      operations_(ui),
      observer_(std::make_unique<TransferObserver>(*this)),
      ymodem_(stream_, channel_, observer_.get()),
      self_(std::make_shared<Engine*>(this)),
      startLogWorker_(std::move(options.startLogWorker)) {
  operations_.OnBeforeEnd(
      [this](const RequestEnd& end, bool inFlight) { BeforeRequestEnd(end, inFlight); });
  if (options.startPacerThread) pacer_.StartThread();
}

Engine::~Engine() {
  *self_ = nullptr;
  EndFirmwareWorker();
  EndLogWorker();
  pacer_.Stop();
  transmitter_.KillTimers();
  channel_.Close();
}

// ---- timers --------------------------------------------------------------------------

void Engine::RestartGapTimer() {
  transmitter_.StartTimer(timer::kParserGap, 500ms);
}

void Engine::OnTimer(int id) {
  switch (id) {
    case timer::kResponse:
      OnResponseTimeout();
      break;
    case timer::kResend:
      OnResendTick();
      break;
    case timer::kFirmware:
      transmitter_.KillTimer(timer::kFirmware);
      break;
    case timer::kLogWatchdog:
      // No block for 10 s: the save run fails.
      logFileIndex_.store(0);
      flags_.logReceiveArmed.store(false);
      OnLogResult(logRun_,
                  Status::Error(ErrorKind::Timeout, "no answer from the station for 10 s"));
      break;
    case timer::kParserGap:
      transmitter_.KillTimer(timer::kParserGap);
      parser_.OnGapElapsed();
      break;
    default:
      break;
  }
}

void Engine::GiveUpRequest() {
  transmitter_.Stop();
  stream_.SetAbort();
  ui_.SetProgressPosition(0);
  ui_.ShowMessage(msg::kSendTimeout);
  readTarget_ = ReadTarget::FollowPage;
  operations_.End(RequestOutcome::TimedOut,
                  Status::Error(ErrorKind::Timeout, std::string(msg::kSendTimeout)));
}

void Engine::OnResponseTimeout() {
  if (transmitter_.ResponseTick()) GiveUpRequest();
}

void Engine::AbandonRequest() {
  if (operations_.Current()) GiveUpRequest();
}

void Engine::OnResendTick() {
  if (!transmitter_.ResendTick()) return;
  const Status timedOut = Status::Error(ErrorKind::Timeout, std::string(msg::kSendTimeout));
  if (transmitter_.LastCommand() == cmd::kDeviceType) {
    CloseConnection(timedOut);  // a station that never identifies itself: close the port again
  } else {
    transmitter_.Stop();
  }
  flags_.rxActivity.store(false);
  stream_.SetAbort();
  ui_.ShowMessage(msg::kSendTimeout);
  readTarget_ = ReadTarget::FollowPage;
  operations_.End(RequestOutcome::TimedOut, timedOut);
}

bool Engine::LogReceiveUnderWay() const {
  return operations_.Current() == cmd::kLogFile && logRunActive_ && flags_.logReceiveArmed.load();
}

bool Engine::Idle() const {
  return !pacer_.Running() && !firmwareWorker_.joinable() && !logRunActive_;
}

bool Engine::RefuseWhileBusy(std::uint8_t request) {
  if (Idle()) return false;
  operations_.Refuse(request, ErrorKind::Busy, "another request is in flight", false);
  return true;
}

bool Engine::RefuseUnlessOpen(std::uint8_t request, std::string_view closedMessage, bool show) {
  if (channel_.IsConnected()) return false;
  operations_.Refuse(request, ErrorKind::BadArgument, closedMessage, show);
  return true;
}

void Engine::ShowAndRefuse(std::string_view message) {
  ui_.ShowMessage(message);
  operations_.RefuseByAnswer(message);
}

// ---- connection ----------------------------------------------------------------------

void Engine::SetState(ConnectionState state, const Status& reason) {
  if (state == state_) return;
  state_ = state;
  ui_.OnConnectionState(state, reason);
}

void Engine::OpenCloseButton(const std::optional<std::string>& devicePath) {
  ui_.SetProgressRange(0, 100);
  ui_.SetProgressPosition(0);
  if (channel_.IsConnected()) {
    TearDown(Status::Ok());
  } else {
    Connect(devicePath);
  }
}

void Engine::Connect(const std::optional<std::string>& devicePath) {
  if (!channel_.IsConnected()) {
    SetState(ConnectionState::Opening);
    const Status opened = devicePath ? channel_.Open(*devicePath, link::LineSettings{})
                                     : Status::Error(ErrorKind::BadArgument, "no port is selected");
    if (opened.ok()) {
      SetState(ConnectionState::Identifying);
      operations_.Begin(cmd::kDeviceType);
      transmitter_.Send(cmd::kDeviceType, {});
    } else {
      ui_.ShowMessage(msg::kPortOpenFail);
      UpdateConnectionControls();
      SetState(ConnectionState::Closed, opened);
      return;
    }
  }
  UpdateConnectionControls();
}

void Engine::UpdateConnectionControls() {
  const bool open = channel_.IsConnected();
  ui_.EnableRefreshButton(!open);
  if (open) {
    ui_.SetConnectCaption(msg::kCaptionClose);
    ui_.SetStatus(StatusMode::Connected, msg::kStatusConnecting);
  } else {
    ui_.SetConnectCaption(msg::kCaptionOpen);
    ui_.SetStatus(StatusMode::Disconnected, msg::kStatusDisconnected);
  }
}

void Engine::Disconnect() {
  const bool open = channel_.IsConnected();
  const bool receiving = LogReceiveUnderWay();
  CloseConnection(Status::Ok());
  if (open) {
    // Without the window reset a log receive goes on until its own time-out.
    operations_.Stop(RequestOutcome::Aborted, PortClosed(), receiving);
  }
}

void Engine::CloseConnection(const Status& reason) {
  const bool open = channel_.IsConnected();
  if (open) SetState(ConnectionState::Closing);
  transmitter_.Stop();
  if (open) channel_.Close();
  UpdateConnectionControls();
  ui_.ClearStationClock();
  stationClockKnown_ = false;
  answeredReadTarget_.reset();
  SetState(ConnectionState::Closed, reason);
}

void Engine::ResetAfterDisconnect() {
  // Read before the abort below: the aborted receive disarms itself at once, and its
  // result (the save failure) must still end the run.
  const bool receiveArmed = flags_.logReceiveArmed.load();
  deviceType_.store(DeviceType::None);
  sent_.reset();  // written to the station that was connected
  ui_.ShowDockingPage();
  ui_.SetProgressPosition(0);
  stream_.SetAbort();
  ui_.ClearLogList();
  ui_.ClearCertificateList();
  ui_.EnableStationPages(false);
  for (RecordType t : {RecordType::Docking, RecordType::SingleGas, RecordType::MultiGas}) {
    ui_.ClearFirmwareFields(t);
  }
  // An upload in progress ends without waiting for its transfer; the log worker stays.
  const bool uploading = firmwareWorker_.joinable();
  EndFirmwareWorker();
  // Its busy state ends with it, or OPEN and the transfer buttons would stay disabled.
  if (uploading) ui_.EnableMainControls(false);
  firmware_ = {};
  // A save run between two files waits for an answer nobody is left to give: it ends here.
  // One whose receive is running ends with the receive's result.
  if (logRunActive_ && !receiveArmed) {
    logFileIndex_.store(0);
    logRunActive_ = false;
    ++logRun_;
    EndLogWorker();
    ui_.EnableLogSaveControls(true);
  }
  ui_.BuildTabItems(DeviceType::None);
  ui_.ShowDeviceType(DeviceType::None);
  ui_.EnableTransferModeButtons();
}

void Engine::TearDown(const Status& lineLost) {
  const bool receiving = LogReceiveUnderWay();
  CloseConnection(lineLost);
  ResetAfterDisconnect();
  // The reset ends a save run waiting between two files; one still receiving reports.
  const bool resultToCome = receiving && logRunActive_;
  if (lineLost.ok()) {
    operations_.Stop(RequestOutcome::Aborted, PortClosed(), resultToCome);
  } else {
    ui_.ShowMessage(lineLost.message);
    operations_.Stop(RequestOutcome::LineLost, lineLost, resultToCome);
  }
}

// ---- channel events ------------------------------------------------------------------

void Engine::OnSerialData() {
  link::DrainReceiveQueue(channel_.Queue(), parser_, *this, flags_, monitor_);
  // The bytes paused the request's pacer, but no answer is on its way (they were dropped
  // answers or noise, and no frame is half received): let the request go out whole, or
  // the station never gets it and it runs into its time-out.
  if (pacer_.Running() && parser_.State() == link::ParserState::Idle) {
    flags_.rxActivity.store(false);
  }
  ShowFirmwareProgress();
}

void Engine::OnTransferBytes(std::span<const std::uint8_t> bytes) {
  stream_.Feed(bytes);
}

void Engine::OnChannelMessage(std::string_view text) {
  ui_.ShowMessage(text);
}

void Engine::OnLineLost() {
  if (!channel_.IsConnected()) return;
  TearDown(Status::Error(ErrorKind::Io, std::string(msg::kConnectionLost)));
}

bool Engine::BelongsToRequest(const ReceivedFrame& frame) const {
  if (!transmitter_.CanAnswer(frame.command)) return false;
  // The automatic read asks for two records in a row: while the second read is out, an
  // answer carrying the record of the read answered before is a late copy of that answer.
  return frame.command != cmd::kReadRecord || !answeredReadTarget_ ||
         *answeredReadTarget_ == block_.target ||
         frame.length != RecordSizeOf(*answeredReadTarget_);
}

void Engine::Dispatch(const ReceivedFrame& frame) {
  const auto entry = std::find_if(kResponseTable.begin(), kResponseTable.end(),
                                  [&](const ResponseEntry& e) { return e.code == frame.command; });
  if (entry == kResponseTable.end()) return;
  // Only the answer the request in flight waits for is acted on. Anything else (another
  // request's answer, a second answer to a resent copy, an answer after the request was
  // given up) is dropped without touching the request's time-out; the traffic monitor has
  // shown it already.
  if (!BelongsToRequest(frame)) return;
  if (frame.command == cmd::kReadRecord) answeredReadTarget_ = block_.target;
  transmitter_.Answered();
  const std::optional<std::uint8_t> waiting = operations_.StartAnswer(frame.command);
  (this->*entry->handler)(frame);
  const bool answered = operations_.FinishAnswer();
  // The answer to a request sent outside the operation in flight stopped that operation:
  // nothing will end it now.
  if (!answered && waiting && operations_.Current() == waiting && !operations_.EndRecorded() &&
      Idle()) {
    char text[64];
    std::snprintf(text, sizeof text, "the station answered 0x%02X instead", frame.command);
    operations_.End(RequestOutcome::Refused, Status::Error(ErrorKind::Protocol, text));
  }
}

// ---- the device type answer -----------------------------------------------------------

void Engine::OnDeviceType(const ReceivedFrame& frame) {
  transmitter_.Stop();
  ui_.SetProgressPosition(100);
  const DeviceType type =
      protocol::DeviceTypeFromByte(frame.length >= 1 ? frame.payload[0] : std::uint8_t{0});
  deviceType_.store(type);
  if (type == DeviceType::Pump) {
    ui_.ShowMessage(msg::kPumpStation);
  } else if (type == DeviceType::None) {
    ui_.ShowMessage(msg::kUnknownDeviceType);
  }
  if (type != DeviceType::None) ui_.EnableStationPages(true);
  ui_.SetProgressRange(0, 100);
  ui_.SetProgressPosition(0);
  ui_.ShowDeviceType(type);
  ui_.BuildTabItems(type);
  if (type == DeviceType::None) {
    operations_.RefuseByAnswer(msg::kUnknownDeviceType);
    return;
  }
  SetState(ConnectionState::Ready);
  operations_.EndByAnswer(RequestOutcome::Done);
  StartDetectorRead();
}

}  // namespace ql::engine
