/*
 * Checks the record file functions against a temporary folder that stands in for the drive root.
 * Save functions encode page values into a record and write it under Config/<family>/. Read
 * functions load the file into a record buffer and decode it into page values. ShowDriveRead and
 * ShowDriveWrite turn the returned Status into messages collected by a RecordingSink. Single-gas
 * and multi-gas loads also fall back to files under older folder names and copy them to the
 * current name.
 */
#include "records/config_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/records/test_support.h"

namespace ql::records {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class ConfigFiles : public ::testing::Test {
 protected:
  fs::path Drive(const char* relative) const { return drive_.path() / relative; }
  // Returns false on the first file with a .tmp extension anywhere below the drive, so tests can
  // check that saving and migration leave none behind.
  bool NoTemporaryFilesLeft() const {
    for (const auto& entry : fs::recursive_directory_iterator(drive_.path())) {
      if (entry.path().extension() == ".tmp") return false;
    }
    return true;
  }

  test::TempDir drive_;
  test::RecordingSink sink_;
};

TEST_F(ConfigFiles, DockingWriteThenReadGivesTheSamePage) {
  DockingPageValues page;
  LoadDockingDefaults(page);
  page.serialNumber = "DS42";
  page.location = "Lab";
  page.gasExpirationDate = {2027, 6, 1};
  DockingInfoRecord record;
  // Save also fills `record`, which lets the test compare the written file with it byte for byte.
  const base::Status written = SaveDockingCfg(drive_.path(), page, record);
  ShowDriveWrite(RecordType::Docking, written, sink_);
  ASSERT_TRUE(written.ok());
  EXPECT_THAT(sink_.messages, ElementsAre("USB File write Success (Docking Info)"));
  const auto bytes = test::ReadBytes(Drive("Config/Docking/Docking.cfg"));
  // The docking record is 64 bytes.
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), record.bytes.begin()));
  EXPECT_TRUE(NoTemporaryFilesLeft());

  sink_.messages.clear();
  DockingPageValues shown;
  DockingInfoRecord buffer;
  const base::Status read = ReadDockingFromDrive(drive_.path(), buffer, shown);
  ShowDriveRead(RecordType::Docking, read, sink_);
  ASSERT_TRUE(read.ok());
  EXPECT_THAT(sink_.messages, ElementsAre("USB File Read Success (Docking Info)"));
  EXPECT_EQ(shown.serialNumber, "DS42");
  EXPECT_EQ(shown.gasExpirationDate, (PageDate{2027, 6, 1}));
}

// The first two bytes 64, 0 are the length field; bytes 4 to 7 spell the serial number, which ends
// at the following zero.
TEST_F(ConfigFiles, ShortDockingFileLoadsAndTheRestStaysZero) {
  std::vector<std::uint8_t> ten = {64, 0, 0, 0, 'A', 'B', '1', '2', 0, 0};
  test::WriteBytes(Drive("Config/Docking/Docking.cfg"), ten);
  DockingInfoRecord buffer;
  buffer.bytes.fill(0x77);  // the Read action zeroes it first
  DockingPageValues page;
  ASSERT_TRUE(ReadDockingFromDrive(drive_.path(), buffer, page).ok());
  EXPECT_TRUE(std::equal(ten.begin(), ten.end(), buffer.bytes.begin()));
  // Every byte past the 10 read must be zero, not the 0x77 fill, which shows the buffer is cleared
  // before loading.
  for (std::size_t i = 10; i < 64; ++i) EXPECT_EQ(buffer.bytes[i], 0) << i;
  EXPECT_EQ(page.serialNumber, "AB12");
}

TEST_F(ConfigFiles, LengthFieldAndLongerFilesAreNotChecked) {
  DockingPageValues page;
  LoadDockingDefaults(page);
  page.maximumBumpTime = "90";
  DockingInfoRecord record;
  DockingInfoFromPage(page, record);
  std::vector<std::uint8_t> file(record.bytes.begin(), record.bytes.end());
  // 0x03E7 stored low byte first is 3 * 256 + 231 = 999.
  file[0] = 0xE7;  // length 999
  file[1] = 0x03;
  file.resize(80, 0xFF);  // trailing bytes beyond the record are not read
  test::WriteBytes(Drive("Config/Docking/Docking.cfg"), file);
  DockingInfoRecord buffer;
  DockingPageValues shown;
  ASSERT_TRUE(ReadDockingFromDrive(drive_.path(), buffer, shown).ok());
  // Length() reports the stored field as it is, not the real size of the record.
  EXPECT_EQ(buffer.Length(), 999u);
  EXPECT_EQ(shown.maximumBumpTime, "90");
}

