/*
 * Forwards each station operation to the engine through a weak pointer that is locked afresh on
 * every call. When the engine is gone, void calls drop their arguments unused, PortOpen answers
 * false, and Certificate answers one shared default record.
 */
#include "app/engine_link_adapter.h"

#include <utility>

#include "engine/engine.h"

namespace ql::app {

// An empty pointer is allowed; every call then does nothing until Attach gives an engine.
EngineLinkAdapter::EngineLinkAdapter(std::weak_ptr<engine::Engine> engine)
    : m_engine(std::move(engine)) {}

// Replaces the engine for all later calls; attaching an empty pointer turns them into no-ops.
void EngineLinkAdapter::Attach(std::weak_ptr<engine::Engine> engine) {
  m_engine = std::move(engine);
}

bool EngineLinkAdapter::PortOpen() const {
  const auto engine = m_engine.lock();
  // The && stops before dereferencing when the lock came back empty.
  return engine != nullptr && engine->PortOpen();
}

void EngineLinkAdapter::PageRead(RecordType type) {
  if (const auto engine = m_engine.lock()) engine->PageRead(type);
}

void EngineLinkAdapter::PageWrite(RecordType type) {
  if (const auto engine = m_engine.lock()) engine->PageWrite(type);
}

void EngineLinkAdapter::StartFirmwareWrite(RecordType page, records::FirmwareImage image) {
  // The image moves into the engine; without an engine it is discarded with the argument.
  if (const auto engine = m_engine.lock()) engine->StartFirmwareWrite(page, std::move(image));
}

void EngineLinkAdapter::RefreshLogList() {
  if (const auto engine = m_engine.lock()) engine->RefreshLogList();
}

void EngineLinkAdapter::SaveLogs(const std::vector<std::string>& names,
                                 const std::filesystem::path& folder) {
  if (const auto engine = m_engine.lock()) engine->SaveLogs(names, folder);
}

void EngineLinkAdapter::RefreshCertificateList() {
  if (const auto engine = m_engine.lock()) engine->RefreshCertificateList();
}

void EngineLinkAdapter::LoadCertificate(std::string_view name) {
  if (const auto engine = m_engine.lock()) engine->LoadCertificate(name);
}

const records::CertificateRecord& EngineLinkAdapter::Certificate() const {
  // Without an engine there is nothing to print (gas type 0).
  static const records::CertificateRecord kNone{};
  if (const auto engine = m_engine.lock()) return engine->Certificate();
  return kNone;
}

void EngineLinkAdapter::ReadStationClock() {
  if (const auto engine = m_engine.lock()) engine->ReadStationClock();
}

void EngineLinkAdapter::SetStationClock(const protocol::DateTime& dateTime) {
  if (const auto engine = m_engine.lock()) engine->SetStationClock(dateTime);
}

void EngineLinkAdapter::WriteSerialNumber(std::string_view serialNumber) {
  if (const auto engine = m_engine.lock()) engine->WriteSerialNumber(serialNumber);
}

void EngineLinkAdapter::SelfTest() {
  if (const auto engine = m_engine.lock()) engine->SelfTest();
}

void EngineLinkAdapter::FactoryDefault() {
  if (const auto engine = m_engine.lock()) engine->FactoryDefault();
}

void EngineLinkAdapter::EraseFirmware() {
  if (const auto engine = m_engine.lock()) engine->EraseFirmware();
}

void EngineLinkAdapter::EthernetLinkTest() {
  if (const auto engine = m_engine.lock()) engine->EthernetLinkTest();
}

void EngineLinkAdapter::GetIpAddress() {
  if (const auto engine = m_engine.lock()) engine->GetIpAddress();
}

}  // namespace ql::app
