// Times loading a stored graph against the full build of the same tree, in one run:
// store_load [--load-target T] [directory]   (default /usr/lib/python3.11; the load's target 0.03x
// of the full build, a tree of the largest repositories' size has a tighter one). The graph is saved
// into a temporary directory, never into the tree. Each time is the best of three, in CPU seconds.
// Beside the load, the time of reading the shards into memory of their own (with and without their
// hash check): the load reads each shard as it decodes it, most of it into memory the shard's bytes
// already passed had taken, so this is about what the bytes cost to read apart from the graph.
// Each load's page faults are counted too, and the first load of a fresh process (this program run
// again on the saved directory, as `store_load --first-load GMAP`), which finds no freed memory of an
// earlier load to take: a user's first load is that one.

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/child_program.h"
#include "bench/full_build.h"
#include "bench/timing.h"
#include "core/file_io.h"
#include "core/hash.h"
#include "store/gmap_store.h"

namespace {

constexpr int kRuns = 3;

// The page faults of the process so far.
long page_faults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

struct TimedLoad {
  double seconds = 0;
  long faults = 0;
};

// One load of the graph saved in `gmap_dir`, handed over to `kept`; exits the benchmark if it fails.
TimedLoad load_into(const std::filesystem::path& gmap_dir, std::unique_ptr<quarn_graph::MergedGraph>& kept) {
  const long faults_before = page_faults();
  const double seconds = quarn_bench::cpu_seconds_of([&] {
    auto loaded = quarn_store::read_merged_sharded(gmap_dir);
    if (!loaded.ok()) {
      std::fprintf(stderr, "load failed: %s\n", loaded.error().text().c_str());
      std::exit(1);
    }
    kept = std::make_unique<quarn_graph::MergedGraph>(std::move(loaded).value());
  });
  return {seconds, page_faults() - faults_before};
}

// The first load of `gmap_dir` in a fresh process (this program run again), the fastest of kRuns.
TimedLoad first_load_in_fresh_process(const std::filesystem::path& gmap_dir) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  TimedLoad best{1e300, 0};
  for (int i = 0; i < kRuns; ++i) {
    const quarn_bench::ProgramRun run = quarn_bench::run_program(program, {"--first-load", gmap_dir.string()});
    TimedLoad load;
    if (!run.succeeded || std::sscanf(run.output.c_str(), "%lf %ld", &load.seconds, &load.faults) != 2) {
      std::fprintf(stderr, "the fresh process's load failed\n");
      std::exit(1);
    }
    if (load.seconds < best.seconds) best = load;
  }
  return best;
}

struct ShardReads {
  double seconds = 1e300;  // the fastest of kRuns passes
  std::uint64_t bytes = 0;
};

