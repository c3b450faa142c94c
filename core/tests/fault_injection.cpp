// Test-only fault injection at the system-call boundary. While QUARN_FAULT_PATH is set, opening a file
// or directory whose path ends with that text fails with errno QUARN_FAULT_ERRNO (EIO when unset or
// not a positive number); every other call goes straight to the C library. Linked into a test
// executable, these definitions stand in for the C library's for the whole process; built as a shared
// object they can be preloaded (LD_PRELOAD) into any process, such as a Python interpreter.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string_view>

namespace {

// True, with errno set, when the call on `path` is to fail.
bool fails(const char* path) {
  const char* suffix = std::getenv("QUARN_FAULT_PATH");
  if (suffix == nullptr || *suffix == '\0' || path == nullptr) return false;
  if (!std::string_view(path).ends_with(suffix)) return false;
  const char* code = std::getenv("QUARN_FAULT_ERRNO");
  const int error = code != nullptr ? std::atoi(code) : 0;
  errno = error > 0 ? error : EIO;
  return true;
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The mode argument, present only when the flags create a file.
mode_t mode_of(int flags, va_list& rest) {
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) return static_cast<mode_t>(va_arg(rest, int));
  return 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = mode_of(flags, rest);
  va_end(rest);
  if (fails(path)) return -1;
  static const auto real = next<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = mode_of(flags, rest);
  va_end(rest);
  if (fails(path)) return -1;
  static const auto real = next<int (*)(const char*, int, ...)>("open64");
  return real(path, flags, mode);
}

int openat(int dir_fd, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = mode_of(flags, rest);
  va_end(rest);
  if (fails(path)) return -1;
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
  return real(dir_fd, path, flags, mode);
}

DIR* opendir(const char* path) {
  if (fails(path)) return nullptr;
  static const auto real = next<DIR* (*)(const char*)>("opendir");
  return real(path);
}

}  // extern "C"
