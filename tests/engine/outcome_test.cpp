// The typed events: for each kind of operation, how it ends (done, refused by the station,
// no answer in time, a transfer that stalls, a lost line, the user's close) and in what
// order the engine reports it: its state changes and its message first, then the end.
// Every time-out runs on the virtual clocks.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine/messages.h"
#include "tests/engine/engine_fixture.h"

namespace ql::engine {
namespace {

using namespace std::chrono_literals;
using base::ErrorKind;
using testsupport::Bytes;
using testsupport::ClockPayload;
using testsupport::EngineFixture;

// Declared early because OutcomeCase's act takes an Outcomes reference before the class is
// defined.
class Outcomes;

// identifiedAs 1 or 2 makes SetUp answer the automatic read that follows identification; 3 is
// identified without one; 0 leaves the port closed.
struct OutcomeCase {
  const char* name;
  int identifiedAs;  // 0: nothing before the act; else a station of this type, read through
  std::function<void(Outcomes&)> act;
  // Covers only what is recorded after SetUp, because SetUp clears the recorder.
  std::vector<std::string> trail;  // messages, states and ends from the start of the act
  // Checked against the last end reported, not against every end in the trail.
  ErrorKind kind;                  // of the last end's status
};
// Lets gtest name a failing row by its name.
void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.name;
}

// The public using-declarations expose these fixture members to the act lambdas, which call them
// through the Outcomes reference.
class Outcomes : public EngineFixture, public testing::WithParamInterface<OutcomeCase> {
 public:
  using EngineFixture::Answer;
  using EngineFixture::loop;
  using EngineFixture::Open;
  using EngineFixture::RunTransferUntil;
  using EngineFixture::Station;
  using EngineFixture::TakeRequest;
  using EngineFixture::ui;

  // The station sends nothing for `span` on the window timers.
  void Silence(std::chrono::milliseconds span) { timers.Advance(span); }
  // The adapter is pulled.
  void LoseLine() {
    {
      // Same sequence as in the tracker tests: set the flag under the mutex, notify, release, then
      // run the loop until the engine has closed the port.
      std::lock_guard lock(port->mutex);
      port->lost = true;
      port->changed.notify_all();
    }
    ASSERT_TRUE(loop.RunUntil([&] { return !engine.PortOpen(); }, 5s));
  }
  // The line takes no more bytes, and the station asks for the first block: the upload's
  // write fails while the watch thread has not seen the line go.
  void RefuseWritesThenRequestABlock() {
    // The lock is held for the whole body, so the engine sees the refused writes and the queued
    // byte together.
    std::lock_guard lock(port->mutex);
    port->refuseWrites = true;
    // The queued byte is the station's request for the first block, and the upload's write of that
    // block then fails.
    port->incoming.push_back('C');
    port->changed.notify_all();
  }
  // Runs the transfer worker on its virtual clock until an operation has ended.
  void UntilEnded() {
    ASSERT_TRUE(RunTransferUntil([&] { return !ui.ends.empty(); }));
  }
  records::FirmwareImage Image() {
    records::FirmwareImage image;
    // A 3000-byte image filled with 0x5A; blockCount is computed by FirmwareBlockCount rather than
    // written out by hand.
    image.content.assign(3000, 0x5A);
    image.length = 3000;
    image.blockCount = records::FirmwareBlockCount(3000);
    image.fileName = "DK_FW.bin";
    return image;
  }
  // A log save run whose first file the station has accepted: the worker is receiving.
  void SaveAccepted() {
    engine.SaveLogs({"A.LOG"}, folder);
    // Only checks that the log-file request went out; its code is not compared.
    ASSERT_TRUE(TakeRequest());
    Answer(cmd::kLogFile, {1});
    // The {1} answer accepts the file, and the worker must now be waiting to receive it.
    ASSERT_TRUE(hooks.Flags().logReceiveArmed.load());
  }

