// Measures whole builds of a copy of a tree (default /usr/lib/python3.11; a build writes its parse
// cache and store under the repository's .ai/, so the original is never built in place) and prints,
// side by side, each with its target:
//   full build / tree-sitter parse-only time of the same files (each with its registry grammar), the
//   parse-only side being the plain runtime of bench/parse_only.cpp
//   parse and one cursor walk over every node of each tree / parse-only: the least any build pays
//   the same parses through the build's own parser (its patched runtime, its allocator, its budget of
//   work and memory; bench/parse_only.cpp built as parse_only_build) / parse-only: what of the full
//   build's time the parser itself takes
//   full build with the store saved, as the Python module's generate() runs it / parse-only
//   incremental rebuild with nothing changed / full build, and beside it as much fresh memory as that
//   rebuild's peak, touched once / full build: the share of it the system takes before any work
//   incremental rebuild after one file changed / full build
//   peak memory of a full build / source bytes; the same of the first incremental build (which also
//   writes the parse cache and the store) and of a one-file rebuild; and beside them the peak of
//   tree-sitter parsing every file alone (its texts read beforehand): the largest tree is the parser's own
//   peak memory of the sequence a user runs in one process (first build, rebuild with nothing changed,
//   rebuild after one file changed, load of the stored graph, each result let go before the next) /
//   source bytes
//   stored bytes (parse cache and store shards) / source bytes
// Rebuilds are timed as a user runs them: the parse cache loaded and saved, the store saved.
// Each measurement runs in a child process of its own, forked before the parent has parsed or freed
// anything, so peak memory is the build's alone. Times are CPU seconds of the (single-threaded)
// process, best of several runs, so that other work on the machine disturbs them little.
//   engine_build [--rebuild-target R] [--peak-target P] [directory]
// The targets of the rebuild with nothing changed (default 0.10x of the full build) and of every peak
// (default 3.5x the source) are options: a tree of the largest repositories' size has tighter ones.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/child_program.h"
#include "bench/timing.h"
#include "core/file_io.h"
#include "core/memory.h"
#include "engine/build.h"
#include "engine/file_paths.h"
#include "engine/language_registry.h"
#include "engine/parse_cache.h"
#include "engine/repo_walk.h"
#include "store/gmap_store.h"
#include "store/staleness.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 3;

using quarn_bench::cpu_seconds;
using quarn_bench::ProgramRun;
using quarn_bench::run_program;

struct ChildRun {
  double seconds = 0;
  long peak_rss_kib = 0;
  std::vector<long> noted_peaks_kib;  // the child's peak at each point its work noted
};

// Runs `work` in a child process, its standard error (the rebuilds' progress lines) discarded;
// returns its CPU time and peak resident set size, and the peak at each call of the `note` it hands
// the work.
ChildRun in_child(const std::function<void(const std::function<void()>& note)>& work) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    std::vector<long> peaks;
    const double start = cpu_seconds();
    work([&peaks] {
      rusage usage{};
      ::getrusage(RUSAGE_SELF, &usage);
      peaks.push_back(usage.ru_maxrss);
    });
    const double seconds = cpu_seconds() - start;
    const long count = static_cast<long>(peaks.size());
    if (::write(fds[1], &seconds, sizeof seconds) != sizeof seconds ||
        ::write(fds[1], &count, sizeof count) != sizeof count ||
        ::write(fds[1], peaks.data(), peaks.size() * sizeof(long)) != static_cast<ssize_t>(peaks.size() * sizeof(long))) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildRun run;
  long count = 0;
  if (::read(fds[0], &run.seconds, sizeof run.seconds) != sizeof run.seconds ||
      ::read(fds[0], &count, sizeof count) != sizeof count || count < 0 || count > 64) {
    std::abort();
  }
  run.noted_peaks_kib.resize(static_cast<std::size_t>(count));
  const auto noted_bytes = static_cast<ssize_t>(run.noted_peaks_kib.size() * sizeof(long));
  if (noted_bytes > 0 && ::read(fds[0], run.noted_peaks_kib.data(), noted_bytes) != noted_bytes) std::abort();
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  run.peak_rss_kib = usage.ru_maxrss;
  return run;
}

