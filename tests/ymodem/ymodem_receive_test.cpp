// Receive against a scripted sender, in virtual time, into a file sink in memory.

#include <gtest/gtest.h>

#include "link/ymodem.h"
#include "tests/ymodem/support.h"

namespace ql::link {
namespace {

using namespace testsupport;
using namespace std::chrono_literals;

// ACK followed by 'C' is how the receiver answers a header it takes: it acknowledges the header
// and asks for the first data block in one write. Most expected write lists below start with it.
const Bytes kAckC{kAck, kC};

// Each test runs a single engine that receives on stream_ and writes to peer_. Each engine write
// is recorded by peer_, which then feeds the next scripted reply into stream_. An empty reply
// means the sender stays silent, and the engine must then act on its own time-outs.
class ReceiveTest : public testing::Test {
 protected:
  ReceiveTest() {
    // For each engine write, this stores the virtual time since start_. The tests use these times
    // to check request intervals, such as a 'C' after 1 s or a repeat after 5 s. The callback
    // captures this, so the fixture must stay where it was built.
    peer_.onWrite = [this](const Bytes&) { writeTimes_.push_back(clock_.Now() - start_); };
  }

  ReceiveOutcome Receive() {
    ReceiveOutcome outcome;
    // Set before the run, so that writeTimes_ and elapsed_ count from the start of this receive.
    start_ = clock_.Now();
    // Runs the engine's Receive on stream_ until it returns, advancing virtual time only when the
    // engine waits. The returned span is kept for the time-out checks.
    elapsed_ = RunInVirtualTime(clock_, {{&stream_, [&] { outcome = engine_.Receive(sink_); }}});
    // Whatever the end, no file is left half open in the sink.
    EXPECT_FALSE(sink_.FileOpen());
    return outcome;
  }
  // The names the sink stored, in the order it stored them.
  const std::vector<std::string>& Stored() const { return sink_.Committed(); }

  MemorySink sink_{FailTheTest()};
  VirtualClock clock_;
  TransferStream stream_{clock_};
  // Writes from the engine land here. Replies reach the engine only through stream_, in the order
  // that Script lists them.
  ScriptedPeer peer_{stream_};
  RecordingObserver observer_;
  // The engine reads from stream_, answers through peer_, and reports progress to observer_, whose
  // events some tests compare.
  CYmodem engine_{stream_, peer_, &observer_};
  IClock::TimePoint start_;
  IClock::Duration elapsed_{};
  std::vector<IClock::Duration> writeTimes_;
};

// The header is fed before Receive starts, as a station does when it sends without waiting. The
// receiver therefore finds it at once, and its first write is ACK 'C' rather than a lone 'C'.
TEST_F(ReceiveTest, AStationThatSendsAtOnceGetsNoRequestFirst) {
  const Bytes content = Pattern(2500);
  const std::vector<Bytes> blocks = DataBlocks(content);
  stream_.Feed(Header("LOG0001.TXT", "2500"));
  // There is one reply per engine write. ACK 'C' brings block 1, each block ACK brings the next
  // item, and the EOT ACK brings the empty batch-end header.
  peer_.Script({blocks[0], blocks[1], blocks[2], {kEot}, BatchEnd()});
  const ReceiveOutcome outcome = Receive();

  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message;
  EXPECT_EQ(outcome.total, 2500u);
  EXPECT_EQ(outcome.files, (std::vector<std::string>{"LOG0001.TXT"}));
  EXPECT_EQ(sink_.File("LOG0001.TXT"), content);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"LOG0001.TXT"}));
  // Six writes: the header, three blocks, EOT and batch end. No 'C' appears between the EOT ACK
  // and the batch end, because the batch-end header arrives at once as the reply.
  EXPECT_EQ(peer_.Writes(), (std::vector<Bytes>{kAckC, {kAck}, {kAck}, {kAck}, {kAck}, {kAck}}));
  // 2500 bytes: progress 0..5; the position follows the next block number.
  EXPECT_EQ(observer_.events,
            (std::vector<std::string>{"watchdog", "range 0..5", "pos 0", "pos 1", "watchdog",
                                      "pos 2", "watchdog", "pos 3", "watchdog", "pos 4", "watchdog",
                                      "clear", "pos 0", "clear"}));
  EXPECT_FALSE(stream_.AbortRequested());
}

