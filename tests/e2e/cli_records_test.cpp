// quaylink-cli records show, diff and set, as built, against files and against the station
// emulator over a pseudo-terminal.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/e2e/files.h"
#include "tests/e2e/process.h"

namespace ql {
namespace {

namespace fs = std::filesystem;
using testsupport::Background;
using testsupport::ReadBytes;
using testsupport::RunProgram;
using testsupport::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// "Label: value" lines turned into the "Label=value" arguments of records set.
std::vector<std::string> Assignments(const std::string& text) {
  // Each line is split at its first ": ", so "Location: BAY9" gives "Location=BAY9" and "A: b: c"
  // gives "A=b: c"; lines with no ": ", such as blank ones, add nothing.
  std::vector<std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(": ");
    if (colon != std::string::npos)
      out.push_back(line.substr(0, colon) + "=" + line.substr(colon + 2));
  }
  return out;
}

// Gives each test its own folder under the system temp folder, holding "runtime", "work" and the
// emulator's "state", plus helpers that start the station emulator and run the CLI.
class CliRecords : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and different tests apart; the
    // remove_all that follows clears what an earlier run with the same id and name left behind.
    dir_ =
        fs::temp_directory_path() / ("ql-e2e-rec-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "runtime");
    fs::create_directories(dir_ / "work");
    ::setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
  }
  // The station is released before the folder is removed, because its state folder lies inside
  // dir_.
  void TearDown() override {
    station_.reset();
    fs::remove_all(dir_);
  }

  // Starts the emulator of the given type on dir_/state with any extra arguments, and takes its
  // first printed line as the device that CliOnPort passes to --port. A failed ASSERT here returns
  // from this helper only, so the calling test carries on.
  void StartStation(int type, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {QUAYLINK_STATION, "--type", std::to_string(type), "--state",
                                     (dir_ / "state").string()};
    args.insert(args.end(), more.begin(), more.end());
    station_ = std::make_unique<Background>(std::move(args));
    device_ = station_->FirstLine();
    ASSERT_FALSE(device_.empty());
  }
  testsupport::RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), QUAYLINK_CLI);
    return RunProgram(std::move(args));
  }
  // "--port <device>" goes before the command words, so this needs StartStation first; with no
  // station, device_ is empty.
  testsupport::RunResult CliOnPort(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", device_});
    return Cli(std::move(args));
  }
  // Work("") yields the work folder with a trailing separator, which the output-target cases rely
  // on.
  fs::path Work(const std::string& name) const { return dir_ / "work" / name; }

  fs::path dir_;
  std::string device_;
  std::unique_ptr<Background> station_;
};

// The station's own records: their text, set back onto the raw bytes, gives those bytes;
// the JSON form holds the same fields in the same order.
TEST_F(CliRecords, StationRecordsShowAndSetBackIdentical) {
  // Each case pairs the station type with the CLI's target word and the type name the JSON output
  // must carry: type 1 covers the docking record and a tkl detector, type 2 an rvx detector.
  const struct {
    int station;
    const char* target;
    const char* type;
  } cases[] = {{1, "docking", "docking"}, {1, "detector", "tkl"}, {2, "detector", "rvx"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type));
    StartStation(c.station);
    const fs::path raw = Work(std::string(c.type) + ".cfg");
    // Show on the port and show on the file read back must print the same text, so the file holds
    // exactly what the station sent.
    ASSERT_EQ(CliOnPort({"read", c.target, "--out", raw.string()}).exitCode, 0);
    const auto text = CliOnPort({"records", "show", c.target});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(Cli({"records", "show", raw.string()}).out, text.out);

    std::vector<std::string> args = {"records", "set", raw.string()};
    // Setting every shown field to its own value must change nothing: set prints no change lines
    // and the copy matches the raw file byte for byte. The size check keeps a nearly empty show
    // output from passing trivially.
    const auto assignments = Assignments(text.out);
    ASSERT_GT(assignments.size(), 10u);
    args.insert(args.end(), assignments.begin(), assignments.end());
    args.insert(args.end(), {"--out", Work("copy.cfg").string()});
    const auto set = Cli(args);
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "") << "nothing changed";
    EXPECT_EQ(ReadBytes(Work("copy.cfg")), ReadBytes(raw));

    const auto json = CliOnPort({"records", "show", c.target, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // ordered_json keeps the keys in the CLI's order, so the rebuilt text is compared field by
    // field in order; get<std::string> throws if any field value is not a JSON string.
    const auto object = nlohmann::ordered_json::parse(json.out);
    EXPECT_EQ(object.at("type"), c.type);
    std::string fromJson;
    for (const auto& [label, value] : object.at("fields").items()) {
      fromJson += label + ": " + value.get<std::string>() + "\n";
    }
    EXPECT_EQ(fromJson, text.out);
    // Ending the station here makes the next case's StartStation begin with no emulator running.
    station_.reset();
  }
}