  // Takes the request that goes out next, which must be `request`, and answers it twice
  // with `code` and `payload`, as a station that answers a resent copy as well: in one
  // burst, or in two.
  void AnswerTwice(std::uint8_t request, std::uint8_t code, const Bytes& payload,
                   bool oneBurst = false) {
    const auto sent = TakeRequest();
    ASSERT_TRUE(sent) << "no request went out";
    ASSERT_EQ(sent->code, request);
    // The frame is built once, so both copies are byte for byte the same.
    const Bytes frame = testsupport::AnswerFrame(code, payload);
    if (oneBurst) {
      Bytes both = frame;
      // In one burst the two frames arrive together, and the engine has to split them out of a
      // single read.
      both.insert(both.end(), frame.begin(), frame.end());
      Station(both);
    } else {
      Station(frame);
      Station(frame);
    }
  }

  Engine& Subject() { return engine; }

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("ql-outcomes-" + std::to_string(::getpid()) + "-" +
       testing::UnitTest::GetInstance()->current_test_info()->name());

 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder);
    const int type = GetParam().identifiedAs;
    // Rows with 0 start with the port closed and open it themselves, or test what a closed port
    // refuses.
    if (type == 0) return;
    Identify(type);
    if (type == 1 || type == 2) {
      // The automatic read answers a first record of 112 bytes for type 1 or 100 for type 2, then
      // a 64-byte record, then a valid clock.
      Answer(cmd::kReadRecord, Bytes(type == 1 ? 112 : 100, 0));
      Answer(cmd::kReadRecord, Bytes(64, 0));
      Answer(cmd::kReadClock, ClockPayload(2020, 1, 2, 3, 4, 5));
    }
    // Type 3 leaves only the identify end; types 1 and 2 also leave the automatic read's end, so 1
    // and 2 ends respectively.
    ASSERT_EQ(ui.ends.size(), type == 3 ? 1u : 2u);
    // Cleared so the row's trail starts with its own act.
    ui.trail.clear();
    ui.ends.clear();
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_P(Outcomes, StateChangesAndMessageComeBeforeTheEnd) {
  const OutcomeCase& c = GetParam();
  c.act(*this);
  // The whole trail must match, which fixes the order: state changes and the message come before
  // the end.
  EXPECT_EQ(ui.trail, c.trail);
  ASSERT_FALSE(ui.ends.empty());
  const RequestEnd& end = ui.ends.back();
  // The kind is streamed with the status message so a failure shows why it occurred.
  EXPECT_EQ(end.status.kind, c.kind) << end.status.message;
  EXPECT_EQ(end.status.ok(), end.outcome == RequestOutcome::Done) << "success is spelled Ok";
  // Any outcome other than Done must carry a non-empty message.
  EXPECT_FALSE(end.outcome != RequestOutcome::Done && end.status.message.empty());
}

// Gives the recorder's line for a message text.
std::string Msg(std::string_view text) {
  return "message " + std::string(text);
}

const std::string kClosing = "state Closing";
const std::string kClosed = "state Closed";
// The messages expected when the line is lost and when a request times out.
const std::string kLost = Msg(msg::kConnectionLost);
const std::string kSendTimeout = Msg(msg::kSendTimeout);

INSTANTIATE_TEST_SUITE_P(
    DeviceType, Outcomes,
    testing::Values(OutcomeCase{"IdentifyDone",
                                0,
                                [](Outcomes& s) {
                                  ASSERT_TRUE(s.Open());
                                  // Type 3 reports the pump-station message before Ready, and no
                                  // automatic read follows.
                                  s.Answer(cmd::kDeviceType, {3});
                                },
                                {"state Opening", "state Identifying", Msg(msg::kPumpStation),
                                 "state Ready", "end 40 Done"},
                                ErrorKind::None},
                    OutcomeCase{"IdentifyDoneThenTheAutomaticRead",
                                0,
                                [](Outcomes& s) {
                                  ASSERT_TRUE(s.Open());
                                  // For type 1 the identify end comes before the automatic read's
                                  // message, so the read is a separate operation.
                                  s.Answer(cmd::kDeviceType, {1});
                                  s.Answer(cmd::kReadRecord, Bytes(112, 0));
                                  s.Answer(cmd::kReadRecord, Bytes(64, 0));
                                  s.Answer(cmd::kReadClock, ClockPayload(2020, 1, 2, 3, 4, 5));
                                },
                                {"state Opening", "state Identifying", "state Ready", "end 40 Done",
                                 Msg(msg::kReadComplete), "end 33 Done"},
                                ErrorKind::None},
                    OutcomeCase{"IdentifyRefusedByAnUnknownType",
                                0,
                                [](Outcomes& s) {
                                  ASSERT_TRUE(s.Open());
                                  // Type 5 is refused with a Protocol kind, and the connection
                                  // never reaches Ready.
                                  s.Answer(cmd::kDeviceType, {5});
                                },
                                {"state Opening", "state Identifying", Msg(msg::kUnknownDeviceType),
                                 "end 40 Refused"},
                                ErrorKind::Protocol},
                    OutcomeCase{"IdentifyTimedOut",
                                0,
                                [](Outcomes& s) {
                                  ASSERT_TRUE(s.Open());
                                  // At 20.2 s the identify times out; the port is closed first,
                                  // and the time-out message and the end follow.
                                  s.Silence(20200ms);
                                },
                                {"state Opening", "state Identifying", kClosing, kClosed,
                                 kSendTimeout, "end 40 TimedOut"},
                                ErrorKind::Timeout},
                    OutcomeCase{"IdentifyLineLost",
                                0,
                                [](Outcomes& s) {
                                  ASSERT_TRUE(s.Open());
                                  // Losing the line during identify closes the port before the
                                  // lost message and the LineLost end.
                                  s.LoseLine();
                                },
                                {"state Opening", "state Identifying", kClosing, kClosed, kLost,
                                 "end 40 LineLost"},
                                ErrorKind::Io},
                    OutcomeCase{
                        "IdentifyAbortedByClose",
                        0,
                        [](Outcomes& s) {
                          ASSERT_TRUE(s.Open());
                          // A close by the user reports no message, only the state changes and an
                          // Aborted end.
                          s.Subject().OpenCloseButton(std::nullopt);
                        },
                        {"state Opening", "state Identifying", kClosing, kClosed, "end 40 Aborted"},
                        ErrorKind::Aborted}),
    [](const auto& row) { return std::string(row.param.name); });

// Record reads and writes on a type 3 station, which had no automatic read.
INSTANTIATE_TEST_SUITE_P(
    Records, Outcomes,
    testing::Values(OutcomeCase{"ReadDoneWithTheClock",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().PageRead(RecordType::Docking);
                                  s.Answer(cmd::kReadRecord, Bytes(64, 1));
                                  // A 64-byte record followed by a valid clock completes the read.
                                  s.Answer(cmd::kReadClock, ClockPayload(2020, 1, 2, 3, 4, 5));
                                },
                                {Msg(msg::kReadComplete), "end 33 Done"},
                                ErrorKind::None},
                    OutcomeCase{"ReadRefusedByAShortRecord",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().PageRead(RecordType::Docking);
                                  // A 63-byte record, one short, refuses the read at once, before
                                  // any clock request is answered.
                                  s.Answer(cmd::kReadRecord, Bytes(63, 1));
                                },
                                {Msg(msg::kReadFailure), "end 33 Refused"},
                                ErrorKind::Protocol},
                    OutcomeCase{"ReadRefusedByAnInvalidClock",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().PageRead(RecordType::Docking);
                                  s.Answer(cmd::kReadRecord, Bytes(64, 1));
                                  // 27 zero bytes are not taken as a valid clock, so the read is
                                  // refused with a Protocol kind.
                                  s.Answer(cmd::kReadClock, Bytes(27, 0));
                                },
                                {Msg(msg::kClockInvalid), "end 33 Refused"},
                                ErrorKind::Protocol},
                    OutcomeCase{"ReadTimedOutOnTheClock",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().PageRead(RecordType::Docking);
                                  s.Answer(cmd::kReadRecord, Bytes(64, 1));
                                  // The record arrives, but the clock request then times out
                                  // within 5.5 s.
                                  s.Silence(5500ms);
                                },
                                {kSendTimeout, "end 33 TimedOut"},
                                ErrorKind::Timeout},
                    OutcomeCase{"ReadLineLost",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().PageRead(RecordType::Docking);
                                  // Losing the line ends the read with state changes first, then
                                  // the lost message.
                                  s.LoseLine();
                                },
                                {kClosing, kClosed, kLost, "end 33 LineLost"},
                                ErrorKind::Io},
                    OutcomeCase{"ReadOnAClosedPortRefusedAtOnce",
                                0,
                                [](Outcomes& s) { s.Subject().PageRead(RecordType::Docking); },
                                {Msg(msg::kPortOpenCheck), "end 33 Refused"},
                                ErrorKind::BadArgument},
                    OutcomeCase{"WriteDoneAfterTheReadyAnswer",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().PageWrite(RecordType::Docking);
                                  // The {0} answer to the write request is followed by the data
                                  // answer {1}, which completes the write.
                                  s.Answer(cmd::kWriteRequest, {0});
                                  s.Answer(cmd::kWriteData, {1});
                                },
                                {Msg(msg::kWriteCompleteDocking), "end 30 Done"},
                                ErrorKind::None},
                    OutcomeCase{"WriteRefusedByTheStation",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().PageWrite(RecordType::Docking);
                                  s.Answer(cmd::kWriteRequest, {0});
                                  // A write-fail answer after the write request refuses the write
                                  // with a Protocol kind.
                                  s.Answer(cmd::kWriteFail, {});
                                },
                                {Msg(msg::kWriteFail), "end 30 Refused"},
                                ErrorKind::Protocol},
                    OutcomeCase{"WriteTimedOutOnTheRecord",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().PageWrite(RecordType::Docking);
                                  s.Answer(cmd::kWriteRequest, {0});
                                  s.Silence(5500ms);  // the 64-byte record is a long request
                                },
                                {kSendTimeout, "end 30 TimedOut"},
                                ErrorKind::Timeout},
                    OutcomeCase{"WriteAbortedByClose",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().PageWrite(RecordType::Docking);
                                  // Closing the port stops the write before any answer arrives,
                                  // which is reported as Aborted.
                                  s.Subject().OpenCloseButton(std::nullopt);
                                },
                                {kClosing, kClosed, "end 30 Aborted"},
                                ErrorKind::Aborted}),
    [](const auto& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ClockAndService, Outcomes,
    testing::Values(OutcomeCase{"ClockReadDone",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().ReadStationClock();
                                  // A clock read that succeeds reports only its end, with no
                                  // message.
                                  s.Answer(cmd::kReadClock, ClockPayload(2020, 1, 2, 3, 4, 5));
                                },
                                {"end AE Done"},
                                ErrorKind::None},
                    OutcomeCase{"ClockSetTimedOut",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().SetStationClock({2020, 1, 2, 3, 4, 5});
                                  // Setting the clock times out within 5.5 s.
                                  s.Silence(5500ms);
                                },
                                {kSendTimeout, "end AF TimedOut"},
                                ErrorKind::Timeout},
                    OutcomeCase{"SelfTestDone",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().SelfTest();
                                  // An empty answer to the self test completes it.
                                  s.Answer(cmd::kSelfTest, {});
                                },
                                {Msg(msg::kSelfTestDone), "end FF Done"},
                                ErrorKind::None},
                    OutcomeCase{"LinkTestRefusedWhenTheLinkIsDown",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().EthernetLinkTest();
                                  // A {1} link-test answer is a refusal with a Protocol kind.
                                  s.Answer(cmd::kEthernetLinkTest, {1});
                                },
                                {Msg(msg::kLinkUpFail), "end 42 Refused"},
                                ErrorKind::Protocol},
                    OutcomeCase{"IpAddressTimedOutAfterTwentySeconds",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().GetIpAddress();
                                  // At exactly 20 s nothing has ended yet, and 200 ms more brings
                                  // the time-out, so it falls in that interval.
                                  s.Silence(20000ms);
                                  ASSERT_TRUE(s.ui.ends.empty());
                                  s.Silence(200ms);
                                },
                                {kSendTimeout, "end 43 TimedOut"},
                                ErrorKind::Timeout},
                    OutcomeCase{"FactoryDefaultDoneThenTheReconnect",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().FactoryDefault();
                                  // The end is reported before the reconnect; the trail stops at
                                  // Identifying because the new device-type query is never
                                  // answered, so the last end is still Done.
                                  s.Answer(cmd::kFactoryDefault, {});
                                },
                                {Msg(msg::kFactoryDefaultDone), "end AC Done", kClosing, kClosed,
                                 "state Opening", "state Identifying"},
                                ErrorKind::None},
                    OutcomeCase{"SerialNumberEmptyRefusedAtOnce",
                                3,
                                [](Outcomes& s) { s.Subject().WriteSerialNumber(""); },
                                {Msg(msg::kSerialNumberEmpty), "end 41 Refused"},
                                ErrorKind::BadArgument},
                    OutcomeCase{"ANewRequestIsRefusedWhileOneIsInFlight",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().SelfTest();
                                  // The clock read is refused with a Busy kind and no message,
                                  // while the self test stays in flight.
                                  s.Subject().ReadStationClock();
                                },
                                {"end AE Refused"},
                                ErrorKind::Busy},
                    OutcomeCase{"TheOneInFlightEndsAsItsOwnAnswerSays",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().SelfTest();
                                  s.Subject().ReadStationClock();
                                  // The self test's own answer still ends it as Done, after the
                                  // refusal of the clock read.
                                  s.Answer(cmd::kSelfTest, {});
                                },
                                {"end AE Refused", Msg(msg::kSelfTestDone), "end FF Done"},
                                ErrorKind::None},
                    OutcomeCase{"AnAbandonedRequestEndsAsItsTimeOut",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().SelfTest();
                                  // Abandoning the request ends it just as its time-out would: the
                                  // time-out message, then TimedOut.
                                  s.Subject().AbandonRequest();
                                },
                                {kSendTimeout, "end FF TimedOut"},
                                ErrorKind::Timeout}),
    [](const auto& row) { return std::string(row.param.name); });