TEST_F(ReceiveTest, AStandardSenderIsAskedWithCAfterASecondOfSilence) {
  const Bytes content = Pattern(100);
  // The sender starts on 'C', and after the end of file waits for 'C' again.
  peer_.Script({Header("a.bin", "100"), DataBlocks(content)[0], {kEot}, {}, BatchEnd()});
  const ReceiveOutcome outcome = Receive();
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message;
  EXPECT_EQ(sink_.File("a.bin"), content);
  const std::vector<Bytes> writes = peer_.Writes();
  ASSERT_EQ(writes.size(), 6u);
  EXPECT_EQ(writes[0], Bytes{kC});
  // Nothing was fed, so the first request waits a full second of silence.
  EXPECT_EQ(writeTimes_[0], 1s);
  EXPECT_EQ(writes[3], Bytes{kAck});  // the end of file
  EXPECT_EQ(writes[4], Bytes{kC});
  EXPECT_EQ(writeTimes_[4] - writeTimes_[3], 1s);
}

// Nothing is ever fed or scripted. Requests go out at 1 s through 9 s, nine in all. At 10 s the
// receiver fails with a Timeout instead of sending a tenth request.
TEST_F(ReceiveTest, ASilentSenderIsAskedEverySecondAndTheReceiveFailsAfter10Seconds) {
  const ReceiveOutcome outcome = Receive();
  EXPECT_EQ(outcome.status.kind, base::ErrorKind::Timeout);
  EXPECT_EQ(outcome.total, 0u);
  EXPECT_TRUE(stream_.AbortRequested());
  EXPECT_EQ(elapsed_, 10s);
  EXPECT_EQ(peer_.Writes(), std::vector<Bytes>(9, Bytes{kC}));
  EXPECT_EQ(writeTimes_.front(), 1s);
  EXPECT_EQ(writeTimes_.back(), 9s);
}