// A file set from the station's record differs from the station in exactly the fields set.
TEST_F(CliRecords, DiffNamesExactlyTheFieldsSet) {
  StartStation(2);
  const fs::path raw = Work("RVX.cfg");
  ASSERT_EQ(CliOnPort({"read", "detector", "--out", raw.string()}).exitCode, 0);
  // Diff of equal records prints nothing and exits 0; once fields differ, it exits 1, as diff(1)
  // does.
  const auto same = CliOnPort({"records", "diff", "detector", raw.string()});
  EXPECT_EQ(same.exitCode, 0) << same.err;
  EXPECT_EQ(same.out, "");

  // Set prints one "Label: old → new" line per changed field. Diff of the station against the new
  // file, and of the two files, must print exactly those same lines.
  const auto set = Cli({"records", "set", raw.string(), "Low Alarm H2S=12.5", "Dock Lock=on",
                        "--out", Work("new.cfg").string()});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  const std::string expected =
      "Low Alarm H2S: 10.0 \u2192 12.5\n"
      "Dock Lock: off \u2192 on\n";
  EXPECT_EQ(set.out, expected);
  const auto station = CliOnPort({"records", "diff", "detector", Work("new.cfg").string()});
  EXPECT_EQ(station.exitCode, 1) << station.err;
  EXPECT_EQ(station.out, expected);
  const auto files = Cli({"records", "diff", raw.string(), Work("new.cfg").string()});
  EXPECT_EQ(files.exitCode, 1);
  EXPECT_EQ(files.out, expected);
}

