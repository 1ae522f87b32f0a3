// The response table's handlers: device type, reads, writes, clock and service answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "records/docking_info.h"
#include "tests/engine/engine_fixture.h"

namespace ql::engine {
namespace {

using namespace std::chrono_literals;
using testsupport::Bytes;
using testsupport::ClockPayload;
using testsupport::EngineFixture;
using testsupport::Request;

// Byte i is seed + 3*i, wrapping at 256: Pattern(4, 7) is {7, 10, 13, 16}. Different seeds give
// different contents, so a test can tell which answer filled a page.
Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 3);
  return b;
}

// Decodes a request's payload, so its target and time can be checked.
RequestBlock BlockOf(const Request& r) {
  return RequestBlock::FromBytes(r.payload);
}

using Dispatch = EngineFixture;

// Fields: the station's type answer, the page its detector record fills, the target in the
// detector read's block, and the detector record's size.
struct SequenceCase {
  const char* name;
  int type;
  RecordType detector;
  std::int32_t detectorTarget;
  std::size_t detectorSize;
};
void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.name;
}

class AutomaticRead : public EngineFixture, public testing::WithParamInterface<SequenceCase> {};

TEST_P(AutomaticRead, DetectorThenDockingThenClock) {
  const SequenceCase& c = GetParam();
  // The test fixes the PC time so that the expected block time can be built from the same value
  // with SetLocalTime.
  clock.now = 1457172000;  // the PC's time goes into every request block
  ASSERT_TRUE(Open());
  // Answering the type starts the automatic sequence: the detector read, then the docking read,
  // then a clock read.
  Answer(cmd::kDeviceType, {static_cast<std::uint8_t>(c.type)});
  EXPECT_EQ(engine.StationType(), static_cast<DeviceType>(c.type));
  EXPECT_TRUE(ui.pagesEnabled);
  EXPECT_EQ(ui.tabItemsFor.back(), static_cast<DeviceType>(c.type));

  auto detectorRead = TakeRequest();
  ASSERT_TRUE(detectorRead);
  EXPECT_EQ(detectorRead->code, cmd::kReadRecord);
  EXPECT_EQ(BlockOf(*detectorRead).target, c.detectorTarget);
  RequestBlock expected;
  expected.SetLocalTime(clock.now);
  EXPECT_EQ(BlockOf(*detectorRead).time, expected.time);

  const Bytes detector = Pattern(c.detectorSize, 7);
  Answer(cmd::kReadRecord, detector);
  EXPECT_EQ(ui.pages[c.detector], detector);

  auto dockingRead = TakeRequest();
  ASSERT_TRUE(dockingRead);
  EXPECT_EQ(dockingRead->code, cmd::kReadRecord);
  EXPECT_EQ(BlockOf(*dockingRead).target, protocol::kTargetDocking);

  const Bytes docking = Pattern(64, 1);
  Answer(cmd::kReadRecord, docking);
  EXPECT_EQ(ui.pages[RecordType::Docking], docking);
  // After the docking answer the docking page is selected, whatever page was selected before.
  EXPECT_EQ(ui.selectedRecord, RecordType::Docking);

  auto clockRead = TakeRequest();
  ASSERT_TRUE(clockRead);
  EXPECT_EQ(clockRead->code, cmd::kReadClock);
  EXPECT_EQ(clockRead->payload, dockingRead->payload) << "the clock read carries the same block";
  // No message appears until the clock answers.
  EXPECT_TRUE(ui.messages.empty());

  Answer(cmd::kReadClock, ClockPayload(2016, 3, 5, 10, 0, 0));
  // "Read complete" comes only with the clock answer. LastCommand being 0 and no request in flight
  // mean that nothing more is pending.
  EXPECT_EQ(ui.messages, std::vector<std::string>{"   Read complete   "});
  EXPECT_TRUE(engine.StationClockKnown());
  EXPECT_EQ(hooks.LastCommand(), 0);
  EXPECT_FALSE(ui.requestInFlight);
}

