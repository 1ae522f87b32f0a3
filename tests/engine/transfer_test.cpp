// Firmware upload and log download through the engine, with the station played by the
// test and every time-out on a virtual clock.

#include <gtest/gtest.h>

#include <functional>

#include "engine/messages.h"
#include "protocol/certificate_list.h"
#include "tests/engine/engine_fixture.h"
#include "tests/ymodem/support.h"

namespace ql::engine {
namespace {

using namespace std::chrono_literals;
using testsupport::Bytes;
using testsupport::EngineFixture;
namespace ym = link::testsupport;

// Builds an image of `size` bytes, all 0x5A, with `blockCount` taken from
// `records::FirmwareBlockCount`; the first Firmware test expects 10240 bytes to give 13 blocks, so
// progress runs 0 to 12.
records::FirmwareImage Image(std::size_t size, const std::string& path) {
  records::FirmwareImage image;
  image.content.assign(size, 0x5A);
  image.length = size;
  image.blockCount = records::FirmwareBlockCount(size);
  image.fileName = path;
  return image;
}

// Lays `name` into a 20-byte slot padded with zeros, which is the payload shape the engine must
// send for a file request: Slot("A.LOG") is five letters followed by fifteen zero bytes.
Bytes Slot(const std::string& name) {
  Bytes b(20, 0);
  std::copy(name.begin(), name.end(), b.begin());
  return b;
}

// A log list record: first-table names, then second-table names.
Bytes LogList(const std::vector<std::string>& first, const std::vector<std::string>& second) {
  // The record is 3208 bytes, and its length goes into bytes 0 and 1 low byte first (3208 =
  // 0x0C88, so 0x88 then 0x0C). The two name counts go into bytes 4 and 6.
  Bytes r(3208, 0);
  r[0] = static_cast<std::uint8_t>(3208 & 0xFF);
  r[1] = static_cast<std::uint8_t>(3208 >> 8);
  r[4] = static_cast<std::uint8_t>(first.size());
  r[6] = static_cast<std::uint8_t>(second.size());
  // First-table names sit at offset 8 and second-table names at 648, each in a 20-byte slot. That
  // gives the first table (648 - 8) / 20 = 32 slots and the second (3208 - 648) / 20 = 128.
  for (std::size_t i = 0; i < first.size(); ++i)
    std::copy(first[i].begin(), first[i].end(), r.begin() + 8 + static_cast<long>(20 * i));
  for (std::size_t j = 0; j < second.size(); ++j)
    std::copy(second[j].begin(), second[j].end(), r.begin() + 648 + static_cast<long>(20 * j));
  return r;
}

using Firmware = EngineFixture;

TEST_F(Firmware, WriteAsksTheStationWithTheFileNameOnly) {
  // Identify makes the engine send a request of its own, which is drained here so the next
  // TakeRequest sees only the firmware request. Stopping the transmitter keeps the line quiet.
  Identify(1);
  TakeRequest();
  hooks.StopTransmitter();
  engine.StartFirmwareWrite(RecordType::SingleGas, Image(10240, "/media/usb0/firmware/YBR_CO.bin"));
  auto request = TakeRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->code, cmd::kFirmwareSingleGas);
  // The directory part of the path is dropped, and only the ten characters of the base name
  // travel, with no slot padding.
  EXPECT_EQ(request->payload, (Bytes{'Y', 'B', 'R', '_', 'C', 'O', '.', 'b', 'i', 'n'}));
  EXPECT_EQ(ui.firmwareRange, std::make_tuple(RecordType::SingleGas, 0, 12));  // 13 blocks
}

TEST_F(Firmware, WriteWithThePortClosedSaysPortOpenCheck) {
  // There is no Identify, so the port was never opened and the engine refuses the upload before
  // sending anything.
  engine.StartFirmwareWrite(RecordType::Docking, Image(1000, "DK_FW.bin"));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Port open check"});
}

TEST_F(Firmware, BarsFollowTheAcksUpToTheBlockCountThenASilentStationFails) {
  Identify(3);
  ui.messages.clear();
  engine.StartFirmwareWrite(RecordType::Docking, Image(10240, "DK_FW.bin"));
  TakeRequest();
  // The station's answer {1} accepts the start, which hands the image to the upload worker.
  Answer(cmd::kFirmwareDocking, {1});
  ASSERT_TRUE(hooks.FirmwareUploadRunning());
  EXPECT_TRUE(ui.requestInFlight) << "the transfer buttons are disabled";
  ui.progress.clear();
  // Each 0x06 (ACK) byte counts as one acknowledged block, so five ACKs put the bars at 5.
  Station(Bytes(5, 0x06));
  ASSERT_FALSE(ui.progress.empty());
  EXPECT_EQ(ui.progress.back(), 5);
  Station(Bytes(10, 0x06));  // more ACKs than blocks, none of them a 'C'
  // After 5 + 10 = 15 ACKs the count is clamped to the 13 blocks of a 10240-byte image.
  EXPECT_EQ(ui.progress.back(), 13) << "the bars stop at the block count";
  Station(Bytes(3, 0x06));
  EXPECT_LE(*std::max_element(ui.progress.begin(), ui.progress.end()), 13);

  // No 'C' ever comes: the send gives up after its 10 s wait.
  ASSERT_TRUE(RunTransferUntil([&] { return !ui.messages.empty(); }));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Firmware file send fail"});
  // On failure the bars drop back to 0, the in-flight mark clears, and both the worker and its
  // shared flag are reset.
  EXPECT_EQ(ui.progress.back(), 0);
  EXPECT_FALSE(ui.requestInFlight);
  EXPECT_FALSE(hooks.FirmwareUploadRunning());
  EXPECT_FALSE(hooks.Flags().firmwareUpload.load());
}

TEST_F(Firmware, CloseDuringAnUploadEndsItWithoutAMessage) {
  Identify(3);
  ui.messages.clear();
  engine.StartFirmwareWrite(RecordType::Docking, Image(4000, "DK_FW.bin"));
  TakeRequest();
  Answer(cmd::kFirmwareDocking, {1});
  ASSERT_TRUE(hooks.FirmwareUploadRunning());
  // With nullopt the button acts on the open port and closes it, which must stop the worker at
  // once rather than wait for a time-out.
  engine.OpenCloseButton(std::nullopt);
  EXPECT_FALSE(hooks.FirmwareUploadRunning());
  // Any result that the closed upload queued is flushed from the loop. The test then requires that
  // no message came of it.
  loop.RunPending();
  EXPECT_TRUE(ui.messages.empty()) << "the torn-down upload's result is not shown";
  EXPECT_EQ(ui.firmwareCleared.size(), 3u);
}

TEST_F(Firmware, AStrayStartAnswerWithoutAnImageStartsNothing) {
  Identify(3);
  // An accepting answer arrives with no StartFirmwareWrite before it, so there is no image to send
  // and no worker or flag may be set.
  Answer(cmd::kFirmwareMultiGas, {1});
  EXPECT_FALSE(hooks.FirmwareUploadRunning());
  EXPECT_FALSE(hooks.Flags().firmwareUpload.load());
}

using Certificates = EngineFixture;

TEST_F(Certificates, ListAnswers) {
  struct Case {
    const char* name;
    Bytes payload;
    std::vector<std::string> rows;
    const char* message;
  };
  // A valid one-name list is built first, and its count bytes 4 and 5 are then overwritten.
  Bytes clamped = protocol::BuildCertificateList(std::vector<std::string>{"C1.CRT"});
  clamped[4] = 0xFF;  // more names than the table holds: only what the record carries
  clamped[5] = 0xFF;
  // The Empty case answers with no payload at all. TwoNames is the ordinary success.
  // CountBeyondTheTable checks that a count of 0xFFFF still yields only the one name the record
  // carries.
  const Case cases[] = {
      {"Empty", {}, {}, "CertiData file receive fail \n (Certi Log empty or USB not connected)"},
      {"TwoNames",
       protocol::BuildCertificateList(std::vector<std::string>{"C1.CRT", "C2.CRT"}),
       {"C1.CRT", "C2.CRT"},
       "CertiData file receive success"},
      {"CountBeyondTheTable", clamped, {"C1.CRT"}, "CertiData file receive success"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case resets the recorded UI state and identifies again, so that no case sees the rows
    // or messages of the one before.
    ui = {};
    Identify(2);
    hooks.StopTransmitter();
    ui.messages.clear();
    engine.RefreshCertificateList();
    auto request = TakeRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->code, cmd::kCertificateList);
    Answer(cmd::kCertificateList, c.payload);
    std::vector<std::string> rows;
    // The certificate table may hold blank rows, so only the non-empty ones are compared with the
    // expected names.
    for (const std::string& row : ui.certificateRows) {
      if (!row.empty()) rows.push_back(row);
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(ui.usbDiskDisabled);
    // The port is closed at the end of each case, so the next Identify starts from a closed port.
    engine.OpenCloseButton(std::nullopt);
  }
}

TEST_F(Certificates, LoadChecksPortAndSelection) {
  // The port is checked before the selection, so with no Identify the port message wins even
  // though a name is given.
  engine.LoadCertificate("C1.CRT");
  EXPECT_EQ(ui.messages.back(), "The port not open");
  Identify(2);
  hooks.StopTransmitter();
  engine.LoadCertificate("");
  EXPECT_EQ(ui.messages.back(), "Not Selected !!");
  // A LastCommand of 0 shows that neither refusal put a command on the line.
  EXPECT_EQ(hooks.LastCommand(), 0);
}

TEST_F(Certificates, LoadAnswers) {
  records::CertificateRecord fourGas;
  fourGas.year = 2026;
  fourGas.month = 3;
  fourGas.day = 5;
  fourGas.productCode = "RVX";
  fourGas.gasType = records::kCertificateFourGas;
  fourGas.result = records::kCertificatePass;
  const auto full = fourGas.Bytes();
  // Cutting the record to 105 bytes drops the byte at index 105, which holds the result, so that
  // field must read as 0 while the rest still parses.
  const Bytes shortened(full.begin(), full.begin() + 105);  // the result byte is missing
  records::CertificateRecord noData = fourGas;
  noData.gasType = records::kCertificateNoData;
  const auto noDataBytes = noData.Bytes();
  struct Case {
    const char* name;
    Bytes payload;
    std::size_t shown;
    std::vector<std::string> messages;
    std::uint8_t storedGasType;
  };
  // NoData is parsed and stored but not shown, and it reports a gas type mismatch. Empty shows
  // nothing and leaves the stored gas type at 0 after ClearCertificate.
  const Case cases[] = {
      {"FourGas", Bytes(full.begin(), full.end()), 1, {}, records::kCertificateFourGas},
      {"ShortPayloadReadsAsZero", shortened, 1, {}, records::kCertificateFourGas},
      {"NoData",
       Bytes(noDataBytes.begin(), noDataBytes.end()),
       0,
       {"Gas Type Mismatch \n"},
       records::kCertificateNoData},
      {"Empty", {}, 0, {"CertiData receive fail \n (Certi data empty or USB not connected)"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui = {};
    Identify(2);
    hooks.StopTransmitter();
    // The stored certificate is cleared before each case, so the Empty case's expected gas type of
    // 0 cannot come from an earlier case.
    engine.ClearCertificate();
    ui.messages.clear();
    engine.LoadCertificate("C1.CRT");
    auto request = TakeRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->code, cmd::kCertificateData);
    // The certificate name travels in a zero-padded 20-byte slot, unlike the firmware name, which
    // is sent bare.
    EXPECT_EQ(request->payload, Slot("C1.CRT"));
    Answer(cmd::kCertificateData, c.payload);
    EXPECT_EQ(ui.shownCertificates.size(), c.shown);
    EXPECT_EQ(ui.messages, c.messages);
    EXPECT_EQ(engine.Certificate().gasType, c.storedGasType);
    if (c.shown == 1) {
      EXPECT_EQ(ui.shownCertificates.front().productCode, "RVX");
      // For the 105-byte payload 105 < 106 holds, so the expected result is 0; the full record
      // gives kCertificatePass.
      EXPECT_EQ(ui.shownCertificates.front().result,
                c.payload.size() < 106 ? 0 : records::kCertificatePass);
    }
    engine.OpenCloseButton(std::nullopt);
  }
}

using Logs = EngineFixture;

TEST_F(Logs, ListRowsComeFromBothTables) {
  Identify(2);
  TakeRequest();
  hooks.StopTransmitter();
  ui.messages.clear();
  engine.RefreshLogList();
  auto request = TakeRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->code, cmd::kLogList);
  // Rows are listed first table first, then second table, in slot order.
  Answer(cmd::kLogList, LogList({"A1.LOG", "A2.LOG"}, {"B1.LOG"}));
  EXPECT_EQ(ui.logRows, (std::vector<std::string>{"A1.LOG", "A2.LOG", "B1.LOG"}));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Log file receive success"});
  EXPECT_TRUE(ui.usbDiskDisabled);
}

TEST_F(Logs, ListAnswers) {
  struct Case {
    const char* name;
    int type;
    Bytes payload;
    std::size_t rows;
    const char* message;
  };
  Bytes twentyCharName = LogList({"ABCDEFGHIJKLMNOPQRST"}, {});
  Bytes overCounted = LogList({"A.LOG"}, {});
  // A count of 200 is far past the 32 slots of the first table. The expected 32 rows show that the
  // count is clamped to the table size.
  overCounted[4] = 200;  // more names than the first table holds
  Bytes truncated = LogList({"A.LOG", "B.LOG"}, {});
  // 30 bytes hold the header and the first slot (8 to 27) but only two bytes of the second slot
  // (28 to 47), so only one name is complete.
  truncated.resize(30);  // the second name did not arrive
  const Case cases[] = {
      {"Empty", 2, {}, 0, "Log file receive fail \n (Log data empty or USB not connected)"},
      {"ShorterThanTheHeader", 2, Bytes(7, 0), 0,
       "Log file receive fail \n (Log data empty or USB not connected)"},
      {"PumpStationShowsNoRows", 3, LogList({"A.LOG"}, {}), 0, "Log file receive success"},
      {"NameFillingItsSlot", 1, twentyCharName, 1, "Log file receive success"},
      {"CountsBeyondTheTable", 2, overCounted, 32, "Log file receive success"},
      {"ShortRecord", 2, truncated, 1, "Log file receive success"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui = {};
    Identify(c.type);
    hooks.StopTransmitter();
    ui.messages.clear();
    engine.RefreshLogList();
    Answer(cmd::kLogList, c.payload);
    EXPECT_EQ(ui.logRows.size(), c.rows);
    EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
    engine.OpenCloseButton(std::nullopt);
  }
}

TEST_F(Logs, SaveChecksPortAndSelection) {
  engine.SaveLogs({"A.LOG"}, "/tmp");
  EXPECT_EQ(ui.messages.back(), "The port not open");
  Identify(3);
  // The port is open now, so the empty selection is what gets refused. The save button stays
  // enabled because no run started.
  engine.SaveLogs({}, "/tmp");
  EXPECT_EQ(ui.messages.back(), "Not Selected !!");
  EXPECT_EQ(hooks.LastCommand(), 0);
  EXPECT_TRUE(ui.logSaveEnabled);
}

TEST_F(Logs, ANameFillingItsSlotTravelsWholeOneLongerStartsNoRun) {
  Identify(3);
  ui.messages.clear();
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  // Cut to a slot, the longer name would ask the station for the twenty-character file.
  engine.SaveLogs({"A.LOG", twenty + "U"}, "/tmp");
  EXPECT_FALSE(hooks.LogSaveRunning());
  EXPECT_TRUE(ui.logSaveEnabled);
  EXPECT_NE(hooks.LastCommand(), cmd::kLogFile);
  EXPECT_EQ(ui.messages.size(), 1u);
  // The single message names the offending name in full, 21 characters.
  EXPECT_NE(ui.messages.back().find(twenty + "U"), std::string::npos);
  ASSERT_FALSE(ui.ends.empty());
  EXPECT_EQ(ui.ends.back().outcome, RequestOutcome::Refused);

  engine.SaveLogs({twenty}, "/tmp");
  const auto request = TakeRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->code, cmd::kLogFile);
  // Exactly 20 bytes are sent, filling the slot, with no zero terminator.
  EXPECT_EQ(request->payload, Bytes(twenty.begin(), twenty.end())) << "no NUL after 20 bytes";
}

TEST_F(Logs, RefusedNameEndsTheRunAndTheNextStartsFromTheFirst) {
  Identify(3);
  ui.messages.clear();
  engine.SaveLogs({"A.LOG", "B.LOG"}, "/tmp");
  EXPECT_FALSE(ui.logSaveEnabled);
  auto request = TakeRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->payload, Slot("A.LOG"));
  // An answer of {0} is a refusal, which the engine reports as the docking station's USB not being
  // connected. It also re-enables saving and resets the bars.
  Answer(cmd::kLogFile, {0});
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Docking USB not connected"});
  EXPECT_TRUE(ui.logSaveEnabled);
  EXPECT_EQ(ui.progress.back(), 0);
  // The refused run keeps no position, so a new run asks for A.LOG again rather than B.LOG.
  engine.SaveLogs({"A.LOG", "B.LOG"}, "/tmp");
  request = TakeRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->payload, Slot("A.LOG"));
}

