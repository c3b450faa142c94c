#pragma once
// The best of several builds of a tree, for the benchmarks that measure against a full build.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "bench/timing.h"
#include "engine/build.h"

namespace quarn_bench {

struct TimedBuild {
  quarn_engine::GenerateResult result;
  double seconds = 0.0;  // the fastest of the runs
};

// The fastest of `runs` calls of `build` by `clock`, and the result of the last. Exits the benchmark
// when a build fails.
inline TimedBuild best_build(const std::function<quarn_engine::BuildResult()>& build, int runs,
                             double (*clock)(const std::function<void()>&) = seconds_of) {
  TimedBuild best{{}, 1e300};
  for (int i = 0; i < runs; ++i) {
    std::optional<quarn_engine::BuildResult> built;
    best.seconds = std::min(best.seconds, clock([&] { built = build(); }));
    if (!built->ok()) {
      std::fprintf(stderr, "build failed: %s\n", built->error().c_str());
      std::exit(1);
    }
    best.result = std::move(*built).value();
  }
  return best;
}

inline TimedBuild best_full_build(const std::string& root, int runs,
                                  double (*clock)(const std::function<void()>&) = seconds_of) {
  return best_build([&] { return quarn_engine::generate_one(root); }, runs, clock);
}

}  // namespace quarn_bench
