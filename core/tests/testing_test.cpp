/*
 * Checks that work run in a child process under limits hands back its text, and that work which
 * fails there yields an unfinished outcome with a non-empty text. One set of limits serves the
 * success and every failing case.
 */
#include "core/testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quarn_core::testing {
namespace {

// A recursion the optimiser cannot turn into a loop: each frame holds a buffer it reads after the call.
std::uint64_t deep(std::uint64_t depth) {
  // Volatile keeps the buffer in each frame: a million frames of 256 bytes need about 256 MB, far
  // past the 256 KiB stack limit.
  volatile char frame[256];
  std::memset(const_cast<char*>(frame), static_cast<int>(depth), sizeof frame);
  return depth == 0 ? 0 : deep(depth - 1) + frame[depth % sizeof frame];
}

TEST(RunInChild, ReportsTheWorksTextOrWhyItDidNotFinish) {
  const ChildLimits limits{.stack_bytes = 256 << 10, .memory_bytes = 512u << 20, .cpu_seconds = 2, .wall_seconds = 20};
  const auto done = run_in_child(limits, [] { return std::string(100'000, 'x'); });
  EXPECT_TRUE(done.finished);
  EXPECT_EQ(done.text, std::string(100'000, 'x'));

  struct Case {
    const char* name;
    std::string (*work)();
  };
  const Case failing[] = {
      {"overflows its stack", [] { return std::to_string(deep(1'000'000)); }},
      {"takes memory without end",
       [] {
         std::vector<std::string> held;
         for (;;) held.emplace_back(1 << 20, 'x');
         return std::string();
       }},
      {"never ends",
       [] {
         volatile std::uint64_t spin = 0;
         // Volatile accesses are side effects, so the compiler may not assume this loop ends and
         // drop it.
         for (;;) spin = spin + 1;
         return std::string();
       }},
      {"throws", []() -> std::string { throw std::runtime_error("no"); }},
  };
  for (const Case& c : failing) {
    const auto outcome = run_in_child(limits, c.work);
    EXPECT_FALSE(outcome.finished) << c.name;
    EXPECT_FALSE(outcome.text.empty()) << c.name;
  }
}

}  // namespace
}  // namespace quarn_core::testing