// Firmware uploads, log lists and log saves, whose stalls run on the transfer worker's virtual
// clock.
INSTANTIATE_TEST_SUITE_P(
    Transfers, Outcomes,
    testing::Values(OutcomeCase{"FirmwareStartTimedOut",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().StartFirmwareWrite(RecordType::Docking, s.Image());
                                  s.Silence(20200ms);  // "DK_FW.bin" is a short request
                                },
                                {kSendTimeout, "end 37 TimedOut"},
                                ErrorKind::Timeout},
                    OutcomeCase{"FirmwareStalledWithoutTheStationsRequest",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().StartFirmwareWrite(RecordType::Docking, s.Image());
                                  // The {1} answer accepts the start, but the station never asks
                                  // for a block, so the worker stalls: Stalled, with a Timeout
                                  // kind.
                                  s.Answer(cmd::kFirmwareDocking, {1});
                                  s.UntilEnded();
                                },
                                {Msg(msg::kFirmwareSendFail), "end 37 Stalled"},
                                ErrorKind::Timeout},
                    OutcomeCase{"FirmwareRefusedByTheStationsCancel",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().StartFirmwareWrite(RecordType::Docking, s.Image());
                                  s.Answer(cmd::kFirmwareDocking, {1});
                                  // These two bytes from the station end the upload as Refused
                                  // with a Protocol kind.
                                  s.Station({0x18, 0x18});
                                  s.UntilEnded();
                                },
                                {Msg(msg::kFirmwareSendFail), "end 37 Refused"},
                                ErrorKind::Protocol},
                    OutcomeCase{"FirmwareAbortedByClose",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().StartFirmwareWrite(RecordType::Docking, s.Image());
                                  s.Answer(cmd::kFirmwareDocking, {1});
                                  s.Subject().OpenCloseButton(std::nullopt);
                                  // Runs the work posted by the close so the upload's end is
                                  // reported.
                                  s.loop.RunPending();
                                },
                                {kClosing, kClosed, "end 37 Aborted"},
                                ErrorKind::Aborted},
                    OutcomeCase{"FirmwareLineLost",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().StartFirmwareWrite(RecordType::Docking, s.Image());
                                  s.Answer(cmd::kFirmwareDocking, {1});
                                  s.LoseLine();
                                  // Runs the work posted after the line loss so the upload's end
                                  // is reported after the lost message.
                                  s.loop.RunPending();
                                },
                                {kClosing, kClosed, kLost, "end 37 LineLost"},
                                ErrorKind::Io},
                    // The upload's write fails before the watch thread sees the line go:
                    // still one message, the line's.
                    OutcomeCase{"FirmwareWriteFailsAsTheLineGoes",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().StartFirmwareWrite(RecordType::Docking, s.Image());
                                  s.Answer(cmd::kFirmwareDocking, {1});
                                  s.RefuseWritesThenRequestABlock();
                                  // Only the lost-line message is reported, not the upload's
                                  // send-failure message as well.
                                  s.UntilEnded();
                                },
                                {kClosing, kClosed, kLost, "end 37 LineLost"},
                                ErrorKind::Io},
                    OutcomeCase{"LogListDone",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().RefreshLogList();
                                  // Eight zero bytes make a valid log list.
                                  s.Answer(cmd::kLogList, Bytes(8, 0));
                                },
                                {Msg(msg::kLogListOk), "end 34 Done"},
                                ErrorKind::None},
                    OutcomeCase{"LogListRefusedWhenEmpty",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().RefreshLogList();
                                  // An empty log list is refused with a Protocol kind.
                                  s.Answer(cmd::kLogList, {});
                                },
                                {Msg(msg::kLogListFail), "end 34 Refused"},
                                ErrorKind::Protocol},
                    OutcomeCase{"LogListTimedOutAfterTwentySeconds",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().RefreshLogList();
                                  // As with the IP address, 20 s is not yet enough and 200 ms more
                                  // ends the log-list request.
                                  s.Silence(20000ms);
                                  ASSERT_TRUE(s.ui.ends.empty());
                                  s.Silence(200ms);
                                },
                                {kSendTimeout, "end 34 TimedOut"},
                                ErrorKind::Timeout},
                    OutcomeCase{"LogSaveRefusedByTheStation",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().SaveLogs({"A.LOG"}, s.folder);
                                  // A {0} answer to the log-file request refuses the save.
                                  s.Answer(cmd::kLogFile, {0});
                                },
                                {Msg(msg::kDockingUsbNotConnected), "end 35 Refused"},
                                ErrorKind::Protocol},
                    OutcomeCase{"LogSaveStalledByTheWatchdog",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().SaveLogs({"A.LOG"}, s.folder);
                                  // With no answer at all the save ends as Stalled at 10 s, not as
                                  // TimedOut.
                                  s.Silence(10000ms);
                                },
                                {Msg(msg::kLogSaveFail), "end 35 Stalled"},
                                ErrorKind::Timeout},
                    OutcomeCase{"LogSaveStalledInTheReceive",
                                3,
                                [](Outcomes& s) {
                                  s.SaveAccepted();
                                  // The file is accepted but no data follows, so the receive
                                  // itself stalls.
                                  s.UntilEnded();
                                },
                                {Msg(msg::kLogSaveFail), "end 35 Stalled"},
                                ErrorKind::Timeout},
                    // The receive ends on the close and reports; the end says why it was stopped.
                    OutcomeCase{
                        "LogSaveLineLostInTheReceive",
                        3,
                        [](Outcomes& s) {
                          s.SaveAccepted();
                          s.LoseLine();
                          s.UntilEnded();
                        },
                        {kClosing, kClosed, kLost, Msg(msg::kLogSaveFail), "end 35 LineLost"},
                        ErrorKind::Io}),
    [](const auto& row) { return std::string(row.param.name); });

