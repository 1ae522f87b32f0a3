/*
 * Converts the request block between its bytes and its fields, and converts calendar fields to and
 * from local time. Bytes and Parse write and read the seven 32-bit fields in a fixed order at
 * offsets 0 to 24. SetLocalTime and LocalTimeToEpoch go through the C library's broken-down time,
 * and LocalTimeToEpoch checks IsValidDateTime first.
 */
#include "protocol/request_block.h"

#include "records/byte_order.h"
#include "rules/calendar.h"

namespace ql::protocol {
namespace {

// C++20 converts out-of-range unsigned values modulo 2^32, so the bytes FF FF FF FF read as -1.
std::int32_t GetLe32(std::span<const std::uint8_t> in, std::size_t offset) {
  return static_cast<std::int32_t>(records::le::LoadU32(in, offset));
}

}  // namespace

bool IsValidDateTime(const DateTime& t) {
  return t.year >= kFirstClockYear && t.year <= kLastClockYear &&
         rules::IsCalendarDate(t.year, t.month, t.day) && t.hour >= 0 && t.hour <= 23 &&
         t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

std::optional<std::time_t> LocalTimeToEpoch(const DateTime& t) {
  if (!IsValidDateTime(t)) return std::nullopt;
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // -1 lets mktime decide whether daylight saving applies at that local time.
  tm.tm_isdst = -1;
  const std::time_t epoch = std::mktime(&tm);
  if (epoch == static_cast<std::time_t>(-1)) return std::nullopt;
  return epoch;
}

void RequestBlock::SetLocalTime(std::time_t now) {
  std::tm tm{};
  if (::localtime_r(&now, &tm) == nullptr) {
    time = {0, 0, 0, -1, -1, -1};
    return;
  }
  time = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::array<std::uint8_t, RequestBlock::kSize> RequestBlock::Bytes() const {
  std::array<std::uint8_t, kSize> out{};
  const std::int32_t fields[7] = {target,    time.year,   time.month, time.day,
                                  time.hour, time.minute, time.second};
  for (std::size_t i = 0; i < 7; ++i) {
    // Negative fields wrap to two's complement, so -1 is stored as FF FF FF FF, and Parse reads it
    // back as -1.
    records::le::StoreU32(out, 4 * i, static_cast<std::uint32_t>(fields[i]));
  }
  return out;
}

std::optional<RequestBlock> RequestBlock::Parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSize) return std::nullopt;
  RequestBlock b;
  b.target = GetLe32(bytes, 0);
  b.time = {GetLe32(bytes, 4),  GetLe32(bytes, 8),  GetLe32(bytes, 12),
            GetLe32(bytes, 16), GetLe32(bytes, 20), GetLe32(bytes, 24)};
  return b;
}

RequestBlock RequestBlock::FromBytes(std::span<const std::uint8_t> bytes) {
  return Parse(bytes).value_or(RequestBlock{});
}

}  // namespace ql::protocol
