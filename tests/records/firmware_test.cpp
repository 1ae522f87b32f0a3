/*
 * Tests firmware containers. PackFirmwareImage puts a 9-byte tag, each byte stored plus 127 mod
 * 256, after the first 100 bare bytes, and a 16-byte MD5 digest of the bare image after the first
 * 191 bare bytes, so a container is 25 bytes longer than its image. CheckFirmwareContainer reads
 * the tag, checks the family's magic, the length and the digest, and builds a version or failure
 * label. VerifyFirmwareFile reads a file into a FirmwareImage before checking it. MakeFirmwareTag,
 * PackedFirmwarePath and PackFirmwareFile build tags, output names and packed files.
 * ContainerByHand rebuilds the layout on its own, so packing and checking are compared with it
 * rather than only with each other.
 */
#include "records/firmware.h"

#include <gtest/gtest.h>

#include <random>

#include "io/md5.h"
#include "tests/records/test_support.h"

namespace ql::records {
namespace {

namespace fs = std::filesystem;

// Fixed-seed mt19937 bytes, so every run builds the same image and any failure can be reproduced.
std::vector<std::uint8_t> BareImage(std::size_t n, std::uint32_t seed = 1) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> bare(n);
  for (auto& b : bare) b = static_cast<std::uint8_t>(gen());
  return bare;
}

FirmwareTag Tag(std::string_view text) {
  // Value-initialised, so tag bytes after the text stay zero.
  FirmwareTag tag{};
  std::copy(text.begin(), text.end(), tag.begin());
  return tag;
}

// Builds the container by the layout table, independently of PackFirmwareImage.
std::vector<std::uint8_t> ContainerByHand(const std::vector<std::uint8_t>& bare,
                                          const FirmwareTag& tag) {
  // Container offsets: 0–99 bare, 100–108 tag, 109–199 bare 100–190, 200–215 digest, then bare
  // from 191 on. The bare image must therefore hold at least 191 bytes.
  std::vector<std::uint8_t> file(bare.begin(), bare.begin() + 100);
  for (auto b : tag) file.push_back(static_cast<std::uint8_t>((b + 127) % 256));
  file.insert(file.end(), bare.begin() + 100, bare.begin() + 191);
  // The digest covers the bare image only, not the tag or the other container bytes.
  const auto digest = io::Md5(bare);
  file.insert(file.end(), digest.begin(), digest.end());
  file.insert(file.end(), bare.begin() + 191, bare.end());
  return file;
}

// 1000 bare bytes plus 25 give 1025. The label shows the three characters after "DOCK", here
// "123".
TEST(PackFirmwareImage, ThousandByteDockingImage) {
  const auto bare = BareImage(1000);
  const auto file = PackFirmwareImage(bare, Tag("DOCK123"));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->size(), 1025u);
  EXPECT_EQ((*file)[107], 127);  // unused tag bytes 7 and 8 are zero before the shift
  EXPECT_EQ((*file)[108], 127);
  // 'D' is 68, stored as 68 + 127 = 195.
  EXPECT_EQ((*file)[100], 'D' + 127);
  EXPECT_EQ(*file, ContainerByHand(bare, Tag("DOCK123")));

  const FirmwareCheck check = CheckFirmwareContainer(RecordType::Docking, *file);
  EXPECT_EQ(check.status, FirmwareStatus::Valid);
  EXPECT_EQ(check.label, "Docking F/W Version : 123");
}

// The digest is removed first, from offsets 200–215, because cutting the tag first would shift the
// digest down to 191–206.
TEST(PackFirmwareImage, RemovingDigestThenTagGivesTheBareImageBack) {
  const auto bare = BareImage(4096, 7);
  auto file = *PackFirmwareImage(bare, Tag("HWR000V21"));
  file.erase(file.begin() + 200, file.begin() + 216);
  file.erase(file.begin() + 100, file.begin() + 109);
  EXPECT_EQ(file, bare);
}

// A 190-byte image cannot fill offsets 109–199, so it is refused. 191 bytes is the smallest,
// giving a 216-byte container.
TEST(PackFirmwareImage, RefusesImagesThatCannotHoldTheFields) {
  EXPECT_FALSE(PackFirmwareImage(BareImage(190), Tag("DOCK1")).has_value());
  const auto smallest = PackFirmwareImage(BareImage(191), Tag("DOCK1"));
  ASSERT_TRUE(smallest.has_value());
  EXPECT_EQ(smallest->size(), 216u);
  EXPECT_TRUE(CheckFirmwareContainer(RecordType::Docking, *smallest).ok());
}

