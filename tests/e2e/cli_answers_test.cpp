// quaylink-cli against a scripted station on a pseudo-terminal: answers the emulator never
// gives (two answers in one burst, a clock past the year 9999, a list too short for its
// header, names with control bytes) and what the tool makes of them.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "protocol/certificate_list.h"
#include "protocol/commands.h"
#include "protocol/request_block.h"
#include "tests/e2e/process.h"
#include "tests/e2e/scripted_station.h"
#include "tests/report/certificate_samples.h"

namespace ql {
namespace {

namespace cmd = protocol::cmd;
using namespace std::chrono_literals;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::ScriptedStation;
using Bytes = std::vector<std::uint8_t>;
using Step = ScriptedStation::Step;

constexpr std::uint8_t kMultiGas = 2;
constexpr std::uint8_t kPump = 3;  // no automatic read: the next request is the command's

Step Answer(std::uint8_t code, const Bytes& payload) {
  return {code, ScriptedStation::Answer(code, payload)};
}

Step DeviceType(std::uint8_t type) {
  return Answer(cmd::kDeviceType, {type});
}

// Runs the tool on the station's line. A generous limit: the tool's own 90-second wait
// is what a failing run would sit through.
RunResult Cli(const ScriptedStation& station, std::vector<std::string> args,
              std::chrono::milliseconds limit = 120s) {
  args.insert(args.begin(), {QUAYLINK_CLI, "--port", station.Device()});
  return RunProgram(std::move(args), limit);
}

// The device type answer and a short answer to the read it starts arrive in one burst:
// the read has ended (Read failure) before the tool looks for its end, and the tool says
// so at once instead of waiting for an end that already came.
TEST(CliAnswers, ReadFailureInTheSameBurstAsTheDeviceTypeEndsAtOnce) {
  for (const char* command : {"info", "records"}) {
    SCOPED_TRACE(command);
    Bytes burst = ScriptedStation::Answer(cmd::kDeviceType, Bytes{kMultiGas});
    const Bytes shortRead = ScriptedStation::Answer(cmd::kReadRecord, Bytes{4, 0, 0, 0});
    burst.insert(burst.end(), shortRead.begin(), shortRead.end());
    ScriptedStation station({{cmd::kDeviceType, burst}});
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = std::string(command) == "info"
                            ? Cli(station, {"info"})
                            : Cli(station, {"records", "show", "detector"});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("Read failure"), std::string::npos) << r.err;
    // Far below the 90-second wait the fault sat through, far above a slow machine's run.
    EXPECT_LT(took, 30s);
  }
}

struct ClockCase {
  const char* name;
  protocol::DateTime answer;
  int exitCode;
  const char* out;
};
void PrintTo(const ClockCase& c, std::ostream* os) {
  *os << c.name;
}
class CliClockAnswer : public testing::TestWithParam<ClockCase> {};

// A clock answer is printed only when it names a date and time between the years 1900
// and 9999; any other is "Docking clock invalid" with exit 1.
TEST_P(CliClockAnswer, IsPrintedOnlyWhenItIsAValidDateAndTime) {
  const ClockCase& c = GetParam();
  protocol::RequestBlock block;
  block.time = c.answer;
  const auto bytes = block.Bytes();
  ScriptedStation station(
      {DeviceType(kPump), Answer(cmd::kReadClock, Bytes(bytes.begin(), bytes.end()))});
  const RunResult r = Cli(station, {"clock", "read"});
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_EQ(r.out, c.out);
  if (c.exitCode != 0) {
    EXPECT_NE(r.err.find("Docking clock invalid"), std::string::npos) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, CliClockAnswer,
                         testing::Values(ClockCase{"LastSecondOfTheYear9999",
                                                   {9999, 12, 31, 23, 59, 59},
                                                   0,
                                                   "9999-12-31 23:59:59\n"},
                                         ClockCase{"Year10000", {10000, 1, 1, 0, 0, 0}, 1, ""},
                                         ClockCase{"YearIntMax", {INT_MAX, 1, 1, 0, 0, 0}, 1, ""},
                                         ClockCase{"Year1899", {1899, 12, 31, 23, 59, 59}, 1, ""}),
                         [](const testing::TestParamInfo<ClockCase>& row) {
                           return std::string(row.param.name);
                         });

// A certificate list answer too short for its 6-byte header is a failure; a header with
// no names is an empty list.
TEST(CliAnswers, CertificateListTooShortForItsHeaderIsAFailure) {
  const struct {
    std::size_t size;
    int exitCode;
  } cases[] = {{1, 1}, {5, 1}, {6, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes payload(c.size, 0);
    payload[0] = static_cast<std::uint8_t>(c.size);
    ScriptedStation station({DeviceType(kPump), Answer(cmd::kCertificateList, payload)});
    const RunResult r = Cli(station, {"certs", "list"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, "");
    if (c.exitCode != 0) {
      EXPECT_EQ(r.err.find("success"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("fail"), std::string::npos) << r.err;
    }
  }
}

// Certificate names are Latin-1 bytes: printed as UTF-8 with control bytes and the
// backslash escaped, one name a line, and taken back in that form by certs get, which
// asks the station for the name's own bytes.
TEST(CliAnswers, StationNamesArePrintedEscapedAndTakenBackInThatForm) {
  const std::vector<std::string> names = {"A\nB", "C\x1b[2J", "\xE9t\xE9", "D\\E",
                                          "F\x7fG\x9f\t\r"};
  const Bytes list = protocol::BuildCertificateList(names);
  {
    ScriptedStation station({DeviceType(kPump), Answer(cmd::kCertificateList, list)});
    const RunResult r = Cli(station, {"certs", "list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "A\\nB\n"
              "C\\x1b[2J\n"
              "\xC3\xA9t\xC3\xA9\n"
              "D\\\\E\n"
              "F\\x7fG\\x9f\\t\\r\n");
  }
  const auto certificate = test::FourGasCertificate().Bytes();
  ScriptedStation station(
      {DeviceType(kPump), Answer(cmd::kCertificateList, list),
       Answer(cmd::kCertificateData, Bytes(certificate.begin(), certificate.end()))});
  const RunResult r = Cli(station, {"certs", "get", "A\\nB", "--pdf", "-"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("%PDF-", 0), 0u);
  const auto taken = station.Taken();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[2].code, cmd::kCertificateData);
  EXPECT_EQ(std::string(taken[2].payload.begin(), taken[2].payload.begin() + 4),
            std::string("A\nB\0", 4));
}

}  // namespace
}  // namespace ql
