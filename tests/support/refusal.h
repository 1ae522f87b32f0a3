#pragma once
// A check's answer as its refusal sentence, or nothing when it passed, so a test compares
// the sentence itself; a refusal is always a BadArgument.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/status.h"

namespace ql::test {

inline std::optional<std::string> RefusalOf(const base::Status& status) {
  if (status.ok()) return std::nullopt;
  EXPECT_EQ(status.kind, base::ErrorKind::BadArgument) << status.message;
  return status.message;
}

}  // namespace ql::test
