// Runs the built quaylink-cli binary: exit codes, stdout and stderr as a script sees them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <random>
#include <string>

#include "tests/records/test_support.h"

#ifndef QUAYLINK_CLI_PATH
#error "QUAYLINK_CLI_PATH must name the quaylink-cli binary"
#endif

namespace ql::test {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  int code;
  std::string out;
  std::string err;
};

class CliBinary : public ::testing::Test {
 protected:
  // Wraps the path in single quotes so the shell passes it as one word even when the temporary
  // folder name has spaces.
  std::string P(const char* name) const { return "'" + (dir_.path() / name).string() + "'"; }

  // `environment`: assignments put before the program, each followed by a space.
  CliRun Cli(const std::string& arguments, const std::string& environment = "") const {
    // Both streams are redirected into files in the test's own folder, and each call overwrites
    // them; `environment` comes first so its assignments apply to the binary alone.
    const std::string command = environment + "'" + QUAYLINK_CLI_PATH + "' " + arguments + " >" +
                                P("stdout.txt") + " 2>" + P("stderr.txt");
    // std::system returns a wait status, not the exit code, so it is decoded on the return line.
    const int status = std::system(command.c_str());
    const auto out = ReadBytes(dir_.path() / "stdout.txt");
    const auto err = ReadBytes(dir_.path() / "stderr.txt");
    // A run ended by a signal is reported as -1, which matches none of the expected codes 0, 1 or
    // 2.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end()),
            std::string(err.begin(), err.end())};
  }

  // The fixed seed 5 gives the same bytes for the same `n` on every run; each 32-bit output keeps
  // only its low 8 bits after the cast.
  void WriteBare(std::size_t n) const {
    std::mt19937 gen(5);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
    WriteBytes(dir_.path() / "bare.bin", bytes);
  }

  // Each test gets its own folder, so the stdout.txt and stderr.txt files of one test never mix
  // with another's.
  TempDir dir_;
};

// `name` becomes the test name suffix, `family` and `tag` are passed to `firmware pack`, and
// `label` is the exact line `firmware verify` must print.
struct FamilyCase {
  const char* name;
  const char* family;
  const char* tag;
  const char* label;
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const FamilyCase& c, std::ostream* os) {
  *os << c.name;
}

class CliRoundTrip : public CliBinary, public ::testing::WithParamInterface<FamilyCase> {};

// One round trip per family: pack a random image, verify it, then corrupt one byte and verify
// again.
TEST_P(CliRoundTrip, PackThenVerifyThenAFlippedImageByte) {
  WriteBare(10000);
  const CliRun pack = Cli(std::string("firmware pack --family ") + GetParam().family + " --tag " +
                          GetParam().tag + " " + P("bare.bin") + " " + P("fw.bin"));
  ASSERT_EQ(pack.code, 0) << pack.err;
  EXPECT_TRUE(pack.out.empty());

  const CliRun verify =
      Cli(std::string("firmware verify --family ") + GetParam().family + " " + P("fw.bin"));
  EXPECT_EQ(verify.code, 0) << verify.err;
  EXPECT_EQ(verify.out, std::string(GetParam().label) + "\n");

  auto file = ReadBytes(dir_.path() / "fw.bin");
  // Packing adds 25 bytes to the 10000-byte image, so any other size means the layout changed and
  // the flipped offset could miss the image.
  ASSERT_EQ(file.size(), 10025u);
  file[5000] ^= 0x10;  // inside the image part
  WriteBytes(dir_.path() / "fw.bin", file);
  const CliRun flipped =
      Cli(std::string("firmware verify --family ") + GetParam().family + " " + P("fw.bin"));
  EXPECT_EQ(flipped.code, 1);
  // The label is still printed for a corrupted file, so the version line does not depend on the
  // digest matching.
  EXPECT_EQ(flipped.out, std::string(GetParam().label) + "\n");
  EXPECT_NE(flipped.err.find("digest"), std::string::npos);
}

// The naming lambda turns each row into a readable suffix, e.g.
// CliRoundTrip/PackThenVerifyThenAFlippedImageByte/Docking.
INSTANTIATE_TEST_SUITE_P(
    Families, CliRoundTrip,
    ::testing::Values(FamilyCase{"Docking", "docking", "2.0", "Docking F/W Version : 2.0"},
                      FamilyCase{"SingleGas", "tkl", "H2S101", "TKL Version F/W : 101"},
                      FamilyCase{"MultiGas", "rvx", "RVX115", "RVX F/W Version : 115"}),
    [](const auto& row) { return std::string(row.param.name); });