// Set replaces the file whole, leaving nothing else in its folder; a refused set leaves it
// as it was.
TEST_F(CliRecords, SetReplacesTheFileOrLeavesItAlone) {
  StartStation(2);
  const fs::path file = Work("Docking.cfg");
  ASSERT_EQ(CliOnPort({"read", "docking", "--out", file.string()}).exitCode, 0);
  // From here on only the file is used, so the station is ended.
  station_.reset();
  const Bytes before = ReadBytes(file);

  // A single bad assignment refuses the whole set: the valid Location change is not written
  // either, the file stays byte-identical, and stderr names the field and its allowed range.
  const auto refused =
      Cli({"records", "set", file.string(), "Location=BAY9", "Maximum Bump Time=5"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "Maximum Bump Time: 5 is outside 20 to 120\n");
  EXPECT_EQ(ReadBytes(file), before);

  // With no --out, set rewrites the file in place. The Names check shows that no temporary or
  // backup file is left in the folder.
  const auto done = Cli({"records", "set", file.string(), "Location=BAY9"});
  ASSERT_EQ(done.exitCode, 0) << done.err;
  EXPECT_EQ(done.out, "Location: BAY3NORTH \u2192 BAY9\n");
  EXPECT_EQ(testsupport::Names(dir_ / "work"), std::set<std::string>{"Docking.cfg"});
  EXPECT_EQ(
      Cli({"records", "show", file.string()}).out.find("Location: BAY9\n") != std::string::npos,
      true);
}

// write --verify reads the record back: a station that stored what it was sent passes, one
// that stored another value is caught, the field named with both values.
TEST_F(CliRecords, WriteVerifyNamesWhatTheStationStoredDifferently) {
  // --store-differently makes the emulator keep another value for the named field than the one it
  // was sent. "other record only" changes a detector field, which a docking verify must not
  // notice.
  const struct {
    const char* name;
    std::vector<std::string> station;
    int exitCode;
    const char* err;
  } cases[] = {
      {"faithful", {}, 0, ""},
      {"other value",
       {"--store-differently", "Maximum Bump Time=90"},
       1,
       "Maximum Bump Time: 60 \u2192 90\n"},
      {"other record only", {"--store-differently", "Low Alarm H2S=11.0"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartStation(2, c.station);
    const fs::path file = Work("Docking.cfg");
    ASSERT_EQ(CliOnPort({"read", "docking", "--out", file.string()}).exitCode, 0);
    // The file is set in place to a value of 60, so a station storing 90 yields the "60 → 90"
    // line.
    ASSERT_EQ(Cli({"records", "set", file.string(), "Maximum Bump Time=60"}).exitCode, 0);
    const auto r = CliOnPort({"write", "docking", file.string(), "--verify"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode != 0) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("stored other values than were sent"), std::string::npos) << r.err;
    }
    station_.reset();
    // The state folder is cleared with the station, so the next case's emulator starts from fresh
    // state.
    fs::remove_all(dir_ / "state");
  }
}

// Usage and file errors give 2 (as diff(1) does), refused input 1.
TEST_F(CliRecords, ErrorsAndTheirExitCodes) {
  // The file sizes alone drive the cases: 63 bytes is refused as no record, 64 bytes is taken as
  // docking and 112 as tkl.
  WriteBytes(Work("short.cfg"), Bytes(63, 0));
  WriteBytes(Work("docking.cfg"), Bytes(64, 0));
  WriteBytes(Work("tkl.cfg"), Bytes(112, 0));
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* err;  // a part of stderr
  } cases[] = {
      {"missing file", {"records", "show", "nothere.cfg"}, 2, "cannot read /"},
      {"not a record", {"records", "show", "short.cfg"}, 2, "(63 bytes) is not a record"},
      {"type and size disagree",
       {"records", "show", "tkl.cfg", "--type", "rvx"},
       2,
       "is not a record of type rvx"},
      {"diff of two types",
       {"records", "diff", "docking.cfg", "tkl.cfg"},
       2,
       "tkl.cfg (112 bytes) is not a record of type docking"},
      {"diff missing file", {"records", "diff", "docking.cfg", "nothere.cfg"}, 2, "cannot read"},
      {"station without port",
       {"records", "diff", "docking", "docking.cfg"},
       2,
       "cannot read docking"},
      {"no assignment", {"records", "set", "docking.cfg", "Location"}, 2, "is not Label=value"},
      {"unknown label",
       {"records", "set", "docking.cfg", "Colour=red"},
       1,
       "Colour: no such field"},
      {"not in list",
       {"records", "set", "tkl.cfg", "Display=on", "Display CO=Bright"},
       1,
       "Display CO: Bright is not one of Life, Sensor"},
  };
  // Bare .cfg names are rewritten to absolute work paths, so "missing file" expects "cannot read
  // /". The word "docking" has no .cfg, so without --port it is tried as a station target and
  // fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    for (auto& a : args) {
      if (a.ends_with(".cfg")) a = Work(a).string();
    }
    const auto r = Cli(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // No case, including the refused set on tkl.cfg, may change that file.
  EXPECT_EQ(ReadBytes(Work("tkl.cfg")), Bytes(112, 0));
}

}  // namespace
}  // namespace ql

