#pragma once
// A run of record bytes: where (part of) a field's value is stored. The record layouts
// (docking_layout.h, single_gas_layout.h, multi_gas_layout.h) name their fields with it.

#include <cstddef>

namespace ql::records {

struct ByteRun {
  std::size_t offset = 0;
  std::size_t size = 0;

  // One past the run's last byte.
  constexpr std::size_t End() const { return offset + size; }
  constexpr bool Holds(std::size_t at) const { return at >= offset && at < End(); }
  friend constexpr bool operator==(const ByteRun&, const ByteRun&) = default;
};

// True when the two runs share a byte.
constexpr bool Overlap(const ByteRun& a, const ByteRun& b) {
  return a.offset < b.End() && b.offset < a.End();
}

}  // namespace ql::records
