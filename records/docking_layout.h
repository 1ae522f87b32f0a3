#pragma once
// Where each field of the docking station information record lies: the one statement of
// its byte layout. The codec (docking_info.cpp), the label table behind `records set`,
// `diff` and the change marks (record_text.cpp) and the station emulator all take their
// bytes from here, so they cannot act on different bytes. Little-endian throughout.

#include <cstddef>

#include "records/byte_run.h"

namespace ql::records {

inline constexpr std::size_t kDockingInfoSize = 64;

// The five enable/disable switches, in record order.
enum class DockingSwitch : std::size_t {
  Calibrate,                     // " Calibrate" (1062)
  BumpTests,                     // " Bump Tests" (1030)
  AllowHibernate,                // " Allow Hibernate" (1032)
  UpdateDetectorConfigurations,  // check box 1034
  UpdateDetectorFirmware,        // check box 1036
};
inline constexpr std::size_t kDockingSwitchCount = 5;

namespace docking_layout {

inline constexpr ByteRun kLength{0, 4};               // u32, the record's own size
inline constexpr ByteRun kSerialNumber{4, 12};        // NUL-padded text
inline constexpr ByteRun kVersion{16, 2};             // u16
inline constexpr ByteRun kBumpResultDecision{18, 2};  // u16 list index
inline constexpr ByteRun kLocation{20, 12};           // NUL-padded text
inline constexpr ByteRun kAutoPowerOffTime{32, 2};    // u16 seconds
inline constexpr ByteRun kMaximumBumpTime{34, 2};     // u16 seconds
// The gas expiration date as one value, and its parts.
inline constexpr ByteRun kGasExpirationDate{36, 4};
inline constexpr ByteRun kGasExpirationYear{36, 2};   // u16
inline constexpr ByteRun kGasExpirationMonth{38, 1};  // u8
inline constexpr ByteRun kGasExpirationDay{39, 1};    // u8
inline constexpr ByteRun kGasBottleLot{40, 4};        // i32
// Five u32 switches, 1 checked and 0 not, in DockingSwitch order.
inline constexpr ByteRun kSwitches{44, 4 * kDockingSwitchCount};

constexpr ByteRun Switch(DockingSwitch which) {
  return {kSwitches.offset + 4 * static_cast<std::size_t>(which), 4};
}

static_assert(kGasExpirationYear.offset == kGasExpirationDate.offset &&
                  kGasExpirationMonth.offset == kGasExpirationYear.End() &&
                  kGasExpirationDay.offset == kGasExpirationMonth.End() &&
                  kGasExpirationDay.End() == kGasExpirationDate.End(),
              "the date's parts make up the date");
static_assert(kSwitches.End() == kDockingInfoSize);

}  // namespace docking_layout
}  // namespace ql::records