// One family: its record type, a tag carrying the family's magic, and the labels expected on
// success and on failure. Only the multi-gas failure label ends in a period.
struct FamilyCase {
  const char* name;
  RecordType family;
  const char* tag;
  const char* versionLabel;
  const char* failureLabel;
};
void PrintTo(const FamilyCase& c, std::ostream* os) {
  *os << c.name;
}

class Families : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(Families, ValidContainerShowsTheVersionLabel) {
  const auto file = ContainerByHand(BareImage(2048), Tag(GetParam().tag));
  const FirmwareCheck check = CheckFirmwareContainer(GetParam().family, file);
  EXPECT_EQ(check.status, FirmwareStatus::Valid);
  EXPECT_EQ(check.label, GetParam().versionLabel);
}

// The offsets avoid the tag (100–108) and the digest (200–215), so the label still reads, but the
// digest fails. 2072 is the last byte of the 2073-byte container.
TEST_P(Families, AnyChangedImageByteKeepsTheLabelButFailsTheDigest) {
  const auto good = ContainerByHand(BareImage(2048), Tag(GetParam().tag));
  for (std::size_t at : {0u, 99u, 109u, 150u, 199u, 216u, 1000u, 2072u}) {
    SCOPED_TRACE(at);
    auto file = good;
    file[at] ^= 0x01;
    const FirmwareCheck check = CheckFirmwareContainer(GetParam().family, file);
    EXPECT_EQ(check.status, FirmwareStatus::WrongDigest);
    EXPECT_EQ(check.label, GetParam().versionLabel);
  }
}

// Offset 215 is the last digest byte.
TEST_P(Families, ChangedDigestByteFailsTheDigest) {
  auto file = ContainerByHand(BareImage(2048), Tag(GetParam().tag));
  file[215] ^= 0x80;
  EXPECT_EQ(CheckFirmwareContainer(GetParam().family, file).status, FirmwareStatus::WrongDigest);
}

// Foreign tags are packed with a correct digest, so only the magic check can refuse them. A
// foreign tag that shares this family's magic is skipped.
TEST_P(Families, OtherFamiliesFilesAreRejectedWithTheFailureLabel) {
  for (const char* foreign : {"DOCK123", "YBR000123", "HWR000123"}) {
    if (std::string_view(foreign).starts_with(FirmwareMagic(GetParam().family))) continue;
    SCOPED_TRACE(foreign);
    const auto file = ContainerByHand(BareImage(1500), Tag(foreign));
    const FirmwareCheck check = CheckFirmwareContainer(GetParam().family, file);
    EXPECT_EQ(check.status, FirmwareStatus::WrongTag);
    EXPECT_EQ(check.label, GetParam().failureLabel);
  }
}

TEST_P(Families, FilesTooShortForAContainerAreRefusedCleanly) {
  // Every length up to 215 bytes, each a would-be container cut short.
  const auto full = ContainerByHand(BareImage(191), Tag(GetParam().tag));
  // Lengths 0 to 215 must all give TooShort with the failure label. ASSERT stops at the first
  // failing length.
  for (std::size_t n = 0; n < kMinContainerSize; ++n) {
    // An exact-size copy, so the sanitizer sees any read past the end.
    const std::vector<std::uint8_t> cut(full.begin(),
                                        full.begin() + static_cast<std::ptrdiff_t>(n));
    const FirmwareCheck check = CheckFirmwareContainer(GetParam().family, cut);
    ASSERT_EQ(check.status, FirmwareStatus::TooShort) << n;
    ASSERT_EQ(check.label, GetParam().failureLabel) << n;
  }
}