// Unlike ReadDockingFromDrive, LoadMultiGasCfg does not clear the buffer first: byte 2 gets the
// file's 3, byte 3 keeps its 0x5C.
TEST_F(ConfigFiles, LoadLeavesTheBufferBeyondAShortFileAsItWas) {
  test::WriteBytes(Drive("Config/RVX/RVX.cfg"), {1, 2, 3});
  MultiGasOptionRecord record;
  record.bytes.fill(0x5C);
  const base::Status loaded = LoadMultiGasCfg(drive_.path(), record);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(record.bytes[2], 3);
  EXPECT_EQ(record.bytes[3], 0x5C);
  // A successful load carries no message.
  EXPECT_TRUE(loaded.message.empty());
}

TEST_F(ConfigFiles, MissingFilesGiveTheOpenErrorThenTheReadFailure) {
  DockingPageValues docking;
  docking.location = "unchanged";
  DockingInfoRecord dockingRecord;
  const base::Status dockingRead = ReadDockingFromDrive(drive_.path(), dockingRecord, docking);
  ShowDriveRead(RecordType::Docking, dockingRead, sink_);
  EXPECT_FALSE(dockingRead.ok());
  // A failed read leaves the page values as they were.
  EXPECT_EQ(docking.location, "unchanged");

  SingleGasPageValues single;
  SingleGasOptionRecord singleRecord;
  const base::Status singleRead = ReadSingleGasFromDrive(drive_.path(), singleRecord, single);
  ShowDriveRead(RecordType::SingleGas, singleRead, sink_);
  EXPECT_FALSE(singleRead.ok());

  MultiGasPageValues multi;
  MultiGasOptionRecord multiRecord;
  const base::Status multiRead = ReadMultiGasFromDrive(drive_.path(), multiRecord, multi);
  ShowDriveRead(RecordType::MultiGas, multiRead, sink_);
  EXPECT_FALSE(multiRead.ok());

  // Each failed read adds two lines in order: the open error naming the file, then the read
  // failure naming the record.
  EXPECT_THAT(sink_.messages,
              ElementsAre("File open error (Docking.cfg)", "USB File Read Fail (Docking Info)",
                          "File open error (TKL.cfg)", "USB File Read Fail (TKL Info)",
                          "File open error (RVX.cfg)", "USB File Read Fail (RVX Info)"));
}

TEST_F(ConfigFiles, AFolderUnderTheFileNameIsNotAFile) {
  fs::create_directories(Drive("Config/Docking/Docking.cfg"));
  DockingInfoRecord record;
  const base::Status loaded = LoadDockingCfg(drive_.path(), record);
  EXPECT_FALSE(loaded.ok());
  // A directory at the file's path gives the same open error as a missing file.
  EXPECT_EQ(loaded.message, "File open error (Docking.cfg)");
}

// `read` wraps a Load function so one test body can serve both record types; `recordSize` is 112
// for single gas and 100 for multi gas.
struct LegacyCase {
  const char* name;
  const char* oldPath;
  const char* newPath;
  std::size_t recordSize;
  base::Status (*read)(const fs::path&, std::vector<std::uint8_t>&);
};
void PrintTo(const LegacyCase& c, std::ostream* os) {
  *os << c.name;
}

class LegacyNames : public ConfigFiles, public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(LegacyNames, OlderFileIsReadAndCopiedToTheNewName) {
  // The older file is 5 bytes longer than the record, so the copy to the new name must keep the
  // extra bytes too.
  std::vector<std::uint8_t> old(GetParam().recordSize + 5);  // any length is copied whole
  // Bytes run 1, 8, 15 and so on, wrapping at 256, so a shifted or truncated copy shows up.
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(i * 7 + 1);
  test::WriteBytes(Drive(GetParam().oldPath), old);
  std::vector<std::uint8_t> loaded;
  ASSERT_TRUE(GetParam().read(drive_.path(), loaded).ok());
  // Only loaded.size() bytes are compared, the record's length, since the buffer cannot hold the 5
  // extra bytes.
  EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), old.begin()));
  EXPECT_EQ(test::ReadBytes(Drive(GetParam().newPath)), old);
  // The older file stays in place after the copy.
  EXPECT_EQ(test::ReadBytes(Drive(GetParam().oldPath)), old);
  EXPECT_TRUE(NoTemporaryFilesLeft());
}

