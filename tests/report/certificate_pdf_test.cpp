// The certificate PDF read back with pdftotext: every text of the page description at its
// scaled position, each table row on one line, and nothing left behind by a failed write.

#include "report/certificate_pdf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "records/certificate_view.h"
#include "tests/report/certificate_samples.h"

namespace ql::report {
namespace {

namespace fs = std::filesystem;

// Printer pixels to PDF points: 4800 pixels fill 576 points after an 18-point margin.
constexpr double kScale = 576.0 / 4800.0;
constexpr double kMargin = 18.0;
// Allowed gap between a text's expected origin and the corner pdftotext reports for its word; at
// kScale one printer pixel is 0.12 points, so 2.5 points is about 21 printer pixels.
constexpr double kTolerance = 2.5;  // points

// One word from pdftotext -bbox: its top-left corner in points and its text, still HTML-escaped as
// the tool wrote it.
struct Word {
  double xMin = 0;
  double yMin = 0;
  std::string text;
};

// Reads the whole file byte for byte; a file that cannot be opened gives an empty string, which
// then fails whatever compares against it.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CertificatePdf : public testing::Test {
 protected:
  // Each test gets a fresh directory. mkdtemp replaces the XXXXXX inside the string's own buffer,
  // so m_dir takes the name only after the call has succeeded.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quaylink-pdf-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  // The error_code overload keeps a missing or half-removed directory from throwing during
  // teardown.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }

  // pdftotext's output for `pdf` with `option` ("-bbox" or "-layout").
  std::string PdfToText(const fs::path& pdf, const std::string& option) {
    // The output is named after the option, so a -bbox run and a -layout run in one test do not
    // overwrite each other.
    const fs::path out = m_dir / ("text" + option);
    // Both paths are single-quoted for the shell; the pdftotext command comes from the
    // QUAYLINK_PDFTOTEXT macro.
    const std::string command = std::string(QUAYLINK_PDFTOTEXT) + " " + option + " '" +
                                pdf.string() + "' '" + out.string() + "'";
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value; a failed run still records the command and returns whatever file is there.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(out);
  }

  // The words of pdftotext -bbox: <word xMin="..." yMin="..." xMax=... yMax=...>text</word>
  std::vector<Word> Words(const fs::path& pdf) {
    const std::string html = PdfToText(pdf, "-bbox");
    // Finds the first name=" after `from` and parses the number that follows; stod stops at the
    // closing quote. For xMin="138.000000" it returns 138. A missing attribute gives -1, which
    // matches no expected position.
    const auto attribute = [&html](std::size_t from, std::string_view name) {
      const std::size_t at = html.find(std::string(name) + "=\"", from);
      return at == std::string::npos ? -1.0 : std::stod(html.substr(at + name.size() + 2));
    };
    std::vector<Word> words;
    // Searching again from at + 1 moves past the word just read to the next "<word " tag.
    for (std::size_t at = html.find("<word "); at != std::string::npos;
         at = html.find("<word ", at + 1)) {
      const std::size_t open = html.find('>', at);
      const std::size_t close = html.find("</word>", at);
      // A truncated element ends the scan instead of reading past the end.
      if (open == std::string::npos || close == std::string::npos) break;
      words.push_back(
          {attribute(at, "xMin"), attribute(at, "yMin"), html.substr(open + 1, close - open - 1)});
    }
    return words;
  }