// Type 1 reads target 1 into SingleGas with 112 bytes; type 2 reads target 2 into MultiGas with
// 100 bytes.
INSTANTIATE_TEST_SUITE_P(Families, AutomaticRead,
                         testing::Values(SequenceCase{"SingleGas", 1, RecordType::SingleGas, 1,
                                                      112},
                                         SequenceCase{"MultiGas", 2, RecordType::MultiGas, 2, 100}),
                         [](const auto& row) { return std::string(row.param.name); });

// The automatic sequence goes on even with the detector page selected. TakeRequest drains the
// detector read, the second answer fills the docking page, and the other detector page is never
// filled.
TEST_F(Dispatch, DetectorReadContinuesWithDockingEvenOnTheDetectorTab) {
  Identify(2);
  ui.selectedRecord = RecordType::MultiGas;
  TakeRequest();
  Answer(cmd::kReadRecord, Pattern(100, 2));
  Answer(cmd::kReadRecord, Pattern(64, 3));
  EXPECT_EQ(ui.pages[RecordType::Docking], Pattern(64, 3));
  EXPECT_FALSE(ui.pages.count(RecordType::SingleGas));
}

// Type 3 is a pump station, whose pages stay enabled, and an unknown type disables them; neither
// starts a read or the pacer. ui is reset and the port closed between cases, so each Identify
// starts afresh.
TEST_F(Dispatch, PumpAndUnknownStationsStartNoRead) {
  struct Case {
    int answered;
    DeviceType type;
    const char* message;
    bool pagesEnabled;
  };
  for (const Case& c : {Case{3, DeviceType::Pump, "Device Type : Docking for PUMP", true},
                        Case{5, DeviceType::None, "Unknown Device Type !!", false}}) {
    SCOPED_TRACE(c.answered);
    ui = {};
    Identify(c.answered);
    EXPECT_EQ(engine.StationType(), c.type);
    EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(ui.pagesEnabled, c.pagesEnabled);
    EXPECT_EQ(hooks.LastCommand(), 0) << "no read follows";
    EXPECT_FALSE(hooks.Pacer().Running());
    engine.OpenCloseButton(std::nullopt);  // close again
  }
}

// A pump station has no automatic read, so this page read of docking is the only read; after the
// record arrives, a clock read with the same block follows.
TEST_F(Dispatch, PageReadOfDockingShowsTheRecordThenReadsTheClock) {
  Identify(3);
  ui.messages.clear();
  engine.PageRead(RecordType::Docking);
  auto read = TakeRequest();
  ASSERT_TRUE(read);
  EXPECT_EQ(BlockOf(*read).target, protocol::kTargetDocking);
  Answer(cmd::kReadRecord, Pattern(64, 9));
  EXPECT_EQ(ui.pages[RecordType::Docking], Pattern(64, 9));
  auto clockRead = TakeRequest();
  ASSERT_TRUE(clockRead);
  EXPECT_EQ(clockRead->code, cmd::kReadClock);
  EXPECT_EQ(clockRead->payload, read->payload);
}

// The automatic sequence is run to its end first. A detector page read then ends with "Read
// complete" and sends nothing further.
TEST_F(Dispatch, PageReadOfADetectorEndsWithReadComplete) {
  Identify(1);
  TakeRequest();
  Answer(cmd::kReadRecord, Pattern(112, 1));
  Answer(cmd::kReadRecord, Pattern(64, 1));
  Answer(cmd::kReadClock, ClockPayload(2020, 1, 2, 3, 4, 5));
  ui.messages.clear();
  ui.selectedRecord = RecordType::SingleGas;
  engine.PageRead(RecordType::SingleGas);
  Answer(cmd::kReadRecord, Pattern(112, 5));
  EXPECT_EQ(ui.pages[RecordType::SingleGas], Pattern(112, 5));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"   Read complete   "});
  EXPECT_EQ(hooks.LastCommand(), 0) << "a page read does not go on to the docking record";
}

struct LengthCase {
  const char* name;
  int type;
  RecordType record;  // the page selected, and its Read
  std::size_t length;
  const char* message;
};
void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadLength : public EngineFixture, public testing::WithParamInterface<LengthCase> {};