TEST_F(Logs, WatchdogEndsARunTheStationNeverAnswers) {
  Identify(3);
  ui.messages.clear();
  engine.SaveLogs({"A.LOG"}, "/tmp");
  // The watchdog fires at exactly 10000 ms: 9900 ms passes in silence and the last 100 ms ends the
  // run.
  timers.Advance(9900ms);
  EXPECT_TRUE(ui.messages.empty());
  timers.Advance(100ms);
  EXPECT_EQ(ui.messages,
            std::vector<std::string>{"Log data save failure\n(File opened on pc or IRDA fail)"});
  EXPECT_TRUE(ui.logSaveEnabled);
  EXPECT_FALSE(hooks.LogSaveRunning());
}

TEST_F(Logs, WatchdogEndsAReceiveThatStalls) {
  Identify(3);
  ui.messages.clear();
  engine.SaveLogs({"A.LOG"}, "/tmp");
  TakeRequest();
  // The answer {1} accepts the file: the receive side is armed and the watchdog stops, so from
  // here only the receiver's own time-out can end the run.
  Answer(cmd::kLogFile, {1});  // accepted, then nothing more
  EXPECT_TRUE(hooks.Flags().logReceiveArmed.load());
  EXPECT_FALSE(timers.Running(timer::kLogWatchdog)) << "acceptance stops the watchdog";
  // The receiver asks with 'C' each second of silence and gives up after its 10 s wait.
  ASSERT_TRUE(RunTransferUntil([&] { return !ui.messages.empty(); }));
  EXPECT_EQ(ui.messages,
            std::vector<std::string>{"Log data save failure\n(File opened on pc or IRDA fail)"});
  EXPECT_FALSE(hooks.Flags().logReceiveArmed.load());
  EXPECT_TRUE(ui.logSaveEnabled);
  const Bytes written = Written();
  // The bytes written to the line include at least one 'C', which is the receiver asking the
  // silent sender to start.
  EXPECT_NE(std::find(written.begin(), written.end(), 'C'), written.end());
}