  // With -layout each printed line comes back as one text line, so a table row laid out on one
  // line is one string here.
  std::vector<std::string> Lines(const fs::path& pdf) {
    std::istringstream in(PdfToText(pdf, "-layout"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The names directly inside the test directory, in directory order; the tests compare against
  // one-element vectors, so that order never matters.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_dir)) names.push_back(e.path().filename());
    return names;
  }

  fs::path m_dir;
};

// Splits on any run of whitespace, so the column spacing of -layout output and multi-word cells
// compare by their words alone.
std::vector<std::string> Tokens(const std::string& text) {
  std::istringstream in(text);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

std::string Escaped(std::string text) {
  // pdftotext writes the text of -bbox words as HTML.
  std::string out;
  // Only &, < and > are replaced; every other byte passes through. "A<B" becomes "A&lt;B".
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// One page setup: the record printed and whether the footer is drawn; name becomes the test's
// suffix.
struct PdfCase {
  const char* name;
  records::CertificateRecord record;
  bool footer;
};
// gtest prints a case in failure messages by its name only.
void PrintTo(const PdfCase& c, std::ostream* os) {
  *os << c.name;
}
class CertificatePdfPages : public CertificatePdf, public testing::WithParamInterface<PdfCase> {};

TEST_P(CertificatePdfPages, EveryTextAtItsScaledPosition) {
  const PdfCase& c = GetParam();
  const CertificatePage page = BuildCertificatePage(c.record, {"Ann Lee", "Bo Kim 7"}, c.footer);
  const fs::path pdf = m_dir / "certificate.pdf";
  const base::Status status = WriteCertificatePdf(page, pdf);
  ASSERT_TRUE(status.ok()) << status.message;
  // Checked before pdftotext runs, since its output files also land in m_dir: a successful write
  // leaves the PDF alone, with no temporary file beside it.
  EXPECT_EQ(Files(), std::vector<std::string>{"certificate.pdf"});

  const std::string bbox = PdfToText(pdf, "-bbox");
  // 612 points wide is the 576 printable points plus two 18-point margins.
  EXPECT_NE(bbox.find(R"(<page width="612.000000" height="792.000000">)"), std::string::npos);

  const std::vector<Word> words = Words(pdf);
  for (const PageText& t : page.texts) {
    // Only each text's first word is looked for, since pdftotext reports every word with its own
    // box and only the first starts at the text's position.
    const std::string first = Escaped(Tokens(t.text).front());
    // A text at printer x 1000 should start at 18 + 1000 × 0.12 = 138 points.
    const double x = kMargin + t.x * kScale;
    const double y = kMargin + t.y * kScale;
    const bool found = std::any_of(words.begin(), words.end(), [&](const Word& w) {
      return w.text == first && std::abs(w.xMin - x) < kTolerance &&
             std::abs(w.yMin - y) < kTolerance;
    });
    EXPECT_TRUE(found) << "\"" << t.text << "\" not at " << x << "," << y;
  }
  // Nothing but the footer is printed below the signatures.
  const double footerTop = kMargin + 4900 * kScale;
  // 4900 printer pixels is 18 + 588 = 606 points; a word whose top lies below that counts as
  // footer text.
  const auto below =
      std::count_if(words.begin(), words.end(), [&](const Word& w) { return w.yMin > footerTop; });
  if (c.footer) {
    // At least four words: the footer's exact wording is not pinned here.
    EXPECT_GE(below, 4);
  } else {
    EXPECT_EQ(below, 0);
  }
}

TEST_P(CertificatePdfPages, EachTableRowOnOneLine) {
  const PdfCase& c = GetParam();
  const fs::path pdf = m_dir / "certificate.pdf";
  ASSERT_TRUE(WriteCertificatePdf(BuildCertificatePage(c.record, {}, c.footer), pdf).ok());
  const std::vector<std::string> lines = Lines(pdf);
  // The table as printed for this record; its column titles and its rows give the words that each
  // line must hold.
  const records::CertificateTable table = records::PrintedCertificateTable(c.record);

  std::vector<std::vector<std::string>> expected;
  std::vector<std::string> titles;
  for (const auto& col : table.columns) {
    // A column with an empty title prints no heading, so it is left out of the heading line.
    if (!col.title.empty()) titles.push_back(col.title);
  }
  expected.push_back(titles);
  for (const auto& row : table.rows) {
    std::vector<std::string> tokens;
    for (const auto& cell : row) {
      // Cell words are appended in column order, so a row's line must hold exactly these words, in
      // this order, and nothing else.
      for (auto& t : Tokens(cell)) tokens.push_back(t);
    }
    expected.push_back(tokens);
  }
  for (const auto& tokens : expected) {
    // A line matches only when its words equal the expected ones exactly.
    const bool found = std::any_of(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return Tokens(l) == tokens; });
    std::string joined;
    for (const auto& t : tokens) joined += t + " ";
    EXPECT_TRUE(found) << "no line reads: " << joined;
  }
}

// The sample four-gas record with the second of its gas flags cleared.
records::CertificateRecord FourGasWithoutO2() {
  auto r = test::FourGasCertificate();
  r.gasFlags = {1, 0, 1, 1};
  return r;
}

// Both sample records are printed with the footer and without it; each row's name becomes the
// test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Pdf, CertificatePdfPages,
    testing::Values(PdfCase{"FourGasWithFooter", test::FourGasCertificate(), true},
                    PdfCase{"FourGasWithoutO2NoFooter", FourGasWithoutO2(), false},
                    PdfCase{"SingleGasWithFooter", test::SingleGasCoCertificate(), true},
                    PdfCase{"SingleGasNoFooter", test::SingleGasCoCertificate(), false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CertificatePdf, LatinOneAndControlCharactersPrintReadably) {
  auto record = test::FourGasCertificate();
  // The serial is 'A', control byte 0x01, 'B', and Latin-1 byte 0xC9. The literal is split in two
  // because "\x01B" would read B as another hex digit.
  record.serialNumber = std::string(
      "A\x01"
      "B\xC9");
  const fs::path pdf = m_dir / "c.pdf";
  // The first signatory starts with Latin-1 É; the second is empty.
  ASSERT_TRUE(WriteCertificatePdf(BuildCertificatePage(record, {"\xC9lise", ""}, false), pdf).ok());
  const std::string text = PdfToText(pdf, "-layout");
  // The control byte prints as '?', and Latin-1 0xC9 comes back from pdftotext as its UTF-8 form
  // C3 89.
  EXPECT_NE(text.find("A?B\xC3\x89"), std::string::npos) << text;
  EXPECT_NE(text.find("Calibrated by : \xC3\x89lise"), std::string::npos) << text;
}

TEST_F(CertificatePdf, ReplacesAnOlderFileWhole) {
  const fs::path pdf = m_dir / "c.pdf";
  // A three-byte file that is not a PDF already stands at the target.
  std::ofstream(pdf) << "old";
  ASSERT_TRUE(
      WriteCertificatePdf(BuildCertificatePage(test::FourGasCertificate(), {}, true), pdf).ok());
  EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");
  // The old file is replaced, and no temporary or backup file is left next to it.
  EXPECT_EQ(Files(), std::vector<std::string>{"c.pdf"});
}

TEST_F(CertificatePdf, UnwritableTargetsLeaveNoFile) {
  const CertificatePage page = BuildCertificatePage(test::FourGasCertificate(), {}, true);
  // A directory with a PDF name makes that target impossible to write as a file.
  fs::create_directory(m_dir / "taken.pdf");
  const fs::path targets[] = {
      m_dir / "missing" / "c.pdf",  // no such folder
      m_dir / "taken.pdf",          // a folder stands under the name
      m_dir / "",                   // no file name at all
  };
  for (const fs::path& target : targets) {
    SCOPED_TRACE(target.string());
    const base::Status status = WriteCertificatePdf(page, target);
    EXPECT_EQ(status.kind, base::ErrorKind::Io);
    EXPECT_FALSE(status.message.empty());
    // After every attempt the directory holds only the folder, and the folder stays empty, so a
    // failed write leaves no partial or temporary file in either place.
    EXPECT_EQ(Files(), std::vector<std::string>{"taken.pdf"});
    EXPECT_TRUE(fs::is_empty(m_dir / "taken.pdf"));
  }
}

}  // namespace
}  // namespace ql::report