// The page read's answer has the wrong length: the page stays empty, one message says why, and
// progress drops to 0.
TEST_P(ReadLength, WrongLengthLeavesThePageAndSaysWhy) {
  const LengthCase& c = GetParam();
  Identify(c.type);
  // Let the automatic sequence end first when there is one.
  if (c.type == 1 || c.type == 2) {
    Answer(cmd::kReadRecord, Pattern(c.type == 1 ? 112 : 100, 1));
    Answer(cmd::kReadRecord, Pattern(64, 1));
    Answer(cmd::kReadClock, ClockPayload(2020, 1, 2, 3, 4, 5));
  }
  ui.messages.clear();
  ui.pages.clear();
  ui.selectedRecord = c.record;
  engine.PageRead(c.record);
  Answer(cmd::kReadRecord, Pattern(c.length, 4));
  EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
  EXPECT_TRUE(ui.pages.empty());
  EXPECT_EQ(ui.progress.back(), 0);
}

// A one-byte detector answer, or a detector read on a pump station, gives the mismatch message;
// other wrong sizes give "Read failure". A MultiGas station must answer 100 bytes, not 112, and a
// docking answer must be exactly 64 bytes.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReadLength,
    testing::Values(LengthCase{"DetectorOneByte", 1, RecordType::SingleGas, 1,
                               "Device Type Mismatch \n (Close port and re-open)"},
                    LengthCase{"DetectorFiftyBytes", 1, RecordType::SingleGas, 50, "Read failure"},
                    LengthCase{"MultiGasGetsSingleGasSize", 2, RecordType::MultiGas, 112,
                               "Read failure"},
                    LengthCase{"PumpStationHasNoDetector", 3, RecordType::SingleGas, 100,
                               "Device Type Mismatch \n (Close port and re-open)"},
                    LengthCase{"DockingSixtyThree", 1, RecordType::Docking, 63, "Read failure"},
                    LengthCase{"DockingSixtyFive", 3, RecordType::Docking, 65, "Read failure"}),
    [](const auto& row) { return std::string(row.param.name); });

struct ReadBackCase {
  const char* name;
  int type;
  RecordType record;
  std::int32_t target;
  std::size_t size;
};
void PrintTo(const ReadBackCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadBack : public EngineFixture, public testing::WithParamInterface<ReadBackCase> {
 protected:
  // Identifies the station and lets its automatic read end.
  void Ready(int type) {
    // Runs the automatic read to its end for detector stations, then clears messages, pages and
    // ends, so that only the read-back's effects are checked.
    Identify(type);
    if (type == 1 || type == 2) {
      Answer(cmd::kReadRecord, Pattern(type == 1 ? 112 : 100, 1));
      Answer(cmd::kReadRecord, Pattern(64, 1));
      Answer(cmd::kReadClock, ClockPayload(2020, 1, 2, 3, 4, 5));
    }
    ui.messages.clear();
    ui.pages.clear();
    ui.ends.clear();
  }
};

// The record comes back to the front end, not to the page, with no message, and the read
// ends there: no clock read follows a docking station record.
TEST_P(ReadBack, GivesTheStoredRecordQuietly) {
  const ReadBackCase& c = GetParam();
  Ready(c.type);
  // No page is selected, which shows that the read-back does not depend on the selected page.
  ui.selectedRecord = std::nullopt;  // whatever page is selected
  engine.ReadBack(c.record);
  auto read = TakeRequest();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->code, cmd::kReadRecord);
  EXPECT_EQ(BlockOf(*read).target, c.target);
  Answer(cmd::kReadRecord, Pattern(c.size, 6));
  // The record goes to readBack, not to pages. Exactly one end is reported, for the read request,
  // with outcome Done.
  EXPECT_EQ(ui.readBack[c.record], Pattern(c.size, 6));
  EXPECT_TRUE(ui.pages.empty());
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(hooks.LastCommand(), 0);
  ASSERT_EQ(ui.ends.size(), 1u);
  EXPECT_EQ(ui.ends[0].request, cmd::kReadRecord);
  EXPECT_EQ(ui.ends[0].outcome, RequestOutcome::Done);
}

