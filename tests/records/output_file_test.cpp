// io::OutputFile: what stands under a result's name decides whether it may be replaced,
// and a replaced file keeps what made it the technician's file (its link, its mode, its
// owner). POSIX only: FIFOs, device nodes, modes and owners.

#include "io/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <set>

#include "tests/records/test_support.h"

namespace ql::io {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes kOld(64, 0x11);
const Bytes kNew(64, 0x22);

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

struct stat StatOf(const fs::path& p) {
  struct stat s {};
  EXPECT_EQ(::lstat(p.c_str(), &s), 0) << p;
  return s;
}

struct RefusedCase {
  const char* name;
  // Makes what stands in `dir`; returns the target path to check. False in `made` when
  // this system does not let the test make it.
  std::function<fs::path(const fs::path& dir, bool& made)> make;
  const char* problem;  // a part of the message
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedTarget : public testing::TestWithParam<RefusedCase> {};

// Each target is refused at the check with a message naming the problem, and is left
// as it was: same kind of file, same inode, and no temporary file beside it.
TEST_P(RefusedTarget, IsRefusedAndLeftAsItWas) {
  const RefusedCase& c = GetParam();
  test::TempDir dir;
  bool made = true;
  const fs::path target = c.make(dir.path(), made);
  if (!made) GTEST_SKIP() << "this system does not let the test make it: " << c.name;
  const std::set<std::string> before = Names(dir.path());
  struct stat old {};
  const bool existed = ::lstat(target.c_str(), &old) == 0;

  OutputFile file;
  const base::Status checked = file.Check(target);
  EXPECT_FALSE(checked.ok());
  EXPECT_NE(checked.message.find("cannot write " + target.string() + ": "), std::string::npos)
      << checked.message;
  EXPECT_NE(checked.message.find(c.problem), std::string::npos) << checked.message;
  // Write checks again, and refuses as well.
  EXPECT_FALSE(file.Write(kNew).ok());

  EXPECT_EQ(Names(dir.path()), before);
  if (existed) {
    const struct stat now = StatOf(target);
    EXPECT_EQ(now.st_ino, old.st_ino);
    EXPECT_EQ(now.st_mode & S_IFMT, old.st_mode & S_IFMT);
  }
}

INSTANTIATE_TEST_SUITE_P(
    OutputFile, RefusedTarget,
    testing::Values(RefusedCase{"Fifo",
                                [](const fs::path& d, bool&) {
                                  EXPECT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
                                  return d / "fifo";
                                },
                                "not a regular file"},
                    RefusedCase{"DeviceNode",
                                [](const fs::path& d, bool& made) {
                                  // The null device's numbers; needs the right to make device
                                  // nodes.
                                  made = ::mknod((d / "null").c_str(), S_IFCHR | 0666,
                                                 makedev(1, 3)) == 0;
                                  return d / "null";
                                },
                                "not a regular file"},
                    RefusedCase{"Folder",
                                [](const fs::path& d, bool&) {
                                  fs::create_directory(d / "sub");
                                  return d / "sub";
                                },
                                "it is a folder"},
                    RefusedCase{"FolderWithATrailingSeparator",
                                [](const fs::path& d, bool&) {
                                  fs::create_directory(d / "sub");
                                  return fs::path((d / "sub").string() + "/");
                                },
                                "it is a folder"},
                    RefusedCase{"MissingFolderWithATrailingSeparator",
                                [](const fs::path& d, bool&) {
                                  return fs::path((d / "new").string() + "/");
                                },
                                "names a folder, not a file"},
                    RefusedCase{"LinkToAFifo",
                                [](const fs::path& d, bool&) {
                                  EXPECT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
                                  fs::create_symlink("fifo", d / "link");
                                  return d / "link";
                                },
                                "not a regular file"},
                    RefusedCase{"LinkToAFolder",
                                [](const fs::path& d, bool&) {
                                  fs::create_directory(d / "sub");
                                  fs::create_symlink("sub", d / "link");
                                  return d / "link";
                                },
                                "not a regular file"},
                    RefusedCase{"LinkToNothing",
                                [](const fs::path& d, bool&) {
                                  fs::create_symlink("gone", d / "link");
                                  return d / "link";
                                },
                                "leads to no file"},
                    RefusedCase{"MissingFolder",
                                [](const fs::path& d, bool&) { return d / "missing" / "x.cfg"; },
                                "no such folder"},
                    RefusedCase{"FileWhereTheFolderBelongs",
                                [](const fs::path& d, bool&) {
                                  test::WriteBytes(d / "plain", kOld);
                                  return d / "plain" / "x.cfg";
                                },
                                "is not a folder"}),
    [](const testing::TestParamInfo<RefusedCase>& row) { return std::string(row.param.name); });

// A link to a regular file stays a link; the file it leads to gets the new bytes, also
// when the link is relative and the file lies in another folder.
TEST(OutputFile, WritesThroughALinkAndKeepsIt) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "real");
  test::WriteBytes(dir.path() / "real" / "Docking.cfg", kOld);
  fs::create_symlink("real/Docking.cfg", dir.path() / "link.cfg");

