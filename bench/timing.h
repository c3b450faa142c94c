#pragma once
// Timing helpers of the query benchmarks, whose unit is one full pass over all edges of a graph.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "graph/graph.h"

namespace quarn_bench {

inline double seconds_of(const std::function<void()>& work) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The CPU time the process has used so far.
inline double cpu_seconds() {
  timespec at{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &at);
  return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) * 1e-9;
}

// The CPU time of the process that `work` takes: what a single-threaded build costs, which other work
// on a busy machine disturbs far less than the time on the clock.
inline double cpu_seconds_of(const std::function<void()>& work) {
  const double start = cpu_seconds();
  work();
  return cpu_seconds() - start;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Prints the median, 90th percentile and slowest of `times` in edge passes, and `items` per run.
inline void report_passes(const char* what, std::vector<double> times, double pass, std::size_t items,
                          const char* per) {
  std::sort(times.begin(), times.end());
  std::printf("%s: median %.3f ms = %.2f passes (90th percentile %.2f, slowest %.2f); %.1f %s\n", what,
              times[times.size() / 2] * 1e3, times[times.size() / 2] / pass, times[times.size() * 9 / 10] / pass,
              times.back() / pass, static_cast<double>(items) / static_cast<double>(times.size()), per);
}

// The median time of one pass that reads every edge of the graph.
inline double edge_pass_seconds(const quarn_graph::MergedGraph& merged) {
  std::vector<double> times;
  std::uint64_t sum = 0;
  for (int i = 0; i < 21; ++i) {
    times.push_back(seconds_of([&] {
      for (const quarn_core::Edge& edge : merged.all_edges()) sum += edge.category;
    }));
  }
  if (sum == 1) std::printf("\n");  // keeps the pass from being optimised away
  return median(times);
}

}  // namespace quarn_bench