// Every shard the manifest names, the cross shard last, read by `read` (which gives the bytes it
// read) into fresh memory that is freed before the next shard is read, as a load reads them.
ShardReads read_every_shard(const quarn_store::Manifest& manifest,
                            const std::function<std::uint64_t(const quarn_store::ShardEntry&)>& read) {
  std::vector<const quarn_store::ShardEntry*> entries;
  for (const quarn_store::ShardEntry& entry : manifest.shards) entries.push_back(&entry);
  if (manifest.cross) entries.push_back(&*manifest.cross);
  ShardReads reads;
  for (int i = 0; i < kRuns; ++i) {
    reads.bytes = 0;
    reads.seconds = std::min(reads.seconds, quarn_bench::cpu_seconds_of([&] {
      for (const quarn_store::ShardEntry* entry : entries) reads.bytes += read(*entry);
    }));
  }
  return reads;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root = "/usr/lib/python3.11";
  double load_target = 0.03;
  if (argc == 3 && std::string_view(argv[1]) == "--first-load") {
    std::unique_ptr<quarn_graph::MergedGraph> kept;
    const TimedLoad load = load_into(argv[2], kept);
    std::printf("%.6f %ld\n", load.seconds, load.faults);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--load-target" && i + 1 < argc) {
      load_target = std::atof(argv[++i]);
    } else {
      root = argv[i];
    }
  }

  const quarn_bench::TimedBuild timed = quarn_bench::best_full_build(root, kRuns, quarn_bench::cpu_seconds_of);
  const quarn_engine::GenerateResult& built = timed.result;
  const double build_seconds = timed.seconds;

  char pattern[] = "/tmp/quarn-store-bench-XXXXXX";
  if (!::mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path gmap_dir = std::filesystem::path(pattern) / "gmap";
  quarn_store::Manifest manifest;
  const double save_seconds = quarn_bench::cpu_seconds_of([&] {
    auto saved = quarn_store::write_merged_sharded(built.graph, gmap_dir);
    if (!saved.ok()) {
      std::fprintf(stderr, "save failed: %s\n", saved.error().text().c_str());
      std::exit(1);
    }
    manifest = std::move(*saved);
  });

  // A load hands its graph over (load_from_gmap keeps it as the Python object's); freeing it later is
  // timed apart, as the full build's own graph is never freed inside its time.
  double load_seconds = 1e300;
  double drop_seconds = 1e300;
  std::vector<long> load_faults;
  std::size_t loaded_nodes = 0;
  for (int i = 0; i < kRuns; ++i) {
    std::unique_ptr<quarn_graph::MergedGraph> kept;
    const TimedLoad load = load_into(gmap_dir, kept);
    load_seconds = std::min(load_seconds, load.seconds);
    load_faults.push_back(load.faults);
    loaded_nodes = 0;
    for (const auto& graph : kept->graphs) loaded_nodes += graph.nodes.size();
    drop_seconds = std::min(drop_seconds, quarn_bench::cpu_seconds_of([&] { kept.reset(); }));
  }

  const ShardReads verified = read_every_shard(manifest, [&](const quarn_store::ShardEntry& entry) {
    quarn_core::Xxh64 hash;
    auto bytes = quarn_core::read_regular_file_bytes(gmap_dir / entry.path, quarn_store::kMaxGmapBytes,
                                                     [&hash](std::string_view piece) { hash.update(piece); });
    if (!bytes.ok() || quarn_core::hex_digest(hash.digest()) != entry.content_hash) {
      std::fprintf(stderr, "reading shard %s failed\n", entry.name.c_str());
      std::exit(1);
    }
    return static_cast<std::uint64_t>(bytes->size());
  });
  const ShardReads unhashed = read_every_shard(manifest, [&](const quarn_store::ShardEntry& entry) {
    auto bytes = quarn_core::read_regular_file_bytes(gmap_dir / entry.path, quarn_store::kMaxGmapBytes);
    if (!bytes.ok()) {
      std::fprintf(stderr, "reading shard %s failed: %s\n", entry.name.c_str(), bytes.error().text().c_str());
      std::exit(1);
    }
    return static_cast<std::uint64_t>(bytes->size());
  });
  const TimedLoad first = first_load_in_fresh_process(gmap_dir);
  std::filesystem::remove_all(pattern);

  const double ratio = load_seconds / build_seconds;
  std::printf("graph of %s: %llu nodes, %llu edges (%zu nodes reloaded)\n", root.c_str(),
              static_cast<unsigned long long>(built.node_count), static_cast<unsigned long long>(built.edge_count),
              loaded_nodes);
  std::printf("save               %8.3f s\n", save_seconds);
  std::printf("load               %8.3f s | full build %8.3f s | ratio %5.3fx (target <= %.2fx)%s\n", load_seconds,
              build_seconds, ratio, load_target, ratio > load_target ? "  ABOVE TARGET" : "");
  std::printf("  page faults of each load:");
  for (const long faults : load_faults) std::printf(" %ld", faults);
  std::printf("\n");
  std::printf("first load of a fresh process %8.3f s | full build %8.3f s | ratio %5.3fx (%ld page faults)\n",
              first.seconds, build_seconds, first.seconds / build_seconds, first.faults);
  std::printf("reading the shards %8.3f s | full build %8.3f s | ratio %5.3fx (%.0f%% of the load; %.1f MiB, hashed)\n",
              verified.seconds, build_seconds, verified.seconds / build_seconds, 100 * verified.seconds / load_seconds,
              verified.bytes / 1048576.0);
  std::printf("  without the hash %8.3f s | full build %8.3f s | ratio %5.3fx (%.0f%% of the load)\n", unhashed.seconds,
              build_seconds, unhashed.seconds / build_seconds, 100 * unhashed.seconds / load_seconds);
  std::printf("freeing the graph  %8.3f s | load and free together %5.3fx\n", drop_seconds,
              (load_seconds + drop_seconds) / build_seconds);
  return 0;
}
