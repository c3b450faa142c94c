#pragma once
// A build's errors as their callers show them, for tests that compare the lines whole.

#include <ostream>
#include <string>
#include <vector>

#include "engine/build_error.h"

namespace quarn_engine {

// gtest shows a record that differs by its line and its mark.
inline void PrintTo(const BuildError& error, std::ostream* out) {
  *out << '"' << error.text() << '"' << (error.may_pass ? " (may pass)" : "");
}

namespace testing {

inline std::vector<std::string> lines_of(const std::vector<BuildError>& errors) {
  std::vector<std::string> lines;
  for (const BuildError& error : errors) lines.push_back(error.text());
  return lines;
}

}  // namespace testing
}  // namespace quarn_engine