TEST_P(LegacyNames, NewFileWinsOverTheOlderOne) {
  test::WriteBytes(Drive(GetParam().oldPath), std::vector<std::uint8_t>(GetParam().recordSize, 1));
  test::WriteBytes(Drive(GetParam().newPath), std::vector<std::uint8_t>(GetParam().recordSize, 2));
  std::vector<std::uint8_t> loaded;
  ASSERT_TRUE(GetParam().read(drive_.path(), loaded).ok());
  EXPECT_EQ(loaded, std::vector<std::uint8_t>(GetParam().recordSize, 2));
  // When both names exist the newer one is loaded and the older file is left unchanged.
  EXPECT_EQ(test::ReadBytes(Drive(GetParam().oldPath)),
            std::vector<std::uint8_t>(GetParam().recordSize, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Detectors, LegacyNames,
    ::testing::Values(LegacyCase{"SingleGas", "Config/YBR/YBR.cfg", "Config/TKL/TKL.cfg", 112,
                                 [](const fs::path& root, std::vector<std::uint8_t>& out) {
                                   SingleGasOptionRecord r;
                                   base::Status ok = LoadSingleGasCfg(root, r);
                                   out.assign(r.bytes.begin(), r.bytes.end());
                                   return ok;
                                 }},
                      LegacyCase{"MultiGas", "Config/HWR/HWR.cfg", "Config/RVX/RVX.cfg", 100,
                                 [](const fs::path& root, std::vector<std::uint8_t>& out) {
                                   MultiGasOptionRecord r;
                                   base::Status ok = LoadMultiGasCfg(root, r);
                                   out.assign(r.bytes.begin(), r.bytes.end());
                                   return ok;
                                 }}),
    [](const auto& row) { return std::string(row.param.name); });

// 0x99 stands for bytes left by an earlier read; every byte the page does not set must come out
// zero.
TEST_F(ConfigFiles, SingleGasSaveZeroFillsBeforeEncoding) {
  SingleGasPageValues page;
  LoadSingleGasDefaults(page);
  page.highAlarm.checked = true;
  SingleGasOptionRecord record;
  record.bytes.fill(0x99);  // whatever an earlier read left
  const base::Status written = SaveSingleGasCfg(drive_.path(), page, record);
  ShowDriveWrite(RecordType::SingleGas, written, sink_);
  ASSERT_TRUE(written.ok());
  EXPECT_THAT(sink_.messages, ElementsAre("USB File write Success (TKL Info)"));
  const auto bytes = test::ReadBytes(Drive("Config/TKL/TKL.cfg"));
  ASSERT_EQ(bytes.size(), 112u);
  EXPECT_EQ(bytes[4], 0);  // user ID row not checked
  EXPECT_EQ(bytes[9], 1);  // high alarm row
  // With these page values the 16-bit value at offset 44 (16 + 28) holds 150.
  EXPECT_EQ(test::RawU16(bytes.data(), 16 + 28), 150u);
  EXPECT_EQ(bytes[16 + 8], 0);  // user ID zero
}

// Nothing exists under the drive yet, so Save must create Config/RVX before writing the 100-byte
// record.
TEST_F(ConfigFiles, MultiGasWriteCreatesTheFolders) {
  MultiGasPageValues page;
  LoadMultiGasDefaults(page);
  MultiGasOptionRecord record;
  const base::Status written = SaveMultiGasCfg(drive_.path(), page, record);
  ShowDriveWrite(RecordType::MultiGas, written, sink_);
  ASSERT_TRUE(written.ok());
  EXPECT_THAT(sink_.messages, ElementsAre("USB File write Success (RVX Info)"));
  EXPECT_EQ(test::ReadBytes(Drive("Config/RVX/RVX.cfg")).size(), 100u);
}

TEST_F(ConfigFiles, WriteFailureKeepsTheOldFileAndReportsIt) {
  // A folder where the file belongs: the write cannot complete.
  fs::create_directories(Drive("Config/TKL/TKL.cfg"));
  SingleGasPageValues page;
  LoadSingleGasDefaults(page);
  SingleGasOptionRecord record;
  const base::Status singleWritten = SaveSingleGasCfg(drive_.path(), page, record);
  ShowDriveWrite(RecordType::SingleGas, singleWritten, sink_);
  EXPECT_FALSE(singleWritten.ok());
  EXPECT_THAT(sink_.messages, ElementsAre("USB File write Fail (TKL Info)"));
  // The directory that blocked the write is still there, and the failed write left no temporary
  // file.
  EXPECT_TRUE(fs::is_directory(Drive("Config/TKL/TKL.cfg")));
  EXPECT_TRUE(NoTemporaryFilesLeft());

  sink_.messages.clear();
  DockingPageValues docking;
  DockingInfoRecord dockingRecord;
  fs::remove_all(Drive("Config"));
  // With Config as a regular file, the Docking folder cannot be created below it.
  test::WriteBytes(Drive("Config"), {1});  // no folders can be made below a file
  const base::Status dockingWritten = SaveDockingCfg(drive_.path(), docking, dockingRecord);
  ShowDriveWrite(RecordType::Docking, dockingWritten, sink_);
  EXPECT_FALSE(dockingWritten.ok());
  EXPECT_THAT(sink_.messages, ElementsAre("USB File write Fail (Docking Info)"));
  // The failed save does not touch the file that stood in its way.
  EXPECT_EQ(test::ReadBytes(Drive("Config")), std::vector<std::uint8_t>{1});
}

}  // namespace
}  // namespace ql::records