TEST_F(ReceiveTest, ABatchOfTwoFilesReturnsTheSumOfTheirSizes) {
  const Bytes a = Pattern(1500, 1), b = Pattern(700, 2);
  const std::vector<Bytes> aBlocks = DataBlocks(a);
  stream_.Feed(Header("a.bin", "1500"));
  // The second header is the reply to the first file's EOT ACK, so b.bin begins without a 'C'. The
  // total is 1500 + 700 = 2200.
  peer_.Script({aBlocks[0],
                aBlocks[1],
                {kEot},
                Header("b.bin", "700"),
                DataBlocks(b)[0],
                {kEot},
                BatchEnd()});
  const ReceiveOutcome outcome = Receive();
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message;
  EXPECT_EQ(outcome.total, 2200u);
  EXPECT_EQ(outcome.files, (std::vector<std::string>{"a.bin", "b.bin"}));
  EXPECT_EQ(sink_.File("a.bin"), a);
  EXPECT_EQ(sink_.File("b.bin"), b);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST_F(ReceiveTest, ARepeatOfTheBlockJustAcknowledgedIsAcknowledgedAgainAndWrittenOnce) {
  const Bytes content = Pattern(1500);
  const std::vector<Bytes> blocks = DataBlocks(content);
  stream_.Feed(Header("a.bin", "1500"));
  // Block 1 arrives twice. The repeat gets its own ACK, which is why there are six writes for two
  // blocks, yet the sink holds the bytes once, as the content check shows.
  peer_.Script({blocks[0], blocks[0], blocks[1], {kEot}, BatchEnd()});
  const ReceiveOutcome outcome = Receive();
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message;
  EXPECT_EQ(peer_.Writes(), (std::vector<Bytes>{kAckC, {kAck}, {kAck}, {kAck}, {kAck}, {kAck}}));
  EXPECT_EQ(sink_.File("a.bin"), content);
  EXPECT_EQ(outcome.total, 1500u);
}

TEST_F(ReceiveTest, ARepeatedHeaderIsAcknowledgedWithARequestAgain) {
  const Bytes content = Pattern(900);
  stream_.Feed(Header("a.bin", "900"));
  peer_.Script({Header("a.bin", "900"), DataBlocks(content)[0], {kEot}, BatchEnd()});
  const ReceiveOutcome outcome = Receive();
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message;
  // The repeated header is answered with ACK 'C' again. The sink's Begun count of 1 shows that the
  // first file is not restarted.
  EXPECT_EQ(peer_.Writes(), (std::vector<Bytes>{kAckC, kAckC, {kAck}, {kAck}, {kAck}}));
  EXPECT_EQ(sink_.File("a.bin"), content);
  EXPECT_EQ(outcome.files.size(), 1u);
  EXPECT_EQ(sink_.Begun(), 1);  // the repeat does not start the file over
}

// Something wrong where block 1 should be: the receiver answers NAK, the sender sends
// block 1 again, and the file arrives whole.
struct BadBlockCase {
  const char* label;
  Bytes sent;
};
void PrintTo(const BadBlockCase& c, std::ostream* os) {
  *os << c.label;
}

class ReceiveNaks : public ReceiveTest, public testing::WithParamInterface<BadBlockCase> {};

TEST_P(ReceiveNaks, AndTakesTheRepeat) {
  const Bytes content = Pattern(3000);
  const std::vector<Bytes> blocks = DataBlocks(content);
  stream_.Feed(Header("a.bin", "3000"));
  // The bad input is the reply to the header's ACK 'C', so the receiver's second write must be the
  // NAK. The good block 1 that follows is the sender's repeat.
  peer_.Script({GetParam().sent, blocks[0], blocks[1], blocks[2], {kEot}, BatchEnd()});
  const ReceiveOutcome outcome = Receive();
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message;
  const std::vector<Bytes> writes = peer_.Writes();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[1], Bytes{kNak});
  EXPECT_EQ(sink_.File("a.bin"), content);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"a.bin"}));
}

// b is taken by value, so each case flips a bit in its own copy and kFirst stays intact.
Bytes Flip(Bytes b, std::size_t at) {
  b[at] ^= 0x10;
  return b;
}
// kFirst is block 1 of a 3000-byte file, 1029 bytes long. The labels place the offsets used below:
// 0 is the start mark, 2 the complement, 1028 inside the CRC, and 500 inside the data.
const Bytes kFirst = DataBlocks(Pattern(3000))[0];
// cut_short sends 600 of 1029 bytes and then nothing. wrong_number sends block 3 where block 1 is
// due. A single CAN is not a cancel. EOT before any data arrives while 3000 bytes are still
// declared. Each of these must draw a NAK.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveNaks,
    testing::Values(BadBlockCase{"data_byte_hit", Flip(kFirst, 500)},
                    BadBlockCase{"crc_hit", Flip(kFirst, 1028)},
                    BadBlockCase{"complement_hit", Flip(kFirst, 2)},
                    BadBlockCase{"block_start_hit", Flip(kFirst, 0)},
                    BadBlockCase{"cut_short", Bytes(kFirst.begin(), kFirst.begin() + 600)},
                    BadBlockCase{"wrong_number", DataBlocks(Pattern(3000))[2]},
                    BadBlockCase{"lone_can", Bytes{kCan}},
                    BadBlockCase{"end_of_file_before_the_size", Bytes{kEot}}),
    [](const testing::TestParamInfo<BadBlockCase>& row) { return std::string(row.param.label); });