TEST_P(ReadBack, AnswerOfAnotherSizeIsRefusedQuietly) {
  const ReadBackCase& c = GetParam();
  Ready(c.type);
  engine.ReadBack(c.record);
  // One byte short is refused: readBack gets no entry, no message appears, and the end is reported
  // as Refused.
  Answer(cmd::kReadRecord, Pattern(c.size - 1, 6));
  EXPECT_FALSE(ui.readBack.count(c.record));
  EXPECT_TRUE(ui.pages.empty());
  EXPECT_TRUE(ui.messages.empty());
  ASSERT_EQ(ui.ends.size(), 1u);
  EXPECT_EQ(ui.ends[0].outcome, RequestOutcome::Refused);
}

// A page Read started over a read-back is refused: the answer is the read-back's, and the
// page is not filled behind the technician's back.
TEST_P(ReadBack, PageReadOverItIsRefused) {
  const ReadBackCase& c = GetParam();
  Ready(c.type);
  ui.selectedRecord = c.record;
  // operator[] inserts an empty page after Ready's clear, so before is empty, and the last checks
  // show that the read-back's answer did not land on the page.
  const Bytes before = ui.pages[c.record];
  engine.ReadBack(c.record);
  ui.ends.clear();
  engine.PageRead(c.record);
  // The page read is refused at once with a Busy status, while the read-back already in flight
  // goes on and receives the answer.
  ASSERT_EQ(ui.ends.size(), 1u);
  EXPECT_EQ(ui.ends[0].outcome, RequestOutcome::Refused);
  EXPECT_EQ(ui.ends[0].status.kind, base::ErrorKind::Busy);
  Answer(cmd::kReadRecord, Pattern(c.size, 8));
  EXPECT_EQ(ui.pages[c.record], before);
  EXPECT_EQ(ui.readBack[c.record], Pattern(c.size, 8));
}

// Docking is read on a pump station at the docking target with 64 bytes; the detectors use targets
// 1 and 2 with 112 and 100 bytes.
INSTANTIATE_TEST_SUITE_P(
    Records, ReadBack,
    testing::Values(ReadBackCase{"Docking", 3, RecordType::Docking, protocol::kTargetDocking, 64},
                    ReadBackCase{"SingleGas", 1, RecordType::SingleGas, 1, 112},
                    ReadBackCase{"MultiGas", 2, RecordType::MultiGas, 2, 100}),
    [](const auto& row) { return std::string(row.param.name); });

// With the port closed, a read-back is refused without sending anything.
TEST_F(Dispatch, ReadBackWithThePortClosedIsRefused) {
  engine.ReadBack(RecordType::Docking);
  ASSERT_EQ(ui.ends.size(), 1u);
  EXPECT_EQ(ui.ends[0].outcome, RequestOutcome::Refused);
  EXPECT_FALSE(ui.readBack.count(RecordType::Docking));
}