// Lengths run from 197 to 4950, so the short ones are refused as TooShort and the others through
// the tag or the digest.
TEST_P(Families, RandomFilesAreRefused) {
  for (std::uint32_t seed = 1; seed <= 50; ++seed) {
    const auto file = BareImage(100 + seed * 97, seed);
    EXPECT_FALSE(CheckFirmwareContainer(GetParam().family, file).ok()) << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(All, Families,
                         ::testing::Values(FamilyCase{"Docking", RecordType::Docking, "DOCK4.2",
                                                      "Docking F/W Version : 4.2",
                                                      "This is not the correct Firmware File"},
                                           FamilyCase{"SingleGas", RecordType::SingleGas,
                                                      "YBRabc1A2", "TKL Version F/W : 1A2",
                                                      "This is not the correct Firmware File"},
                                           FamilyCase{"MultiGas", RecordType::MultiGas, "HWRxyz310",
                                                      "RVX F/W Version : 310",
                                                      "This is not the correct Firmware File."}),
                         [](const auto& row) { return std::string(row.param.name); });

// The magic is compared byte for byte: "DOCX" differs from "DOCK" in one letter and is refused
// despite a correct digest.
TEST(CheckFirmwareContainer, CorrectDigestButTagDocxIsRejected) {
  const auto file = ContainerByHand(BareImage(1000), Tag("DOCX123"));
  const FirmwareCheck check = CheckFirmwareContainer(RecordType::Docking, file);
  EXPECT_EQ(check.status, FirmwareStatus::WrongTag);
  EXPECT_EQ(check.label, "This is not the correct Firmware File");
}

// The docking label takes up to three characters after "DOCK" and stops at the first zero byte.
TEST(CheckFirmwareContainer, VersionLabelEndsAtANulCharacter) {
  const auto file = ContainerByHand(BareImage(1000), Tag("DOCK7"));
  EXPECT_EQ(CheckFirmwareContainer(RecordType::Docking, file).label, "Docking F/W Version : 7");
}

// The count is length / 1024 + 3, kept in eight bits: 1023 gives 0 + 3, 1024 gives 1 + 3, and 253
// * 1024 gives 256, which wraps to 0.
TEST(FirmwareBlockCount, CountsKilobytesPlusThreeInEightBits) {
  EXPECT_EQ(FirmwareBlockCount(1023), 3);
  EXPECT_EQ(FirmwareBlockCount(1024), 4);
  EXPECT_EQ(FirmwareBlockCount(253 * 1024), 0);  // 256 wraps
}

TEST(VerifyFirmwareFile, ReplacesTheImageEvenWhenRefused) {
  test::TempDir dir;
  // 998 bare bytes make a 1023-byte container, hence 3 blocks. Flipping byte 5 breaks the digest
  // but not the tag, so the version label is still read.
  auto bad = ContainerByHand(BareImage(1023 - 25), Tag("DOCK555"));
  bad[5] ^= 0xFF;
  test::WriteBytes(dir.path() / "DK_FW.bin", bad);
  FirmwareImage image;
  image.fileName = "DK_FW.bin";
  const FirmwareCheck check =
      VerifyFirmwareFile(RecordType::Docking, dir.path() / "DK_FW.bin", image);
  EXPECT_EQ(check.status, FirmwareStatus::WrongDigest);
  EXPECT_EQ(check.label, "Docking F/W Version : 555");
  // The refused bytes replace the content, length and block count, while the caller's fileName is
  // left as set.
  EXPECT_EQ(image.content, bad);
  EXPECT_EQ(image.length, 1023u);
  EXPECT_EQ(image.blockCount, 3);
  EXPECT_EQ(image.fileName, "DK_FW.bin");
}

TEST(VerifyFirmwareFile, ShortAndRandomFilesOnDiskAreRefused) {
  test::TempDir dir;
  // 215 bytes is one short of the smallest container. The 50000 random bytes do not carry the
  // multi-gas magic.
  test::WriteBytes(dir.path() / "short.bin", BareImage(215));
  test::WriteBytes(dir.path() / "random.bin", BareImage(50000, 99));
  FirmwareImage image;
  EXPECT_EQ(VerifyFirmwareFile(RecordType::MultiGas, dir.path() / "short.bin", image).status,
            FirmwareStatus::TooShort);
  // Even a file refused as TooShort updates the image length.
  EXPECT_EQ(image.length, 215u);
  EXPECT_EQ(VerifyFirmwareFile(RecordType::MultiGas, dir.path() / "random.bin", image).status,
            FirmwareStatus::WrongTag);
}

// A missing file gives Unreadable, and the image keeps its earlier content.
TEST(VerifyFirmwareFile, UnreadableFileLeavesTheImage) {
  test::TempDir dir;
  FirmwareImage image;
  image.content = {1, 2, 3};
  image.length = 3;
  const FirmwareCheck check =
      VerifyFirmwareFile(RecordType::SingleGas, dir.path() / "none.bin", image);
  EXPECT_EQ(check.status, FirmwareStatus::Unreadable);
  EXPECT_EQ(check.label, "This is not the correct Firmware File");
  EXPECT_EQ(image.content, (std::vector<std::uint8_t>{1, 2, 3}));
}

// The size is checked before reading, so a file one byte over the maximum is refused as TooLarge
// and the image is not touched.
TEST(VerifyFirmwareFile, FileFarTooLargeIsRefusedWithoutBeingRead) {
  test::TempDir dir;
  const fs::path huge = dir.path() / "huge.bin";
  test::WriteBytes(huge, {1});
  fs::resize_file(huge, kMaxFirmwareFileSize + 1);  // sparse: costs no disk space
  FirmwareImage image;
  image.content = {4, 5};
  const FirmwareCheck check = VerifyFirmwareFile(RecordType::Docking, huge, image);
  EXPECT_EQ(check.status, FirmwareStatus::TooLarge);
  EXPECT_EQ(check.label, "This is not the correct Firmware File");
  EXPECT_EQ(image.content, (std::vector<std::uint8_t>{4, 5}));
}

// Magic plus text must fit in 9 bytes. "DOCK" takes 4, leaving 5, and the three-letter magics
// leave 6. An empty text gives the magic alone, zero-padded.
TEST(MakeFirmwareTag, MagicAndTextMustFitNineBytes) {
  EXPECT_EQ(MakeFirmwareTag(RecordType::Docking, "12345"), Tag("DOCK12345"));
  EXPECT_FALSE(MakeFirmwareTag(RecordType::Docking, "123456"));
  EXPECT_EQ(MakeFirmwareTag(RecordType::SingleGas, "000123"), Tag("YBR000123"));
  EXPECT_FALSE(MakeFirmwareTag(RecordType::MultiGas, "0001234"));
  EXPECT_EQ(MakeFirmwareTag(RecordType::MultiGas, ""), Tag("HWR"));
}

// Only the final name changes: its part before the first dot gets "_chg.bin". Dots in folder names
// are kept, and a name with no dot still gets ".bin".
TEST(PackedFirmwarePath, ChangesOnlyTheFileName) {
  EXPECT_EQ(PackedFirmwarePath("/media/usb0/fw/dock.bin"), fs::path("/media/usb0/fw/dock_chg.bin"));
  EXPECT_EQ(PackedFirmwarePath("/data/v1.bin.d/dock.bin"), fs::path("/data/v1.bin.d/dock_chg.bin"));
  EXPECT_EQ(PackedFirmwarePath("/data/dock.bin.old"), fs::path("/data/dock_chg.bin"));
  EXPECT_EQ(PackedFirmwarePath("/data/dock"), fs::path("/data/dock_chg.bin"));
}

TEST(PackFirmwareFile, BuildsAVerifiableDockingFile) {
  test::TempDir dir;
  const auto bare = BareImage(5000, 3);
  test::WriteBytes(dir.path() / "dock.bin", bare);
  const fs::path out = PackedFirmwarePath(dir.path() / "dock.bin");
  // "2.10xyz" is cut to the 5 bytes left after "DOCK", giving the tag "DOCK2.10x". The label shows
  // its first three characters after the magic, "2.1".
  ASSERT_TRUE(PackFirmwareFile(dir.path() / "dock.bin", "2.10xyz", out).ok());  // cut to 9 bytes
  EXPECT_EQ(test::ReadBytes(out), ContainerByHand(bare, Tag("DOCK2.10x")));
  FirmwareImage image;
  const FirmwareCheck check = VerifyFirmwareFile(RecordType::Docking, out, image);
  EXPECT_TRUE(check.ok());
  EXPECT_EQ(check.label, "Docking F/W Version : 2.1");

  // A 100-byte image cannot become a container, and no output file is created.
  test::WriteBytes(dir.path() / "tiny.bin", BareImage(100));
  EXPECT_FALSE(PackFirmwareFile(dir.path() / "tiny.bin", "1", dir.path() / "tiny_chg.bin").ok());
  EXPECT_FALSE(fs::exists(dir.path() / "tiny_chg.bin"));
}

}  // namespace
}  // namespace ql::records
