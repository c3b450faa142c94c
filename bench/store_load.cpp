// Times loading a stored graph against the full build of the same tree, in one run:
// store_load [directory]   (default /usr/lib/python3.11). The graph is saved into a temporary
// directory, never into the tree. Each time is the best of three, in CPU seconds.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bench/full_build.h"
#include "bench/timing.h"
#include "store/gmap_store.h"

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : "/usr/lib/python3.11";
  constexpr int kRuns = 3;

  const quarn_bench::TimedBuild timed = quarn_bench::best_full_build(root, kRuns, quarn_bench::cpu_seconds_of);
  const quarn_engine::GenerateResult& built = timed.result;
  const double build_seconds = timed.seconds;

  char pattern[] = "/tmp/quarn-store-bench-XXXXXX";
  if (!::mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path gmap_dir = std::filesystem::path(pattern) / "gmap";
  const double save_seconds = quarn_bench::cpu_seconds_of([&] {
    if (auto saved = quarn_store::write_merged_sharded(built.graph, gmap_dir); !saved.ok()) {
      std::fprintf(stderr, "save failed: %s\n", saved.error().text().c_str());
      std::exit(1);
    }
  });

  // A load hands its graph over (load_from_gmap keeps it as the Python object's); freeing it later is
  // timed apart, as the full build's own graph is never freed inside its time.
  double load_seconds = 1e300;
  double drop_seconds = 1e300;
  std::size_t loaded_nodes = 0;
  for (int i = 0; i < kRuns; ++i) {
    std::unique_ptr<quarn_graph::MergedGraph> kept;
    load_seconds = std::min(load_seconds, quarn_bench::cpu_seconds_of([&] {
      auto loaded = quarn_store::read_merged_sharded(gmap_dir);
      if (!loaded.ok()) {
        std::fprintf(stderr, "load failed: %s\n", loaded.error().text().c_str());
        std::exit(1);
      }
      kept = std::make_unique<quarn_graph::MergedGraph>(std::move(loaded).value());
    }));
    loaded_nodes = 0;
    for (const auto& graph : kept->graphs) loaded_nodes += graph.nodes.size();
    drop_seconds = std::min(drop_seconds, quarn_bench::cpu_seconds_of([&] { kept.reset(); }));
  }
  std::filesystem::remove_all(pattern);

  const double ratio = load_seconds / build_seconds;
  std::printf("graph of %s: %llu nodes, %llu edges (%zu nodes reloaded)\n", root.c_str(),
              static_cast<unsigned long long>(built.node_count), static_cast<unsigned long long>(built.edge_count),
              loaded_nodes);
  std::printf("save               %8.3f s\n", save_seconds);
  std::printf("load               %8.3f s | full build %8.3f s | ratio %5.3fx (target <= 0.03x)%s\n", load_seconds,
              build_seconds, ratio, ratio > 0.03 ? "  ABOVE TARGET" : "");
  std::printf("freeing the graph  %8.3f s | load and free together %5.3fx\n", drop_seconds,
              (load_seconds + drop_seconds) / build_seconds);
  return 0;
}
