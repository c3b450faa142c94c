#pragma once
// Scoped fault injection for tests linked with quarn_fault_injection (core/tests/fault_injection.cpp):
// while an InjectedFault lives, opening a file or directory whose path ends with `suffix` fails with
// errno `code`.

#include <cstdlib>
#include <string>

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

}  // namespace quarn_core::testing
