// Measures a whole build of a copy of /usr/lib/python3.11 (a build writes its parse cache under
// the repository's .ai/, so the original is never built in place) and prints, side by side:
//   full build time / tree-sitter parse-only time of the same files
//   incremental rebuild with nothing changed / full build
//   peak memory of a full build / total source bytes
// Each measurement runs in a child process of its own, so peak memory is the build's alone. Times
// are CPU seconds of the (single-threaded) process, best of several runs, so that other work on the
// machine disturbs them little.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/build.h"
#include "engine/dispatch.h"
#include "engine/language.h"
#include "engine/parse_cache.h"
#include "engine/walk.h"
#include "parsers/code/common/parser.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 5;

double cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct ChildRun {
  double seconds = 0;
  long peak_rss_kib = 0;
};

// Runs `work` in a child process; returns its CPU time and peak resident set size.
ChildRun in_child(const std::function<void()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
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

ChildRun best_of(const std::function<void()>& work) {
  ChildRun best{1e300, 0};
  for (int i = 0; i < kRuns; ++i) {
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

}  // namespace

int main(int argc, char** argv) {
  const fs::path source = argc > 1 ? argv[1] : "/usr/lib/python3.11";
  std::string pattern = (fs::temp_directory_path() / "quarn-bench-XXXXXX").string();
  require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
  const fs::path repo = fs::path(pattern) / "repo";
  fs::copy(source, repo, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const std::string repo_path = repo.string();
  std::uint64_t source_bytes = 0;

  // The files a build reads; tree-sitter alone parses those a front end would.
  double parse_seconds = 1e300;
  {
    const quarn_engine::WalkResult walked = quarn_engine::walk_source_files(repo_path);
    std::uint64_t source_bytes_read = 0;
    std::vector<std::string_view> parsed;
    for (const auto& file : walked.sources) {
      source_bytes_read += file.text.size();
      const auto language = quarn_engine::detect_language(file.rel_path);
      if (language && quarn_engine::has_front_end(*language)) parsed.push_back(file.text);
    }
    source_bytes = source_bytes_read;
    std::printf("repository: copy of %s, %zu files read (%.1f MiB), %zu parsed\n", source.c_str(),
                walked.sources.size(), source_bytes / 1048576.0, parsed.size());
    quarn_ts::Parser parser;
    for (int i = 0; i < kRuns; ++i) {
      const double start = cpu_seconds();
      for (std::string_view text : parsed) require(parser.parse(quarn_ts::Grammar::Python, text).ok(), "parse failed");
      parse_seconds = std::min(parse_seconds, cpu_seconds() - start);
    }
  }
  const ChildRun baseline = in_child([] {});
  // The clock stops when the caller holds the result; the child exits without freeing it.
  const ChildRun full = best_of([&] {
    auto* kept = new quarn_engine::BuildResult(quarn_engine::generate_one(repo_path));
    require(kept->ok(), "full build failed");
  });

  require(quarn_engine::cache::ParseCache::purge(repo_path).ok(), "purge failed");
  in_child([&] { require(quarn_engine::generate_one_incremental(repo_path).ok(), "cold incremental failed"); });
  const ChildRun warm = best_of([&] {
    auto* kept = new quarn_engine::BuildResult(quarn_engine::generate_one_incremental(repo_path));
    require(kept->ok(), "incremental build failed");
  });

  const double peak_mib = (full.peak_rss_kib - baseline.peak_rss_kib) / 1024.0;
  std::printf("full build             %8.3f s | parse only   %8.3f s | ratio %5.2fx (target <= 1.50x)\n",
              full.seconds, parse_seconds, full.seconds / parse_seconds);
  std::printf("incremental, no change %8.3f s | full build   %8.3f s | ratio %5.2fx (target <= 0.25x)\n",
              warm.seconds, full.seconds, warm.seconds / full.seconds);
  std::printf("peak memory of build   %8.1f MiB | source bytes %6.1f MiB | ratio %5.2fx\n", peak_mib,
              source_bytes / 1048576.0, peak_mib / (source_bytes / 1048576.0));
  std::fflush(stdout);
  fs::remove_all(pattern);
  return 0;
}
