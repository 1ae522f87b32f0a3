#pragma once
// The pages' station operations (pages::IStationLink), passed on to the engine.
//
// It holds the engine weakly: the date and time and service windows outlive the engine by
// a moment when the main window closes, and a page's call then does nothing (no port is
// open, no certificate is loaded) instead of reaching an engine that is gone. An engine
// released during a call it made stays alive until that call returns.
//
// GUI thread only.

#include <memory>

#include "pages/page_host.h"

namespace ql::engine {
class Engine;
}

namespace ql::app {

class EngineLinkAdapter final : public pages::IStationLink {
 public:
  EngineLinkAdapter() = default;
  explicit EngineLinkAdapter(std::weak_ptr<engine::Engine> engine);
  void Attach(std::weak_ptr<engine::Engine> engine);

  bool PortOpen() const override;
  void PageRead(RecordType type) override;
  void PageWrite(RecordType type) override;
  void StartFirmwareWrite(RecordType page, records::FirmwareImage image) override;
  void RefreshLogList() override;
  void SaveLogs(const std::vector<std::string>& names,
                const std::filesystem::path& folder) override;
  void RefreshCertificateList() override;
  void LoadCertificate(std::string_view name) override;
  const records::CertificateRecord& Certificate() const override;
  void ReadStationClock() override;
  void SetStationClock(const protocol::DateTime& dateTime) override;
  void WriteSerialNumber(std::string_view serialNumber) override;
  void SelfTest() override;
  void FactoryDefault() override;
  void EraseFirmware() override;
  void EthernetLinkTest() override;
  void GetIpAddress() override;

 private:
  std::weak_ptr<engine::Engine> m_engine;
};

}  // namespace ql::app
