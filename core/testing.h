#pragma once
// Work that may crash, hang or eat the machine, run in a forked child under limits, so that a test
// of it fails instead: the parent watches the child and reports how it ended.

#include <cstdint>
#include <functional>
#include <string>

namespace quarn_core::testing {

// What the child may use; zero leaves a limit off.
struct ChildLimits {
  std::uint64_t stack_bytes = 0;   // the main thread's stack: a recursion as deep as a text of a few
                                   // kilobytes overflows a small one
  std::uint64_t memory_bytes = 0;  // memory the child may add to what it starts with (the parent's at
                                   // the fork): resident, watched by the parent, and address space,
                                   // outside AddressSanitizer builds, whose shadow memory it counts
  unsigned cpu_seconds = 0;   // each time bound four times as long under AddressSanitizer
  unsigned wall_seconds = 0;
};

// How the child ended: `finished` with the text its work returned, or not, with why ("killed by
// signal 11", "over 2048 MiB more resident", "past 60 s", "exited with status 1").
struct ChildOutcome {
  bool finished = false;
  std::string text;
};

// The processor time the calling thread has taken, in nanoseconds: a bound on work that a busy
// machine leaves as it is, unlike the time on the clock.
std::uint64_t thread_cpu_ns();

// Forks, runs `work` in the child under `limits`, and waits for it. An exception the work throws
// ends the child with its text as the reason.
ChildOutcome run_in_child(const ChildLimits& limits, const std::function<std::string()>& work);

}  // namespace quarn_core::testing