  OutputFile file;
  ASSERT_TRUE(file.Check(dir.path() / "link.cfg").ok());
  ASSERT_TRUE(file.Write(kNew).ok());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / "link.cfg")));
  EXPECT_EQ(fs::read_symlink(dir.path() / "link.cfg"), fs::path("real/Docking.cfg"));
  EXPECT_EQ(test::ReadBytes(dir.path() / "real" / "Docking.cfg"), kNew);
  EXPECT_EQ(Names(dir.path() / "real"), std::set<std::string>{"Docking.cfg"});
}

// The replaced file keeps its permission bits whatever the umask gives a new file; a new
// file gets the usual ones.
TEST(OutputFile, ReplacedFileKeepsItsMode) {
  for (const mode_t mode : {0600u, 0640u, 0664u, 0700u}) {
    SCOPED_TRACE(mode);
    test::TempDir dir;
    const fs::path target = dir.path() / "Docking.cfg";
    test::WriteBytes(target, kOld);
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    OutputFile file;
    ASSERT_TRUE(file.Check(target).ok());
    ASSERT_TRUE(file.Write(kNew).ok());
    EXPECT_EQ(test::ReadBytes(target), kNew);
    EXPECT_EQ(StatOf(target).st_mode & 07777, mode);
  }
}

// A read-only file: root replaces it as cp does, keeping its mode and its owner; any other
// user is refused before anything is written.
TEST(OutputFile, ReadOnlyFileIsReplacedOnlyByRoot) {
  test::TempDir dir;
  const fs::path target = dir.path() / "Docking.cfg";
  test::WriteBytes(target, kOld);
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  OutputFile file;
  if (::getuid() != 0) {
    const base::Status checked = file.Check(target);
    EXPECT_FALSE(checked.ok());
    EXPECT_NE(checked.message.find("cannot be written"), std::string::npos) << checked.message;
    EXPECT_EQ(test::ReadBytes(target), kOld);
    return;
  }
  ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
  ASSERT_TRUE(file.Check(target).ok());
  ASSERT_TRUE(file.Write(kNew).ok());
  const struct stat now = StatOf(target);
  EXPECT_EQ(test::ReadBytes(target), kNew);
  EXPECT_EQ(now.st_mode & 07777, 0444u);
  EXPECT_EQ(now.st_uid, 4321u);
  EXPECT_EQ(now.st_gid, 4322u);
}

// What stands under the name is checked again at the write: a FIFO put there after the
// check is not replaced.
TEST(OutputFile, WriteChecksTheTargetAgain) {
  test::TempDir dir;
  const fs::path target = dir.path() / "out.pdf";
  OutputFile file;
  ASSERT_TRUE(file.Check(target).ok());
  ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
  EXPECT_FALSE(file.Write(kNew).ok());
  EXPECT_TRUE(S_ISFIFO(StatOf(target).st_mode));
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.pdf"});
}

TEST(CheckFolder, NamesWhatIsWrongWithTheFolder) {
  test::TempDir dir;
  test::WriteBytes(dir.path() / "plain", kOld);
  EXPECT_EQ(CheckFolder(dir.path()).message, "");
  EXPECT_EQ(CheckFolder(dir.path() / "missing").message,
            "no such folder " + (dir.path() / "missing").string());
  EXPECT_EQ(CheckFolder(dir.path() / "plain").message,
            (dir.path() / "plain").string() + " is not a folder");
}

}  // namespace
}  // namespace ql::io
