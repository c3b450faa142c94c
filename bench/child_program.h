#pragma once
// Running another benchmark program to its end, as a fresh process of its own, and reading what it
// printed: for measurements that must not see the memory or the warm caches of the process asking.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace quarn_bench {

struct ProgramRun {
  std::string output;      // its standard output, whole
  bool succeeded = false;  // it exited with status 0
  rusage usage{};          // what it used, as wait4 reports it
};

// Runs `program` (a path, no shell) with `args`, its standard output read through a pipe.
inline ProgramRun run_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ProgramRun run;
  char piece[256];
  for (ssize_t got; (got = ::read(fds[0], piece, sizeof piece)) > 0;) run.output.append(piece, static_cast<std::size_t>(got));
  ::close(fds[0]);
  int status = 0;
  ::wait4(pid, &status, 0, &run.usage);
  run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace quarn_bench
