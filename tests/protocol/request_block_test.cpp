#include "protocol/request_block.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "tests/support/time_zone.h"

namespace ql::protocol {
namespace {

// The one check of a station clock: calendar dates and times of the years 1900 to 9999.
// Later years overflowed the display's arithmetic one second after they were taken.
TEST(IsValidDateTime, TakesOnlyCalendarDatesAndTimesOfFourDigitYears) {
  const struct {
    const char* name;
    DateTime t;
    bool valid;
  } cases[] = {
      {"first second", {1900, 1, 1, 0, 0, 0}, true},
      {"last second", {9999, 12, 31, 23, 59, 59}, true},
      {"leap day", {2024, 2, 29, 12, 0, 0}, true},
      {"year before", {1899, 12, 31, 23, 59, 59}, false},
      {"year after", {10000, 1, 1, 0, 0, 0}, false},
      {"year INT_MAX", {INT_MAX, 1, 1, 0, 0, 0}, false},
      {"no leap day", {2023, 2, 29, 0, 0, 0}, false},
      {"month 13", {2024, 13, 1, 0, 0, 0}, false},
      {"month INT_MIN", {2024, INT_MIN, 1, 0, 0, 0}, false},
      {"day 0", {2024, 1, 0, 0, 0, 0}, false},
      {"hour 24", {2024, 1, 1, 24, 0, 0}, false},
      {"minute 60", {2024, 1, 1, 0, 60, 0}, false},
      {"second -1", {2024, 1, 1, 0, 0, -1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidDateTime(c.t), c.valid);
  }
}

TEST(RequestBlock, SevenLittleEndianIntegers) {
  RequestBlock b;
  b.target = 2;
  b.time = {2017, 12, 31, 23, 59, -1};
  const auto bytes = b.Bytes();
  const std::array<std::uint8_t, 28> expected = {2,  0, 0,  0, 0xE1, 0x07, 0,    0,   12, 0,
                                                 0,  0, 31, 0, 0,    0,    23,   0,   0,  0,
                                                 59, 0, 0,  0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(bytes, expected);
  const RequestBlock back = RequestBlock::FromBytes(bytes);
  EXPECT_EQ(back.target, 2);
  EXPECT_EQ(back.time, b.time);
}

// A frame shorter than the block is no block (the clock answer it came in is refused);
// bytes after the block are not read.
TEST(RequestBlock, ParseNeedsTheWholeBlock) {
  RequestBlock b;
  b.target = 1;
  b.time = {2024, 2, 29, 12, 30, 45};
  const auto bytes = b.Bytes();
  EXPECT_FALSE(RequestBlock::Parse({}).has_value());
  EXPECT_FALSE(RequestBlock::Parse(std::span(bytes).first(27)).has_value());
  const auto whole = RequestBlock::Parse(bytes);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->target, 1);
  EXPECT_EQ(whole->time, b.time);
  std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
  longer.resize(40, 0xEE);
  const auto cut = RequestBlock::Parse(longer);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->time, b.time);
  EXPECT_EQ(RequestBlock::FromBytes(std::span(bytes).first(27)).time, DateTime{});
}

// The one conversion of a station's clock to the PC's time line: only valid date and times,
// none rolled over into the next month.
TEST(LocalTimeToEpoch, TakesValidTimesInTheLocalZone) {
  const testsupport::ScopedTimeZone zone("UTC-2");
  EXPECT_EQ(LocalTimeToEpoch({1970, 1, 1, 2, 0, 0}), std::optional<std::time_t>(0));
  EXPECT_EQ(LocalTimeToEpoch({2024, 2, 29, 2, 0, 0}), std::optional<std::time_t>(1709164800));
  EXPECT_EQ(LocalTimeToEpoch({2023, 2, 29, 0, 0, 0}), std::nullopt);
  EXPECT_EQ(LocalTimeToEpoch({2024, 4, 31, 0, 0, 0}), std::nullopt);
  EXPECT_EQ(LocalTimeToEpoch({2024, 1, 1, 24, 0, 0}), std::nullopt);
  EXPECT_EQ(LocalTimeToEpoch({1899, 12, 31, 0, 0, 0}), std::nullopt);
}

TEST(RequestBlock, LocalTimeHonoursTheTimeZone) {
  const testsupport::ScopedTimeZone zone("UTC-2");  // two hours east of UTC
  RequestBlock b;
  b.SetLocalTime(0);
  EXPECT_EQ(b.time, (DateTime{1970, 1, 1, 2, 0, 0}));
}

}  // namespace
}  // namespace ql::protocol