// A write, then its read-back: the engine compares what the station holds with what the
// write sent, and reports one result just before the read-back's end.
TEST_F(Dispatch, ReadBackResultComparesWithWhatTheWriteSent) {
  records::DockingInfoRecord written;
  // The record is 64 bytes with the location BAY7; its bytes are what the write sends and what
  // each case's answer starts from.
  written.SetLength(64);
  written.SetLocation("BAY7");
  const Bytes sent(written.bytes.begin(), written.bytes.end());
  struct Case {
    const char* name;
    // What the station answers with, from what it was sent; nothing: no answer at all.
    std::function<std::optional<Bytes>(Bytes)> answer;
    RequestOutcome outcome;
    bool identical;
    std::vector<std::string> differing;  // labels, in page order
    bool hiddenBytesDiffer;
  };
  // The offsets come from the comments on the test's own edits: byte 20 lies inside the shown
  // location, and byte 31 lies past its end, so only the hidden-bytes flag changes.
  const Case cases[] = {
      {"Identical", [](Bytes b) { return b; }, RequestOutcome::Done, true, {}, false},
      {"ShownFieldDiffers",
       [](Bytes b) {
         b[20] = 'C';  // the location's first letter
         return b;
       },
       RequestOutcome::Done,
       false,
       {"Location"},
       false},
      {"OnlyHiddenBytesDiffer",
       [](Bytes b) {
         b[31] = 'X';  // after the location's end: no field shows it
         return b;
       },
       RequestOutcome::Done,
       false,
       {},
       true},
      {"WrongSize",
       [](Bytes b) {
         b.pop_back();
         return b;
       },
       RequestOutcome::Refused,
       false,
       {},
       false},
      {"NoAnswer",
       [](Bytes) { return std::optional<Bytes>(); },
       RequestOutcome::TimedOut,
       false,
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui = {};
    // Each case writes the page to a pump station: {0} answers the write request as ready, and {1}
    // answers the data. The page is then overwritten, which proves the comparison uses what was
    // sent.
    Identify(3);
    ui.pages[RecordType::Docking] = sent;
    engine.PageWrite(RecordType::Docking);
    Answer(cmd::kWriteRequest, {0});
    Answer(cmd::kWriteData, {1});
    ui.trail.clear();
    ui.messages.clear();
    ui.pages[RecordType::Docking] = Bytes(64, 0);  // the page changes after the write
    engine.ReadBack(RecordType::Docking);
    ASSERT_TRUE(TakeRequest());
    if (const std::optional<Bytes> answer = c.answer(sent)) {
      Answer(cmd::kReadRecord, *answer);
    } else {
      // With no answer, the fake timers advance one second at a time, up to 60 seconds, until a
      // result appears; it must then come as TimedOut.
      for (int s = 0; s < 60 && ui.readBackResults.empty(); ++s) timers.Advance(1s);
    }
    ASSERT_EQ(ui.readBackResults.size(), 1u);
    const ReadBackResult& r = ui.readBackResults[0];
    EXPECT_EQ(r.type, RecordType::Docking);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.status.ok(), c.outcome == RequestOutcome::Done);
    EXPECT_EQ(r.sent, sent) << "what the write sent, not what the page shows now";
    // stored holds the answer only when the read was Done; it is empty when refused or timed out.
    EXPECT_EQ(r.stored, c.outcome == RequestOutcome::Done ? *c.answer(sent) : Bytes{});
    EXPECT_EQ(r.identical, c.identical);
    std::vector<std::string> labels;
    for (const auto& d : r.differences) labels.push_back(d.label);
    EXPECT_EQ(labels, c.differing);
    EXPECT_EQ(r.hiddenBytesDiffer, c.hiddenBytesDiffer);
    // The result comes before the end of the read, which ends as the result says.
    ASSERT_FALSE(ui.ends.empty());
    EXPECT_EQ(ui.ends.back().request, cmd::kReadRecord);
    EXPECT_EQ(ui.ends.back().outcome, c.outcome);
    // In the trail, the "read back" result entry must come before the read's end entry.
    const auto result = std::ranges::find(ui.trail, "read back");
    const auto end = std::ranges::find_if(
        ui.trail, [](const std::string& t) { return t.starts_with("end 33"); });
    EXPECT_LT(result, end);
    // Closing between cases keeps each case's Identify starting on a closed port.
    engine.OpenCloseButton(std::nullopt);
  }
}

// A read-back refused at once, or cut off by a close, still reports its result: failed.
TEST_F(Dispatch, ReadBackThatCannotHappenReportsAFailedResult) {
  // A refused read-back still reports a result, marked as failed and carrying the record type.
  engine.ReadBack(RecordType::MultiGas);  // the port is closed
  ASSERT_EQ(ui.readBackResults.size(), 1u);
  EXPECT_TRUE(ui.readBackResults[0].Failed());
  EXPECT_EQ(ui.readBackResults[0].type, RecordType::MultiGas);
  EXPECT_EQ(ui.readBackResults[0].outcome, RequestOutcome::Refused);

  Identify(3);
  ui.readBackResults.clear();
  engine.ReadBack(RecordType::Docking);
  // The second read-back is refused and reports at once; the first one's result comes only when
  // the close aborts it, and with nothing stored.
  engine.ReadBack(RecordType::Docking);  // refused: one is in flight, which goes on
  ASSERT_EQ(ui.readBackResults.size(), 1u);
  EXPECT_EQ(ui.readBackResults[0].outcome, RequestOutcome::Refused);
  engine.OpenCloseButton(std::nullopt);  // CLOSE under the first one
  ASSERT_EQ(ui.readBackResults.size(), 2u);
  EXPECT_EQ(ui.readBackResults[1].outcome, RequestOutcome::Aborted);
  EXPECT_TRUE(ui.readBackResults[1].stored.empty());
}