TEST_F(ReceiveTest, FiveBadComplementsInARowCancel) {
  stream_.Feed(Header("a.bin", "3000"));
  const Bytes bad = Flip(DataBlocks(Pattern(3000))[0], 2);
  // Five blocks with a bad complement give four NAKs and then CAN CAN. The fifth bad block cancels
  // instead of being NAKed, so nothing is stored.
  peer_.Script({bad, bad, bad, bad, bad});
  const ReceiveOutcome outcome = Receive();
  EXPECT_EQ(outcome.status.kind, base::ErrorKind::Protocol);
  EXPECT_EQ(outcome.total, 0u);
  EXPECT_EQ(peer_.Writes(),
            (std::vector<Bytes>{kAckC, {kNak}, {kNak}, {kNak}, {kNak}, {kCan, kCan}}));
  EXPECT_TRUE(Stored().empty());
}

TEST_F(ReceiveTest, ThirtyNaksInARowEndTheReceive) {
  stream_.Feed(Header("a.bin", "3000"));
  const Bytes bad = Flip(DataBlocks(Pattern(3000))[0], 100);
  peer_.Script({bad});
  // onEmpty answers every later write with the same corrupt block, so bad blocks never stop. The
  // receive ends once 30 NAKs have gone out. This damage is in the data, unlike the complement
  // errors above, which cancel after five.
  peer_.onEmpty = [&](const Bytes&) { return bad; };
  const ReceiveOutcome outcome = Receive();
  EXPECT_EQ(outcome.status.kind, base::ErrorKind::Protocol);
  const std::vector<Bytes> writes = peer_.Writes();
  EXPECT_EQ(std::count(writes.begin(), writes.end(), Bytes{kNak}), 30);
  // The observer's last event must be "clear", even on this failure path.
  EXPECT_EQ(observer_.events.back(), "clear");
  EXPECT_TRUE(Stored().empty());
}

TEST_F(ReceiveTest, CancelFromTheSenderEndsTheReceiveWithoutAFile) {
  stream_.Feed(Header("a.bin", "3000"));
  // Block 1 is received and acknowledged before CAN CAN arrives. The partial file must still not
  // reach the stored list.
  peer_.Script({DataBlocks(Pattern(3000))[0], {kCan, kCan}});
  const ReceiveOutcome outcome = Receive();
  EXPECT_EQ(outcome.status.kind, base::ErrorKind::Protocol);
  EXPECT_TRUE(Stored().empty());
}

TEST_F(ReceiveTest, SilenceDuringDataGetsOneReminderThenFailsAfter10Seconds) {
  stream_.Feed(Header("a.bin", "3000"));
  // The {} leaves block 1's ACK unanswered. One NAK goes out 5 s later, and the receive fails 10 s
  // after the ACK.
  peer_.Script({DataBlocks(Pattern(3000))[0], {}});
  const ReceiveOutcome outcome = Receive();
  EXPECT_EQ(outcome.status.kind, base::ErrorKind::Timeout);
  EXPECT_TRUE(stream_.AbortRequested());
  EXPECT_EQ(peer_.Writes(), (std::vector<Bytes>{kAckC, {kAck}, {kNak}}));
  EXPECT_EQ(writeTimes_[2] - writeTimes_[1], 5s);
  EXPECT_EQ(elapsed_ - writeTimes_[1], 10s);
}

TEST_F(ReceiveTest, ALostRequestAfterTheHeaderIsRepeatedAfter5Seconds) {
  const Bytes content = Pattern(800);
  stream_.Feed(Header("a.bin", "800"));
  // The {} drops the reply to ACK 'C'. After 5 s the receiver repeats the request as a lone 'C',
  // and block 1 comes as the reply to it.
  peer_.Script({{}, DataBlocks(content)[0], {kEot}, BatchEnd()});
  const ReceiveOutcome outcome = Receive();
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message;
  const std::vector<Bytes> writes = peer_.Writes();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[1], Bytes{kC});
  EXPECT_EQ(writeTimes_[1] - writeTimes_[0], 5s);
  EXPECT_EQ(sink_.File("a.bin"), content);
}

// Headers that must not be stored: refused with NAK, the receive fails with a reason, and
// the name never reaches the sink, so nothing can appear in a folder or beside it.
struct RefusedCase {
  const char* label;
  Bytes header;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.label;
}

