// Measures whole builds of a copy of a tree (default /usr/lib/python3.11; a build writes its parse
// cache and store under the repository's .ai/, so the original is never built in place) and prints,
// side by side, each with its target:
//   full build / tree-sitter parse-only time of the same files (each with its registry grammar)
//   parse and one cursor walk over every node of each tree / parse-only: the least any build pays
//   full build with the store saved, as the Python module's generate() runs it / parse-only
//   incremental rebuild with nothing changed / full build
//   incremental rebuild after one file changed / full build
//   peak memory of a full build / source bytes; the same of the first incremental build (which also
//   writes the parse cache and the store) and of a one-file rebuild; and beside them the peak of
//   tree-sitter parsing every file alone (its texts read beforehand): the largest tree is the parser's own
//   stored bytes (parse cache and store shards) / source bytes
// Rebuilds are timed as a user runs them: the parse cache loaded and saved, the store saved.
// Each measurement runs in a child process of its own, forked before the parent has parsed or freed
// anything, so peak memory is the build's alone. Times
// are CPU seconds of the (single-threaded) process, best of several runs, so that other work on the
// machine disturbs them little.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/timing.h"
#include "core/file_io.h"
#include "engine/build.h"
#include "engine/file_paths.h"
#include "engine/language_registry.h"
#include "engine/parse_cache.h"
#include "engine/walk.h"
#include "parsers/code/common/parser.h"
#include "parsers/code/common/walk.h"
#include "store/gmap_store.h"
#include "store/staleness.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 3;

using quarn_bench::cpu_seconds;

struct ChildRun {
  double seconds = 0;
  long peak_rss_kib = 0;
};

// Runs `work` in a child process, its standard error (the rebuilds' progress lines) discarded;
// returns its CPU time and peak resident set size.
ChildRun in_child(const std::function<void()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    const double start = cpu_seconds();
    work();
    const double seconds = cpu_seconds() - start;
    if (::write(fds[1], &seconds, sizeof seconds) != sizeof seconds) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildRun run;
  if (::read(fds[0], &run.seconds, sizeof run.seconds) != sizeof run.seconds) std::abort();
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  run.peak_rss_kib = usage.ru_maxrss;
  return run;
}

// `before` runs untimed in the parent ahead of each run.
ChildRun best_of(const std::function<void()>& work, const std::function<void()>& before = [] {}) {
  ChildRun best{1e300, 0};
  for (int i = 0; i < kRuns; ++i) {
    before();
    const ChildRun run = in_child(work);
    best.seconds = std::min(best.seconds, run.seconds);
    best.peak_rss_kib = std::max(best.peak_rss_kib, run.peak_rss_kib);
  }
  return best;
}

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "engine_build: %s\n", what);
    std::exit(1);
  }
}

