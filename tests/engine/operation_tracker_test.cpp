// Every operation ends exactly once, whatever path it takes: its answer, a refusal, a
// time-out, the tear-down of the connection, a stop with the result still to come. First
// the tracker alone, call by call; then the engine on the virtual clock, where after the
// end more time passes, the station answers late and the port closes, and nothing more
// may be reported.

#include "engine/operation_tracker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "protocol/certificate_list.h"
#include "tests/engine/engine_fixture.h"

namespace ql::engine {
namespace {

using namespace std::chrono_literals;
using base::ErrorKind;
using base::Status;
using testsupport::Bytes;
using testsupport::ClockPayload;
using testsupport::EngineFixture;
using testsupport::RecordingUi;

// The recorder's line for the end of `request` with `outcome`.
std::string End(std::uint8_t request, const char* outcome) {
  // Formats the line as "end ", the request code as two upper-case hex digits, a space and the
  // outcome name, so End(0x33, "Done") gives "end 33 Done"; the 32-byte buffer holds the longest
  // outcome name used here with room to spare.
  char line[32];
  std::snprintf(line, sizeof line, "end %02X %s", request, outcome);
  return line;
}

// A status kind that agrees with the outcome, and success spelled Ok.
void ExpectConsistent(const RequestEnd& end) {
  // A status is ok exactly when the outcome is Done: an error status on Done fails, and so does an
  // ok status on any other outcome; the message is streamed only to explain a failure.
  EXPECT_EQ(end.status.ok(), end.outcome == RequestOutcome::Done) << end.status.message;
  // Each non-Done outcome must carry the error kinds listed under it; Failed accepts any kind, and
  // Done needs nothing beyond the ok check above.
  switch (end.outcome) {
    case RequestOutcome::Done:
      break;
    case RequestOutcome::Refused:
      EXPECT_TRUE(end.status.kind == ErrorKind::Protocol ||
                  end.status.kind == ErrorKind::BadArgument || end.status.kind == ErrorKind::Busy);
      break;
    case RequestOutcome::TimedOut:
    case RequestOutcome::Stalled:
      EXPECT_EQ(end.status.kind, ErrorKind::Timeout);
      break;
    case RequestOutcome::LineLost:
      EXPECT_EQ(end.status.kind, ErrorKind::Io);
      break;
    case RequestOutcome::Aborted:
      EXPECT_EQ(end.status.kind, ErrorKind::Aborted);
      break;
    case RequestOutcome::Failed:
      break;
  }
}

// ---- the tracker alone ---------------------------------------------------------------

const Status kTimedOut = Status::Error(ErrorKind::Timeout, "Send timeOut");
// These statuses are passed to End and Stop in the rows below; their kinds match what
// ExpectConsistent demands for TimedOut, Aborted and LineLost.
const Status kClosed = Status::Error(ErrorKind::Aborted, "the port was closed");
const Status kLost = Status::Error(ErrorKind::Io, "Connection lost");

// One path through the tracker: steps drives it call by call, trail is the recorder's expected
// lines, and inFlight is what Current() must return afterwards, nullopt when nothing is in flight.
struct TrackerCase {
  const char* name;
  std::function<void(OperationTracker&)> steps;
  std::vector<std::string> trail;  // messages and ends, in order
  std::optional<std::uint8_t> inFlight;
};
// Lets gtest name a failing row by its name rather than dumping the struct's bytes.
void PrintTo(const TrackerCase& c, std::ostream* os) {
  *os << c.name;
}

// Holds no state; each row builds its own recorder and tracker, so rows cannot leak into one
// another.
class Tracker : public testing::TestWithParam<TrackerCase> {};

TEST_P(Tracker, EndsEachOperationOnce) {
  RecordingUi ui;
  // The tracker reports every end and message to this recorder, which is what the trail check
  // reads.
  OperationTracker tracker(ui);
  GetParam().steps(tracker);
  EXPECT_EQ(ui.trail, GetParam().trail);
  // Whatever the steps, the tracker must agree with the row on which request, if any, is still
  // running.
  EXPECT_EQ(tracker.Current(), GetParam().inFlight);
  for (const RequestEnd& end : ui.ends) ExpectConsistent(end);
  // Whatever the path, a later end reports the one still in flight and nothing else.
  const std::size_t ended = ui.ends.size();
  // If something is in flight, this End reports it, and the Stop that follows finds nothing left
  // to stop; if nothing is in flight, neither call reports anything.
  tracker.End(RequestOutcome::TimedOut, kTimedOut);
  tracker.Stop(RequestOutcome::Aborted, kClosed, false);
  // So at most one extra end may appear, and only when the row left an operation running.
  EXPECT_EQ(ui.ends.size(), ended + (GetParam().inFlight ? 1u : 0u));
}

// Each row runs as its own test, named after its name field.
INSTANTIATE_TEST_SUITE_P(
    Paths, Tracker,
    testing::Values(TrackerCase{"AnswerEndsIt",
                                [](OperationTracker& ops) {
                                  ops.Begin(cmd::kSelfTest);
                                  // StartAnswer returns the in-flight request that the answer's
                                  // code belongs to; here the codes match, so it returns the
                                  // self-test code.
                                  EXPECT_EQ(ops.StartAnswer(cmd::kSelfTest), cmd::kSelfTest);
                                  ops.EndByAnswer(RequestOutcome::Done);
                                  // EndByAnswer has already ended the operation, so FinishAnswer
                                  // reports it as no longer running.
                                  EXPECT_FALSE(ops.FinishAnswer()) << "ended, so not left running";
                                },
                                {End(cmd::kSelfTest, "Done")},
                                std::nullopt},
                    TrackerCase{"AnswerOfAnotherRequestEndsNothing",
                                [](OperationTracker& ops) {
                                  ops.Begin(cmd::kSelfTest);
                                  // A clock answer while a self test is in flight belongs to
                                  // nothing, so the EndByAnswer and RefuseByAnswer after it report
                                  // nothing and the self test stays current.
                                  ops.StartAnswer(cmd::kReadClock);
                                  ops.EndByAnswer(RequestOutcome::Done);
                                  ops.RefuseByAnswer("stray");
                                  EXPECT_FALSE(ops.FinishAnswer());
                                },
                                {},
                                cmd::kSelfTest},
                    TrackerCase{"RecordReadGoesOnWithTheClock",
                                [](OperationTracker& ops) {
                                  ops.Begin(cmd::kReadRecord);
                                  ops.StartAnswer(cmd::kReadRecord);
                                  // The record answer does not end the read: FinishAnswer returns
                                  // true, meaning the operation goes on and waits for the clock
                                  // answer.
                                  EXPECT_TRUE(ops.FinishAnswer()) << "answered and left running";
                                  ops.StartAnswer(cmd::kReadClock);
                                  // The clock answer ends the operation, and the end is reported
                                  // under the record read's code, as the trail shows.
                                  ops.EndByAnswer(RequestOutcome::Done);
                                  ops.FinishAnswer();
                                },
                                {End(cmd::kReadRecord, "Done")},
                                std::nullopt},
                    TrackerCase{"WriteRefusedByTheStation",
                                [](OperationTracker& ops) {
                                  ops.Begin(cmd::kWriteRequest);
                                  ops.StartAnswer(cmd::kWriteFail);
                                  // A write-fail answer refuses the write request; the second
                                  // refusal finds the operation already ended and reports nothing.
                                  ops.RefuseByAnswer("Write Fail");
                                  ops.RefuseByAnswer("Write Fail");
                                  ops.FinishAnswer();
                                },
                                {End(cmd::kWriteRequest, "Refused")},
                                std::nullopt},
                    TrackerCase{"RefusedCallLeavesTheOneInFlight",
                                [](OperationTracker& ops) {
                                  ops.Begin(cmd::kLogList);
                                  // With false as the last argument the refusal reports only its
                                  // end; in the call below, which leaves that argument out, the
                                  // text also appears as a message line before the end.
                                  ops.Refuse(cmd::kCertificateList, ErrorKind::Busy, "busy", false);
                                  // Neither refusal touches the log-list request, which is still
                                  // the one in flight afterwards.
                                  ops.Refuse(cmd::kSelfTest, ErrorKind::BadArgument, "not open");
                                },
                                {End(cmd::kCertificateList, "Refused"), "message not open",
                                 End(cmd::kSelfTest, "Refused")},
                                cmd::kLogList},
                    TrackerCase{"TimedOutOnce",
                                [](OperationTracker& ops) {
                                  ops.Begin(cmd::kDeviceType);
                                  ops.End(RequestOutcome::TimedOut, kTimedOut);
                                  // The second time-out finds nothing in flight and reports
                                  // nothing.
                                  ops.End(RequestOutcome::TimedOut, kTimedOut);
                                  // A late answer to the request that has already timed out finds
                                  // no operation to end.
                                  ops.StartAnswer(cmd::kDeviceType);  // a late answer
                                  ops.EndByAnswer(RequestOutcome::Done);
                                },
                                {End(cmd::kDeviceType, "TimedOut")},
                                std::nullopt},
                    TrackerCase{"NewerRequestAbortsTheOneInFlight",
                                [](OperationTracker& ops) {
                                  ops.Begin(cmd::kLogList);
                                  // A Begin for a different request first ends the running one as
                                  // Aborted, then makes the new one current.
                                  ops.Begin(cmd::kCertificateList);
                                },
                                {End(cmd::kLogList, "Aborted")},
                                cmd::kCertificateList},
                    TrackerCase{"SameKindAgainCarriesItOn",
                                [](OperationTracker& ops) {
                                  ops.Begin(cmd::kReadRecord);
                                  // A second Begin for the same request reports nothing and keeps
                                  // that request in flight.
                                  ops.Begin(cmd::kReadRecord);
                                },
                                {},
                                cmd::kReadRecord},
                    TrackerCase{"TornDownNow",
                                [](OperationTracker& ops) {
                                  ops.Begin(cmd::kCertificateList);
                                  // With false the stop reports its end at once, so nothing is
                                  // left in flight.
                                  ops.Stop(RequestOutcome::LineLost, kLost, false);
                                },
                                {End(cmd::kCertificateList, "LineLost")},
                                std::nullopt},
                    TrackerCase{"StoppedWithTheResultToComeEndsWithIt",
                                [](OperationTracker& ops) {
                                  ops.Begin(cmd::kLogFile);
                                  // With true the stop records its end without reporting it;
                                  // EndRecorded then shows that an end is waiting.
                                  ops.Stop(RequestOutcome::Aborted, kClosed, true);
                                  EXPECT_TRUE(ops.EndRecorded());
                                  // The first EndAsRecorded reports the recorded outcome and
                                  // status once; the second has nothing left to report.
                                  ops.EndAsRecorded();  // the receive's result
                                  ops.EndAsRecorded();
                                },
                                {End(cmd::kLogFile, "Aborted")},
                                std::nullopt},
                    TrackerCase{"RecordedEndReportedWhenANewerRequestComesFirst",
                                [](OperationTracker& ops) {
                                  ops.Begin(cmd::kLogFile);
                                  ops.Stop(RequestOutcome::LineLost, kLost, true);
                                  // A newer request of another kind reports the recorded end, with
                                  // its recorded outcome, before taking over.
                                  ops.Begin(cmd::kDeviceType);
                                },
                                {End(cmd::kLogFile, "LineLost")},
                                cmd::kDeviceType},
                    TrackerCase{"SameKindAgainDropsTheRecordedEnd",
                                [](OperationTracker& ops) {
                                  ops.Begin(cmd::kLogFile);
                                  ops.Stop(RequestOutcome::Aborted, kClosed, true);
                                  // The same request begun again discards the recorded end, so
                                  // only the Done below is ever reported.
                                  ops.Begin(cmd::kLogFile);
                                  EXPECT_FALSE(ops.EndRecorded());
                                  ops.End(RequestOutcome::Done);
                                },
                                {End(cmd::kLogFile, "Done")},
                                std::nullopt},
                    TrackerCase{"NothingInFlightReportsNothing",
                                [](OperationTracker& ops) {
                                  // With nothing in flight, every call is a no-op: no end, no
                                  // message, and StartAnswer returns nullopt.
                                  ops.End(RequestOutcome::Done);
                                  ops.Stop(RequestOutcome::Aborted, kClosed, true);
                                  EXPECT_FALSE(ops.EndRecorded());
                                  EXPECT_EQ(ops.StartAnswer(cmd::kReadClock), std::nullopt);
                                  ops.EndByAnswer(RequestOutcome::Done);
                                  EXPECT_FALSE(ops.FinishAnswer());
                                },
                                {},
                                std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- the engine ----------------------------------------------------------------------

class ExactlyOnce;

// One path through the engine: act drives it through the fixture, ends lists the expected end
// lines in order, and lateAnswer with latePayload is the answer the station sends again after the
// end.
struct OnceCase {
  const char* name;
  std::function<void(ExactlyOnce&)> act;
  std::vector<std::string> ends;  // in order
  // The station's answer sent again after the end, while the port is open.
  std::uint8_t lateAnswer;
  Bytes latePayload;
};
// Lets gtest name a failing row by its name.
void PrintTo(const OnceCase& c, std::ostream* os) {
  *os << c.name;
}

// The public helpers let each row's act lambda, which receives the fixture, drive the engine, the
// port and the clocks.
class ExactlyOnce : public EngineFixture, public testing::WithParamInterface<OnceCase> {
 public:
  Engine& Subject() { return engine; }
  // Takes the next request the port saw and checks its code; a failed ASSERT here returns only
  // from this helper, not from the test.
  void Sent(std::uint8_t request) {
    const auto r = TakeRequest();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, request);
  }
  void Answer(std::uint8_t code, const Bytes& payload) { EngineFixture::Answer(code, payload); }
  // Advances the window timers while the station sends nothing, so any time-out due within span
  // fires.
  void Silence(std::chrono::milliseconds span) { timers.Advance(span); }
  void LoseLine() {
    {
      // The flag is set under the port's mutex, and waiters are notified so the engine's side of
      // the port sees the loss; the lock is released before the loop runs, so the engine can take
      // the mutex.
      std::lock_guard lock(port->mutex);
      port->lost = true;
      port->changed.notify_all();
    }
    // Runs the event loop until the engine reports the port closed, failing after 5 s.
    ASSERT_TRUE(loop.RunUntil([&] { return !engine.PortOpen(); }, 5s));
  }
  // A log save run whose first file the station has accepted: the worker is receiving.
  void SaveAccepted() {
    engine.SaveLogs({"A.LOG"}, folder);
    // The save first sends a log-file request; the {1} answer accepts it, after which the receive
    // must be armed.
    Sent(cmd::kLogFile);
    EngineFixture::Answer(cmd::kLogFile, {1});
    ASSERT_TRUE(hooks.Flags().logReceiveArmed.load());
  }
  void UntilEnded() {
    // Runs the transfer worker on its virtual clock until any end has been reported, failing if
    // none comes.
    ASSERT_TRUE(RunTransferUntil([&] { return !ui.ends.empty(); }));
  }
  std::vector<std::string> Ends() const {
    // Keeps only the trail lines that start with "end ", so messages and state changes do not
    // affect the comparison.
    std::vector<std::string> ends;
    for (const std::string& line : ui.trail) {
      if (line.starts_with("end ")) ends.push_back(line);
    }
    return ends;
  }

  // One folder per process and per test, so parallel runs and separate rows never share files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("ql-once-" + std::to_string(::getpid()) + "-" +
       testing::UnitTest::GetInstance()->current_test_info()->name());

 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder);
    // Identify ends with one reported end, the device-type query, which is asserted and then
    // cleared so each row sees only its own ends.
    Identify(3);  // a pump station: no automatic read
    ASSERT_EQ(ui.ends.size(), 1u);
    ui.trail.clear();
    ui.ends.clear();
  }
  // Removes the folder together with anything a log save wrote into it.
  void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_P(ExactlyOnce, NothingMoreAfterTheEnd) {
  const OnceCase& c = GetParam();
  c.act(*this);
  // First check: exactly the expected ends, in order, as the act returns.
  ASSERT_EQ(Ends(), c.ends) << "as the operation ended";
  // Every time-out the engine keeps runs out, the station answers late, the port closes.
  RunTransferUntil([&] { return !hooks.LogSaveRunning() && !hooks.FirmwareUploadRunning(); });
  // Sixty seconds is longer than any time-out these rows rely on (the longest wait in them is 20.5
  // s), so every pending timer fires.
  timers.Advance(60s);
  // Rows that closed the port skip this; otherwise the station answers again, more time passes,
  // and the port is closed.
  if (engine.PortOpen()) {
    EngineFixture::Answer(c.lateAnswer, c.latePayload);
    timers.Advance(60s);
    engine.OpenCloseButton(std::nullopt);
  }
  // The second check: nothing after the end may add an end.
  EXPECT_EQ(Ends(), c.ends) << "after the end";
  for (const RequestEnd& end : ui.ends) ExpectConsistent(end);
}

// Serves as the clock answer and as the late payload of the clock rows.
const Bytes kClock = ClockPayload(2021, 3, 4, 5, 6, 7);

INSTANTIATE_TEST_SUITE_P(
    Paths, ExactlyOnce,
    testing::Values(OnceCase{"Answered",
                             [](ExactlyOnce& s) {
                               s.Subject().ReadStationClock();
                               s.Sent(cmd::kReadClock);
                               // The valid clock answer ends the read as Done.
                               s.Answer(cmd::kReadClock, kClock);
                             },
                             {End(cmd::kReadClock, "Done")},
                             cmd::kReadClock,
                             kClock},
                    OnceCase{"RefusedByTheStation",
                             [](ExactlyOnce& s) {
                               s.Subject().EthernetLinkTest();
                               s.Sent(cmd::kEthernetLinkTest);
                               // A {1} answer to the link test is a refusal, which the other suite
                               // names as the link being down.
                               s.Answer(cmd::kEthernetLinkTest, {1});
                             },
                             {End(cmd::kEthernetLinkTest, "Refused")},
                             cmd::kEthernetLinkTest,
                             {0}},
                    OnceCase{"RefusedOnAClosedPort",
                             [](ExactlyOnce& s) {
                               // After Disconnect the port is closed, so the self test is refused
                               // at once without a request going out.
                               s.Subject().Disconnect();
                               s.Subject().SelfTest();
                             },
                             {End(cmd::kSelfTest, "Refused")},
                             cmd::kSelfTest,
                             {}},
                    OnceCase{"RefusedWhileAnotherIsInFlight",
                             [](ExactlyOnce& s) {
                               s.Subject().ReadStationClock();
                               // The self test is refused because the clock read is in flight;
                               // that refusal is reported first, and the clock read then ends on
                               // its own answer.
                               s.Subject().SelfTest();
                               s.Sent(cmd::kReadClock);
                               s.Answer(cmd::kReadClock, kClock);
                             },
                             {End(cmd::kSelfTest, "Refused"), End(cmd::kReadClock, "Done")},
                             cmd::kSelfTest,
                             {}},
                    OnceCase{"ShortRequestTimedOut",
                             [](ExactlyOnce& s) {
                               s.Subject().GetIpAddress();
                               // 20.5 s is just past the IP-address request's time-out, which lies
                               // between 20 and 20.2 s.
                               s.Silence(20500ms);
                             },
                             {End(cmd::kIpAddress, "TimedOut")},
                             cmd::kIpAddress,
                             {10, 0, 0, 1}},
                    OnceCase{"LongRequestTimedOut",
                             [](ExactlyOnce& s) {
                               s.Subject().SetStationClock({2021, 3, 4, 5, 6, 7});
                               // Setting the clock times out within 5.5 s, far sooner than the
                               // IP-address request.
                               s.Silence(5500ms);
                             },
                             {End(cmd::kSetClock, "TimedOut")},
                             cmd::kSetClock,
                             kClock},
                    OnceCase{"IdentifyTimedOutClosesThePort",
                             [](ExactlyOnce& s) {
                               // The port is closed first and then opened on "fake", so a new
                               // device-type query goes out; with no answer, its time-out closes
                               // the port.
                               s.Subject().OpenCloseButton(std::nullopt);
                               s.Subject().OpenCloseButton(std::string("fake"));
                               s.Silence(20500ms);
                             },
                             {End(cmd::kDeviceType, "TimedOut")},
                             cmd::kDeviceType,
                             {3}},
                    OnceCase{"Abandoned",
                             [](ExactlyOnce& s) {
                               s.Subject().RefreshCertificateList();
                               // The second abandon finds nothing in flight, so only one TimedOut
                               // end is reported.
                               s.Subject().AbandonRequest();
                               s.Subject().AbandonRequest();
                             },
                             {End(cmd::kCertificateList, "TimedOut")},
                             cmd::kCertificateList,
                             Bytes(protocol::kCertificateListHeaderSize, 0)},
                    OnceCase{"TornDownByClose",
                             [](ExactlyOnce& s) {
                               s.Subject().RefreshLogList();
                               // Closing the port tears down the log-list request, which ends as
                               // Aborted.
                               s.Subject().OpenCloseButton(std::nullopt);
                             },
                             {End(cmd::kLogList, "Aborted")},
                             cmd::kLogList,
                             {}},
                    OnceCase{"TornDownByALostLine",
                             [](ExactlyOnce& s) {
                               s.Subject().RefreshCertificateList();
                               // Losing the line ends the certificate-list request as LineLost.
                               s.LoseLine();
                             },
                             {End(cmd::kCertificateList, "LineLost")},
                             cmd::kCertificateList,
                             {}},
                    OnceCase{"StoppedByDisconnect",
                             [](ExactlyOnce& s) {
                               s.Subject().ReadStationClock();
                               // Disconnect stops the clock read, which ends as Aborted.
                               s.Subject().Disconnect();
                             },
                             {End(cmd::kReadClock, "Aborted")},
                             cmd::kReadClock,
                             {}},
                    // The station restarts: the port is torn down and opened again, and the device
                    // type query that follows is an operation of its own.
                    OnceCase{"FactoryDefaultReconnects",
                             [](ExactlyOnce& s) {
                               s.Subject().FactoryDefault();
                               s.Sent(cmd::kFactoryDefault);
                               // The factory-default answer ends its operation; the reconnect then
                               // sends a device-type query of its own, which the {3} answer ends.
                               s.Answer(cmd::kFactoryDefault, {});
                               s.Sent(cmd::kDeviceType);
                               s.Answer(cmd::kDeviceType, {3});
                             },
                             {End(cmd::kFactoryDefault, "Done"), End(cmd::kDeviceType, "Done")},
                             cmd::kDeviceType,
                             {3}},
                    // The close cannot end a running receive at once: its result ends the run,
                    // once, with why it was stopped.
                    OnceCase{"LogReceiveClosedEndsWithItsResult",
                             [](ExactlyOnce& s) {
                               s.SaveAccepted();
                               // The close cannot end the receive itself; the end arrives only
                               // when the transfer worker's receive returns its result.
                               s.Subject().OpenCloseButton(std::nullopt);
                               // Runs the worker until that result has been reported as the single
                               // end.
                               s.UntilEnded();
                             },
                             {End(cmd::kLogFile, "Aborted")},
                             cmd::kLogFile,
                             {}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ql::engine