// One request at a time: whatever a front end starts while a log save run waits for the
// station's answer is refused and nothing is sent; the run keeps its watchdog (timer 5).
TEST_F(Logs, ARequestStartedWhileARunIsInFlightIsRefusedAndTheWatchdogKeepsRunning) {
  Identify(3);
  engine.SaveLogs({"A.LOG"}, "/tmp");
  ASSERT_TRUE(TakeRequest());
  struct Starter {
    const char* name;
    std::uint8_t request;
    std::function<void(Engine&)> start;
  };
  const std::vector<Starter> starters = {
      {"Local Save again", cmd::kLogFile, [](Engine& e) { e.SaveLogs({"B.LOG"}, "/tmp"); }},
      {"log list", cmd::kLogList, [](Engine& e) { e.RefreshLogList(); }},
      {"page Read", cmd::kReadRecord, [](Engine& e) { e.PageRead(RecordType::Docking); }},
      {"page Write", cmd::kWriteRequest, [](Engine& e) { e.PageWrite(RecordType::Docking); }},
      {"certificate list", cmd::kCertificateList, [](Engine& e) { e.RefreshCertificateList(); }},
      {"clock read", cmd::kReadClock, [](Engine& e) { e.ReadStationClock(); }},
      {"factory default", cmd::kFactoryDefault, [](Engine& e) { e.FactoryDefault(); }},
      {"self test", cmd::kSelfTest, [](Engine& e) { e.SelfTest(); }},
  };
  for (const Starter& s : starters) {
    SCOPED_TRACE(s.name);
    ui.ends.clear();
    ui.messages.clear();
    s.start(engine);
    ASSERT_EQ(ui.ends.size(), 1u);
    EXPECT_EQ(ui.ends.back().request, s.request);
    EXPECT_EQ(ui.ends.back().outcome, RequestOutcome::Refused);
    EXPECT_EQ(ui.ends.back().status.kind, base::ErrorKind::Busy);
    EXPECT_TRUE(ui.messages.empty());
    // Only the log file request is ever on the line. A leftover queued request, if there is one,
    // must also be that request.
    EXPECT_EQ(hooks.LastCommand(), cmd::kLogFile) << "nothing else is sent";
    const auto onTheLine = TakeRequest();
    EXPECT_TRUE(!onTheLine || onTheLine->code == cmd::kLogFile);
    EXPECT_TRUE(timers.Running(timer::kLogWatchdog));
  }
  // The silent station is still caught by the run's own watchdog.
  timers.Advance(10000ms);
  EXPECT_EQ(ui.messages,
            std::vector<std::string>{"Log data save failure\n(File opened on pc or IRDA fail)"});
  EXPECT_FALSE(hooks.LogSaveRunning());
}