std::uint64_t bytes_below(const fs::path& dir) {
  std::uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

// The files a front end reads, each with its registry grammar; the walk's texts stay alive as long
// as this does.
struct ParseInputs {
  struct Parsed {
    std::string_view text;
    quarn_ts::Grammar grammar;
  };
  quarn_engine::WalkResult walked;
  std::vector<Parsed> parsed;
  std::uint64_t bytes = 0;  // every file the walk reads
  std::string first_parsed;  // relative path of the first file a front end reads, in walk order
};

ParseInputs read_parse_inputs(const std::string& repo_path) {
  ParseInputs inputs;
  inputs.walked = quarn_engine::walk_source_files(repo_path);
  for (const auto& file : inputs.walked.sources) {
    inputs.bytes += file.text->size();
    const auto language = quarn_engine::detect_language(file.rel_path);
    const quarn_engine::LanguageRow* row = language ? quarn_engine::find_language(*language) : nullptr;
    if (row == nullptr || row->front_end == nullptr) continue;
    if (inputs.parsed.empty()) inputs.first_parsed = file.rel_path;
    inputs.parsed.push_back({*file.text, quarn_engine::grammar_for(*row, file.rel_path)});
  }
  require(!inputs.parsed.empty(), "no file for a front end");
  return inputs;
}

// Tree-sitter alone over every file, one parser for them all, calling after_parse(tree) on each tree
// before freeing it (inside the loop, as the front ends do).
template <class AfterParse>
void parse_every_file(const ParseInputs& inputs, const AfterParse& after_parse) {
  quarn_ts::Parser parser;
  for (const ParseInputs::Parsed& file : inputs.parsed) {
    auto tree = parser.parse(file.grammar, file.text);
    require(tree.ok(), "parse failed");
    after_parse(*tree);
  }
}

// The full build, tree-sitter alone, and tree-sitter with one walk over each tree (as any front end
// needs to see its tree once), timed side by side: each the best of kRuns children, one of each in
// turn, so that a slow stretch of the machine falls on every side of their ratios alike. Each child
// pays a new process's first touches of the heap and of the grammars' tables.
struct SideBySide {
  ChildRun full{1e300, 0};  // the best time, the highest peak
  double parse_only = 1e300;
  double parse_and_walk = 1e300;
};

// Adds the nodes of `tree`, named or not, walked by one cursor, to `nodes`.
void count_nodes(const quarn_ts::Tree& tree, std::uint64_t& nodes) {
  quarn_ts::walk_preorder(tree.root(), [&nodes](TSNode) {
    ++nodes;
    return quarn_ts::WalkAction::Continue;
  });
}

SideBySide time_side_by_side(const ParseInputs& inputs, const std::string& repo_path) {
  SideBySide times;
  for (int i = 0; i < kRuns; ++i) {
    // The clock stops when the caller holds the result; the child exits without freeing it.
    const ChildRun full = in_child([&] {
      auto* kept = new quarn_engine::BuildResult(quarn_engine::generate_one(repo_path));
      require(kept->ok(), "full build failed");
    });
    times.full.seconds = std::min(times.full.seconds, full.seconds);
    times.full.peak_rss_kib = std::max(times.full.peak_rss_kib, full.peak_rss_kib);
    const ChildRun parsed = in_child([&] { parse_every_file(inputs, [](const quarn_ts::Tree&) {}); });
    times.parse_only = std::min(times.parse_only, parsed.seconds);
    const ChildRun walked = in_child([&] {
      std::uint64_t nodes = 0;
      parse_every_file(inputs, [&nodes](const quarn_ts::Tree& tree) { count_nodes(tree, nodes); });
      require(nodes > 0, "no syntax nodes walked");  // read, so the walks cannot be optimised away
    });
    times.parse_and_walk = std::min(times.parse_and_walk, walked.seconds);
  }
  return times;
}

// The syntax nodes of every tree, counted in this process: parsing here comes after the last child.
std::uint64_t count_syntax_nodes(const ParseInputs& inputs) {
  std::uint64_t nodes = 0;
  parse_every_file(inputs, [&nodes](const quarn_ts::Tree& tree) { count_nodes(tree, nodes); });
  return nodes;
}

// Saves the graph as the module's generate does: with the record of its inputs when the build names them.
void save_store(const quarn_engine::BuildResult& built, const std::string& repo_path) {
  std::optional<quarn_store::BuildRecord> record;
  if (built->stored_key) record = quarn_store::BuildRecord{*built->stored_key, built->cached_parses};
  require(quarn_store::write_merged_sharded(built->graph, quarn_store::default_gmap_dir(repo_path), record).ok(),
          "save failed");
}

// Flips a file between its text and its text with one more line, so that each rebuild after a flip
// finds exactly that one file changed since the cache was saved.
class ToggledFile {
 public:
  explicit ToggledFile(fs::path path) : path_(std::move(path)) {
    auto text = quarn_core::read_regular_file(path_);
    require(text.ok(), "cannot read the file to change");
    original_ = std::move(*text);
  }
  ~ToggledFile() { write(original_); }
  void flip() {
    changed_ = !changed_;
    write(changed_ ? original_ + "\n" : original_);
  }

 private:
  void write(const std::string& text) const {
    std::FILE* out = std::fopen(path_.c_str(), "wb");
    require(out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fclose(out) == 0,
            "cannot write the file to change");
  }

  fs::path path_;
  std::string original_;
  bool changed_ = false;
};

void print_ratio(const char* what, double value, const char* unit, const char* against, double base,
                 double target) {  // no target when 0
  const double ratio = value / base;
  std::printf("%-28s %8.3f %s | %-10s %8.3f %s | ratio %6.3fx", what, value, unit, against, base, unit, ratio);
  if (target > 0) std::printf(" (target <= %.2fx)%s", target, ratio > target ? "  ABOVE TARGET" : "");
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path source = argc > 1 ? argv[1] : "/usr/lib/python3.11";
  std::error_code error;
  if (!fs::is_directory(source, error)) {
    std::fprintf(stderr, "engine_build: not a directory: %s\n", source.c_str());
    return 1;
  }
  std::string pattern = (fs::temp_directory_path() / "quarn-bench-XXXXXX").string();
  require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
  const fs::path repo = fs::path(pattern) / "repo";
  fs::copy(source, repo, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const std::string repo_path = repo.string();

  // Every child that measures memory forks before the parent parses anything: memory the parent had
  // freed would be the child's to reuse without its resident size growing.
  const ParseInputs inputs = read_parse_inputs(repo_path);
  std::printf("repository: copy of %s, %zu files read (%.1f MiB), %zu parsed\n", source.c_str(),
              inputs.walked.sources.size(), inputs.bytes / 1048576.0, inputs.parsed.size());
  std::fflush(stdout);

  const ChildRun baseline = in_child([] {});
  const ChildRun parse_only_once = in_child([&] { parse_every_file(inputs, [](const quarn_ts::Tree&) {}); });
  const SideBySide side_by_side = time_side_by_side(inputs, repo_path);
  const ChildRun& full = side_by_side.full;
  const ChildRun full_saved = best_of([&] {
    auto* kept = new quarn_engine::BuildResult(quarn_engine::generate_one(repo_path));
    require(kept->ok(), "full build failed");
    save_store(*kept, repo_path);
  });

  // A user's rebuild, as the module's generate runs it: the graph a build of the same inputs stored is
  // loaded; else the cache is loaded, the build runs, and the cache and the store are saved.
  const fs::path gmap_dir = quarn_store::default_gmap_dir(repo_path);
  const quarn_engine::StoredGraphLookup stored = [&](std::uint64_t key, std::uint64_t& cached_parses,
                                                     const std::function<void()>& before_load) {
    return quarn_store::reuse_merged_sharded(gmap_dir, key, cached_parses, before_load);
  };
  const auto rebuild = [&] {
    auto* kept = new quarn_engine::BuildResult(quarn_engine::generate_one_reusing(repo_path, stored));
    require(kept->ok(), "incremental build failed");
    if (!(*kept)->reused) save_store(*kept, repo_path);
  };
  require(quarn_engine::cache::ParseCache::purge(repo_path).ok(), "purge failed");
  const ChildRun first_incremental = in_child(rebuild);  // fills the cache: every parse also in stored form
  const ChildRun unchanged = best_of(rebuild);
  ChildRun one_changed;
  {
    ToggledFile toggled(repo / inputs.first_parsed);
    one_changed = best_of(rebuild, [&] { toggled.flip(); });
  }

  const fs::path cache_file = repo / ".ai" / "quarn" / "parse_cache.bin";
  const std::uint64_t cache_bytes = fs::file_size(cache_file);
  const std::uint64_t stored_bytes = bytes_below(repo / ".ai" / "quarn") - cache_bytes;

  const std::uint64_t nodes = count_syntax_nodes(inputs);
  std::printf("%llu syntax nodes walked per run\n", static_cast<unsigned long long>(nodes));
  const double source_mib = static_cast<double>(inputs.bytes) / 1048576.0;
  const auto peak_mib_of = [&baseline](const ChildRun& run) {
    return (run.peak_rss_kib - baseline.peak_rss_kib) / 1024.0;
  };
  print_ratio("full build", full.seconds, "s  ", "parse only", side_by_side.parse_only, 1.2);
  print_ratio("parse + one cursor walk", side_by_side.parse_and_walk, "s  ", "parse only", side_by_side.parse_only, 0);
  print_ratio("full build + store save", full_saved.seconds, "s  ", "parse only", side_by_side.parse_only, 0);
  print_ratio("rebuild, nothing changed", unchanged.seconds, "s  ", "full build", full.seconds, 0.1);
  print_ratio("rebuild, one file changed", one_changed.seconds, "s  ", "full build", full.seconds, 0.15);
  print_ratio("peak memory of a full build", peak_mib_of(full), "MiB", "source", source_mib, 4.0);
  print_ratio("  first incremental build", peak_mib_of(first_incremental), "MiB", "source", source_mib, 4.0);
  print_ratio("  rebuild, one file changed", peak_mib_of(one_changed), "MiB", "source", source_mib, 4.0);
  print_ratio("  parse-only", peak_mib_of(parse_only_once), "MiB", "source", source_mib, 0);
  std::printf("stored bytes per source byte: parse cache %.2f MiB (%.2fx), store %.2f MiB (%.2fx), together %.2fx\n",
              cache_bytes / 1048576.0, cache_bytes / 1048576.0 / source_mib, stored_bytes / 1048576.0,
              stored_bytes / 1048576.0 / source_mib, (cache_bytes + stored_bytes) / 1048576.0 / source_mib);
  std::printf("(changed file: %s)\n", inputs.first_parsed.c_str());
  std::fflush(stdout);
  fs::remove_all(pattern);
  return 0;
}
