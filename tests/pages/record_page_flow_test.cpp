// The record Read and Write flow the three record pages share: a value the page refuses
// sends nothing and writes no file in either mode, and a drive that went away is named
// with the page's own failure message before anything is read or written.

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pages/control_id.h"
#include "pages/docking_tab.h"
#include "pages/multi_gas_tab.h"
#include "pages/single_gas_tab.h"
#include "records/config_files.h"
#include "tests/pages/fake_host.h"
#include "tests/pages/record_pages.h"

using ql::RecordType;
using ql::pages::Control;
using ql::pages::RecordPage;
using ql::testsupport::FakeHost;
namespace fs = std::filesystem;

Q_DECLARE_METATYPE(ql::RecordType)

namespace {

void Click(RecordPage& page, int id) {
  Control<QAbstractButton>(&page, id)->click();
}

// Every file and folder under `root`.
std::vector<fs::path> DriveContents(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) found.push_back(entry.path());
  return found;
}

}  // namespace

class RecordPageFlowTest : public QObject {
  Q_OBJECT

 private slots:
  // A field left outside its limits (typed, not yet left, so no leave rule corrected it).
  void refusedValueSendsNothingAndWritesNoFile_data() {
    QTest::addColumn<RecordType>("type");
    QTest::addColumn<bool>("link");
    QTest::addColumn<int>("box");  // the row's check box, 0: none
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    for (const bool link : {true, false}) {
      const char* mode = link ? "link" : "USB";
      QTest::addRow("docking %s", mode) << RecordType::Docking << link << 0 << 1019 << "45"
                                        << "Auto Power-Off Time: 45 is outside 60 to 3600";
      QTest::addRow("single-gas %s", mode)
          << RecordType::SingleGas << link << 1033 << 1016 << "1"
          << "Self-Test Interval (Hours) H2S: 1 is outside 8 to 20";
      QTest::addRow("multi-gas %s", mode) << RecordType::MultiGas << link << 1171 << 1179 << "2"
                                          << "TWA Intr: ";
    }
  }
  void refusedValueSendsNothingAndWritesNoFile() {
    QFETCH(RecordType, type);
    QFETCH(bool, link);
    QFETCH(int, box);
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QTemporaryDir drive;
    FakeHost host;
    host.linkMode = link;
    host.usbRoot = drive.path().toStdString();
    auto page = ql::testsupport::NewRecordPage(type, host);
    if (box != 0) Click(*page, box);
    Control<QLineEdit>(page.get(), field)->setText(typed);

    Click(*page, 1231);  // Write
    QCOMPARE(host.messages.size(), std::size_t{1});
    QVERIFY2(QString::fromStdString(host.messages[0]).startsWith(refusal),
             host.messages[0].c_str());
    QVERIFY(host.station.calls.empty());
    QVERIFY(DriveContents(host.usbRoot).empty());
    // Refused before the transfer starts: the window's progress is left alone.
    QVERIFY(host.ranges.empty());
    QVERIFY(host.positions.empty());
  }

  void unmountedDriveNamesThePagesFailure_data() {
    QTest::addColumn<RecordType>("type");
    QTest::addColumn<QString>("readFail");
    QTest::addColumn<QString>("writeFail");
    QTest::newRow("docking") << RecordType::Docking
                             << QString::fromLatin1(ql::records::kDockingReadFail)
                             << QString::fromLatin1(ql::records::kDockingWriteFail);
    QTest::newRow("single-gas") << RecordType::SingleGas
                                << QString::fromLatin1(ql::records::kSingleGasReadFail)
                                << QString::fromLatin1(ql::records::kSingleGasWriteFail);
    QTest::newRow("multi-gas") << RecordType::MultiGas
                               << QString::fromLatin1(ql::records::kMultiGasReadFail)
                               << QString::fromLatin1(ql::records::kMultiGasWriteFail);
  }
  void unmountedDriveNamesThePagesFailure() {
    QFETCH(RecordType, type);
    QFETCH(QString, readFail);
    QFETCH(QString, writeFail);
    QTemporaryDir drive;
    FakeHost host;
    host.linkMode = false;
    host.driveMounted = false;
    host.usbRoot = drive.path().toStdString();
    auto page = ql::testsupport::NewRecordPage(type, host);
    page->SetStoredRecord(std::vector<std::uint8_t>(ql::records::RecordSize(type)));
    const auto before = page->ChangedFields().size();

    Click(*page, 1230);  // Read
    Click(*page, 1231);  // Write
    const std::string gone = host.usbRoot.string() + " is no longer mounted";
    QCOMPARE(host.messages, (std::vector<std::string>{readFail.toStdString(), gone,
                                                      writeFail.toStdString(), gone}));
    QVERIFY(host.station.calls.empty());
    QVERIFY(DriveContents(host.usbRoot).empty());
    // Nothing was read or stored: the page still compares with the record it had.
    QCOMPARE(page->ChangedFields().size(), before);
  }
};

QTEST_MAIN(RecordPageFlowTest)
#include "record_page_flow_test.moc"
