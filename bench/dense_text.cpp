// Times rendering the dense text of a built Python tree against the full build of that tree, in one
// run: dense_text [directory]   (default /usr/lib/python3.11; a full build writes nothing into it).
// Each time is the best of three.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "bench/full_build.h"
#include "bench/timing.h"
#include "projection-text/dense_text.h"

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : "/usr/lib/python3.11";
  constexpr int kRuns = 3;

  const quarn_bench::TimedBuild timed = quarn_bench::best_full_build(root, kRuns);
  const quarn_engine::GenerateResult& built = timed.result;
  const double build_seconds = timed.seconds;

  double preview_seconds = 1e300;
  double full_seconds = 1e300;
  std::size_t preview_bytes = 0;
  std::size_t full_bytes = 0;
  for (int i = 0; i < kRuns; ++i) {
    preview_seconds = std::min(preview_seconds, quarn_bench::seconds_of([&] {
      preview_bytes = quarn_projection_text::render_merged(built.graph).size();
    }));
    full_seconds = std::min(full_seconds, quarn_bench::seconds_of([&] {
      full_bytes = quarn_projection_text::render_merged_full(built.graph).size();
    }));
  }

  std::printf("graph of %s: %llu nodes, %llu edges\n", root.c_str(), static_cast<unsigned long long>(built.node_count),
              static_cast<unsigned long long>(built.edge_count));
  std::printf("dense text         %8.3f s (%.1f MiB) | full build %8.3f s | ratio %5.3fx (target <= 0.10x)\n",
              preview_seconds, preview_bytes / 1048576.0, build_seconds, preview_seconds / build_seconds);
  std::printf("dense text, full   %8.3f s (%.1f MiB) | full build %8.3f s | ratio %5.3fx\n", full_seconds,
              full_bytes / 1048576.0, build_seconds, full_seconds / build_seconds);
  return 0;
}