// Answers the request in flight cannot get are dropped: stray ones, and the second answer
// of a station that answers a resent copy of a request too. They neither end nor disturb
// the operation in flight.
INSTANTIATE_TEST_SUITE_P(
    Answers, Outcomes,
    testing::Values(OutcomeCase{"AutomaticReadWithEveryAnswerTwice",
                                0,
                                [](Outcomes& s) {
                                  // These rows start closed, so this opens the port, and each
                                  // request below is answered twice.
                                  s.Subject().OpenCloseButton(std::string("fake"));
                                  s.AnswerTwice(cmd::kDeviceType, cmd::kDeviceType, {1});
                                  s.AnswerTwice(cmd::kReadRecord, cmd::kReadRecord, Bytes(112, 7));
                                  s.AnswerTwice(cmd::kReadRecord, cmd::kReadRecord, Bytes(64, 8));
                                  s.AnswerTwice(cmd::kReadClock, cmd::kReadClock,
                                                ClockPayload(2020, 1, 2, 3, 4, 5));
                                  // The pages hold the first copy's bytes, so the second copies
                                  // changed nothing.
                                  EXPECT_EQ(s.ui.pages[RecordType::SingleGas], Bytes(112, 7));
                                  EXPECT_EQ(s.ui.pages[RecordType::Docking], Bytes(64, 8));
                                },
                                {"state Opening", "state Identifying", "state Ready", "end 40 Done",
                                 Msg(msg::kReadComplete), "end 33 Done"},
                                ErrorKind::None},
                    OutcomeCase{"ReadWithEveryAnswerTwiceInOneBurst",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().PageRead(RecordType::Docking);
                                  // Both copies arrive in one read; the second one is dropped.
                                  s.AnswerTwice(cmd::kReadRecord, cmd::kReadRecord, Bytes(64, 8),
                                                true);
                                  s.AnswerTwice(cmd::kReadClock, cmd::kReadClock,
                                                ClockPayload(2020, 1, 2, 3, 4, 5), true);
                                },
                                {Msg(msg::kReadComplete), "end 33 Done"},
                                ErrorKind::None},
                    OutcomeCase{"WriteWithEveryAnswerTwice",
                                3,
                                [](Outcomes& s) {
                                  // The Docking page is filled before the write begins.
                                  s.ui.pages[RecordType::Docking] = Bytes(64, 9);
                                  s.Subject().PageWrite(RecordType::Docking);
                                  // The duplicate write-request answer must not send a second data
                                  // request.
                                  s.AnswerTwice(cmd::kWriteRequest, cmd::kWriteRequest, {});
                                  s.AnswerTwice(cmd::kWriteData, cmd::kWriteData, {1});
                                },
                                {Msg(msg::kWriteCompleteDocking), "end 30 Done"},
                                ErrorKind::None},
                    // The station took the record from the first copy and refuses the second one.
                    OutcomeCase{"WriteWhoseSecondCopyTheStationRefuses",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().PageWrite(RecordType::Docking);
                                  s.AnswerTwice(cmd::kWriteRequest, cmd::kWriteRequest, {});
                                  // Exactly one data request went out, and it is taken here.
                                  ASSERT_TRUE(s.TakeRequest());
                                  s.Answer(cmd::kWriteData, {1});
                                  // The data answer has already ended the write as Done, so the
                                  // later write-fail answer finds nothing in flight and is
                                  // dropped.
                                  s.Answer(cmd::kWriteFail, {});
                                },
                                {Msg(msg::kWriteCompleteDocking), "end 30 Done"},
                                ErrorKind::None},
                    OutcomeCase{"AStrayAnswerLeavesTheReadToItsOwnAnswer",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().PageRead(RecordType::Docking);
                                  // An erase-firmware answer is stray during a read and leaves it
                                  // to its own answers.
                                  s.Answer(cmd::kEraseFirmware, {});
                                  s.Answer(cmd::kReadRecord, Bytes(64, 1));
                                  s.Answer(cmd::kReadClock, ClockPayload(2020, 1, 2, 3, 4, 5));
                                },
                                {Msg(msg::kReadComplete), "end 33 Done"},
                                ErrorKind::None},
                    OutcomeCase{"AStrayAnswerInTheSameBurstAsTheAnswer",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().SelfTest();
                                  Bytes burst = testsupport::AnswerFrame(cmd::kEraseFirmware, {});
                                  const Bytes answer = testsupport::AnswerFrame(cmd::kSelfTest, {});
                                  // The stray frame comes first in the same burst; the self-test
                                  // answer after it is still found and ends the test.
                                  burst.insert(burst.end(), answer.begin(), answer.end());
                                  s.Station(burst);
                                },
                                {Msg(msg::kSelfTestDone), "end FF Done"},
                                ErrorKind::None},
                    // A stray answer does not put off the request's time-out.
                    OutcomeCase{"StrayAnswersDoNotPutOffTheTimeOut",
                                3,
                                [](Outcomes& s) {
                                  s.Subject().GetIpAddress();
                                  // Four stray answers over 20 s, then 200 ms more: the time-out
                                  // fires at 20.2 s as it would with no strays.
                                  for (int i = 0; i < 4; ++i) {
                                    s.Silence(5000ms);
                                    s.Answer(cmd::kSelfTest, {});
                                  }
                                  s.Silence(200ms);
                                },
                                {kSendTimeout, "end 43 TimedOut"},
                                ErrorKind::Timeout}),
    [](const auto& row) { return std::string(row.param.name); });