// A 215-byte file is well formed on the command line, so the refusal is exit 1 with the message on
// stdout rather than the usage code 2.
TEST_F(CliBinary, ShortFileIsRefusedNotAUsageError) {
  WriteBare(215);
  const CliRun r = Cli("firmware verify --family docking " + P("bare.bin"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "This is not the correct Firmware File\n");
}

TEST_F(CliBinary, GlobalOptionsAndDispatch) {
  const CliRun help = Cli("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("firmware verify"), std::string::npos);

  // An empty argument string runs the binary with no words at all, only the redirections.
  const CliRun none = Cli("");
  EXPECT_EQ(none.code, 2);
  EXPECT_NE(none.err.find("usage:"), std::string::npos);

  EXPECT_EQ(Cli("frobnicate").code, 2);
  EXPECT_EQ(Cli("--bogus firmware").code, 2);
  // `--port` with no device after it is a usage error, not a failed open.
  EXPECT_EQ(Cli("--port").code, 2);

  WriteBare(3000);
  // The port is a global option for the connection commands; the firmware group ignores it.
  EXPECT_EQ(
      Cli("--port /dev/null firmware pack --family rvx --tag 1 " + P("bare.bin") + " " + P("x.bin"))
          .code,
      0);
}

// `out` and `err` are matched as substrings, so a case names only the part of the line that
// matters.
struct LineCase {
  const char* name;
  const char* arguments;
  int code;
  const char* out;  // expected in stdout ("" for none)
  const char* err;  // expected in stderr ("" for none)
};
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class CliLine : public CliBinary, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CliLine, ExitCodeAndTheLineThatExplainsIt) {
  const LineCase& c = GetParam();
  const CliRun r = Cli(c.arguments);
  EXPECT_EQ(r.code, c.code) << r.err;
  // An empty C string in the table means that stream must be completely empty.
  if (*c.out == '\0') {
    EXPECT_TRUE(r.out.empty()) << r.out;
  } else {
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
  if (*c.err == '\0') {
    EXPECT_TRUE(r.err.empty()) << r.err;
  } else {
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, CliLine,
    ::testing::Values(
        LineCase{"Version", "--version", 0, "quaylink-cli " QUAYLINK_VERSION_TEXT "\n", ""},
        LineCase{"HelpOfOneCommand", "logs get --help", 0, "--dir", ""},
        LineCase{"HelpAfterThePort", "--port /dev/null firmware upload --help", 0, "--family", ""},
        LineCase{"UnknownOptionIsNamed", "--bogus firmware", 2, "", "--bogus"},
        LineCase{"UnknownCommandIsNamed", "frobnicate", 2, "", "frobnicate"},
        LineCase{"GroupWithoutCommand", "logs", 2, "", "logs needs a command"},
        LineCase{"UnknownFamilyIsNamed", "firmware verify --family hwr x.bin", 2, "", "hwr"},
        LineCase{"ExtraWordIsNamed", "--port /dev/null info surplus", 2, "", "surplus"},
        LineCase{"MissingOptionIsNamed", "--port /dev/null read docking", 2, "", "--out"},
        LineCase{"PortAfterTheCommand", "info --port /dev/quaylink-missing", 2, "",
                 "Port open fail"},
        // A clock time is checked before the port is needed; the message names what is wrong.
        LineCase{"ClockYearBeforeTheFirst", "clock set '1899-12-31 23:59:59'", 2, "",
                 ": the year is before 1900 (YYYY-MM-DD HH:MM:SS, or now)"},
        LineCase{"ClockMonthThirteen", "clock set '2024-13-01 00:00:00'", 2, "",
                 ": there is no month 13 ("},
        LineCase{"ClockMonthZero", "clock set '2024-00-10 00:00:00'", 2, "",
                 ": there is no month 0 ("},
        LineCase{"ClockNoLeapDay", "clock set '2023-02-29 00:00:00'", 2, "",
                 ": there is no day 29 in that month ("},
        LineCase{"ClockDayZero", "clock set '2024-01-00 00:00:00'", 2, "",
                 ": there is no day 0 in that month ("},
        LineCase{"ClockHourTwentyFour", "clock set '2024-01-01 24:00:00'", 2, "",
                 ": there is no such time of day ("},
        LineCase{"ClockSecondSixty", "clock set '2024-01-01 23:59:60'", 2, "",
                 ": there is no such time of day ("},
        LineCase{"ClockNotTheForm", "clock set '2024-1-01 00:00:00'", 2, "",
                 ": not in the form YYYY-MM-DD HH:MM:SS ("},
        LineCase{"ClockLeapDayThenThePort", "clock set '2024-02-29 23:59:59'", 2, "",
                 "this command needs --port DEV"}),
    [](const auto& row) { return std::string(row.param.name); });

// Results that cannot be written are a failure: each command here prints results, and
// with stdout on a full disk it exits 2 and says why on stderr.
struct FullDiskCase {
  // Used only as the gtest name suffix of the case.
  const char* name;
  const char* arguments;  // FW stands for a valid rvx firmware file
};
void PrintTo(const FullDiskCase& c, std::ostream* os) {
  *os << c.name;
}

class CliFullDisk : public CliBinary, public ::testing::WithParamInterface<FullDiskCase> {
 protected:
  // Every case must produce output on a writable stdout, so this setup gives `firmware verify` a
  // valid file and `ports` a record to list.
  void SetUp() override {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    // A firmware file to verify, and a live emulator's record for `ports` to list.
    WriteBare(3000);
    ASSERT_EQ(Cli("firmware pack --family rvx --tag 1 " + P("bare.bin") + " " + P("fw.bin")).code,
              0);
    const fs::path bridges = dir_.path() / "runtime" / "quaylink" / "bridges";
    fs::create_directories(bridges);
    // Both the quaylink and bridges folders are limited to the owner; a folder writable by others
    // makes `ports` skip its records, as the test further down shows.
    fs::permissions(bridges.parent_path(), fs::perms::owner_all);
    fs::permissions(bridges, fs::perms::owner_all);
    const std::string record =
        "name=station9\npath=/dev/null\npid=" + std::to_string(::getpid()) + "\n";
    WriteBytes(bridges / "9.bridge", std::vector<std::uint8_t>(record.begin(), record.end()));
  }
  // The command line of the case, in the test's own runtime folder.
  std::string Program() const {
    // Only the first "FW" in the arguments is replaced by the quoted firmware path.
    std::string arguments = GetParam().arguments;
    if (const auto at = arguments.find("FW"); at != std::string::npos) {
      arguments.replace(at, 2, P("fw.bin"));
    }
    // XDG_RUNTIME_DIR points the CLI at the runtime folder made in SetUp, not at the real one of
    // the user.
    return "XDG_RUNTIME_DIR=" + P("runtime") + " '" + QUAYLINK_CLI_PATH + "' " + arguments;
  }
};

TEST_P(CliFullDisk, ExitsTwoWithAMessage) {
  // The same command on a writable stdout prints something, so the full disk is hit.
  const int normal = std::system((Program() + " >" + P("stdout.txt") + " 2>/dev/null").c_str());
  ASSERT_TRUE(WIFEXITED(normal));
  ASSERT_EQ(WEXITSTATUS(normal), 0);
  ASSERT_FALSE(ReadBytes(dir_.path() / "stdout.txt").empty());

  // Writes to /dev/full fail as on a full disk, so the printed results cannot be written.
  const int full = std::system((Program() + " >/dev/full 2>" + P("stderr.txt")).c_str());
  const auto err = ReadBytes(dir_.path() / "stderr.txt");
  const std::string message(err.begin(), err.end());
  ASSERT_TRUE(WIFEXITED(full));
  EXPECT_EQ(WEXITSTATUS(full), 2) << message;
  EXPECT_NE(message.find("cannot write the results"), std::string::npos) << message;
}

// A record whose own length field disagrees with its size is refused before the port is
// opened.
TEST_F(CliBinary, WriteRefusesARecordWhoseLengthFieldIsWrong) {
  // The file is 64 bytes, but its length field, set through byte 0, says 63; the message quotes
  // both numbers.
  std::vector<std::uint8_t> record(64, 0);
  record[0] = 63;
  WriteBytes(dir_.path() / "docking.cfg", record);
  // The port does not exist, so an attempt to open it would give "Port open fail"; the exact
  // stderr shows it was never reached.
  const CliRun r = Cli("--port /dev/quaylink-missing write docking " + P("docking.cfg"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Record length: 63 is not 64\n");
  EXPECT_TRUE(r.out.empty()) << r.out;
}

TEST_F(CliBinary, PortsSaysWhyAnEmulatorsFolderIsNotUsed) {
  const fs::path bridges = dir_.path() / "runtime" / "quaylink" / "bridges";
  fs::create_directories(bridges);
  // fs::perms::all is 0777, so any user could write to the folder.
  fs::permissions(bridges, fs::perms::all);  // anyone could plant a port here
  const std::string record =
      "name=station9\npath=/dev/null\npid=" + std::to_string(::getpid()) + "\n";
  WriteBytes(bridges / "9.bridge", std::vector<std::uint8_t>(record.begin(), record.end()));
  // The assignment prefix, followed by its space, puts XDG_RUNTIME_DIR in the CLI's environment
  // only.
  const CliRun r = Cli("ports", "XDG_RUNTIME_DIR=" + P("runtime") + " ");
  EXPECT_EQ(r.code, 0);
  // Exit 0 with the record left out: the unsafe folder is skipped with a warning, not treated as
  // an error.
  EXPECT_EQ(r.out.find("station9"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("writable by other users"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliFullDisk,
    ::testing::Values(FullDiskCase{"Ports", "ports"}, FullDiskCase{"Version", "--version"},
                      FullDiskCase{"Help", "--help"},
                      FullDiskCase{"Verify", "firmware verify --family rvx FW"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ql::test
