#include "core/testing.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

namespace quarn_core::testing {
namespace {

void limit(int resource, std::uint64_t value) {
  if (value == 0) return;
  const rlimit bound{value, value};
  ::setrlimit(resource, &bound);
}

// The calling process's address space and resident memory in bytes.
struct Footprint {
  std::uint64_t address_space = 0;
  std::uint64_t resident = 0;
};

Footprint footprint_of(pid_t process) {
  std::ifstream statm("/proc/" + std::to_string(process) + "/statm");
  Footprint pages;
  statm >> pages.address_space >> pages.resident;
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return {pages.address_space * page, pages.resident * page};
}

// The time bounds catch a child that spins or waits for ever, so they must not fail one that is
// merely slow: instrumented code runs several times slower, and on a busy machine it takes more
// processor time and gets a share of a core (a child of 25 s alone ran past 120 s of wall-clock time
// and, in another run, past 60 s of processor time).
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned kTimeScale = 4;
#else
constexpr unsigned kTimeScale = 1;
#endif

[[noreturn]] void run_child(const ChildLimits& limits, const std::function<std::string()>& work, int out,
                            [[maybe_unused]] const Footprint& start) {
  limit(RLIMIT_STACK, limits.stack_bytes);
  limit(RLIMIT_CPU, std::uint64_t{limits.cpu_seconds} * kTimeScale);
#if !defined(__SANITIZE_ADDRESS__)
  if (limits.memory_bytes != 0) limit(RLIMIT_AS, start.address_space + limits.memory_bytes);
#endif
  int status = 0;
  std::string text;
  try {
    text = work();
  } catch (const std::exception& error) {
    text = std::string("threw: ") + error.what();
    status = 2;
  } catch (...) {
    text = "threw";
    status = 2;
  }
  for (std::size_t sent = 0; sent < text.size();) {
    const ssize_t wrote = ::write(out, text.data() + sent, text.size() - sent);
    if (wrote <= 0) ::_exit(3);
    sent += static_cast<std::size_t>(wrote);
  }
  ::_exit(status);
}

std::string ending(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

std::uint64_t thread_cpu_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

ChildOutcome run_in_child(const ChildLimits& limits, const std::function<std::string()>& work) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {false, std::string("pipe: ") + std::strerror(errno)};
  std::fflush(nullptr);  // the child must not write out the parent's buffered output again
  // The child starts with the parent's pages, which count as its own.
  const Footprint at_fork = footprint_of(::getpid());
  const pid_t child = ::fork();
  if (child < 0) return {false, std::string("fork: ") + std::strerror(errno)};
  if (child == 0) {
    ::close(pipe_ends[0]);
    run_child(limits, work, pipe_ends[1], at_fork);
  }
  ::close(pipe_ends[1]);

  // The child's text is read as it comes, so that a long one never blocks the child's write; its
  // memory and time are checked between reads.
  const auto start = std::chrono::steady_clock::now();
  const unsigned wall_seconds = limits.wall_seconds * kTimeScale;
  std::string text;
  std::string over;
  int status = 0;
  for (;;) {
    pollfd ready{pipe_ends[0], POLLIN, 0};
    if (::poll(&ready, 1, 5) > 0) {
      char buffer[4096];
      const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
      if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    }
    if (::waitpid(child, &status, WNOHANG) == child) break;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (limits.memory_bytes != 0 && footprint_of(child).resident > at_fork.resident + limits.memory_bytes) {
      over = "over " + std::to_string(limits.memory_bytes >> 20) + " MiB more resident";
    } else if (limits.wall_seconds != 0 && elapsed > std::chrono::seconds(wall_seconds)) {
      over = "past " + std::to_string(wall_seconds) + " s";
    }
    if (!over.empty()) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
  }
  for (char buffer[4096];;) {
    const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  if (!over.empty()) return {false, over};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, text};
  return {false, ending(status) + (text.empty() ? "" : ": " + text)};
}

}  // namespace quarn_core::testing