// Answers when nothing waits for one change nothing.
class AnswerWithNothingInFlight : public EngineFixture,
                                  public testing::WithParamInterface<std::uint8_t> {};

TEST_P(AnswerWithNothingInFlight, IsDropped) {
  Identify(3);
  // Checked before and after the answer, so any request sent because of it would show up.
  ASSERT_EQ(hooks.LastCommand(), 0);
  // Resets the recorder so only what the answer causes is checked.
  ui = {};
  const std::uint8_t code = GetParam();
  // Record and clock answers are well-formed, so any drop is because nothing was in flight, not
  // because of a bad payload; all other codes get {1}.
  const Bytes payload = code == cmd::kReadRecord  ? Bytes(64, 1)
                        : code == cmd::kReadClock ? ClockPayload(2020, 1, 2, 3, 4, 5)
                                                  : Bytes{1};
  Answer(code, payload);
  // gtest evaluates the streamed front() only when the expectation fails, so it is never called on
  // an empty trail.
  EXPECT_TRUE(ui.trail.empty()) << ui.trail.front();
  EXPECT_TRUE(ui.filled.empty());
  EXPECT_TRUE(ui.progress.empty());
  // The clock answer was not applied.
  EXPECT_FALSE(engine.StationClockKnown());
  // A factory-default answer with nothing in flight does not reopen the port.
  EXPECT_EQ(port->opens, 1) << "no reconnect";
  EXPECT_EQ(engine.State(), ConnectionState::Ready);
  EXPECT_EQ(hooks.LastCommand(), 0) << "nothing was sent";
}

