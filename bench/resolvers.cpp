// Times the cross-graph resolvers on the built graph of a tree and prints their cost as a ratio to the
// full build of the same tree: once as one repository, once as two (the tree under two path texts, so
// that every shared name finds a partner in the other repository and the shared-name resolvers have
// their pairs to write).
// Usage: resolvers [directory]   (default /usr/lib/python3.11)

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/full_build.h"
#include "bench/timing.h"
#include "code-domain/edge_category.h"
#include "engine/build.h"

namespace {

using quarn_bench::median;
using quarn_bench::seconds_of;
using quarn_graph::MergedGraph;

constexpr int kBuildRuns = 3;
constexpr int kResolverRuns = 9;

// Runs the resolvers again over the graphs of a finished build, starting each time from no cross edges.
void report(const char* what, const MergedGraph& built, double build_seconds) {
  MergedGraph fresh;
  fresh.graphs = built.graphs;
  std::vector<double> times;
  for (int i = 0; i < kResolverRuns; ++i) {
    fresh.cross_edges = {};
    times.push_back(seconds_of([&] { quarn_engine::run_all_resolvers(fresh); }));
  }
  std::map<std::uint32_t, std::size_t> by_category;
  for (const quarn_core::Edge& edge : fresh.cross_edges) ++by_category[edge.category];
  std::string counts;
  for (const auto& [category, count] : by_category) {
    counts += (counts.empty() ? "" : ", ") + std::string(quarn_code_domain::edge_category::name(category)) + " " +
              std::to_string(count);
  }
  const double seconds = median(times);
  std::printf("%-17s resolvers %8.3f ms | full build %7.3f s | ratio %6.4fx (target <= 0.10x)\n", what, seconds * 1e3,
              build_seconds, seconds / build_seconds);
  std::printf("  %zu cross edges%s%s\n", fresh.cross_edges.size(), counts.empty() ? "" : ": ", counts.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : "/usr/lib/python3.11";
  const quarn_bench::TimedBuild one = quarn_bench::best_full_build(root, kBuildRuns);
  std::printf("%s: %llu nodes, %llu edges\n", root.c_str(), static_cast<unsigned long long>(one.result.node_count),
              static_cast<unsigned long long>(one.result.edge_count));
  report("one repository:", one.result.graph, one.seconds);

  const quarn_bench::TimedBuild two =
      quarn_bench::best_build([&] { return quarn_engine::generate_many({root, root + "/"}); }, kBuildRuns);
  report("two repositories:", two.result.graph, two.seconds);
  return 0;
}
