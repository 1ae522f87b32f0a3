// The folder sink: on its own, and behind the YMODEM receiver against a scripted sender
// in virtual time, checked on the disk.

#include "records/folder_sink.h"

#include <gtest/gtest.h>

#include "link/ymodem.h"
#include "tests/ymodem/support.h"

namespace ql::records {
namespace {

using namespace link::testsupport;
using base::ErrorKind;
using link::ReceiveOutcome;

class FolderSinkTest : public testing::Test {
 protected:
  // This runs after every member is built, so sink_ is constructed while the folder does not exist
  // yet. From here on the folder exists until a test removes it.
  FolderSinkTest() { std::filesystem::create_directory(folder_); }

  // This gives a read-only view of a Bytes value, so a test can cut it with first and subspan
  // without copying.
  static std::span<const std::uint8_t> Span(const Bytes& b) { return b; }

  // Members initialise in declaration order, so root_ must come before folder_, which derives from
  // it, and folder_ before sink_, which takes it.
  TempDir root_;
  const std::filesystem::path folder_ = root_.Path() / "in";
  FolderSink sink_{folder_};
};

// The 3000 declared bytes arrive as two Write calls of 1000 and 2000. Until Commit, the only entry
// in the folder is a name starting with a dot, and a.bin itself does not exist.
TEST_F(FolderSinkTest, AFileInProgressIsHiddenUntilCommitted) {
  ASSERT_TRUE(sink_.Prepare().ok());
  const Bytes content = Pattern(3000);
  ASSERT_TRUE(sink_.BeginFile("a.bin", content.size()).ok());
  ASSERT_TRUE(sink_.Write(Span(content).first(1000)).ok());
  ASSERT_TRUE(sink_.Write(Span(content).subspan(1000)).ok());
  const std::vector<std::string> during = Entries(folder_);
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during[0].front(), '.');  // a hidden temporary name, not the real one
  EXPECT_FALSE(std::filesystem::exists(folder_ / "a.bin"));

  ASSERT_TRUE(sink_.Commit().ok());
  EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"a.bin"}));
  EXPECT_EQ(ReadFile(folder_ / "a.bin"), content);
}

// Prepare is not called here, and Abort comes after only 50 of the 100 declared bytes. The older
// three-byte a.bin must survive unchanged, and no partial file may remain beside it.
TEST_F(FolderSinkTest, AbortLeavesNothingAndKeepsTheOlderFile) {
  WriteFile(folder_ / "a.bin", {'o', 'l', 'd'});
  ASSERT_TRUE(sink_.BeginFile("a.bin", 100).ok());
  ASSERT_TRUE(sink_.Write(Pattern(50)).ok());
  sink_.Abort();
  EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"a.bin"}));
  EXPECT_EQ(ReadFile(folder_ / "a.bin"), (Bytes{'o', 'l', 'd'}));
}

// The inner block ends this sink's life while its file is still open at 50 of 100 bytes. An empty
// folder afterwards shows that destruction discards the partial file.
TEST_F(FolderSinkTest, ASinkGoneWithAFileOpenLeavesNothing) {
  {
    FolderSink sink(folder_);
    ASSERT_TRUE(sink.BeginFile("a.bin", 100).ok());
    ASSERT_TRUE(sink.Write(Pattern(50)).ok());
  }
  EXPECT_TRUE(Entries(folder_).empty());
}

// 60 + 41 = 101 goes one byte past the declared 100, so the second Write returns BadArgument.
// After that, Commit also fails and no file, hidden or final, remains.
TEST_F(FolderSinkTest, MoreBytesThanDeclaredAreRefusedAndTheFileDropped) {
  ASSERT_TRUE(sink_.BeginFile("a.bin", 100).ok());
  ASSERT_TRUE(sink_.Write(Pattern(60)).ok());
  EXPECT_EQ(sink_.Write(Pattern(41)).kind, ErrorKind::BadArgument);
  EXPECT_FALSE(sink_.Commit().ok());
  EXPECT_TRUE(Entries(folder_).empty());
}

// A symbolic link stands under the target name. Commit must replace the link itself with a regular
// file, so the file outside the folder still reads "keep". The test is skipped where links cannot
// be made.
TEST_F(FolderSinkTest, ALinkUnderTheNameIsReplacedAndItsTargetLeftAlone) {
  const std::filesystem::path target = root_.Path() / "elsewhere";
  WriteFile(target, {'k', 'e', 'e', 'p'});
  std::error_code ec;
  std::filesystem::create_symlink(target, folder_ / "a.bin", ec);
  if (ec) GTEST_SKIP() << "no symbolic link can be made here: " << ec.message();
  const Bytes content = Pattern(10);
  ASSERT_TRUE(sink_.BeginFile("a.bin", content.size()).ok());
  ASSERT_TRUE(sink_.Write(content).ok());
  ASSERT_TRUE(sink_.Commit().ok());
  EXPECT_FALSE(std::filesystem::is_symlink(folder_ / "a.bin"));
  EXPECT_EQ(ReadFile(folder_ / "a.bin"), content);
  EXPECT_EQ(ReadFile(target), (Bytes{'k', 'e', 'e', 'p'}));
}

// The folder is removed after the sink was constructed. BeginFile reports Io with a message that
// begins with the file name and folder path (rfind at 0 checks a prefix). Prepare then answers
// BadArgument.
TEST_F(FolderSinkTest, AFolderThatWentAwayIsNamedInTheMessage) {
  std::filesystem::remove(folder_);
  const base::Status s = sink_.BeginFile("a.bin", 10);
  EXPECT_EQ(s.kind, ErrorKind::Io);
  EXPECT_EQ(s.message.rfind("cannot create a.bin in " + folder_.string() + ": ", 0), 0u)
      << s.message;
  EXPECT_EQ(sink_.Prepare().kind, ErrorKind::BadArgument);
}