class ReceiveRefuses : public ReceiveTest, public testing::WithParamInterface<RefusedCase> {};

// The scripted block would be the reply to the receiver's first write. The NAK must be the only
// write, and Begun stays 0, so the sink never sees the name.
TEST_P(ReceiveRefuses, TheHeader) {
  stream_.Feed(GetParam().header);
  peer_.Script({DataBlocks(Pattern(100))[0]});
  const ReceiveOutcome outcome = Receive();
  EXPECT_FALSE(outcome.status.ok());
  EXPECT_FALSE(outcome.status.message.empty());
  EXPECT_EQ(outcome.total, 0u);
  EXPECT_EQ(peer_.Writes(), (std::vector<Bytes>{{kNak}}));
  EXPECT_EQ(sink_.Begun(), 0);
}

// These cases bound the header. A name of 64 characters is refused, while
// ANameOf63CharactersIsStored takes 63. A 16-digit size field is refused with NAK, while
// fifteen_digits below is read and then cancelled for its value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveRefuses,
    testing::Values(RefusedCase{"climbs_out", Header("../evil.txt", "100")},
                    RefusedCase{"path", Header("in/../../evil.txt", "100")},
                    RefusedCase{"parent", Header("..", "100")},
                    RefusedCase{"empty_name", Header("", "100")},
                    RefusedCase{"name_of_64", Header(std::string(64, 'a'), "100")},
                    RefusedCase{"size_of_16", Header("a.bin", "0000000000000100")}),
    [](const testing::TestParamInfo<RefusedCase>& row) { return std::string(row.param.label); });

TEST_F(ReceiveTest, ANameOf63CharactersIsStored) {
  const std::string name(63, 'n');
  stream_.Feed(Header(name, "5"));
  peer_.Script({DataBlocks(Pattern(5))[0], {kEot}, BatchEnd()});
  const ReceiveOutcome outcome = Receive();
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message;
  EXPECT_EQ(sink_.File(name), Pattern(5));
}

// The sink fails the second file of a batch: the sender is told with CAN CAN, the receive
// ends with the sink's own status, and the file before stays stored.
struct SinkFailureCase {
  const char* label;
  std::function<void(MemorySink&)> arrange;
  base::Status expected;
};
void PrintTo(const SinkFailureCase& c, std::ostream* os) {
  *os << c.label;
}

class ReceiveSinkFails : public ReceiveTest, public testing::WithParamInterface<SinkFailureCase> {};

TEST_P(ReceiveSinkFails, CancelsWithTheSinksStatus) {
  GetParam().arrange(sink_);
  // failName is set after arrange and points the failure at b.bin. a.bin, stored first, must come
  // through.
  sink_.failName = "b.bin";
  const Bytes a = Pattern(700, 1);
  const std::vector<Bytes> bBlocks = DataBlocks(Pattern(3000, 2));
  stream_.Feed(Header("a.bin", "700"));
  peer_.Script({DataBlocks(a)[0],
                {kEot},
                Header("b.bin", "3000"),
                bBlocks[0],
                bBlocks[1],
                bBlocks[2],
                {kEot},
                BatchEnd()});
  const ReceiveOutcome outcome = Receive();
  EXPECT_EQ(outcome.status.kind, GetParam().expected.kind);
  EXPECT_EQ(outcome.status.message, GetParam().expected.message);
  // Once the receive fails, total is 0, even though files and Stored still list a.bin.
  EXPECT_EQ(outcome.total, 0u);
  EXPECT_EQ(outcome.files, (std::vector<std::string>{"a.bin"}));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"a.bin"}));
  EXPECT_EQ(sink_.File("a.bin"), a);
  const std::vector<Bytes> writes = peer_.Writes();
  EXPECT_EQ(std::count(writes.begin(), writes.end(), Bytes{kCan, kCan}), 1);
  EXPECT_EQ(writes.back(), (Bytes{kCan, kCan}));
}

