// Connection lifecycle, pacing, resends and time-outs on the virtual clock.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

#include "tests/engine/engine_fixture.h"

namespace ql::engine {
namespace {

using namespace std::chrono_literals;
using testsupport::Bytes;
using testsupport::EngineFixture;

using Lifecycle = EngineFixture;

// With no port chosen, the engine shows one "Port open fail" message and leaves the window in its
// closed look.
TEST_F(Lifecycle, OpenWithoutAPortSaysPortOpenFailAndStaysClosed) {
  engine.OpenCloseButton(std::nullopt);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Port open fail"});
  EXPECT_EQ(ui.caption, "OPEN");
  EXPECT_EQ(ui.status, "Disconnect");
  EXPECT_TRUE(ui.refreshEnabled);
  EXPECT_FALSE(engine.PortOpen());
}

// refuseOpen makes the fake's Open return Busy. The engine gives the same message as with no port
// and keeps the OPEN caption.
TEST_F(Lifecycle, OpenOnAHeldPortSaysPortOpenFail) {
  port->refuseOpen = true;
  engine.OpenCloseButton(std::string("fake"));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Port open fail"});
  EXPECT_EQ(ui.caption, "OPEN");
}

// Opening switches the window to its connecting look at once. After 14 pacer ticks, exactly two
// copies of the device type query have gone out with nothing between them.
TEST_F(Lifecycle, OpenSendsTheDeviceTypeQueryBackToBack) {
  engine.OpenCloseButton(std::string("fake"));
  EXPECT_EQ(ui.caption, "CLOSE");
  EXPECT_EQ(ui.status, "Connecting");
  EXPECT_EQ(ui.statusMode, StatusMode::Connected);
  EXPECT_FALSE(ui.refreshEnabled);
  EXPECT_TRUE(ui.requestInFlight);
  const Bytes frame = {0x02, 0x40, 0x00, 0x00, 0x1D, 0xAD, 0x03};
  Bytes twice = frame;
  twice.insert(twice.end(), frame.begin(), frame.end());
  EXPECT_EQ(Written(14), twice);
}

// The resend timer ticks every 200 ms. At 20000 ms (100 ticks) the port is still open with no
// message. The 101st tick, at 20200 ms, shows "Send timeOut", closes the port, aborts any transfer
// and stops the resend timer.
TEST_F(Lifecycle, SilentStationTimesOutAfterTwentySecondsAndThePortCloses) {
  engine.OpenCloseButton(std::string("fake"));
  Written(3);
  hooks.Flags().rxActivity = true;  // a stray byte paused the pacer
  timers.Advance(200ms);
  EXPECT_FALSE(hooks.Flags().rxActivity.load()) << "the resend tick lets the pacer resume";
  timers.Advance(20000ms - 200ms);  // 100 ticks: still waiting
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(engine.PortOpen());
  timers.Advance(200ms);  // the 101st tick gives up
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Send timeOut"});
  EXPECT_FALSE(engine.PortOpen());
  EXPECT_EQ(ui.caption, "OPEN");
  EXPECT_EQ(ui.status, "Disconnect");
  EXPECT_TRUE(hooks.TransferAborted());
  EXPECT_FALSE(timers.Running(timer::kResend));
}

// The 28-byte read is watched by the response timer alone. There is no message at 5000 ms, and the
// time-out comes by 5500 ms. Afterwards progress is back at 0 and no command is pending, but the
// port stays open.
TEST_F(Lifecycle, LongRequestTimesOutAfterElevenTicksAndResetsProgress) {
  ASSERT_TRUE(Open());
  Answer(cmd::kDeviceType, {3});
  ui.messages.clear();
  engine.PageRead(RecordType::Docking);  // 28-byte request
  ASSERT_TRUE(timers.Running(timer::kResponse));
  EXPECT_FALSE(timers.Running(timer::kResend));
  timers.Advance(5000ms);
  EXPECT_TRUE(ui.messages.empty());
  timers.Advance(500ms);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Send timeOut"});
  EXPECT_EQ(ui.progress.back(), 0);
  EXPECT_TRUE(engine.PortOpen()) << "only a failed device type query closes the port";
  EXPECT_EQ(hooks.LastCommand(), 0);
}

// The log save run's watchdog watches its file requests; the request has no time-out.
TEST_F(Lifecycle, LogFileRequestHasNoResponseTimeout) {
  ASSERT_TRUE(Open());
  Answer(cmd::kDeviceType, {3});
  ui.messages.clear();
  // A 20-byte log file request stays pending even after 60 s with no message.
  hooks.SendCommand(cmd::kLogFile, Bytes(20, 'A'));
  timers.Advance(60s);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(hooks.LastCommand(), cmd::kLogFile);
}

// Each row gives the request code, its payload length, the timer that must run after the send, and
// the moment "Send timeOut" must appear. The test checks silence 1 ms before that moment and the
// message at it.
struct TimeoutCase {
  const char* name;
  std::uint8_t code;
  std::size_t payload;
  int timer;                        // the one that supervises it
  std::chrono::milliseconds lasts;  // until "Send timeOut"
};
// Lets gtest print a row by its name in failure output.
void PrintTo(const TimeoutCase& c, std::ostream* os) {
  *os << c.name;
}

// Each row runs in its own fresh fixture, so one engine's state never carries into the next row.
class RequestTimeout : public EngineFixture, public testing::WithParamInterface<TimeoutCase> {};

// The lists and the certificate get the time-out of their length, as every other request.
TEST_P(RequestTimeout, SilentStationGetsSendTimeoutAfterTheRequestsTimeout) {
  const TimeoutCase& c = GetParam();
  ASSERT_TRUE(Open());
  Answer(cmd::kDeviceType, {3});
  ui.messages.clear();
  hooks.SendCommand(c.code, Bytes(c.payload, 'A'));
  EXPECT_TRUE(timers.Running(c.timer));
  timers.Advance(c.lasts - 1ms);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(hooks.LastCommand(), c.code);
  timers.Advance(1ms);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Send timeOut"});
  EXPECT_EQ(hooks.LastCommand(), 0);
  EXPECT_FALSE(hooks.Pacer().Running()) << "the request is no longer repeated";
  EXPECT_TRUE(engine.PortOpen());
}

// Both list requests are watched by the resend timer and time out at 20200 ms, the same as the
// silent device query. The 20-byte certificate data request uses the response timer and times out
// at 5500 ms. The last argument names each instance after its row.
INSTANTIATE_TEST_SUITE_P(Requests, RequestTimeout,
                         testing::Values(TimeoutCase{"LogList", cmd::kLogList, 0, timer::kResend,
                                                     20200ms},
                                         TimeoutCase{"CertificateList", cmd::kCertificateList, 0,
                                                     timer::kResend, 20200ms},
                                         TimeoutCase{"CertificateData", cmd::kCertificateData, 20,
                                                     timer::kResponse, 5500ms}),
                         [](const auto& row) { return std::string(row.param.name); });

// One request at a time: a second one is refused and sends nothing; the first keeps its
// own time-out.
TEST_F(Lifecycle, ASecondRequestIsRefusedAndTheFirstKeepsItsTimeOut) {
  // Timeline: the self test is sent at 0 s. At 10 s a page read is refused with Busy, sends
  // nothing and ends at once with no message. At 19 s there is still nothing. By 21 s the self
  // test's own time-out has fired, so the refused request did not restart it.
  ASSERT_TRUE(Open());
  Answer(cmd::kDeviceType, {3});
  ui.messages.clear();
  ui.ends.clear();
  hooks.SendCommand(cmd::kSelfTest, {});
  timers.Advance(10s);
  engine.PageRead(RecordType::Docking);
  EXPECT_EQ(hooks.LastCommand(), cmd::kSelfTest);
  ASSERT_EQ(ui.ends.size(), 1u);
  EXPECT_EQ(ui.ends[0].request, cmd::kReadRecord);
  EXPECT_EQ(ui.ends[0].outcome, RequestOutcome::Refused);
  EXPECT_EQ(ui.ends[0].status.kind, base::ErrorKind::Busy);
  EXPECT_TRUE(ui.messages.empty());
  timers.Advance(9s);
  EXPECT_TRUE(ui.messages.empty());
  timers.Advance(2s);  // the first request's 20 s
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Send timeOut"});
}

// Pressing the button while connected closes the port. The page selection goes back to Docking,
// the tabs are rebuilt for None, each list is cleared once, three firmware pages are cleared, and
// the transfer mode buttons are enabled once.
TEST_F(Lifecycle, CloseResetsTheWindowState) {
  ASSERT_TRUE(Open());
  Answer(cmd::kDeviceType, {3});
  ui.selectedRecord = RecordType::SingleGas;
  engine.OpenCloseButton(std::string("fake"));
  EXPECT_FALSE(engine.PortOpen());
  EXPECT_EQ(engine.StationType(), DeviceType::None);
  EXPECT_EQ(ui.selectedRecord, RecordType::Docking);
  EXPECT_FALSE(ui.pagesEnabled);
  EXPECT_EQ(ui.tabItemsFor.back(), DeviceType::None);
  EXPECT_EQ(ui.shownDeviceType, DeviceType::None);
  EXPECT_EQ(ui.logListClears, 1);
  EXPECT_EQ(ui.certificateListClears, 1);
  EXPECT_EQ(ui.firmwareCleared.size(), 3u);
  EXPECT_EQ(ui.caption, "OPEN");
  EXPECT_TRUE(ui.refreshEnabled);
  EXPECT_EQ(ui.transferModeEnables, 1);
}

// Each page action on a closed port gives its own "Port open check" message.
TEST_F(Lifecycle, PageActionsOnAClosedPortSayPortOpenCheck) {
  engine.PageRead(RecordType::Docking);
  engine.PageWrite(RecordType::SingleGas);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Port open check", "Port open check"}));
}

// A request on a closed port leaves no pending command and does not start the pacer.
TEST_F(Lifecycle, RequestsOnAClosedPortSendNothing) {
  hooks.SendCommand(cmd::kEraseFirmware, {});
  EXPECT_EQ(hooks.LastCommand(), 0);
  EXPECT_FALSE(hooks.Pacer().Running());
}

// Three bytes of an answer arrive, then 600 ms pass with nothing more. The gap timer drops the
// partial frame, so the whole answer sent next is parsed on its own and device type 3 shows as
// Pump.
TEST_F(Lifecycle, GapTimerResetsThePartialFrame) {
  ASSERT_TRUE(Open());
  const Bytes answer = testsupport::AnswerFrame(cmd::kDeviceType, {3});
  Station(Bytes(answer.begin(), answer.begin() + 3));
  timers.Advance(600ms);
  Station(answer);
  EXPECT_EQ(engine.StationType(), DeviceType::Pump);
}

// Setting lost and notifying makes the parked WaitForData return LineLost. The close is then
// finished on the UI loop, which the test runs until PortOpen is false, for at most 5 s.
TEST_F(Lifecycle, StationGoingAwayClosesTheConnection) {
  ASSERT_TRUE(Open());
  Answer(cmd::kDeviceType, {3});
  {
    std::lock_guard lock(port->mutex);
    port->lost = true;
    port->changed.notify_all();
  }
  ASSERT_TRUE(loop.RunUntil([&] { return !engine.PortOpen(); }, 5s));
  EXPECT_EQ(ui.messages.back(), "Connection lost");
  EXPECT_EQ(ui.caption, "OPEN");
  EXPECT_EQ(engine.StationType(), DeviceType::None);
}

// The fakes check their own contract, so a test that breaks it fails.
std::shared_ptr<testsupport::FakeSerialPort::Shared> closedShared;
std::unique_ptr<testsupport::FakeSerialPort> closedPort;
std::unique_ptr<testsupport::RecordingUi> recorder;

// Writing and reading after Close must each add one non-fatal failure with the given text.
// EXPECT_NONFATAL_FAILURE checks this and keeps the failure from failing this test.
TEST(FakeContract, APortUsedAfterCloseFailsTheTest) {
  closedShared = std::make_shared<testsupport::FakeSerialPort::Shared>();
  closedPort = std::make_unique<testsupport::FakeSerialPort>(closedShared);
  ASSERT_TRUE(closedPort->Open("fake", {}).ok());
  closedPort->Close();
  const std::uint8_t byte = 0x40;
  EXPECT_NONFATAL_FAILURE(closedPort->Write({&byte, 1}, std::nullopt), "Write on a closed port");
  std::uint8_t buffer[4];
  EXPECT_NONFATAL_FAILURE(closedPort->Read(buffer), "Read on a closed port");
  closedPort.reset();
}

// The failure is raised on another thread, so the ALL_THREADS variant is needed to catch it. The
// thread is joined inside the checked statement, so the failure has happened before the check
// ends.
TEST(FakeContract, ARecorderCalledFromAnotherThreadFailsTheTest) {
  recorder = std::make_unique<testsupport::RecordingUi>();
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread([] { recorder->ShowMessage("x"); }).join(),
                                         "off the UI thread");
  recorder.reset();
}

}  // namespace
}  // namespace ql::engine