ChildRun in_child(const std::function<void()>& work) {
  return in_child([&work](const std::function<void()>&) { work(); });
}

// `before` runs untimed in the parent ahead of each run.
ChildRun best_of(const std::function<void()>& work, const std::function<void()>& before = [] {}) {
  ChildRun best{1e300, 0, {}};
  for (int i = 0; i < kRuns; ++i) {
    before();
    const ChildRun run = in_child(work);
    best.seconds = std::min(best.seconds, run.seconds);
    best.peak_rss_kib = std::max(best.peak_rss_kib, run.peak_rss_kib);
  }
  return best;
}

// Memory new to a process costs the system its clearing, and on a virtual machine whose host backs
// the guest's memory lazily, far more: touched once, as much memory as a run held gives the part of
// that run's time no work of its own can save.
ChildRun touching_fresh_memory(std::size_t bytes) {
  return best_of([bytes] {
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) std::abort();
    std::memset(memory, 1, bytes);
    ::munmap(memory, bytes);
  });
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

// What the walk reads, and the list of the files a front end reads, each with its registry grammar,
// for bench/parse_only.cpp.
struct ParseInputs {
  fs::path list;  // records "<grammar index>\t<path>\0"
  std::size_t files = 0;        // every file the walk reads
  std::uint64_t bytes = 0;      // their bytes
  std::size_t parsed = 0;       // the files a front end reads
  std::uint64_t parsed_bytes = 0;
  std::string first_parsed;  // relative path of the first file a front end reads, in walk order
};

ParseInputs write_parse_inputs(const std::string& repo_path, const fs::path& list) {
  ParseInputs inputs;
  inputs.list = list;
  const quarn_engine::WalkResult walked = quarn_engine::walk_source_files(repo_path);
  std::string records;
  for (const auto& file : walked.sources) {
    ++inputs.files;
    inputs.bytes += file.text->size();
    const auto language = quarn_engine::detect_language(file.rel_path);
    const quarn_engine::LanguageRow* row = language ? quarn_engine::find_language(*language) : nullptr;
    if (row == nullptr || row->front_end == nullptr) continue;
    if (inputs.parsed++ == 0) inputs.first_parsed = file.rel_path;
    inputs.parsed_bytes += file.text->size();
    records += std::to_string(static_cast<int>(quarn_engine::grammar_for(*row, file.rel_path)));
    records += '\t';
    records += (fs::path(walked.root) / file.below_root).string();
    records += '\0';
  }
  require(inputs.parsed > 0, "no file for a front end");
  std::FILE* out = std::fopen(list.c_str(), "wb");
  require(out != nullptr && std::fwrite(records.data(), 1, records.size(), out) == records.size() && std::fclose(out) == 0,
          "cannot write the list of parsed files");
  return inputs;
}

struct ParseAlone {
  ChildRun run;  // its peak above the texts it read before parsing
  std::uint64_t nodes = 0;
};

// A build of bench/parse_only.cpp, beside this program, over the inputs' list: `name` parse_only for
// the plain runtime's parses alone, parse_only_build for the build's parser's; with one cursor walk
// over each tree under `walk`.
ParseAlone parse_alone(const ParseInputs& inputs, const char* name, bool walk) {
  const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
  std::vector<std::string> args{inputs.list.string()};
  if (walk) args.emplace_back("--walk");
  const ProgramRun run = run_program(program, args);
  require(run.succeeded, "parse_only failed");
  ParseAlone parsed;
  unsigned long long nodes = 0, bytes = 0;
  long read_peak_kib = 0;
  require(std::sscanf(run.output.c_str(), "%lf %llu %llu %ld", &parsed.run.seconds, &nodes, &bytes, &read_peak_kib) == 4,
          "parse_only printed no result");
  require(bytes == inputs.parsed_bytes, "parse_only parsed other texts than the build reads");
  parsed.nodes = nodes;
  parsed.run.peak_rss_kib = run.usage.ru_maxrss - read_peak_kib;
  return parsed;
}