// A {0} answer to the write request moves progress to 20 and sends the page's bytes as write data;
// a {1} answer to that data completes with the record's name.
TEST_F(Dispatch, WriteSendsThePageRecordAfterTheStationIsReady) {
  Identify(3);
  ui.messages.clear();
  ui.pages[RecordType::Docking] = Pattern(64, 11);
  engine.PageWrite(RecordType::Docking);
  auto request = TakeRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->code, cmd::kWriteRequest);
  EXPECT_EQ(BlockOf(*request).target, protocol::kTargetDocking);
  Answer(cmd::kWriteRequest, {0});
  EXPECT_EQ(ui.progress.back(), 20);
  auto data = TakeRequest();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->code, cmd::kWriteData);
  EXPECT_EQ(data->payload, Pattern(64, 11));
  Answer(cmd::kWriteData, {1});
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Write complete (Docking Info)"});
}

// The same {0} answer that readies a docking write refuses a detector write on a pump station, and
// no data is sent.
TEST_F(Dispatch, DetectorWriteRefusedByAOneByteReadyAnswer) {
  Identify(3);
  ui.messages.clear();
  ui.selectedRecord = RecordType::SingleGas;
  engine.PageWrite(RecordType::SingleGas);
  Answer(cmd::kWriteRequest, {0});
  EXPECT_EQ(ui.messages,
            std::vector<std::string>{"Device Type Mismatch \n (Close port and re-open)"});
  EXPECT_EQ(hooks.LastCommand(), 0) << "nothing is sent";
}

TEST_F(Dispatch, WriteAnswers) {
  struct Case {
    const char* name;
    int type;
    std::optional<RecordType> record;  // the page selected
    std::uint8_t code;
    Bytes payload;
    const char* message;  // nullptr: none
    int progress;
  };
  const Case cases[] = {
      {"DockingLinked",
       3,
       RecordType::Docking,
       cmd::kWriteData,
       {1},
       "Write complete (Docking Info)",
       100},
      {"DockingUnlinked",
       3,
       RecordType::Docking,
       cmd::kWriteData,
       {0},
       "Write complete \n(Docking USB not connected)",
       100},
      {"DetectorUnlinked",
       1,
       RecordType::SingleGas,
       cmd::kWriteData,
       {2},
       "Write complete \n(Docking USB not connected)",
       100},
      {"NoPayloadIsNotLinked",
       3,
       RecordType::Docking,
       cmd::kWriteData,
       {},
       "Write complete \n(Docking USB not connected)",
       100},
      {"SingleGas",
       1,
       RecordType::SingleGas,
       cmd::kWriteData,
       {1},
       "Write complete (TKL Info)",
       100},
      {"MultiGas", 2, RecordType::MultiGas, cmd::kWriteData, {1}, "Write complete (RVX Info)", 100},
      {"LogTabSaysNothing", 2, std::nullopt, cmd::kWriteData, {1}, nullptr, 100},
      {"Refused",
       1,
       RecordType::Docking,
       cmd::kWriteFail,
       {},
       "Write fail (Device is different)",
       0},
  };
  // For detector stations, the automatic detector read is taken and the transmitter stopped, so
  // that it cannot interfere. SendCommand puts write data out directly, and only the answer is
  // checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui = {};
    Identify(c.type);
    if (c.type != 3) {
      TakeRequest();
      hooks.StopTransmitter();
    }
    ui.messages.clear();
    ui.selectedRecord = c.record;
    // The message follows the answer and the selected page: {1} means linked, while {0}, {2} or an
    // empty payload means not connected. No selected page gives no message, and a write-fail
    // answer gives the fail message and progress 0.
    hooks.SendCommand(cmd::kWriteData, Bytes(64, 0));  // the record is out
    Answer(c.code, c.payload);
    EXPECT_EQ(ui.messages,
              c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    EXPECT_EQ(ui.progress.back(), c.progress);
    engine.OpenCloseButton(std::nullopt);
  }
}

