// The service page: serial number, self test, factory default, firmware erase, the
// Ethernet link test and the IP address.

#include <string>

#include "engine/engine.h"
#include "engine/messages.h"

namespace ql::engine {

using base::ErrorKind;
using base::Status;
using link::ReceivedFrame;

void Engine::SendServiceRequest(std::uint8_t code) {
  // Shared path for the service requests that carry no payload: a closed port or a request in
  // flight refuses the call, otherwise the operation begins and the bare code is sent.
  if (RefuseUnlessOpen(code, "the port is not open", false) || RefuseWhileBusy(code)) return;
  operations_.Begin(code);
  transmitter_.Send(code, {});
}

void Engine::FactoryDefault() {
  SendServiceRequest(cmd::kFactoryDefault);
}

void Engine::EraseFirmware() {
  SendServiceRequest(cmd::kEraseFirmware);
}

void Engine::EthernetLinkTest() {
  SendServiceRequest(cmd::kEthernetLinkTest);
}

void Engine::GetIpAddress() {
  SendServiceRequest(cmd::kIpAddress);
}

void Engine::WriteSerialNumber(std::string_view serialNumber) {
  if (RefuseUnlessOpen(cmd::kWriteSerialNumber, msg::kPortNotOpen) ||
      RefuseWhileBusy(cmd::kWriteSerialNumber)) {
    return;
  }
  // An empty serial number is refused as BadArgument before anything is begun or sent.
  if (serialNumber.empty()) {
    operations_.Refuse(cmd::kWriteSerialNumber, ErrorKind::BadArgument, msg::kSerialNumberEmpty);
    return;
  }
  // The text goes out byte for byte, its length taken from the view, with no terminator added.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(serialNumber.data());
  operations_.Begin(cmd::kWriteSerialNumber);
  transmitter_.Send(cmd::kWriteSerialNumber, {bytes, serialNumber.size()});
}

void Engine::SelfTest() {
  if (RefuseUnlessOpen(cmd::kSelfTest, msg::kPortNotOpen) || RefuseWhileBusy(cmd::kSelfTest))
    return;
  // The bar starts at 0 here and jumps to 100 when the done answer comes.
  ui_.SetProgressPosition(0);
  operations_.Begin(cmd::kSelfTest);
  transmitter_.Send(cmd::kSelfTest, {});
}

void Engine::OnSerialNumberWritten(const ReceivedFrame&) {
  // Every answer handler stops the transmitter first.
  transmitter_.Stop();
  ui_.SetProgressPosition(100);
  ui_.ShowMessage(msg::kSerialNumberWritten);
  operations_.EndByAnswer(RequestOutcome::Done);
}

void Engine::OnFirmwareErased(const ReceivedFrame&) {
  transmitter_.Stop();
  ui_.ShowMessage(msg::kFirmwareErased);
  operations_.EndByAnswer(RequestOutcome::Done);
}

void Engine::OnFactoryDefault(const ReceivedFrame&) {
  transmitter_.Stop();
  ui_.ShowMessage(msg::kFactoryDefaultDone);
  operations_.EndByAnswer(RequestOutcome::Done);
  // The station restarts with its defaults: reconnect and ask for its type again.
  const std::string port = channel_.PortName();
  // The operation has already ended Done, so the teardown does not end it again as closed.
  TearDown(Status::Ok());
  Connect(port);
}

void Engine::OnSelfTestDone(const ReceivedFrame&) {
  transmitter_.Stop();
  ui_.SetProgressPosition(100);
  ui_.ShowMessage(msg::kSelfTestDone);
  operations_.EndByAnswer(RequestOutcome::Done);
}

void Engine::OnEthernetLinkTest(const ReceivedFrame& frame) {
  transmitter_.Stop();
  // Only a one-byte answer counts. A byte of 0 means the link is up, and any other value, such as
  // 1, is a failure.
  if (frame.length != 1) {
    ShowAndRefuse(msg::kLinkUpLengthFail);
  } else if (frame.payload[0] != 0) {
    ShowAndRefuse(msg::kLinkUpFail);
  } else {
    ui_.ShowMessage(msg::kLinkUpOk);
    operations_.EndByAnswer(RequestOutcome::Done);
  }
}

void Engine::OnIpAddress(const ReceivedFrame& frame) {
  transmitter_.Stop();
  // The answer must be exactly four bytes, shown in order: bytes 10, 0, 0, 5 become 10.0.0.5.
  if (frame.length != 4) {
    ShowAndRefuse(msg::kIpLengthFail);
    return;
  }
  ui_.ShowIpAddress({frame.payload[0], frame.payload[1], frame.payload[2], frame.payload[3]});
  operations_.EndByAnswer(RequestOutcome::Done);
}

}  // namespace ql::engine
