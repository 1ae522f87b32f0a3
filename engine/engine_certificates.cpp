// Calibration certificates: the list and one certificate.

#include <string>

#include "engine/engine.h"
#include "engine/messages.h"
#include "protocol/certificate_list.h"
#include "protocol/name_slot.h"

namespace ql::engine {

using base::ErrorKind;
using base::Status;
using link::ReceivedFrame;

void Engine::RefreshCertificateList() {
  if (RefuseUnlessOpen(cmd::kCertificateList, msg::kPortNotOpen) ||
      RefuseWhileBusy(cmd::kCertificateList)) {
    return;
  }
  operations_.Begin(cmd::kCertificateList);
  transmitter_.Send(cmd::kCertificateList, {});
}

void Engine::LoadCertificate(std::string_view name) {
  ui_.SetProgressPosition(0);
  if (RefuseUnlessOpen(cmd::kCertificateData, msg::kPortNotOpen) ||
      RefuseWhileBusy(cmd::kCertificateData)) {
    return;
  }
  if (name.empty()) {
    operations_.Refuse(cmd::kCertificateData, ErrorKind::BadArgument, msg::kNotSelected);
    return;
  }
  const std::optional<protocol::NameSlot> slot = protocol::NameToSlot(name);
  if (!slot) {
    // A row text the station could not have listed: asking would name another file.
    operations_.Refuse(
        cmd::kCertificateData, ErrorKind::BadArgument,
        "\"" + std::string(name) + "\" is not a certificate name the station can send");
    return;
  }
  operations_.Begin(cmd::kCertificateData);
  transmitter_.Send(cmd::kCertificateData, *slot);
}

void Engine::OnCertificateList(const ReceivedFrame& frame) {
  transmitter_.Stop();
  ui_.ClearCertificateList();
  ui_.DisableUsbDiskChoice();
  const auto p = frame.Payload();
  // A payload too short for the list's header is no list, not an empty one.
  if (p.size() < protocol::kCertificateListHeaderSize) {
    ShowAndRefuse(msg::kCertificateListFail);
    return;
  }
  for (const std::string& name : protocol::ParseCertificateList(p)) ui_.AddCertificateRow(name);
  ui_.ShowMessage(msg::kCertificateListOk);
  operations_.EndByAnswer(RequestOutcome::Done);
}

void Engine::OnCertificateData(const ReceivedFrame& frame) {
  transmitter_.Stop();
  ui_.DisableUsbDiskChoice();
  const auto p = frame.Payload();
  if (p.empty()) {
    ShowAndRefuse(msg::kCertificateFail);
    return;
  }
  // A shorter answer reads as zero where its bytes are missing.
  certificate_ = records::CertificateRecord::FromBytes(p);
  if (certificate_.gasType == records::kCertificateNoData) {
    ShowAndRefuse(msg::kGasTypeMismatch);
    return;
  }
  ui_.ShowCertificate(certificate_);
  operations_.EndByAnswer(RequestOutcome::Done);
}
}  // namespace ql::engine