TEST_F(Dispatch, UnknownCodeIsSkippedAndTheNextFrameHandled) {
  ASSERT_TRUE(Open());
  // The frame with an unknown code and a device-type frame arrive in one chunk. The first frame is
  // skipped, and the second still identifies a pump station.
  Bytes both = testsupport::AnswerFrame(0x36, {1, 2});
  const Bytes type = testsupport::AnswerFrame(cmd::kDeviceType, {3});
  both.insert(both.end(), type.begin(), type.end());
  Station(both);
  EXPECT_EQ(engine.StationType(), DeviceType::Pump);
}

TEST_F(Dispatch, ClockAnswers) {
  struct Case {
    const char* name;
    std::uint8_t code;
    Bytes payload;
    std::optional<DateTime> shown;
  };
  // A read takes month and day 0 as 1 January, but a set refuses them. Hour 24, 29 February 2017
  // and a 27-byte payload are all refused, while 29 February 2016 is a leap day and accepted.
  const Case cases[] = {
      {"ReadTakesEmptyDateAsFirstOfJanuary", cmd::kReadClock, ClockPayload(2016, 0, 0, 8, 9, 10),
       DateTime{2016, 1, 1, 8, 9, 10}},
      {"SetRefusesEmptyDate", cmd::kSetClock, ClockPayload(2016, 0, 0, 8, 9, 10), std::nullopt},
      {"HourOutOfRange", cmd::kReadClock, ClockPayload(2016, 5, 5, 24, 0, 0), std::nullopt},
      {"DayPastTheMonthsEnd", cmd::kReadClock, ClockPayload(2017, 2, 29, 8, 0, 0), std::nullopt},
      {"LeapDay", cmd::kReadClock, ClockPayload(2016, 2, 29, 8, 0, 0),
       DateTime{2016, 2, 29, 8, 0, 0}},
      {"ShortPayload", cmd::kReadClock, Bytes(27, 0), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui = {};
    Identify(3);
    ui.messages.clear();
    if (c.code == cmd::kReadClock) {
      engine.ReadStationClock();
    } else {
      engine.SetStationClock({2016, 5, 5, 8, 9, 10});
    }
    Answer(c.code, c.payload);
    EXPECT_EQ(ui.stationClock, c.shown);
    EXPECT_EQ(engine.StationClockKnown(), c.shown.has_value());
    // A message appears exactly when no time is shown.
    EXPECT_EQ(ui.messages.empty(), c.shown.has_value());
    engine.OpenCloseButton(std::nullopt);
  }
}

TEST_F(Dispatch, ClockOffsetIsPcMinusStation) {
  Identify(3);
  std::tm tm{};
  tm.tm_year = 2016 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 10;
  tm.tm_min = 0;
  tm.tm_sec = 30;
  // tm_isdst of -1 lets mktime decide daylight saving for the local time. The PC reads 10:00:30
  // while the station answers 10:00:00, so the offset is 30.
  tm.tm_isdst = -1;
  clock.now = std::mktime(&tm);
  engine.ReadStationClock();
  Answer(cmd::kReadClock, ClockPayload(2016, 3, 5, 10, 0, 0));
  EXPECT_EQ(engine.StationClockOffset(), 30);
  // Closing the port forgets the station clock and its shown time.
  engine.OpenCloseButton(std::nullopt);
  EXPECT_FALSE(engine.StationClockKnown());
  EXPECT_FALSE(ui.stationClock.has_value());
}

TEST_F(Dispatch, RejectedClockAnswerKeepsTheOffsetAndTheShownTime) {
  Identify(3);
  clock.now = 1457172000;
  engine.ReadStationClock();
  Answer(cmd::kReadClock, ClockPayload(2016, 3, 5, 10, 0, 0));
  ASSERT_TRUE(engine.StationClockKnown());
  const std::int64_t offset = engine.StationClockOffset();
  const auto shown = ui.stationClock;
  // Moving the PC time on by 600 seconds would change the offset if it were recomputed, so an
  // unchanged offset shows that the rejected answer was ignored.
  clock.now += 600;
  // The empty date a read would take as 1 January is out of range for a set.
  engine.SetStationClock({2016, 5, 5, 8, 9, 10});
  Answer(cmd::kSetClock, ClockPayload(2016, 0, 0, 8, 9, 10));
  EXPECT_EQ(ui.messages.back(), "Docking clock invalid");
  EXPECT_TRUE(engine.StationClockKnown());
  EXPECT_EQ(engine.StationClockOffset(), offset);
  EXPECT_EQ(ui.stationClock, shown);
}

TEST_F(Dispatch, SetClockSendsTheChosenDateAndTime) {
  Identify(3);
  engine.SetStationClock({2017, 12, 31, 23, 59, 59});
  auto request = TakeRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->code, cmd::kSetClock);
  const RequestBlock b = BlockOf(*request);
  // A clock set carries target 0 and the chosen date and time in the block.
  EXPECT_EQ(b.target, 0);
  EXPECT_EQ(b.time, (DateTime{2017, 12, 31, 23, 59, 59}));
}

