// A drive prepared to lead the tool astray: links, pipes and private files of this
// computer where the layout expects the drive's own folders and files.

#include "io/drive_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "io/drive_layout.h"
#include "io/mount_point.h"
#include "records/config_files.h"
#include "tests/records/test_support.h"

namespace ql::io {
namespace {

namespace fs = std::filesystem;

class DriveFiles : public ::testing::Test {
 protected:
  // Everything below `outside` belongs to this computer, not to the drive.
  fs::path Drive() const { return tmp_.path() / "drive"; }
  fs::path Outside() const { return tmp_.path() / "outside"; }
  void SetUp() override {
    fs::create_directories(Drive());
    fs::create_directories(Outside());
  }
  // Links drive/`relative` to `target`, creating the drive folders above it.
  void Link(const std::string& relative, const fs::path& target) const {
    fs::create_directories((Drive() / relative).parent_path());
    fs::create_directory_symlink(target, Drive() / relative);
  }
  bool OutsideIsEmpty() const { return fs::is_empty(Outside()); }

  test::TempDir tmp_;
};

// A folder of the layout that is a link to a folder of this computer: nothing is written
// there, through any writer, and the write reports failure.
struct LinkedFolderCase {
  const char* linked;  // the drive folder that is a link
  const char* written;
};
void PrintTo(const LinkedFolderCase& c, std::ostream* os) {
  *os << c.linked << " -> " << c.written;
}

class LinkedFolder : public DriveFiles, public ::testing::WithParamInterface<LinkedFolderCase> {};

TEST_P(LinkedFolder, IsNeverWrittenThrough) {
  Link(GetParam().linked, Outside());
  EXPECT_FALSE(WriteDriveFile(Drive(), GetParam().written, std::vector<std::uint8_t>(64, 1)).ok());
  // What it made, or refused to make, is checked on the drive itself.
  static_cast<void>(EnsureDirectories(Drive(), GetParam().written));
  const fs::path source = tmp_.path() / "FW.bin";
  test::WriteBytes(source, {1, 2, 3});
  EXPECT_FALSE(CopyFileToDrive(source, Drive(), GetParam().written, 1024).ok());
  EXPECT_TRUE(OutsideIsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Layout, LinkedFolder,
    ::testing::Values(LinkedFolderCase{"Config", "Config/Docking/Docking.cfg"},
                      LinkedFolderCase{"Config/Docking", "Config/Docking/Docking.cfg"},
                      LinkedFolderCase{"Config/TKL", "Config/TKL/TKL.cfg"},
                      LinkedFolderCase{"Firmware", "Firmware/Docking/FW.bin"},
                      LinkedFolderCase{"Firmware/Docking", "Firmware/Docking/FW.bin"}));

// Why a drive write fails decides what the technician is told to do: a drive laid out
// to lead the tool elsewhere is refused (BadArgument), while a drive the system will
// not write is the system's failure (Io). The same for the folders made ahead of it.
struct WriteKindCase {
  const char* name;
  // Prepares the drive below `drive` (with `outside` a folder of this computer); false
  // when this system does not let the test make the case.
  bool (*prepare)(const fs::path& drive, const fs::path& outside);
  const char* written;
  base::ErrorKind kind;
  // EnsureDirectories: the same, but a path that climbs out makes nothing and succeeds.
  base::ErrorKind ensureKind;
};
void PrintTo(const WriteKindCase& c, std::ostream* os) {
  *os << c.name;
}

class WriteKind : public DriveFiles, public ::testing::WithParamInterface<WriteKindCase> {};

TEST_P(WriteKind, SaysWhetherTheDriveWasRefusedOrTheSystemFailed) {
  const WriteKindCase& c = GetParam();
  if (!c.prepare(Drive(), Outside())) GTEST_SKIP() << "cannot make this case here";
  const base::Status written = WriteDriveFile(Drive(), c.written, std::vector<std::uint8_t>(8, 1));
  EXPECT_EQ(written.kind, c.kind) << written.message;
  EXPECT_FALSE(written.message.empty());
  const base::Status made = EnsureDirectories(Drive(), c.written);
  EXPECT_EQ(made.kind, c.ensureKind) << made.message;
  EXPECT_TRUE(OutsideIsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Drive, WriteKind,
    ::testing::Values(
        WriteKindCase{"ClimbsOut", [](const fs::path&, const fs::path&) { return true; },
                      "../Config/x.cfg", base::ErrorKind::BadArgument, base::ErrorKind::None},
        WriteKindCase{"LinkedFolder",
                      [](const fs::path& drive, const fs::path& outside) {
                        fs::create_directories(drive / "Config");
                        fs::create_directory_symlink(outside, drive / "Config/TKL");
                        return true;
                      },
                      "Config/TKL/TKL.cfg", base::ErrorKind::BadArgument,
                      base::ErrorKind::BadArgument},
        WriteKindCase{"FileWhereAFolderBelongs",
                      [](const fs::path& drive, const fs::path&) {
                        test::WriteBytes(drive / "Config", {1});
                        return true;
                      },
                      "Config/TKL/TKL.cfg", base::ErrorKind::BadArgument,
                      base::ErrorKind::BadArgument},
        WriteKindCase{"ReadOnlyFolder",
                      [](const fs::path& drive, const fs::path&) {
                        fs::create_directories(drive / "Config");
                        fs::permissions(drive / "Config",
                                        fs::perms::owner_read | fs::perms::owner_exec);
                        // Root writes a read-only folder anyway.
                        return ::geteuid() != 0;
                      },
                      "Config/TKL/TKL.cfg", base::ErrorKind::Io, base::ErrorKind::Io},
        WriteKindCase{"NoDrive",
                      [](const fs::path& drive, const fs::path&) {
                        fs::remove_all(drive);
                        return true;
                      },
                      "Config/TKL/TKL.cfg", base::ErrorKind::Io, base::ErrorKind::Io}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DriveFiles, ReadsNothingThroughALinkedFolderOrFile) {
  test::WriteBytes(Outside() / "Docking.cfg", std::vector<std::uint8_t>(64, 7));
  Link("Config/Docking", Outside());
  std::vector<std::uint8_t> buffer(64, 0);
  EXPECT_FALSE(ReadDriveFilePrefix(Drive(), kDockingCfgPath, buffer));

  fs::create_directories(Drive() / "Config/TKL");
  fs::create_symlink(Outside() / "Docking.cfg", Drive() / "Config/TKL/TKL.cfg");
  EXPECT_FALSE(ReadDriveFilePrefix(Drive(), kSingleGasCfgPath, buffer));
  EXPECT_FALSE(ReadDriveFile(Drive(), kSingleGasCfgPath, 1024));
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 0));
}

TEST_F(DriveFiles, APipeUnderTheFileNameIsRefusedWithoutWaiting) {
  fs::create_directories(Drive() / "Config/Docking");
  ASSERT_EQ(::mkfifo((Drive() / "Config/Docking/Docking.cfg").c_str(), 0600), 0);
  std::vector<std::uint8_t> buffer(64, 0);
  EXPECT_FALSE(ReadDriveFilePrefix(Drive(), kDockingCfgPath, buffer));
}

// The older-name migration copies only a regular file of the drive: an older file that is
// a link to a private file of this computer is not read, nor copied onto the drive.
TEST_F(DriveFiles, MigrationDoesNotFollowALinkToAPrivateFile) {
  const fs::path secret = Outside() / "secret";
  test::WriteBytes(secret, std::vector<std::uint8_t>(112, 0x53));
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(Drive() / "Config/YBR");
  fs::create_symlink(secret, Drive() / "Config/YBR/YBR.cfg");

  test::RecordingSink sink;
  records::SingleGasOptionRecord record;
  records::SingleGasPageValues page;
  const base::Status read = records::ReadSingleGasFromDrive(Drive(), record, page);
  records::ShowDriveRead(RecordType::SingleGas, read, sink);
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(sink.messages, (std::vector<std::string>{"File open error (TKL.cfg)",
                                                     "USB File Read Fail (TKL Info)"}));
  EXPECT_FALSE(fs::exists(Drive() / "Config/TKL/TKL.cfg"));
}

// A READ that finds only the older file copies it forward, but never through a current
// folder that is a link to this computer's folders.
TEST_F(DriveFiles, MigrationDoesNotWriteThroughALinkedFolder) {
  test::WriteBytes(Drive() / "Config/YBR/YBR.cfg", std::vector<std::uint8_t>(112, 0x11));
  Link("Config/TKL", Outside());
  records::SingleGasOptionRecord record;
  records::SingleGasPageValues page;
  EXPECT_TRUE(records::ReadSingleGasFromDrive(Drive(), record, page).ok());
  EXPECT_EQ(record.bytes[0], 0x11);
  EXPECT_TRUE(OutsideIsEmpty());
}

TEST(MountRoot, TheSystemsOwnFileSystemIsNeverADrive) {
  EXPECT_FALSE(IsMountRoot("/"));
  test::TempDir folder;
  EXPECT_FALSE(IsMountRoot(folder.path()));
}

}  // namespace
}  // namespace ql::io