// This single status serves as both what the sink returns and what the receive must return, so the
// test can check that it passes through unchanged.
const base::Status kFull =
    base::Status::Error(base::ErrorKind::Io, "b.bin: No space left on device");
// 2999 is one byte short of b.bin's declared 3000, so b.bin is refused on its size. In that case
// the receiver's own BadArgument message is expected rather than kFull.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveSinkFails,
    testing::Values(
        SinkFailureCase{"begin_refused", [](MemorySink& s) { s.beginFails = kFull; }, kFull},
        SinkFailureCase{"larger_than_the_sink_takes", [](MemorySink& s) { s.maxFileSize = 2999; },
                        base::Status::Error(base::ErrorKind::BadArgument,
                                            "b.bin is larger than the sink takes")},
        SinkFailureCase{"write_fails",
                        [](MemorySink& s) {
                          s.writeFails = kFull;
                          // With 1024-byte blocks, byte 1500 falls in block 2 (bytes 1024 to
                          // 2047). The write fails partway through the file, after block 1 has
                          // gone in.
                          s.failAtByte = 1500;
                        },
                        kFull},
        SinkFailureCase{"commit_fails", [](MemorySink& s) { s.commitFails = kFull; }, kFull}),
    [](const testing::TestParamInfo<SinkFailureCase>& row) {
      return std::string(row.param.label);
    });

// A sender that goes on after the size it declared: every new block would be
// acknowledged and keep the receive alive for ever. The first block past the size is
// cancelled, however the sender goes on.
TEST_F(ReceiveTest, ASenderThatGoesOnPastTheDeclaredSizeIsCancelled) {
  // 1500 bytes declared. Block 1 covers bytes 0 to 1023. Block 2 covers 1024 to 2047, which
  // includes the last 476 declared bytes, so it is taken. Block 3 would start at 2048, past the
  // size, and is cancelled.
  stream_.Feed(Header("a.bin", "1500"));
  std::uint8_t next = 1;
  // With no script, every write is answered by the next numbered full block, for as long as the
  // receiver keeps answering.
  peer_.onEmpty = [&](const Bytes&) {
    const std::uint8_t number = next++;
    return Block(kStx, number, Pattern(1024, number));
  };
  const ReceiveOutcome outcome = Receive();
  EXPECT_EQ(outcome.status.kind, base::ErrorKind::Protocol);
  EXPECT_NE(outcome.status.message.find("past the end of a.bin"), std::string::npos)
      << outcome.status.message;
  EXPECT_EQ(outcome.total, 0u);
  // Blocks 1 and 2 (the padded last one) are taken, block 3 is not.
  EXPECT_EQ(peer_.Writes(), (std::vector<Bytes>{kAckC, {kAck}, {kAck}, {kCan, kCan}}));
  EXPECT_TRUE(Stored().empty());
  // The file that was begun is aborted in the sink, not committed.
  EXPECT_EQ(sink_.Aborted(), 1);
}

TEST_F(ReceiveTest, ARepeatOfTheLastBlockAfterTheSizeIsStillAcknowledged) {
  const Bytes content = Pattern(2048);
  const std::vector<Bytes> blocks = DataBlocks(content);
  stream_.Feed(Header("a.bin", "2048"));
  // 2048 bytes is exactly two full blocks. A repeat of block 2 after the size is reached is still
  // ACKed as a repeat, unlike a new block 3 in the test above.
  peer_.Script({blocks[0], blocks[1], blocks[1], {kEot}, BatchEnd()});
  const ReceiveOutcome outcome = Receive();
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message;
  EXPECT_EQ(peer_.Writes(), (std::vector<Bytes>{kAckC, {kAck}, {kAck}, {kAck}, {kAck}, {kAck}}));
  EXPECT_EQ(sink_.File("a.bin"), content);
}

// The declared size is bounded before anything is begun: a header declaring more than a
// received file may have is cancelled, whatever the sink would take.
struct DeclaredSizeCase {
  const char* label;
  std::string size;
  // taken tells whether the header gets ACK 'C' and a begun file, or an immediate CAN CAN.
  bool taken;
};
void PrintTo(const DeclaredSizeCase& c, std::ostream* os) {
  *os << c.label;
}

