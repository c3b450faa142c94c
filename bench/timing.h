#pragma once
// Timing helpers of the query benchmarks, whose unit is one full pass over all edges of a graph.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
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
