#pragma once
// The 28-byte block that read, write and clock requests carry: seven little-endian
// signed 32-bit integers (target code, then year, month, day, hour, minute, second).

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>

namespace ql::protocol {

struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const DateTime&) const = default;
};

// The years a station clock may hold: four-digit years from 1900 on. Later years would
// overflow the C library's broken-down time when the clock is followed by its offset.
inline constexpr int kFirstClockYear = 1900;
inline constexpr int kLastClockYear = 9999;

// True when `t` names a date and time of the calendar (no 30 February, no 24:00) in the
// years kFirstClockYear to kLastClockYear: the one check of a clock answer, of the clock
// the window follows and of a set-clock request at the station.
bool IsValidDateTime(const DateTime& t);

// `t` as local time (TZ is honoured) in seconds since the epoch; nothing when it is no
// valid date and time (IsValidDateTime: 30 February is not rolled over into March) or
// the C library cannot place it.
std::optional<std::time_t> LocalTimeToEpoch(const DateTime& t);

struct RequestBlock {
  static constexpr std::size_t kSize = 28;

  std::int32_t target = 0;
  DateTime time;

  // Local time of `now` as the C library gives it (TZ is honoured); when the local time
  // cannot be had the date fields are 0 and the time fields -1.
  void SetLocalTime(std::time_t now);
  std::array<std::uint8_t, kSize> Bytes() const;
  // Reads the block from the first 28 bytes; nothing when there are fewer. Bytes past
  // the block are not looked at.
  static std::optional<RequestBlock> Parse(std::span<const std::uint8_t> bytes);
  // As Parse, but fewer than 28 bytes read as an all-zero block.
  static RequestBlock FromBytes(std::span<const std::uint8_t> bytes);
};

// Request target codes.
inline constexpr std::int32_t kTargetDocking = 0;
inline constexpr std::int32_t kTargetSingleGas = 1;
inline constexpr std::int32_t kTargetMultiGas = 2;

}  // namespace ql::protocol
