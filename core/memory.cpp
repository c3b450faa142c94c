#include "core/memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>  // defines __GLIBC__ with the C library's own headers

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quarn_core {

std::size_t page_bytes() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

void give_back_freed_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

void prefault_for_write(void* data, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  static const std::uintptr_t page = page_bytes();
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first_page = begin / page * page;
  // Advice only: a system without it (before Linux 5.14) leaves the pages to be faulted one by one.
  ::madvise(reinterpret_cast<void*>(first_page), begin + bytes - first_page, MADV_POPULATE_WRITE);
#endif
}

std::size_t resident_bytes() {
  // The second field of /proc/self/statm: resident pages.
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return 0;
  text[length] = '\0';
  unsigned long long size = 0;
  unsigned long long resident = 0;
  return std::sscanf(text, "%llu %llu", &size, &resident) == 2 ? static_cast<std::size_t>(resident) * page_bytes() : 0;
}

}  // namespace quarn_core
