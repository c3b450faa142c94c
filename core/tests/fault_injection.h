#pragma once
// Scoped fault injection for tests linked with quarn_fault_injection (core/tests/fault_injection.cpp):
// while an InjectedFault lives, opening a file or directory whose path ends with `suffix` fails with
// errno `code`. And a writer killed mid-write, leaving its temp behind.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/file_io.h"

namespace quarn_core::testing {

class InjectedFault {
 public:
  InjectedFault(const char* suffix, int code) {
    ::setenv("QUARN_FAULT_PATH", suffix, 1);
    ::setenv("QUARN_FAULT_ERRNO", std::to_string(code).c_str(), 1);
  }
  ~InjectedFault() {
    ::unsetenv("QUARN_FAULT_PATH");
    ::unsetenv("QUARN_FAULT_ERRNO");
  }
  InjectedFault(const InjectedFault&) = delete;
  InjectedFault& operator=(const InjectedFault&) = delete;
};

// Leaves in `dir` what a writer of `target` killed mid-write leaves: its temp, partly written. Made by
// a child process that exits without running a destructor, as under kill -9. False if it failed.
inline bool leave_killed_writers_temp(const std::filesystem::path& dir, std::string_view target) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    auto temp = AtomicFileWriter::open(dir, target);
    ::_exit(temp && temp->append("partial").ok() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quarn_core::testing