// The receiver checks names first; the sink, where names become paths, refuses them too.
struct NameCase {
  // The label is printed by PrintTo and becomes the test name through the generator below, so
  // labels must be unique and valid in test names.
  const char* label;
  const char* name;
};
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.label;
}

class FolderSinkNames : public FolderSinkTest, public testing::WithParamInterface<NameCase> {};

// Besides the folder staying empty, the root must still hold only "in". This catches a name like
// "../evil.txt" that would otherwise create a file beside the folder.
TEST_P(FolderSinkNames, AreRefusedAndNothingIsCreated) {
  EXPECT_FALSE(sink_.BeginFile(GetParam().name, 10).ok());
  EXPECT_TRUE(Entries(folder_).empty());
  EXPECT_EQ(Entries(root_.Path()), (std::vector<std::string>{"in"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderSinkNames,
    testing::Values(NameCase{"empty", ""}, NameCase{"dot", "."}, NameCase{"parent", ".."},
                    NameCase{"climbs_out", "../evil.txt"}, NameCase{"sub_folder", "sub/a.bin"},
                    NameCase{"absolute", "/etc/a"}),
    [](const testing::TestParamInfo<NameCase>& row) { return std::string(row.param.label); });

// The receiver and the folder sink together.
class ReceiveIntoFolder : public FolderSinkTest {
 protected:
  // This runs engine_.Receive into sink_ under RunInVirtualTime with clock_, the clock the stream
  // was built on. The outcome is captured by reference and returned once the run is over.
  ReceiveOutcome Receive() {
    ReceiveOutcome outcome;
    RunInVirtualTime(clock_, {{&stream_, [&] { outcome = engine_.Receive(sink_); }}});
    return outcome;
  }

  // The declaration order follows construction needs: the stream takes the clock, the peer takes
  // the stream, and the engine takes both.
  link::VirtualClock clock_;
  link::TransferStream stream_{clock_};
  ScriptedPeer peer_{stream_};
  link::CYmodem engine_{stream_, peer_};
};

TEST_F(ReceiveIntoFolder, AFailedFileLeavesNoTruncatedFileButKeepsTheFilesBefore) {
  const Bytes a = Pattern(700, 1);
  const Bytes old = {'o', 'l', 'd'};
  WriteFile(folder_ / "b.bin", old);
  stream_.Feed(Header("a.bin", "700"));
  peer_.Script(
      {DataBlocks(a)[0], {kEot}, Header("b.bin", "3000"), DataBlocks(Pattern(3000))[0], {}});
  const ReceiveOutcome outcome = Receive();
  EXPECT_EQ(outcome.status.kind, ErrorKind::Timeout);
  EXPECT_EQ(outcome.total, 0u);
  EXPECT_EQ(outcome.files, (std::vector<std::string>{"a.bin"}));
  EXPECT_EQ(ReadFile(folder_ / "a.bin"), a);
  EXPECT_EQ(ReadFile(folder_ / "b.bin"), old);
  EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"a.bin", "b.bin"}));
}

// The old file (5000 bytes) is longer than the new one (300 bytes). Equality shows no tail of 'x'
// bytes survives, because the whole file is replaced rather than overwritten in place.
TEST_F(ReceiveIntoFolder, AnExistingFileIsReplacedWhenTheNewOneIsComplete) {
  WriteFile(folder_ / "a.bin", Bytes(5000, 'x'));
  const Bytes content = Pattern(300);
  stream_.Feed(Header("a.bin", "300"));
  peer_.Script({DataBlocks(content)[0], {kEot}, BatchEnd()});
  ASSERT_TRUE(Receive().status.ok());
  EXPECT_EQ(ReadFile(folder_ / "a.bin"), content);
}

// A folder holds the name, so storing fails. The receiver reports Io with a "cannot store taken: "
// prefix, its last write to the sender is two CAN bytes, and the folder is left in place and still
// empty.
TEST_F(ReceiveIntoFolder, AFileThatCannotBeStoredCancelsAndLeavesNoTrace) {
  std::filesystem::create_directory(folder_ / "taken");  // a folder holds the name
  stream_.Feed(Header("taken", "300"));
  peer_.Script({DataBlocks(Pattern(300))[0], {kEot}});
  const ReceiveOutcome outcome = Receive();
  EXPECT_EQ(outcome.status.kind, ErrorKind::Io);
  EXPECT_EQ(outcome.status.message.rfind("cannot store taken: ", 0), 0u) << outcome.status.message;
  EXPECT_TRUE(outcome.files.empty());
  EXPECT_EQ(peer_.Writes().back(), (Bytes{kCan, kCan}));
  EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"taken"}));
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "taken"));
}

// With the folder gone, Receive fails with BadArgument and the exact message. The peer has
// received no bytes at all, so the check happens before any reply.
TEST_F(ReceiveIntoFolder, AMissingFolderIsRefusedBeforeAnythingIsSent) {
  std::filesystem::remove(folder_);
  stream_.Feed(Header("a.bin", "300"));
  const ReceiveOutcome outcome = Receive();
  EXPECT_EQ(outcome.status.kind, ErrorKind::BadArgument);
  EXPECT_EQ(outcome.status.message, folder_.string() + " is not a folder");
  EXPECT_TRUE(peer_.Writes().empty());
}

}  // namespace
}  // namespace ql::records