// The full build, tree-sitter alone, tree-sitter with one walk over each tree (as any front end needs
// to see its tree once) and the build's parser alone, timed side by side: each the best of kRuns
// children, one of each in turn, so that a slow stretch of the machine falls on every side of their
// ratios alike. Each child pays a new process's first touches of the heap and of the grammars' tables.
struct SideBySide {
  ChildRun full{1e300, 0, {}};        // the best time, the highest peak
  ChildRun parse_only{1e300, 0, {}};  // likewise
  double parse_and_walk = 1e300;
  double build_parser = 1e300;
  std::uint64_t nodes = 0;  // syntax nodes walked per run
};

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
    const ParseAlone parsed = parse_alone(inputs, "parse_only", false);
    times.parse_only.seconds = std::min(times.parse_only.seconds, parsed.run.seconds);
    times.parse_only.peak_rss_kib = std::max(times.parse_only.peak_rss_kib, parsed.run.peak_rss_kib);
    const ParseAlone walked = parse_alone(inputs, "parse_only", true);
    require(walked.nodes > 0, "no syntax nodes walked");
    times.parse_and_walk = std::min(times.parse_and_walk, walked.run.seconds);
    times.nodes = walked.nodes;
    times.build_parser = std::min(times.build_parser, parse_alone(inputs, "parse_only_build", false).run.seconds);
  }
  return times;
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

struct Options {
  fs::path source = "/usr/lib/python3.11";
  double rebuild_target = 0.10;
  double peak_target = 3.5;
};