// Without a receive worker nothing would ever end the run: it ends as failed at once.
TEST_F(Logs, AReceiveWorkerThatCannotStartEndsTheRunAsFailed) {
  // The fixture is told to make the receive worker fail to start, so the acceptance below cannot
  // hand over to a receiver.
  logWorkerStartFails = true;
  Identify(3);
  ui.messages.clear();
  ui.ends.clear();
  engine.SaveLogs({"A.LOG"}, "/tmp");
  ASSERT_TRUE(TakeRequest());
  // Acceptance first reports the worker error and then the save failure, and it clears the armed
  // flag, so the run ends at once.
  Answer(cmd::kLogFile, {1});
  EXPECT_EQ(ui.messages,
            (std::vector<std::string>{"Rev thread error",
                                      "Log data save failure\n(File opened on pc or IRDA fail)"}));
  EXPECT_FALSE(hooks.LogSaveRunning());
  EXPECT_FALSE(hooks.Flags().logReceiveArmed.load());
  EXPECT_TRUE(ui.logSaveEnabled);
  ASSERT_EQ(ui.ends.size(), 1u);
  EXPECT_EQ(ui.ends.back().request, cmd::kLogFile);
  EXPECT_NE(ui.ends.back().outcome, RequestOutcome::Done);
  // The next run starts afresh.
  engine.SaveLogs({"A.LOG"}, "/tmp");
  // Nothing from the failed run is left behind to block a new request.
  EXPECT_TRUE(TakeRequest());
}