INSTANTIATE_TEST_SUITE_P(Codes, AnswerWithNothingInFlight,
                         testing::Values(cmd::kDeviceType, cmd::kWriteRequest, cmd::kWriteData,
                                         cmd::kWriteFail, cmd::kReadRecord, cmd::kReadClock,
                                         cmd::kLogFile, cmd::kFactoryDefault, cmd::kSelfTest),
                         [](const auto& row) {
                           char name[8];
                           // "Code" followed by two hex digits is 6 characters plus the
                           // terminator, which fits in 8.
                           std::snprintf(name, sizeof name, "Code%02X", row.param);
                           return std::string(name);
                         });

using OpenFailure = EngineFixture;

TEST_F(OpenFailure, ClosedCarriesThePortsReason) {
  // The fake port fails to open, so the engine goes through Opening back to Closed and reports the
  // open-failure message.
  port->refuseOpen = true;
  engine.OpenCloseButton(std::string("fake"));
  EXPECT_EQ(ui.trail,
            (std::vector<std::string>{"state Opening", Msg(msg::kPortOpenFail), "state Closed"}));
  // One reason is recorded for each state change; the Closed one carries the port's Busy error and
  // its message.
  ASSERT_EQ(ui.stateReasons.size(), 2u);
  EXPECT_EQ(ui.stateReasons.back().kind, ErrorKind::Busy);
  EXPECT_EQ(ui.stateReasons.back().message, "fake is in use");
  EXPECT_EQ(engine.State(), ConnectionState::Closed);
  // A failed open starts no operation, so there is no end.
  EXPECT_TRUE(ui.ends.empty()) << "no operation started";

  ui = {};
  // With the port closed and no port name, the open attempt fails again, this time with a
  // BadArgument kind.
  engine.OpenCloseButton(std::nullopt);
  ASSERT_EQ(ui.stateReasons.size(), 2u);
  EXPECT_EQ(ui.stateReasons.back().kind, ErrorKind::BadArgument) << "no port selected";
}

TEST_F(OpenFailure, AReadyStationClosedByTheUserIsClosedWithoutAReason) {
  Identify(3);
  EXPECT_EQ(engine.State(), ConnectionState::Ready);
  engine.OpenCloseButton(std::nullopt);
  EXPECT_EQ(engine.State(), ConnectionState::Closed);
  EXPECT_EQ(ui.states,
            (std::vector<ConnectionState>{ConnectionState::Opening, ConnectionState::Identifying,
                                          ConnectionState::Ready, ConnectionState::Closing,
                                          ConnectionState::Closed}));
  // The user's close of a Ready port carries an ok reason.
  EXPECT_TRUE(ui.stateReasons.back().ok());
  // The only end is identify's; the close had nothing in flight to end.
  EXPECT_EQ(ui.ends.size(), 1u) << "nothing was in flight to end";
}

}  // namespace
}  // namespace ql::engine
