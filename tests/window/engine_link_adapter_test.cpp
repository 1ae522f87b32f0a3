// The pages' station link: each call reaches the engine's operation of the same name, and
// once the engine is gone (the main window closing while the date and time or service
// window is still there) every call does nothing and reaches no engine.

#include "app/engine_link_adapter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "link/event_loop.h"
#include "protocol/commands.h"
#include "tests/engine/fakes.h"

namespace {

using ql::RecordType;
using ql::app::EngineLinkAdapter;
using ql::engine::Engine;
using ql::engine::EngineOptions;
using ql::engine::RequestOutcome;
using namespace ql::engine::testsupport;
namespace cmd = ql::protocol::cmd;

// One adapter operation under test: a label for SCOPED_TRACE, the call with fixed arguments, and
// the request code that the engine reports with its refusal. That code identifies which engine
// operation the call reached.
struct Call {
  const char* name;
  std::function<void(EngineLinkAdapter&)> call;
  std::uint8_t request;  // what the engine refuses with the port closed
};

// The arguments are fixed placeholders. With the port never opened, each call is expected to end
// as Refused rather than do work, so their values are not checked.
std::vector<Call> Calls() {
  return {
      {"PageRead", [](EngineLinkAdapter& a) { a.PageRead(RecordType::Docking); }, cmd::kReadRecord},
      {"PageWrite", [](EngineLinkAdapter& a) { a.PageWrite(RecordType::MultiGas); },
       cmd::kWriteRequest},
      {"StartFirmwareWrite",
       [](EngineLinkAdapter& a) { a.StartFirmwareWrite(RecordType::SingleGas, {}); },
       cmd::kFirmwareSingleGas},
      {"RefreshLogList", [](EngineLinkAdapter& a) { a.RefreshLogList(); }, cmd::kLogList},
      {"SaveLogs", [](EngineLinkAdapter& a) { a.SaveLogs({"LOG1"}, "/nonexistent"); },
       cmd::kLogFile},
      {"RefreshCertificateList", [](EngineLinkAdapter& a) { a.RefreshCertificateList(); },
       cmd::kCertificateList},
      {"LoadCertificate", [](EngineLinkAdapter& a) { a.LoadCertificate("C1"); },
       cmd::kCertificateData},
      {"ReadStationClock", [](EngineLinkAdapter& a) { a.ReadStationClock(); }, cmd::kReadClock},
      {"SetStationClock",
       [](EngineLinkAdapter& a) {
         a.SetStationClock({2024, 5, 6, 7, 8, 9});
       },
       cmd::kSetClock},
      {"WriteSerialNumber", [](EngineLinkAdapter& a) { a.WriteSerialNumber("SN1"); },
       cmd::kWriteSerialNumber},
      {"SelfTest", [](EngineLinkAdapter& a) { a.SelfTest(); }, cmd::kSelfTest},
      {"FactoryDefault", [](EngineLinkAdapter& a) { a.FactoryDefault(); }, cmd::kFactoryDefault},
      {"EraseFirmware", [](EngineLinkAdapter& a) { a.EraseFirmware(); }, cmd::kEraseFirmware},
      {"EthernetLinkTest", [](EngineLinkAdapter& a) { a.EthernetLinkTest(); },
       cmd::kEthernetLinkTest},
      {"GetIpAddress", [](EngineLinkAdapter& a) { a.GetIpAddress(); }, cmd::kIpAddress},
  };
}

// An engine on fakes, never opened. The recorder outlives the engine, so whatever reaches
// it after the engine is gone is seen.
class EngineLinkAdapterTest : public testing::Test {
 protected:
  // The engine is built on fakes with the pacer thread option off, then attached to the adapter.
  // The fixture's shared_ptr is the one AfterTheEngineIsGoneNoCallReachesIt resets.
  EngineLinkAdapterTest() {
    EngineOptions options;
    options.startPacerThread = false;
    engine = std::make_shared<Engine>(ui, timers, loop, clock,
                                      std::make_unique<FakeSerialPort>(port), options);
    adapter.Attach(engine);
  }

  // Members are destroyed in reverse order of declaration, so the adapter goes first and the
  // engine before the fakes and recorder it was given.
  RecordingUi ui;
  VirtualTimerHost timers;
  ql::link::EventLoop loop;
  FixedWallClock clock;
  std::shared_ptr<FakeSerialPort::Shared> port = std::make_shared<FakeSerialPort::Shared>();
  std::shared_ptr<Engine> engine;
  EngineLinkAdapter adapter;
};

// Every call is refused while the port is closed. Exactly one new end record per call, carrying
// the call's own request code, shows the call reached that operation and no other. For example,
// ReadStationClock must end with cmd::kReadClock.
TEST_F(EngineLinkAdapterTest, EachCallReachesTheEnginesOperationOfTheSameName) {
  EXPECT_FALSE(adapter.PortOpen());
  for (const Call& c : Calls()) {
    SCOPED_TRACE(c.name);
    const std::size_t before = ui.ends.size();
    c.call(adapter);
    ASSERT_EQ(ui.ends.size(), before + 1);
    EXPECT_EQ(ui.ends.back().request, c.request);
    EXPECT_EQ(ui.ends.back().outcome, RequestOutcome::Refused);
  }
}

// The sizes are taken after the reset and before the calls. Unchanged sizes afterwards mean no
// call produced an end, a message or a progress record.
TEST_F(EngineLinkAdapterTest, AfterTheEngineIsGoneNoCallReachesIt) {
  engine.reset();
  const std::size_t ends = ui.ends.size();
  const std::size_t messages = ui.messages.size();
  const std::size_t progress = ui.progress.size();
  for (const Call& c : Calls()) {
    SCOPED_TRACE(c.name);
    c.call(adapter);
  }
  EXPECT_FALSE(adapter.PortOpen());
  // Nothing to print.
  EXPECT_EQ(adapter.Certificate().gasType, ql::records::CertificateRecord{}.gasType);
  EXPECT_EQ(ui.ends.size(), ends);
  EXPECT_EQ(ui.messages.size(), messages);
  EXPECT_EQ(ui.progress.size(), progress);
}

// An adapter that was never attached must behave like one whose engine is gone. Its certificate
// matches a default-constructed record's gasType.
TEST(EngineLinkAdapter, WithoutAnEngineAtAllEveryCallDoesNothing) {
  EngineLinkAdapter adapter;
  for (const Call& c : Calls()) c.call(adapter);
  EXPECT_FALSE(adapter.PortOpen());
  EXPECT_EQ(adapter.Certificate().gasType, ql::records::CertificateRecord{}.gasType);
}

}  // namespace