// A log save run into a fresh folder, with the test playing the station's YMODEM sender
// block by block.
class LogReceive : public EngineFixture {
 public:
  // Starts a run for `names` and lets the station accept the first request.
  void StartAccepted(const std::vector<std::string>& names) {
    // Type 3 is identified, and the ends and messages from Identify are cleared, so the checks see
    // only this run.
    Identify(3);
    ui.ends.clear();
    ui.messages.clear();
    engine.SaveLogs(names, folder.Path());
    const auto request = TakeRequest();
    ASSERT_TRUE(request);
    ASSERT_EQ(request->payload, Slot(names.front()));
    Answer(cmd::kLogFile, {1});
    // The run must be armed before any block is sent, or the station's bytes would reach no
    // receiver.
    ASSERT_TRUE(hooks.Flags().logReceiveArmed.load());
  }
  // Sends `block` and waits until the receiver has answered it (it drops what came before
  // its answer, so the next block must wait for it).
  void Send(const Bytes& block) {
    // The written buffer is shared with the port side, so its size is read under the port's mutex.
    const auto written = [&] {
      std::lock_guard lock(port->mutex);
      return port->written.size();
    };
    const std::size_t before = written();
    Station(block);
    // Waiting for a new write means the receiver has answered this block. Sending the next block
    // before that answer would lose it.
    ASSERT_TRUE(RunTransferUntil([&] { return written() > before; })) << "no answer";
  }
  // One whole file: header, its data, end of file.
  void SendFile(const std::string& name, const Bytes& data) {
    // The header carries the name and the size as decimal text, then the data blocks follow, then
    // EOT.
    Send(ym::Header(name, std::to_string(data.size())));
    for (const Bytes& block : ym::DataBlocks(data)) Send(block);
    Send({ym::kEot});
  }
  void UntilEnded() {
    // A run ends with exactly one RequestEnd, so waiting for the first one is enough.
    ASSERT_TRUE(RunTransferUntil([&] { return !ui.ends.empty(); }));
  }