TEST_F(Dispatch, ServicePage) {
  Identify(3);
  ui.messages.clear();
  // An empty serial number is refused with a message and no request. A serial number is sent as
  // its characters alone: seven bytes, with no terminator.
  engine.WriteSerialNumber("");
  EXPECT_EQ(ui.messages.back(), "Serial Number Empty !!");
  EXPECT_EQ(hooks.LastCommand(), 0);
  engine.WriteSerialNumber("QL-0042");
  auto request = TakeRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->code, cmd::kWriteSerialNumber);
  EXPECT_EQ(request->payload, (Bytes{'Q', 'L', '-', '0', '0', '4', '2'}));

  struct Case {
    // A null ask means the case answers the serial-number request already sent above.
    void (Engine::*ask)();  // nothing: the serial number request is out already
    std::uint8_t code;
    Bytes payload;
    const char* message;
  };
  // The Ethernet answer {0} means link up and {1} means fail, while two bytes is a length failure.
  // An IP answer of two bytes is also a length failure; four bytes fill ui.ip.
  for (const Case& c :
       {Case{nullptr, cmd::kWriteSerialNumber, {}, "SN Write OK !!"},
        Case{&Engine::SelfTest, cmd::kSelfTest, {}, "Docking Self Test Complete !!"},
        Case{&Engine::EraseFirmware, cmd::kEraseFirmware, {}, "Flash erase success !!"},
        Case{&Engine::EthernetLinkTest,
             cmd::kEthernetLinkTest,
             {0},
             "Docking Ethernet Link up Success !!"},
        Case{&Engine::EthernetLinkTest,
             cmd::kEthernetLinkTest,
             {1},
             "Docking Ethernet Link up Fail !!"},
        Case{&Engine::EthernetLinkTest,
             cmd::kEthernetLinkTest,
             {0, 0},
             "Docking Ethernet Link up length Fail !!"},
        Case{&Engine::GetIpAddress,
             cmd::kIpAddress,
             {10, 0},
             "Docking Ethernet IP length Fail !!"}}) {
    SCOPED_TRACE(c.message);
    if (c.ask) (engine.*c.ask)();
    Answer(c.code, c.payload);
    EXPECT_EQ(ui.messages.back(), c.message);
  }
  engine.GetIpAddress();
  Answer(cmd::kIpAddress, {192, 168, 7, 1});
  EXPECT_EQ(ui.ip, (std::array<std::uint8_t, 4>{192, 168, 7, 1}));
}

TEST_F(Dispatch, FactoryDefaultReconnectsAndAsksForTheTypeAgain) {
  Identify(3);
  ui.messages.clear();
  // After the answer, the port is opened a second time, the type goes back to None, and a new
  // device-type request goes out.
  engine.FactoryDefault();
  Answer(cmd::kFactoryDefault, {});
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Factory default success !!"});
  EXPECT_TRUE(engine.PortOpen());
  EXPECT_EQ(engine.StationType(), DeviceType::None);
  EXPECT_EQ(port->opens, 2);
  auto request = TakeRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->code, cmd::kDeviceType);
}

TEST_F(Dispatch, ServiceRequestsNeedAnOpenPort) {
  // With the port closed, each service request gives its own "not open" message.
  engine.WriteSerialNumber("QL-0042");
  engine.SelfTest();
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"The port not open", "The port not open"}));
}

}  // namespace
}  // namespace ql::engine
