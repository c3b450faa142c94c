#include "core/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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

}  // namespace quarn_core