namespace ql {
namespace {

// A sample docking record, as the emulator writes its state folder at start.
Bytes SampleDockingRecord(const fs::path& dir) {
  {
    // The emulator is started in its own sample-state folder. Waiting for its first line means the
    // state has been written, and the enclosing block ends the station before the file is read.
    Background station(
        {QUAYLINK_STATION, "--type", "2", "--state", (dir / "sample-state").string()});
    EXPECT_FALSE(station.FirstLine().empty());
  }
  return ReadBytes(dir / "sample-state" / "Docking.cfg");
}

// One way that an output target can be refused: a maker that builds it in the work folder and
// returns its path, and the problem text expected after "cannot write <path>: ".
struct TargetCase {
  const char* name;
  // Makes what stands in `work`; returns the target. False in `made` when the system
  // does not let the test make it (a device node needs root).
  std::function<fs::path(const fs::path& work, bool& made)> make;
  const char* problem;
};
// Lets gtest print the case name, not the struct's bytes.
void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name;
}

class CliOutputTarget : public CliRecords, public testing::WithParamInterface<TargetCase> {};

// Every output option checks its target before the port is opened (this port does not
// exist, so a late check would say "Port open fail" instead), exits 2 naming the target
// and the problem, and leaves what stands there as it was.
TEST_P(CliOutputTarget, IsRefusedBeforeThePortAndLeftAsItWas) {
  const TargetCase& c = GetParam();
  WriteBytes(Work("Docking.cfg"), SampleDockingRecord(dir_));
  // Only the device-node maker ever clears made; every other case keeps the true set here.
  bool made = true;
  const fs::path target = c.make(Work(""), made);
  if (!made) GTEST_SKIP() << "this system does not let the test make it: " << c.name;
  struct stat before {};
  // lstat examines the target itself, without following a link. existed is false for the
  // missing-folder case, so the identity checks are skipped there.
  const bool existed = ::lstat(target.c_str(), &before) == 0;
  const std::string port = (dir_ / "no-such-tty").string();
  // Three commands, each writing to the same target: read --out, certs get --pdf and records set
  // --out. The trace labels each one by its third word.
  const std::vector<std::vector<std::string>> commands = {
      {"--port", port, "read", "docking", "--out", target.string()},
      {"--port", port, "certs", "get", "RVX310402.CRT", "--pdf", target.string()},
      {"records", "set", Work("Docking.cfg").string(), "Location=BAY9", "--out", target.string()},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[2]);
    const auto r = Cli(args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("cannot write " + target.string() + ": " + c.problem), std::string::npos)
        << r.err;
    // Having no "Port open fail" in the error shows that the target was checked before the
    // nonexistent port was tried.
    EXPECT_EQ(r.err.find("Port open fail"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    if (existed) {
      struct stat now {};
      ASSERT_EQ(::lstat(target.c_str(), &now), 0);
      // The same inode, type and mode bits, and device number show that the command neither
      // replaced nor recreated what stands there.
      EXPECT_EQ(now.st_ino, before.st_ino);
      EXPECT_EQ(now.st_mode, before.st_mode);
      EXPECT_EQ(now.st_rdev, before.st_rdev);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, CliOutputTarget,
    testing::Values(TargetCase{"DeviceNode",
                               [](const fs::path& w, bool& made) {
                                 // mknod of a character device usually needs privilege; a failure
                                 // sets made to false, and the test is skipped instead of failing.
                                 made = ::mknod((w / "null").c_str(), S_IFCHR | 0666,
                                                makedev(1, 3)) == 0;
                                 return w / "null";
                               },
                               "it is not a regular file"},
                    TargetCase{"Fifo",
                               [](const fs::path& w, bool&) {
                                 // A FIFO needs no privilege, so a failure to make one fails the
                                 // test.
                                 EXPECT_EQ(::mkfifo((w / "fifo").c_str(), 0600), 0);
                                 return w / "fifo";
                               },
                               "it is not a regular file"},
                    TargetCase{"Folder",
                               [](const fs::path& w, bool&) {
                                 fs::create_directory(w / "sub");
                                 return w / "sub";
                               },
                               "it is a folder"},
                    TargetCase{"FolderNamedWithATrailingSeparator",
                               [](const fs::path& w, bool&) {
                                 fs::create_directory(w / "sub");
                                 // The same folder, named with a trailing "/", must be recognised
                                 // as a folder too.
                                 return fs::path((w / "sub").string() + "/");
                               },
                               "it is a folder"},
                    TargetCase{"MissingFolder",
                               [](const fs::path& w, bool&) { return w / "missing" / "out.bin"; },
                               "no such folder"}),
    [](const testing::TestParamInfo<TargetCase>& row) { return std::string(row.param.name); });

// logs get --dir is checked the same way before the port is opened.
TEST_F(CliRecords, LogFolderIsCheckedBeforeThePort) {
  // A three-byte regular file serves as a path that exists but is not a folder.
  WriteBytes(Work("plain"), Bytes(3, 0));
  const std::string port = (dir_ / "no-such-tty").string();
  const struct {
    fs::path dir;
    const char* problem;
  } cases[] = {{Work("missing"), "no such folder"}, {Work("plain"), "is not a folder"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir.string());
    // The log name "x.log" is never fetched: the --dir check must refuse first and exit 2.
    const auto r = Cli({"--port", port, "logs", "get", "--dir", c.dir.string(), "x.log"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("cannot save into " + c.dir.string() + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Port open fail"), std::string::npos) << r.err;
  }
}

// records set on a link writes the file the link leads to and keeps the link; the file
// keeps its mode (a private record stays private).
TEST_F(CliRecords, SetThroughALinkKeepsTheLinkAndTheFilesMode) {
  // The real file sits in a subfolder with mode 0600. The link's target is relative, so it
  // resolves from the link's own folder.
  fs::create_directory(Work("private"));
  const fs::path real = Work("private") / "Docking.cfg";
  WriteBytes(real, SampleDockingRecord(dir_));
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  fs::create_symlink("private/Docking.cfg", Work("link.cfg"));

  const auto r = Cli({"records", "set", Work("link.cfg").string(), "Location=BAY9"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Location: BAY3NORTH \u2192 BAY9\n");
  // symlink_status does not follow the link, so this checks that link.cfg itself is still a link.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Work("link.cfg"))));
  EXPECT_NE(Cli({"records", "show", real.string()}).out.find("Location: BAY9\n"),
            std::string::npos);
  struct stat s {};
  ASSERT_EQ(::stat(real.c_str(), &s), 0);
  // Masking with 07777 keeps only the permission and special bits, which must still be 0600.
  EXPECT_EQ(s.st_mode & 07777, 0600u);
  // No temporary file is left beside the real file.
  EXPECT_EQ(testsupport::Names(Work("private")), std::set<std::string>{"Docking.cfg"});
}

// "-" is standard output: the record's bytes alone go there, the lines the command would
// print there go to stderr, and no file named "-" appears.
TEST_F(CliRecords, DashWritesTheResultToStandardOutput) {
  StartStation(2);
  const Bytes docking = ReadBytes(dir_ / "state" / "Docking.cfg");
  // With "-", standard output holds only the record, byte for byte as the emulator keeps it in its
  // state folder.
  const auto read = CliOnPort({"read", "docking", "--out", "-"});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(Bytes(read.out.begin(), read.out.end()), docking);
  station_.reset();

  WriteBytes(Work("Docking.cfg"), docking);
  const auto set =
      Cli({"records", "set", Work("Docking.cfg").string(), "Location=BAY9", "--out", "-"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  // The output has the record's size, shows the new location, and the change line goes to stderr.
  // The source file is unchanged, and no file named "-" appears in the work folder.
  EXPECT_EQ(set.out.size(), docking.size());
  EXPECT_NE(set.out.find("BAY9"), std::string::npos);
  EXPECT_EQ(set.err, "Location: BAY3NORTH \u2192 BAY9\n");
  EXPECT_EQ(ReadBytes(Work("Docking.cfg")), docking);
  EXPECT_EQ(testsupport::Names(Work("")), std::set<std::string>{"Docking.cfg"});
}

}  // namespace
}  // namespace ql