// Copies the tree but for its own .ai/: a tree that was built in place holds a stored graph and a
// parse cache of its own, which would be counted among the copy's stored bytes.
void copy_tree_without_stored_state(const fs::path& source, const fs::path& repo) {
  fs::create_directory(repo);
  for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
    if (entry.path().filename() == ".ai") continue;
    fs::copy(entry.path(), repo / entry.path().filename(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}

Options read_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--rebuild-target" || arg == "--peak-target") && i + 1 < argc) {
      (arg == "--rebuild-target" ? options.rebuild_target : options.peak_target) = std::atof(argv[++i]);
    } else {
      options.source = argv[i];
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = read_options(argc, argv);
  const fs::path& source = options.source;
  std::error_code error;
  if (!fs::is_directory(source, error)) {
    std::fprintf(stderr, "engine_build: not a directory: %s\n", source.c_str());
    return 1;
  }
  std::string pattern = (fs::temp_directory_path() / "quarn-bench-XXXXXX").string();
  require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
  const fs::path repo = fs::path(pattern) / "repo";
  copy_tree_without_stored_state(source, repo);
  const std::string repo_path = repo.string();

  // The texts the walk read are let go of, and their memory given back to the system, before any
  // child is forked: a child that measures memory then starts from a small parent, and none reuses
  // memory the parent had freed without its resident size growing.
  const ParseInputs inputs = write_parse_inputs(repo_path, fs::path(pattern) / "parsed_files");
  quarn_core::give_back_freed_memory();
  std::printf("repository: copy of %s, %zu files read (%.1f MiB), %zu parsed\n", source.c_str(), inputs.files,
              inputs.bytes / 1048576.0, inputs.parsed);
  std::fflush(stdout);

  const ChildRun baseline = in_child([] {});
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
  std::uint64_t cache_bytes = 0;
  std::uint64_t stored_bytes = 0;
  ChildRun sequence;
  {
    ToggledFile toggled(repo / inputs.first_parsed);
    one_changed = best_of(rebuild, [&] { toggled.flip(); });
    const fs::path cache_file = repo / ".ai" / "quarn" / "parse_cache.bin";
    cache_bytes = fs::file_size(cache_file);
    stored_bytes = bytes_below(repo / ".ai" / "quarn") - cache_bytes;

    // The sequence an agent runs in one process, each result let go of before the next step, as by a
    // caller that drops its graph before asking for a new one: the peak is that of the steps together,
    // with whatever memory one step keeps from the one before.
    require(quarn_engine::cache::ParseCache::purge(repo_path).ok(), "purge failed");
    sequence = in_child([&](const std::function<void()>& note) {
      // The Python module gives back the memory a build freed once it returns, and a graph's once the
      // graph is freed.
      const auto build = [&] {
        {
          quarn_engine::BuildResult built = quarn_engine::generate_one_reusing(repo_path, stored);
          require(built.ok(), "incremental build failed");
          if (!built->reused) save_store(built, repo_path);
          quarn_core::give_back_freed_memory();
        }
        quarn_core::give_back_freed_memory();
        note();
      };
      build();  // the first build: nothing cached, every file parsed
      build();  // nothing changed: the stored graph is loaded
      toggled.flip();
      build();  // one file changed
      require(quarn_store::read_merged_sharded(gmap_dir).ok(), "load failed");
      note();
    });
  }

  const ChildRun fresh_memory =
      touching_fresh_memory(static_cast<std::size_t>(std::max(0L, unchanged.peak_rss_kib - baseline.peak_rss_kib)) * 1024);
  std::printf("%llu syntax nodes walked per run\n", static_cast<unsigned long long>(side_by_side.nodes));
  const double source_mib = static_cast<double>(inputs.bytes) / 1048576.0;
  const auto mib_above_baseline = [&baseline](long peak_kib) { return (peak_kib - baseline.peak_rss_kib) / 1024.0; };
  const auto peak_mib_of = [&](const ChildRun& run) { return mib_above_baseline(run.peak_rss_kib); };
  const double peak_target = options.peak_target;
  print_ratio("full build", full.seconds, "s  ", "parse only", side_by_side.parse_only.seconds, 1.2);
  print_ratio("parse + one cursor walk", side_by_side.parse_and_walk, "s  ", "parse only",
              side_by_side.parse_only.seconds, 0);
  print_ratio("the build's parser alone", side_by_side.build_parser, "s  ", "parse only",
              side_by_side.parse_only.seconds, 0);
  print_ratio("full build + store save", full_saved.seconds, "s  ", "parse only", side_by_side.parse_only.seconds, 0);
  print_ratio("rebuild, nothing changed", unchanged.seconds, "s  ", "full build", full.seconds,
              options.rebuild_target);
  print_ratio("  its peak's memory touched", fresh_memory.seconds, "s  ", "full build", full.seconds, 0);
  print_ratio("rebuild, one file changed", one_changed.seconds, "s  ", "full build", full.seconds, 0.15);
  print_ratio("peak memory of a full build", peak_mib_of(full), "MiB", "source", source_mib, peak_target);
  print_ratio("  first incremental build", peak_mib_of(first_incremental), "MiB", "source", source_mib, peak_target);
  print_ratio("  rebuild, one file changed", peak_mib_of(one_changed), "MiB", "source", source_mib, peak_target);
  print_ratio("  parse-only", side_by_side.parse_only.peak_rss_kib / 1024.0, "MiB", "source", source_mib, 0);
  print_ratio("peak memory of the sequence", peak_mib_of(sequence), "MiB", "source", source_mib, peak_target);
  require(sequence.noted_peaks_kib.size() == 4, "the sequence noted no peak per step");
  std::printf("  (first build, rebuild with nothing changed, one file changed, load: the peak after each "
              "%.2f, %.2f, %.2f, %.2f MiB)\n",
              mib_above_baseline(sequence.noted_peaks_kib[0]), mib_above_baseline(sequence.noted_peaks_kib[1]),
              mib_above_baseline(sequence.noted_peaks_kib[2]), mib_above_baseline(sequence.noted_peaks_kib[3]));
  std::printf("stored bytes per source byte: parse cache %.2f MiB (%.2fx), store %.2f MiB (%.2fx), together %.2fx\n",
              cache_bytes / 1048576.0, cache_bytes / 1048576.0 / source_mib, stored_bytes / 1048576.0,
              stored_bytes / 1048576.0 / source_mib, (cache_bytes + stored_bytes) / 1048576.0 / source_mib);
  std::printf("(changed file: %s)\n", inputs.first_parsed.c_str());
  std::fflush(stdout);
  fs::remove_all(pattern);
  return 0;
}
