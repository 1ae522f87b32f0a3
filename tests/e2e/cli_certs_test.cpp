// quaylink-cli's certs commands against the station emulator: the list, a certificate
// written as a PDF whose text is read back with pdftotext, and the refusals.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "records/certificate.h"
#include "tests/e2e/files.h"
#include "tests/e2e/process.h"
#include "tests/report/certificate_samples.h"

namespace ql {
namespace {

namespace fs = std::filesystem;
using testsupport::Background;
using testsupport::Names;
using testsupport::RunProgram;

class CliCerts : public testing::Test {
 protected:
  // The directory name carries the process id and the test's name, so concurrent runs and separate
  // tests never share files. remove_all clears anything left by an earlier run before the
  // directories are made.
  void SetUp() override {
    m_dir =
        fs::temp_directory_path() / ("ql-e2e-certs-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "runtime");
    fs::create_directories(m_dir / "out");
    ::setenv("XDG_RUNTIME_DIR", (m_dir / "runtime").c_str(), 1);
  }
  void TearDown() override {
    // Released before the directory goes, because the station's state directory lies under m_dir.
    m_station.reset();
    fs::remove_all(m_dir);
  }

  // A station with its sample certificates, or with the given certificate files only.
  void StartStation(
      const std::vector<std::pair<std::string, records::CertificateRecord>>& certs = {}) {
    // With no records given, the station keeps its sample certificates. Otherwise each record's
    // bytes are written as a file under state/certs, under the name given.
    if (!certs.empty()) {
      fs::create_directories(m_dir / "state" / "certs");
      for (const auto& [name, record] : certs) {
        const auto bytes = record.Bytes();
        testsupport::WriteBytes(m_dir / "state" / "certs" / name,
                                testsupport::Bytes(bytes.begin(), bytes.end()));
      }
    }
    m_station = std::make_unique<Background>(std::vector<std::string>{
        QUAYLINK_STATION, "--type", "2", "--state", (m_dir / "state").string()});
    // The station's first output line is the device path that Cli passes with --port. An empty
    // line means no device to talk to.
    m_device = m_station->FirstLine();
    ASSERT_FALSE(m_device.empty());
  }

  testsupport::RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {QUAYLINK_CLI, "--port", m_device});
    return RunProgram(std::move(args));
  }