  ym::TempDir folder;
  // Every file the station sends uses the same 1500-byte pattern, so stored content can be
  // compared byte for byte.
  const Bytes content = ym::Pattern(1500);
};

struct HeaderCase {
  const char* name;
  // The function plays the station after the acceptance that StartAccepted performs. The expected
  // outcome, the folder contents and the words in the end's reason are then checked against it.
  std::function<void(LogReceive&)> station;  // after the acceptance of EVT1.LOG
  RequestOutcome outcome;
  std::vector<std::string> files;  // in the folder afterwards
  std::vector<std::string> says;   // words of the end's reason
};
// Prints only the case name, so a failing parameter is reported by name rather than as raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.name;
}

class LogHeader : public LogReceive, public testing::WithParamInterface<HeaderCase> {};

// A log download stores the file it asked for and nothing else.
TEST_P(LogHeader, OnlyTheRequestedFileIsStored) {
  const HeaderCase& c = GetParam();
  StartAccepted({"EVT1.LOG"});
  // The station's behaviour comes from the case, while the start, the wait and the checks are
  // shared by every case.
  c.station(*this);
  UntilEnded();
  ASSERT_EQ(ui.ends.size(), 1u);
  const RequestEnd& end = ui.ends.front();
  EXPECT_EQ(end.request, cmd::kLogFile);
  EXPECT_EQ(end.outcome, c.outcome) << end.status.message;
  for (const std::string& word : c.says) {
    EXPECT_NE(end.status.message.find(word), std::string::npos) << end.status.message;
  }
  // The folder holds exactly the listed files. The name check alone would not show that a file
  // like .bashrc never landed.
  EXPECT_EQ(ym::Entries(folder.Path()), c.files);
  if (!c.files.empty()) {
    EXPECT_EQ(ym::ReadFile(folder.Path() / "EVT1.LOG"), content);
  }
  // The last UI message follows the outcome: the success text only for Done, and the failure text
  // for every other outcome.
  EXPECT_EQ(ui.messages.back(),
            c.outcome == RequestOutcome::Done ? msg::kLogSaveOk : msg::kLogSaveFail);
}

