// Throughput of every front end against tree-sitter parsing alone, on the same files, measured side by
// side in one run, the cost of the code-extractor table against the front ends, then one full build
// of the tree:  frontend <directory> [rounds]  (default 3 rounds).
//
// Every file whose language has a front end in the registry is read once. Each file is parsed alone
// with its row's grammar and then run through its front end, one right after the other, so that both
// meet the same machine state; then the code-extractor table runs over the front end's parse as the
// per-file loop runs it (on a second parse, made outside the timed regions, so that the front end's
// time stays its own). Times are the thread's CPU time, summed per language key over all files and
// rounds. The full build then shows what a user gets: its error lines (a syntax error is never one)
// and the nodes per kind.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "bench/full_build.h"
#include "code-domain/node_kind.h"
#include "core/file_io.h"
#include "engine/extractors.h"
#include "engine/file_loop.h"
#include "engine/file_paths.h"
#include "engine/language_registry.h"
#include "parsers/code/common/parser.h"

namespace {

namespace fs = std::filesystem;
using quarn_engine::LanguageRow;

constexpr double kTargetRatio = 1.3;
// The code-extractor table's time against the front end's.
constexpr double kExtractorTargetRatio = 0.25;
const quarn_core::RepoId kRepo{1};

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct SourceFile {
  std::string rel_path;  // relative to the directory, with '/' separators
  std::string module_qname;
  std::string text;
  const LanguageRow* row;
};

// Regular files below `root` (links not followed) whose language has a front end, in path order.
std::vector<SourceFile> read_tree(const fs::path& root) {
  std::vector<fs::path> paths;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<SourceFile> files;
  for (const fs::path& path : paths) {
    std::string rel_path = fs::relative(path, root).generic_string();
    const auto key = quarn_engine::detect_language(rel_path);
    const LanguageRow* row = key ? quarn_engine::find_language(*key) : nullptr;
    if (row == nullptr || row->front_end == nullptr) continue;
    auto text = quarn_core::read_regular_file(path);
    if (!text.ok()) continue;
    std::string module_qname = quarn_engine::path_to_qname(rel_path);
    files.push_back({std::move(rel_path), std::move(module_qname), std::move(*text), row});
  }
  return files;
}

struct LanguageTimes {
  std::size_t files = 0;
  std::size_t bytes = 0;
  double parse_seconds = 0;
  double front_seconds = 0;
  double extractor_seconds = 0;
  std::size_t failures = 0;
};

// Times one round of both sides over every file, adding into `times` by language key.
void time_round(const std::vector<SourceFile>& files, std::map<std::string_view, LanguageTimes>& times,
                std::size_t& sink) {
  for (const SourceFile& file : files) {
    LanguageTimes& language = times[file.row->key];
    const quarn_ts::Grammar grammar = quarn_engine::grammar_for(*file.row, file.rel_path);

    // Both sides free what they made inside their timed region: the front end frees its tree too.
    double start = thread_cpu_seconds();
    {
      auto tree = quarn_ts::parse(grammar, file.text);
      if (tree.ok()) sink += ts_node_child_count(tree->root());
    }
    language.parse_seconds += thread_cpu_seconds() - start;

    start = thread_cpu_seconds();
    {
      auto parse = file.row->front_end({file.text, file.rel_path, file.module_qname, {}, kRepo, grammar});
      if (parse.ok()) {
        sink += parse->nodes.size() + parse->edges.size();
      } else {
        ++language.failures;
      }
    }
    language.front_seconds += thread_cpu_seconds() - start;

    auto parse = file.row->front_end({file.text, file.rel_path, file.module_qname, {}, kRepo, grammar});
    if (!parse.ok()) continue;
    const quarn_engine::ScannedFile scanned{file.text, file.rel_path, file.row->key,
                                            quarn_engine::module_id(kRepo, file.rel_path), kRepo};
    start = thread_cpu_seconds();
    quarn_engine::run_code_extractors(scanned, *parse);
    language.extractor_seconds += thread_cpu_seconds() - start;
    sink += parse->nodes.size() + parse->edges.size();
  }
}

void report_extractors(const std::map<std::string_view, LanguageTimes>& times) {
  double front_seconds = 0;
  double extractor_seconds = 0;
  for (const auto& [key, language] : times) {
    front_seconds += language.front_seconds;
    extractor_seconds += language.extractor_seconds;
    const double ratio = language.extractor_seconds / language.front_seconds;
    std::printf("%-10s code extractors %7.3f s | ratio to the front end %.2fx (target <= %.2fx)%s\n",
                std::string(key).c_str(), language.extractor_seconds, ratio, kExtractorTargetRatio,
                ratio > kExtractorTargetRatio ? "  ABOVE TARGET" : "");
  }
  const double ratio = extractor_seconds / front_seconds;
  std::printf("all keys   code extractors %7.3f s | front ends %7.3f s | ratio %.2fx (target <= %.2fx)%s\n",
              extractor_seconds, front_seconds, ratio, kExtractorTargetRatio,
              ratio > kExtractorTargetRatio ? "  ABOVE TARGET" : "");
}

void report_front_ends(const std::vector<SourceFile>& files, int rounds) {
  std::map<std::string_view, LanguageTimes> times;
  for (const SourceFile& file : files) {
    LanguageTimes& language = times[file.row->key];
    ++language.files;
    language.bytes += file.text.size();
  }
  std::size_t sink = 0;
  for (int round = 0; round < rounds; ++round) time_round(files, times, sink);

  for (const auto& [key, language] : times) {
    const double mib = static_cast<double>(language.bytes) / (1024.0 * 1024.0);
    const double ratio = language.front_seconds / language.parse_seconds;
    std::printf("%-10s %5zu files %7.2f MiB | parse only %7.3f s | front end %7.3f s | ratio %.2fx (target <= %.1fx)%s\n",
                std::string(key).c_str(), language.files, mib, language.parse_seconds, language.front_seconds, ratio,
                kTargetRatio, ratio > kTargetRatio ? "  ABOVE TARGET" : "");
    if (language.failures != 0) std::printf("%-10s %zu front-end failures\n", std::string(key).c_str(), language.failures);
  }
  report_extractors(times);
  std::printf("(%d rounds, checksum %zu)\n", rounds, sink);
}

void report_build(const std::string& root) {
  const quarn_bench::TimedBuild build = quarn_bench::best_full_build(root, 1);
  const quarn_engine::GenerateResult& result = build.result;
  std::printf("full build %.3f s: %llu nodes, %llu edges, %zu cross edges, %zu error lines\n", build.seconds,
              static_cast<unsigned long long>(result.node_count), static_cast<unsigned long long>(result.edge_count),
              result.graph.cross_edges.size(), result.errors.size());
  for (std::size_t i = 0; i < result.errors.size() && i < 10; ++i) {
    std::printf("  error: %s\n", result.errors[i].text().c_str());
  }

  std::map<std::string_view, std::size_t> per_kind;
  for (const quarn_graph::Quarn& graph : result.graph.graphs) {
    for (const quarn_core::Node& node : graph.nodes) {
      ++per_kind[quarn_code_domain::node_kind::name(graph.nav.kind(node.id).value_or(0))];
    }
  }
  std::printf("nodes per kind:");
  for (const auto& [kind, count] : per_kind) std::printf(" %s %zu", std::string(kind).c_str(), count);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: frontend <directory> [rounds]\n");
    return 2;
  }
  const fs::path root = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::vector<SourceFile> files = read_tree(root);
  if (files.empty()) {
    std::fprintf(stderr, "no source file with a front end under %s\n", root.c_str());
    return 1;
  }
  std::printf("tree %s\n", root.c_str());
  report_front_ends(files, rounds);
  report_build(root.string());
  return 0;
}
