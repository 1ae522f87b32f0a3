/*
 * Tests the io layer that places and writes files on a drive root. EnsureDirectories walks a
 * relative layout path and creates its folders. WriteDriveFile, ReadDriveFile and
 * ReadDriveFilePrefix join a layout path to a root and refuse paths that would leave it.
 * WriteFileAtomically and StagedFile write through a temporary name before the final one appears,
 * and ReadFilePrefix and ReadWholeFile read with a buffer or a size limit. Each test works in its
 * own test::TempDir and checks the result on the filesystem itself, not only the returned status.
 * The table-driven suites name their rows through PrintTo and a name lambda, so a failing row is
 * reported by name.
 */
#include "io/drive_layout.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "io/drive_files.h"
#include "io/file_io.h"
#include "io/staged_file.h"
#include "tests/records/test_support.h"

namespace ql::io {
namespace {

namespace fs = std::filesystem;

// One row for EnsureDirectories: the relative path it is given, the folders that must then exist
// and the paths that must not.
struct EnsureCase {
  const char* name;
  const char* relative;
  std::vector<const char*> created;     // folders that must exist afterwards
  std::vector<const char*> notCreated;  // paths that must not exist
};
// gtest uses this overload to print the parameter, so a failure shows the row name instead of a
// dump of the struct's bytes.
void PrintTo(const EnsureCase& c, std::ostream* os) {
  *os << c.name;
}

class EnsureDirectoriesTest : public ::testing::TestWithParam<EnsureCase> {};

TEST_P(EnsureDirectoriesTest, CreatesTheFoldersUpToTheFile) {
  test::TempDir drive;
  // What it made, or refused to make, is checked on the drive itself.
  static_cast<void>(EnsureDirectories(drive.path(), GetParam().relative));
  // Each expected folder is joined to the root and must be a directory, not merely exist.
  for (const char* folder : GetParam().created) {
    EXPECT_TRUE(fs::is_directory(drive.path() / folder)) << folder;
  }
  for (const char* path : GetParam().notCreated) {
    EXPECT_FALSE(fs::exists(drive.path() / path)) << path;
  }
}

// The rows show how the walk reads a path. A last component without a trailing separator is a file
// name and is not created, so "Config/TKL" makes only Config. Backslashes separate like slashes. A
// component containing a dot ends the walk, so "Config/v1.2/TKL/" makes Config only. ".." creates
// nothing, inside or outside the root.
INSTANTIATE_TEST_SUITE_P(
    Layout, EnsureDirectoriesTest,
    ::testing::Values(
        EnsureCase{
            "FilePath", "Config/RVX/RVX.cfg", {"Config", "Config/RVX"}, {"Config/RVX/RVX.cfg"}},
        EnsureCase{"FolderPath", "Config/RVX/", {"Config", "Config/RVX"}, {}},
        EnsureCase{"Backslashes", "Firmware\\Docking\\", {"Firmware", "Firmware/Docking"}, {}},
        EnsureCase{"NoTrailingSeparator", "Config/TKL", {"Config"}, {"Config/TKL"}},
        EnsureCase{"DotStopsTheWalk", "Config/v1.2/TKL/", {"Config"}, {"Config/v1.2"}},
        EnsureCase{"DotDotNeverLeavesTheRoot", "../escape/", {}, {"../escape"}}),
    [](const auto& row) { return std::string(row.param.name); });

// Only the components of the relative path are inspected for dots: a root named "usb.drive" does
// not stop the walk, and both levels are created under it.
TEST(EnsureDirectories, RootWithADotInItsNameIsNotInspected) {
  test::TempDir tmp;
  const fs::path root = tmp.path() / "usb.drive";
  fs::create_directory(root);
  // What it made, or refused to make, is checked on the drive itself.
  static_cast<void>(EnsureDirectories(root, kDockingCfgFolder));
  EXPECT_TRUE(fs::is_directory(root / "Config/Docking"));
}

// A level that already exists is not an error, and a plain file sitting where a folder belongs is
// left as it is rather than replaced.
TEST(EnsureDirectories, ExistingLevelsAndBlockedLevelsArePassedOverQuietly) {
  test::TempDir drive;
  fs::create_directories(drive.path() / "Config/TKL");
  test::WriteBytes(drive.path() / "Firmware", {1, 2, 3});  // a file where a folder belongs
  // What it made, or refused to make, is checked on the drive itself.
  static_cast<void>(EnsureDirectories(drive.path(), "Config/TKL/TKL.cfg"));
  // What it made, or refused to make, is checked on the drive itself.
  static_cast<void>(EnsureDirectories(drive.path(), kMultiGasFirmwareFolder));
  EXPECT_TRUE(fs::is_directory(drive.path() / "Config/TKL"));
  EXPECT_TRUE(fs::is_regular_file(drive.path() / "Firmware"));
}

// The drive's own files, written and read back; a path that would climb out of the root
// is refused before anything is touched.
TEST(DriveFiles, WritesAndReadsTheDrivesOwnFiles) {
  test::TempDir drive;
  // The file is exactly 100 bytes, so a limit of 100 accepts it and 99 refuses it: the limit is
  // inclusive.
  const std::vector<std::uint8_t> bytes(100, 0x42);
  ASSERT_TRUE(WriteDriveFile(drive.path(), kMultiGasCfgPath, bytes).ok());
  EXPECT_EQ(test::ReadBytes(drive.path() / "Config/RVX/RVX.cfg"), bytes);
  EXPECT_EQ(ReadDriveFile(drive.path(), kMultiGasCfgPath, 100), bytes);
  EXPECT_FALSE(ReadDriveFile(drive.path(), kMultiGasCfgPath, 99));  // over the limit
  std::vector<std::uint8_t> prefix(10, 0);
  // The prefix read fills the whole 10-byte buffer from the 100-byte file and returns the count,
  // 10.
  EXPECT_EQ(ReadDriveFilePrefix(drive.path(), kMultiGasCfgPath, prefix), 10u);
  EXPECT_FALSE(ReadDriveFilePrefix(drive.path(), kDockingCfgPath, prefix));  // missing
}

TEST(DriveFiles, PathsThatClimbOutOfTheRootAreRefused) {
  test::TempDir tmp;
  const fs::path drive = tmp.path() / "drive";
  fs::create_directories(drive);
  // Rows include climbing out through "..", an empty path, an absolute path, an empty component, a
  // "." component and backslash-separated climbing.
  for (const char* relative : {"../outside.cfg", "Config/../../outside.cfg", "", "/x.cfg",
                               "Config//x.cfg", "Config/./x.cfg", "Config\\..\\..\\x.cfg"}) {
    EXPECT_FALSE(WriteDriveFile(drive, relative, std::vector<std::uint8_t>{1}).ok()) << relative;
  }
  // The recursive walk of tmp finds only the drive folder itself, so no refused write left a file
  // or folder behind, inside the root or outside it.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(tmp.path()), {}), 1);
}

TEST(DrivePath, AppendsTheLayoutPathToTheRoot) {
  // The result is the same whether or not the root ends in a separator.
  EXPECT_EQ(DrivePath("/media/usb0", kSingleGasCfgPath),
            fs::path("/media/usb0/Config/TKL/TKL.cfg"));
  EXPECT_EQ(DrivePath("/media/usb0/", kMultiGasOldCfgPath),
            fs::path("/media/usb0/Config/HWR/HWR.cfg"));
}

TEST(WriteFileAtomically, WritesTheWholeFileAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const fs::path target = dir.path() / "Docking.cfg";
  const std::vector<std::uint8_t> bytes(64, 0x5A);
  ASSERT_TRUE(WriteFileAtomically(target, bytes).ok());
  EXPECT_EQ(test::ReadBytes(target), bytes);
  // A single entry in the folder means the temporary file used on the way is gone after success.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WriteFileAtomically, ReplacesAnExistingFile) {
  test::TempDir dir;
  const fs::path target = dir.path() / "TKL.cfg";
  test::WriteBytes(target, std::vector<std::uint8_t>(300, 7));
  const std::vector<std::uint8_t> bytes(112, 1);
  ASSERT_TRUE(WriteFileAtomically(target, bytes).ok());
  EXPECT_EQ(test::ReadBytes(target), bytes);
}

TEST(WriteFileAtomically, FailureLeavesWhatWasThereAndNoTemporaryFile) {
  test::TempDir dir;
  // A folder under the target name: the temporary file is written, the rename fails.
  const fs::path target = dir.path() / "RVX.cfg";
  fs::create_directory(target);
  test::WriteBytes(target / "inside", {9});
  EXPECT_FALSE(WriteFileAtomically(target, std::vector<std::uint8_t>(100, 1)).ok());
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(test::ReadBytes(target / "inside"), std::vector<std::uint8_t>{9});
  // The failed rename also removed the temporary file, so the folder still holds only the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // WriteFileAtomically creates no missing parent folders; even an empty write then fails.
  EXPECT_FALSE(WriteFileAtomically(dir.path() / "missing/folder/x.cfg", {}).ok());
}

// Another local user plants a symbolic link where a writer might put its bytes; the write
// must neither follow it nor turn the real name into it.
struct PlantedLinkCase {
  // Test name of the row.
  const char* name;
  // Name inside the target folder where the symbolic link is planted.
  const char* linkName;
};
void PrintTo(const PlantedLinkCase& c, std::ostream* os) {
  *os << c.name;
}

class PlantedLinkTest : public ::testing::TestWithParam<PlantedLinkCase> {};

// Two rows: a link at target plus ".tmp", and a link at the target name itself. In both, the
// victim's bytes must stay {1, 2, 3}, and the target must end up a regular file holding the new
// bytes.
TEST_P(PlantedLinkTest, VictimUntouchedAndTheTargetIsARegularFile) {
  test::TempDir dir;
  test::TempDir elsewhere;
  const fs::path victim = elsewhere.path() / "victim";
  test::WriteBytes(victim, {1, 2, 3});
  // The error_code overload reports failure instead of throwing, so the test can skip.
  std::error_code ec;
  fs::create_symlink(victim, dir.path() / GetParam().linkName, ec);
  // Windows lets only some users make links (and wine none): nothing to plant then.
  if (ec) GTEST_SKIP() << "no symbolic link can be made here: " << ec.message();
  const fs::path target = dir.path() / "Docking.cfg";
  const std::vector<std::uint8_t> bytes(64, 0x5A);

  ASSERT_TRUE(WriteFileAtomically(target, bytes).ok());

  EXPECT_EQ(test::ReadBytes(victim), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(test::ReadBytes(target), bytes);
}

INSTANTIATE_TEST_SUITE_P(WriteFileAtomically, PlantedLinkTest,
                         ::testing::Values(PlantedLinkCase{"AtTheOldTemporaryName",
                                                           "Docking.cfg.tmp"},
                                           PlantedLinkCase{"AtTheFinalName", "Docking.cfg"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Leaving the scope destroys the uncommitted StagedFile, and its staged bytes are removed with it.
TEST(StagedFile, NothingIsLeftWhenItIsNotCommitted) {
  test::TempDir dir;
  {
    StagedFile file;
    ASSERT_TRUE(file.Create(dir.path(), "EVT1.LOG").ok());
    ASSERT_TRUE(file.Write(std::vector<std::uint8_t>(1000, 4)).ok());
    // Before the commit the staged bytes already occupy the folder under some name.
    EXPECT_FALSE(fs::is_empty(dir.path()));
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// After Commit the object is finished: a second Write or Commit fails and the committed content
// stays {1}.
TEST(StagedFile, ACommittedFileCannotBeWrittenAgain) {
  test::TempDir dir;
  StagedFile file;
  ASSERT_TRUE(file.Create(dir.path(), "a").ok());
  ASSERT_TRUE(file.Write(std::vector<std::uint8_t>{1}).ok());
  ASSERT_TRUE(file.Commit().ok());
  EXPECT_FALSE(file.Write(std::vector<std::uint8_t>{2}).ok());
  EXPECT_FALSE(file.Commit().ok());
  EXPECT_EQ(test::ReadBytes(dir.path() / "a"), std::vector<std::uint8_t>{1});
}

TEST(StagedFile, AMissingFolderOrANameThatIsAPathIsRefusedWithItsReason) {
  test::TempDir dir;
  StagedFile file;
  const base::Status missing = file.Create(dir.path() / "missing", "x.cfg");
  EXPECT_FALSE(missing.ok());
  // The message carries the system's own reason for the missing folder, not only a generic
  // refusal.
  EXPECT_NE(missing.message.find("No such file"), std::string::npos) << missing.message;
  // Names that are empty, "." or "..", or that contain a separator, are refused before anything is
  // created.
  for (const char* name : {"", ".", "..", "../x.cfg", "a/b"}) {
    EXPECT_FALSE(file.Create(dir.path(), name).ok()) << name;
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A name that is not a plain file name, or a call out of order, is the caller's mistake
// (BadArgument); a folder the system cannot give is its failure (Io).
struct StagedKindCase {
  const char* name;
  // The step runs against a fresh StagedFile and the test folder. Captureless lambdas in the table
  // convert to this function pointer.
  base::Status (*step)(StagedFile& file, const fs::path& dir);
  base::ErrorKind kind;
};
void PrintTo(const StagedKindCase& c, std::ostream* os) {
  *os << c.name;
}

class StagedFileKind : public ::testing::TestWithParam<StagedKindCase> {};

TEST_P(StagedFileKind, TellsTheCallersMistakeFromTheSystemsFailure) {
  test::TempDir dir;
  StagedFile file;
  const base::Status status = GetParam().step(file, dir.path());
  EXPECT_EQ(status.kind, GetParam().kind) << status.message;
  EXPECT_FALSE(status.message.empty());
  // Every refused step, whatever its kind, leaves the object closed and the folder empty.
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StagedFileKind,
    ::testing::Values(
        StagedKindCase{"NameWithASeparator",
                       [](StagedFile& f, const fs::path& d) { return f.Create(d, "a/b"); },
                       base::ErrorKind::BadArgument},
        StagedKindCase{"DotDot", [](StagedFile& f, const fs::path& d) { return f.Create(d, ".."); },
                       base::ErrorKind::BadArgument},
        StagedKindCase{
            "WriteBeforeCreate",
            [](StagedFile& f, const fs::path&) { return f.Write(std::vector<std::uint8_t>{1}); },
            base::ErrorKind::BadArgument},
        StagedKindCase{"CommitBeforeCreate",
                       [](StagedFile& f, const fs::path&) { return f.Commit(); },
                       base::ErrorKind::BadArgument},
        StagedKindCase{
            "MissingFolder",
            [](StagedFile& f, const fs::path& d) { return f.Create(d / "missing", "x"); },
            base::ErrorKind::Io}),
    [](const auto& row) { return std::string(row.param.name); });

// ReadFilePrefix copies at most the buffer's size and returns how many bytes it read. Here the
// file holds 3 bytes and the buffer 8, so n is 3 and bytes 3 to 7 keep their 0xEE.
TEST(ReadFilePrefix, ShortFileLeavesTheRestOfTheBuffer) {
  test::TempDir dir;
  test::WriteBytes(dir.path() / "short", {1, 2, 3});
  std::vector<std::uint8_t> buffer(8, 0xEE);
  const auto n = ReadFilePrefix(dir.path() / "short", buffer);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 3u);
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// A missing path and a directory both give no value, not a zero count.
TEST(ReadFilePrefix, MissingFileAndFolderAreNotFiles) {
  test::TempDir dir;
  std::vector<std::uint8_t> buffer(4, 0);
  EXPECT_FALSE(ReadFilePrefix(dir.path() / "missing", buffer));
  EXPECT_FALSE(ReadFilePrefix(dir.path(), buffer));
}

// An 11-byte file is refused with a limit of 10 and read whole with 11, so the limit is inclusive
// here too.
TEST(ReadWholeFile, RefusesFilesAboveTheLimit) {
  test::TempDir dir;
  test::WriteBytes(dir.path() / "f", std::vector<std::uint8_t>(11, 3));
  EXPECT_FALSE(ReadWholeFile(dir.path() / "f", 10));
  EXPECT_EQ(ReadWholeFile(dir.path() / "f", 11), std::vector<std::uint8_t>(11, 3));
}

}  // namespace
}  // namespace ql::io