  std::string PdfText(const fs::path& pdf) {
    const fs::path out = m_dir / "text.txt";
    // Single quotes keep the shell from splitting the paths. The same text file is overwritten on
    // each call.
    const std::string command =
        std::string(QUAYLINK_PDFTOTEXT) + " -layout '" + pdf.string() + "' '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path m_dir;
  std::string m_device;
  std::unique_ptr<Background> m_station;
};

TEST_F(CliCerts, ListGivesTheStationsNamesInOrder) {
  StartStation();
  const auto r = Cli({"certs", "list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // One name a line, in the station's own order.
  EXPECT_EQ(r.out, "RVX310402.CRT\nTKL120077.CRT\n");
}

struct GetCase {
  const char* name;
  const char* certificate;
  std::vector<std::string> options;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST_F(CliCerts, GetWritesThePrintedPage) {
  // The first case expects the approver's name in the PDF text without its dot and dash, and the
  // footer printed. The second expects no footer under --no-address, and only the H2S column of a
  // single-gas table, with no CO column and no STEL Alarm column.
  const GetCase cases[] = {
      {"FourGasWithFooter",
       "RVX310402.CRT",
       {"--calibrated-by", "Ann Lee", "--approved-by", "B.o-b 7"},
       {"Calibration Date : 28-11-2026", "1. Product Name : Merovane RVX",
        "2. Serial Number : RVX310402", "3. GAS Lot# : 240517", "4. Result : Pass",
        "Calibrated by : Ann Lee", "Approved by : Bob 7", "Merovane Gas Detection"},
       {"B.o-b"}},
      {"SingleGasWithoutFooter",
       "TKL120077.CRT",
       {"--no-address"},
       {"1. Product Name : Merovane TKL", "2. Serial Number : TKL120077", "H2S(ppm)"},
       {"Merovane Gas Detection", "CO(ppm)", "STEL Alarm"}},
  };
  StartStation();
  for (const GetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = m_dir / "out" / (std::string(c.name) + ".pdf");
    std::vector<std::string> args = {"certs", "get", c.certificate, "--pdf", pdf.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = Cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // On success, standard output is the path written and a newline.
    EXPECT_EQ(r.out, pdf.string() + "\n");
    const std::string text = PdfText(pdf);
    for (const std::string& s : c.present) EXPECT_NE(text.find(s), std::string::npos) << s;
    for (const std::string& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s;
  }
  // Exactly the two PDFs remain, with no temporary or partial files beside them.
  EXPECT_EQ(Names(m_dir / "out"),
            (std::set<std::string>{"FourGasWithFooter.pdf", "SingleGasWithoutFooter.pdf"}));
}

TEST_F(CliCerts, RefusedCertificatesWriteNothing) {
  records::CertificateRecord fourGas;
  fourGas.gasType = records::kCertificateFourGas;
  fourGas.productCode = "RVX";
  // A.CRT carries a four-gas type; EMPTY.CRT is a default-constructed record.
  StartStation({{"A.CRT", fourGas}, {"EMPTY.CRT", records::CertificateRecord{}}});
  const fs::path pdf = m_dir / "out" / "c.pdf";

  const auto unknown = Cli({"certs", "get", "B.CRT", "--pdf", pdf.string()});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("B.CRT is not in the station's certificate list"), std::string::npos)
      << unknown.err;

  const auto empty = Cli({"certs", "get", "EMPTY.CRT", "--pdf", pdf.string()});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_NE(empty.err.find("Gas Type Mismatch"), std::string::npos) << empty.err;
  // Neither refusal leaves any file in the output directory.
  EXPECT_TRUE(Names(m_dir / "out").empty());
}

// A certificate whose date names no day prints "Invalid date" in its place, not the
// numbers, which ran off the page.
TEST_F(CliCerts, ImpossibleDatePrintsAsInvalidDate) {
  records::CertificateRecord bad = test::FourGasCertificate();
  // INT32_MIN has no month. The test checks that the page prints the words "Invalid date" and that
  // the number's digits never appear.
  bad.month = INT32_MIN;
  StartStation({{"BADDATE.CRT", bad}});
  const fs::path pdf = m_dir / "out" / "bad.pdf";
  const auto r = Cli({"certs", "get", "BADDATE.CRT", "--pdf", pdf.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Calibration Date : Invalid date"), std::string::npos) << text;
  EXPECT_EQ(text.find("2147483648"), std::string::npos) << text;
}

TEST_F(CliCerts, UnwritablePdfExitsTwoAndLeavesNoFile) {
  StartStation();
  fs::create_directory(m_dir / "out" / "taken.pdf");
  // One target has a missing parent directory; the other is an existing directory. Both must fail
  // with exit 2.
  const fs::path targets[] = {m_dir / "out" / "missing" / "c.pdf", m_dir / "out" / "taken.pdf"};
  for (const fs::path& target : targets) {
    SCOPED_TRACE(target.string());
    const auto r = Cli({"certs", "get", "RVX310402.CRT", "--pdf", target.string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // The error message must name the target the tool was given.
    EXPECT_NE(r.err.find(target.string()), std::string::npos) << r.err;
    EXPECT_EQ(Names(m_dir / "out"), std::set<std::string>{"taken.pdf"});
    // The directory at the target is neither replaced nor filled.
    EXPECT_TRUE(fs::is_empty(m_dir / "out" / "taken.pdf"));
  }
}

}  // namespace
}  // namespace ql
