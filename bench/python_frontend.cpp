// Throughput of the Python front end against tree-sitter parsing alone, on the same files, measured
// side by side in one run:  python_frontend [directory] [rounds]  (default /usr/lib/python3.11, 3).
// Each round times both over every file; the best round of each is reported, and their ratio. Times
// are the thread's CPU time, so that other work on a busy machine does not count.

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

// Seconds for one pass of `run` over every file; `sink` keeps the work from being optimised away.
template <class Run>
double time_pass(const std::vector<SourceFile>& files, Run&& run, std::size_t& sink) {
  const double start = thread_cpu_seconds();
  for (const SourceFile& file : files) sink += run(file);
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

  double best_parse = 1e300;
  double best_front = 1e300;
  for (int round = 0; round < rounds; ++round) {
    best_parse = std::min(best_parse, time_pass(files, parse_only, sink));
    best_front = std::min(best_front, time_pass(files, front_end, sink));
  }

  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::printf("files: %zu (%.1f MiB) under %s, best of %d rounds\n", files.size(), mib, root.c_str(), rounds);
  std::printf("tree-sitter parse only: %.3f s  %.1f MiB/s\n", best_parse, mib / best_parse);
  std::printf("python front end:       %.3f s  %.1f MiB/s\n", best_front, mib / best_front);
  std::printf("ratio (front end / parse only): %.3fx\n", best_front / best_parse);
  if (failures != 0) std::printf("failed files: %zu\n", failures);
  std::printf("(checksum %zu)\n", sink);
  return failures == 0 ? 0 : 1;
}
