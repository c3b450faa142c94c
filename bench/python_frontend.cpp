// Throughput of the Python front end against tree-sitter parsing alone, on the same files, measured
// side by side in one run:  python_frontend [directory] [rounds]  (default /usr/lib/python3.11, 3).
// Each file is parsed alone and then run through the front end, one right after the other, so that
// both meet the same machine state; the times are summed over all files and rounds. Times are the
// thread's CPU time, so that other work on a busy machine does not count.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "bench/python_tree.h"
#include "parsers/code/common/parser.h"
#include "parsers/code/python/parse_file.h"

namespace {

namespace fs = std::filesystem;

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

using SourceFile = quarn_bench::PythonFile;

// CPU seconds that one call of `run` on `file` takes; `sink` keeps the work from being optimised away.
template <class Run>
double time_one(const SourceFile& file, Run&& run, std::size_t& sink) {
  const double start = thread_cpu_seconds();
  sink += run(file);
  return thread_cpu_seconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = argc > 1 ? argv[1] : "/usr/lib/python3.11";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::vector<SourceFile> files = quarn_bench::read_python_tree(root);
  std::size_t bytes = 0;
  for (const SourceFile& file : files) bytes += file.text.size();
  if (files.empty()) {
    std::fprintf(stderr, "no .py files under %s\n", root.c_str());
    return 1;
  }

  std::size_t sink = 0;
  std::size_t failures = 0;
  auto parse_only = [&](const SourceFile& file) -> std::size_t {
    auto tree = quarn_ts::parse(quarn_ts::Grammar::Python, file.text);
    if (!tree.ok()) return ++failures, 0;
    return ts_node_child_count(tree->root());
  };
  auto front_end = [&](const SourceFile& file) -> std::size_t {
    auto parse = quarn_parser_python::parse_file(file.text, file.rel_path, file.rel_path, quarn_core::RepoId{1});
    if (!parse.ok()) return ++failures, 0;
    return parse->nodes.size() + parse->edges.size();
  };

  double parse_seconds = 0;
  double front_seconds = 0;
  for (int round = 0; round < rounds; ++round) {
    for (const SourceFile& file : files) {
      parse_seconds += time_one(file, parse_only, sink);
      front_seconds += time_one(file, front_end, sink);
    }
  }

  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0) * rounds;
  std::printf("files: %zu (%.1f MiB) under %s, %d rounds\n", files.size(), mib / rounds, root.c_str(), rounds);
  std::printf("tree-sitter parse only: %.3f s  %.1f MiB/s\n", parse_seconds, mib / parse_seconds);
  std::printf("python front end:       %.3f s  %.1f MiB/s\n", front_seconds, mib / front_seconds);
  std::printf("ratio (front end / parse only): %.3fx\n", front_seconds / parse_seconds);
  if (failures != 0) std::printf("failed files: %zu\n", failures);
  std::printf("(checksum %zu)\n", sink);
  return failures == 0 ? 0 : 1;
}