INSTANTIATE_TEST_SUITE_P(Batches, LogHeader,
                         testing::Values(HeaderCase{"TheRequestedFile",
                                                    [](LogReceive& s) {
                                                      s.SendFile("EVT1.LOG", s.content);
                                                      // BatchEnd closes the batch, which lets the
                                                      // single-file run finish as Done.
                                                      s.Send(ym::BatchEnd());
                                                    },
                                                    RequestOutcome::Done,
                                                    {"EVT1.LOG"},
                                                    {}},
                                         HeaderCase{"AnotherName",
                                                    [](LogReceive& s) {
                                                      // The header names a file that was not asked for.
                                                      // The run is refused before any data arrives, and
                                                      // the reason names both files.
                                                      s.Send(ym::Header(".bashrc", "1500"));
                                                    },
                                                    RequestOutcome::Refused,
                                                    {},
                                                    {".bashrc", "EVT1.LOG"}},
                                         HeaderCase{"ASecondFileAfterTheRequestedOne",
                                                    [](LogReceive& s) {
                                                      s.SendFile("EVT1.LOG", s.content);
                                                      // EVT1.LOG was stored in full before the second
                                                      // header came. It stays, but the unrequested
                                                      // EVT2.LOG ends the run as refused.
                                                      s.Send(ym::Header("EVT2.LOG", "1500"));
                                                    },
                                                    RequestOutcome::Refused,
                                                    {"EVT1.LOG"},
                                                    {"second file", "EVT2.LOG"}}),
                         [](const auto& row) { return std::string(row.param.name); });

