#include "core/memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>  // defines __GLIBC__ with the C library's own headers
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quarn_core {

namespace {

struct KeptSlot {
  std::mutex lock;
  char* data = nullptr;
  std::size_t bytes = 0;
  std::size_t held = 0;
};

KeptSlot& kept_mapping() {
  static KeptSlot kept;
  return kept;
}

void drop_kept_mapping() {
  KeptSlot& kept = kept_mapping();
  const std::lock_guard<std::mutex> hold(kept.lock);
  if (kept.data != nullptr) ::munmap(kept.data, kept.bytes);
  kept.data = nullptr;
}

}  // namespace

std::size_t page_bytes() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

void give_back_freed_memory() {
  drop_kept_mapping();
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

void keep_mapping(char* data, std::size_t bytes, std::size_t held) {
  if (bytes > kMaxKeptMappingBytes) {
    ::munmap(data, bytes);
    return;
  }
  KeptSlot& kept = kept_mapping();
  const std::lock_guard<std::mutex> hold(kept.lock);
  if (kept.data != nullptr) ::munmap(kept.data, kept.bytes);
  kept.data = data;
  kept.bytes = bytes;
  kept.held = held;
}

KeptMapping take_kept_mapping(std::size_t bytes) {
  KeptSlot& kept = kept_mapping();
  const std::lock_guard<std::mutex> hold(kept.lock);
  if (kept.data == nullptr || kept.bytes < bytes) return {};
  const KeptMapping taken{kept.data, std::min(kept.held, bytes)};
  if (kept.bytes > bytes) ::munmap(kept.data + bytes, kept.bytes - bytes);
  kept.data = nullptr;
  return taken;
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

void prefault_heap_growth() {
#if defined(MADV_POPULATE_WRITE) && defined(__GLIBC__)
  // The C library's main heap ends at the program break, and grows by what an allocation lacked and a
  // pad (128 KiB by default), which its next allocations fill in order. Only what lies past the end
  // seen last is backed, so that pages the heap handed back inside it (malloc_trim) stay as they are,
  // and of that only the last kGrowthBacked bytes: the heap grows by a large block too (a list's room
  // reserved, which may stay unused), and only the pad after it is sure to be filled.
  constexpr std::uintptr_t kGrowthBacked = std::uintptr_t{256} << 10;
  static std::atomic<std::uintptr_t> seen_end{0};
  const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  std::uintptr_t from = seen_end.load(std::memory_order_relaxed);
  if (end == from) return;
  seen_end.store(end, std::memory_order_relaxed);
  if (from == 0 || end < from) return;
  static const std::uintptr_t page = page_bytes();
  from = std::max(from, end - std::min(end, kGrowthBacked)) / page * page;
  ::madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE);
#endif
}

std::size_t resident_bytes() {
  // The parser's slab policy asks as each parse begins and as each tree goes, so the file stays open:
  // a read at its start costs a quarter of an open, read and close. A child the process forked opens
  // it again, since what it names was resolved for the parent.
  static std::mutex lock;
  static int fd = -1;
  static pid_t opened_by = 0;
  char text[128];
  ssize_t length = 0;
  {
    const std::lock_guard<std::mutex> hold(lock);
    if (fd >= 0 && opened_by != ::getpid()) {
      ::close(fd);
      fd = -1;
    }
    if (fd < 0) {
      fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
      if (fd < 0) return 0;
      opened_by = ::getpid();
    }
    length = ::pread(fd, text, sizeof text - 1, 0);
  }
  if (length <= 0) return 0;
  text[length] = '\0';
  // The second field: resident pages.
  unsigned long long size = 0;
  unsigned long long resident = 0;
  return std::sscanf(text, "%llu %llu", &size, &resident) == 2 ? static_cast<std::size_t>(resident) * page_bytes() : 0;
}

}  // namespace quarn_core
