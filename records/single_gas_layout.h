#pragma once
// Where each field of the single-gas detector option record lies: the one statement of
// its byte layout, from which both the codec (single_gas.cpp) and the label table
// (record_text.cpp) take their bytes. A head of row flags, then one block per gas.
// Little-endian throughout.

#include <cstddef>

#include "records/byte_run.h"

namespace ql::records {

inline constexpr std::size_t kSingleGasOptionSize = 112;
inline constexpr std::size_t kSingleGasCount = 3;  // H2S, CO, O2

// The option rows, in the order of their head bytes.
enum class SingleGasRow : std::size_t {
  UserId,
  CalibrationInterval,
  BumpInterval,
  SelfTestInterval,
  LowAlarm,
  HighAlarm,
  Display,
};
inline constexpr std::size_t kSingleGasRowCount = 7;

namespace single_gas_layout {

inline constexpr ByteRun kLength{0, 4};  // u32, the record's own size
// One u8 per row, 1 the row applies, in SingleGasRow order.
inline constexpr ByteRun kRowFlags{4, kSingleGasRowCount};
// One block per gas, H2S, CO, O2.
inline constexpr std::size_t kGasBlockOffset = 16;
inline constexpr std::size_t kGasBlockSize = 32;
// Within a block: the concentration (f64), the user ID (NUL-padded text) and the 16-bit
// settings of rows CalibrationInterval to Display, in row order.
inline constexpr ByteRun kConcentrationInBlock{0, 8};
inline constexpr ByteRun kUserIdInBlock{8, 12};
inline constexpr ByteRun kSettingsInBlock{20, 2 * (kSingleGasRowCount - 1)};

constexpr ByteRun RowFlag(SingleGasRow row) {
  return {kRowFlags.offset + static_cast<std::size_t>(row), 1};
}
constexpr ByteRun GasBlock(std::size_t gas) {
  return {kGasBlockOffset + kGasBlockSize * gas, kGasBlockSize};
}
constexpr ByteRun Concentration(std::size_t gas) {
  return {GasBlock(gas).offset + kConcentrationInBlock.offset, kConcentrationInBlock.size};
}
constexpr ByteRun UserId(std::size_t gas) {
  return {GasBlock(gas).offset + kUserIdInBlock.offset, kUserIdInBlock.size};
}
// A u16 setting; `row` is one of CalibrationInterval to Display (the user ID is text).
constexpr ByteRun Setting(std::size_t gas, SingleGasRow row) {
  return {GasBlock(gas).offset + kSettingsInBlock.offset + 2 * (static_cast<std::size_t>(row) - 1),
          2};
}

static_assert(kRowFlags.End() <= kGasBlockOffset);
static_assert(kConcentrationInBlock.End() <= kUserIdInBlock.offset &&
              kUserIdInBlock.End() <= kSettingsInBlock.offset &&
              kSettingsInBlock.End() <= kGasBlockSize);
static_assert(GasBlock(kSingleGasCount - 1).End() == kSingleGasOptionSize);

}  // namespace single_gas_layout
}  // namespace ql::records