class ReceiveDeclaredSize : public ReceiveTest,
                            public testing::WithParamInterface<DeclaredSizeCase> {};

TEST_P(ReceiveDeclaredSize, IsTakenOnlyUpToTheLimit) {
  // With no limit in the sink, only the receiver's own cap decides.
  sink_.maxFileSize = UINT64_MAX;
  stream_.Feed(Header("big.log", GetParam().size));
  // A sender that is taken gives up at once, so the test need not send the data.
  peer_.Script({{kCan, kCan}});
  const ReceiveOutcome outcome = Receive();
  EXPECT_FALSE(outcome.status.ok());
  EXPECT_TRUE(Stored().empty());
  const std::vector<Bytes> writes = peer_.Writes();
  ASSERT_FALSE(writes.empty());
  if (GetParam().taken) {
    EXPECT_EQ(writes[0], kAckC);
    EXPECT_EQ(sink_.Begun(), 1);
  } else {
    EXPECT_EQ(writes, (std::vector<Bytes>{{kCan, kCan}}));
    EXPECT_EQ(outcome.status.kind, base::ErrorKind::Protocol);
    EXPECT_NE(outcome.status.message.find("big.log"), std::string::npos) << outcome.status.message;
    EXPECT_EQ(sink_.Begun(), 0);
  }
}

// 67108864 is 64 × 1024 × 1024 and is taken, while one byte more is cancelled. Fifteen digits also
// parse, unlike 16 in ReceiveRefuses, and are cancelled for their value.
INSTANTIATE_TEST_SUITE_P(Cases, ReceiveDeclaredSize,
                         // 64 MiB, as the README gives it.
                         testing::Values(DeclaredSizeCase{"at_the_limit", "67108864", true},
                                         DeclaredSizeCase{"one_past_the_limit", "67108865", false},
                                         DeclaredSizeCase{"fifteen_digits", "999999999999999",
                                                          false}),
                         [](const testing::TestParamInfo<DeclaredSizeCase>& row) {
                           return std::string(row.param.label);
                         });

TEST_F(ReceiveTest, ASinkThatCannotTakeFilesEndsTheReceiveBeforeAnythingIsSent) {
  // The sink fails before any file is begun. No write goes out at all, not even NAK or CAN, and
  // the sink's status is returned as it stands.
  sink_.prepareFails = base::Status::Error(base::ErrorKind::BadArgument, "/gone is not a folder");
  stream_.Feed(Header("a.bin", "300"));
  const ReceiveOutcome outcome = Receive();
  EXPECT_EQ(outcome.status.kind, base::ErrorKind::BadArgument);
  EXPECT_EQ(outcome.status.message, "/gone is not a folder");
  EXPECT_TRUE(peer_.Writes().empty());
  EXPECT_EQ(sink_.Begun(), 0);
}

TEST_F(ReceiveTest, SmallBlocksAndAStandardHeaderTail) {
  // What lrzsz sends: size, date and mode after the name; the tail of a file in 128-byte
  // blocks padded with 0x1A.
  const Bytes content = Pattern(1100);
  // Only the first field gives the size, 1100. The fields after it must not change it.
  stream_.Feed(Header("a.bin", "1100 14712345671 100644 0 1 1100"));
  // 1100 = 1024 + 76. The last 76 bytes go in a 128-byte SOH block, which Block pads, and the
  // stored file must still be exactly 1100 bytes.
  peer_.Script({Block(kStx, 1, Bytes(content.begin(), content.begin() + 1024)),
                Block(kSoh, 2, Bytes(content.begin() + 1024, content.end())),
                {kEot},
                BatchEnd()});
  const ReceiveOutcome outcome = Receive();
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message;
  EXPECT_EQ(sink_.File("a.bin"), content);
}

}  // namespace
}  // namespace ql::link