// The request for the next file is watched as the first one is: unanswered, the save run's
// watchdog ends the run.
TEST_F(LogReceive, AnUnansweredRequestForTheNextFileEndsByTheWatchdog) {
  StartAccepted({"EVT1.LOG", "EVT2.LOG"});
  SendFile("EVT1.LOG", content);
  Send(ym::BatchEnd());
  // After the batch closes, the engine sends the request for EVT2.LOG on its own. The test waits
  // until that request is on the line before starting the clock.
  ASSERT_TRUE(RunTransferUntil([&] { return hooks.LastCommand() == cmd::kLogFile; }));
  timers.Advance(9900ms);
  EXPECT_TRUE(ui.ends.empty());
  timers.Advance(100ms);
  ASSERT_EQ(ui.ends.size(), 1u);
  // A watchdog expiry between files reports Stalled, and the first file is kept.
  EXPECT_EQ(ui.ends.front().outcome, RequestOutcome::Stalled);
  EXPECT_EQ(ym::Entries(folder.Path()), std::vector<std::string>{"EVT1.LOG"});
}

// The line goes while the request for the next file is out: the run ends with the line,
// and OPEN, "Local Save" and "Refresh" are usable again.
TEST_F(LogReceive, ALineLostBetweenFilesEndsTheRun) {
  StartAccepted({"EVT1.LOG", "EVT2.LOG"});
  SendFile("EVT1.LOG", content);
  Send(ym::BatchEnd());
  ASSERT_TRUE(RunTransferUntil([&] { return hooks.LastCommand() == cmd::kLogFile; }));
  EXPECT_FALSE(ui.logSaveEnabled);
  {
    // The line is marked lost under the port mutex and any waiter is woken, the same way the port
    // side signals a change.
    std::lock_guard lock(port->mutex);
    port->lost = true;
    port->changed.notify_all();
  }
  // Line loss is caught without the virtual clock, so the test waits on the loop with a real 5 s
  // limit.
  ASSERT_TRUE(loop.RunUntil([&] { return !ui.ends.empty(); }, 5s));
  EXPECT_EQ(ui.ends.front().outcome, RequestOutcome::LineLost);
  EXPECT_TRUE(ui.logSaveEnabled);
  EXPECT_FALSE(hooks.LogSaveRunning());
  EXPECT_EQ(ym::Entries(folder.Path()), std::vector<std::string>{"EVT1.LOG"});
}

TEST_F(Logs, ANameThatStartsWithADotStartsNoRun) {
  Identify(3);
  ui.messages.clear();
  // A name starting with a dot is refused before anything is sent, even when it comes after a
  // valid name.
  engine.SaveLogs({"A.LOG", ".bashrc"}, "/tmp");
  EXPECT_FALSE(hooks.LogSaveRunning());
  EXPECT_NE(hooks.LastCommand(), cmd::kLogFile);
  // Two ends are recorded, and the last is the refusal, whose reason names .bashrc.
  ASSERT_EQ(ui.ends.size(), 2u);
  EXPECT_EQ(ui.ends.back().outcome, RequestOutcome::Refused);
  EXPECT_NE(ui.ends.back().status.message.find(".bashrc"), std::string::npos);
}

}  // namespace
}  // namespace ql::engine
