#pragma once
// Where each field of the multi-gas detector option record lies: the one statement of
// its byte layout, from which both the codec (multi_gas.cpp) and the label table
// (record_text.cpp) take their bytes. Flag bytes, per-gas arrays of u16, then the single
// options and the calibration gas concentrations. Little-endian throughout.

#include <cstddef>

#include "records/byte_run.h"

namespace ql::records {

inline constexpr std::size_t kMultiGasOptionSize = 100;
inline constexpr std::size_t kMultiGasCount = 4;     // H2S, CO, O2, LEL
inline constexpr std::size_t kExposureGasCount = 2;  // TWA and STEL: H2S, CO

// The 19 flag bytes, in record order: twelve rows, then the seven option switches.
enum class MultiGasFlag : std::size_t {
  CalibrationInterval,
  BumpInterval,
  LowAlarm,
  HighAlarm,
  TwaAlarm,
  StelAlarm,
  UserId,
  Language,
  TwaMethod,
  TwaInterval,
  StelInterval,
  LelFullScale,
  SafeDisplay,
  DockLock,
  MaintenanceNotification,
  LatchingAlarms,
  AutoZero,
  LelByVolumeCh4,
  OffLock,
};
inline constexpr std::size_t kMultiGasFlagCount = 19;

// The per-gas 16-bit arrays. Days are whole; alarms and concentrations are in tenths.
// TWA and STEL alarms have two entries (H2S, CO), the others four.
enum class MultiGasArray {
  CalibrationInterval,
  BumpInterval,
  LowAlarm,
  HighAlarm,
  TwaAlarm,
  StelAlarm,
  Concentration,
};

namespace multi_gas_layout {

inline constexpr ByteRun kLength{0, 4};  // u32, the record's own size
// One u8 per flag, 1 on, in MultiGasFlag order.
inline constexpr ByteRun kFlags{4, kMultiGasFlagCount};
inline constexpr ByteRun kUserId{72, 12};       // NUL-padded text
inline constexpr ByteRun kLanguage{84, 1};      // u8 list index
inline constexpr ByteRun kTwaMethod{85, 1};     // u8 list index
inline constexpr ByteRun kTwaInterval{86, 1};   // u8 hours
inline constexpr ByteRun kStelInterval{87, 1};  // u8 minutes
inline constexpr ByteRun kLelFullScale{88, 2};  // u16 tenths of a percent CH4

constexpr ByteRun Flag(MultiGasFlag flag) {
  return {kFlags.offset + static_cast<std::size_t>(flag), 1};
}

// The entries an array holds.
constexpr std::size_t ArrayEntries(MultiGasArray array) {
  return array == MultiGasArray::TwaAlarm || array == MultiGasArray::StelAlarm ? kExposureGasCount
                                                                               : kMultiGasCount;
}

// Where an array starts. TWA and STEL keep the four-entry stride of the rows before them.
constexpr std::size_t ArrayOffset(MultiGasArray array) {
  switch (array) {
    case MultiGasArray::CalibrationInterval:
      return 24;
    case MultiGasArray::BumpInterval:
      return 32;
    case MultiGasArray::LowAlarm:
      return 40;
    case MultiGasArray::HighAlarm:
      return 48;
    case MultiGasArray::TwaAlarm:
      return 56;
    case MultiGasArray::StelAlarm:
      return 64;
    case MultiGasArray::Concentration:
      return 90;
  }
  return 90;
}

// An array's u16 entry for one gas (below ArrayEntries(array)).
constexpr ByteRun Value(MultiGasArray array, std::size_t gas) {
  return {ArrayOffset(array) + 2 * gas, 2};
}
constexpr ByteRun Array(MultiGasArray array) {
  return {ArrayOffset(array), 2 * ArrayEntries(array)};
}

static_assert(kFlags.End() <= Array(MultiGasArray::CalibrationInterval).offset);
static_assert(Array(MultiGasArray::CalibrationInterval).End() <=
                  Array(MultiGasArray::BumpInterval).offset &&
              Array(MultiGasArray::BumpInterval).End() <= Array(MultiGasArray::LowAlarm).offset &&
              Array(MultiGasArray::LowAlarm).End() <= Array(MultiGasArray::HighAlarm).offset &&
              Array(MultiGasArray::HighAlarm).End() <= Array(MultiGasArray::TwaAlarm).offset &&
              Array(MultiGasArray::TwaAlarm).End() <= Array(MultiGasArray::StelAlarm).offset &&
              Array(MultiGasArray::StelAlarm).End() <= kUserId.offset);
static_assert(kUserId.End() <= kLanguage.offset && kLanguage.End() <= kTwaMethod.offset &&
              kTwaMethod.End() <= kTwaInterval.offset &&
              kTwaInterval.End() <= kStelInterval.offset &&
              kStelInterval.End() <= kLelFullScale.offset &&
              kLelFullScale.End() <= Array(MultiGasArray::Concentration).offset);
static_assert(Array(MultiGasArray::Concentration).End() <= kMultiGasOptionSize);

}  // namespace multi_gas_layout
}  // namespace ql::records
