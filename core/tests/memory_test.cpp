#include "core/memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

namespace quarn_core {
namespace {

// Resident bytes of the process, from /proc/self/statm.
long resident_bytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (statm == nullptr || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
  if (statm != nullptr) std::fclose(statm);
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Memory freed below a block still held stays with the process until it is given back, as the
// parses of a build do below the graph it keeps.
TEST(GiveBackFreedMemory, ReturnsFreedHeapPagesBelowAHeldBlock) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "only the GNU C library's own heap gives back freed memory on request";
#endif
  constexpr std::size_t kBlocks = 200'000;  // 64 MiB of blocks too small to be mapped apart
  std::vector<std::unique_ptr<char[]>> blocks;
  blocks.reserve(kBlocks);
  for (std::size_t i = 0; i < kBlocks; ++i) {
    blocks.emplace_back(new char[320]);
    blocks.back()[0] = static_cast<char>(i);  // touched: resident
  }
  auto held = std::make_unique<char[]>(320);  // above the others on the heap
  held[0] = 1;
  blocks.clear();
  const long before = resident_bytes();
  give_back_freed_memory();
  const long after = resident_bytes();
  ASSERT_GT(before, 0);
  EXPECT_LT(after, before - (32l << 20)) << "before " << before << " after " << after;
}

// Paged in ahead of its use, memory is resident and keeps every byte it held, also on the page its
// start shares with what lies before it.
TEST(PrefaultForWrite, PagesMemoryInWithoutChangingIt) {
  constexpr std::size_t kBytes = std::size_t{16} << 20;
  void* mapped = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* bytes = static_cast<unsigned char*>(mapped);
  for (std::size_t at = 0; at < 4096; ++at) bytes[at] = static_cast<unsigned char>(at * 7);
  const long before = resident_bytes();
  prefault_for_write(bytes + 100, kBytes - 100);
  const long after = resident_bytes();
  ASSERT_GT(before, 0);
  EXPECT_GE(after, before + static_cast<long>(kBytes) - (2l << 20)) << "before " << before << " after " << after;
  for (std::size_t at = 0; at < 4096; ++at) ASSERT_EQ(bytes[at], static_cast<unsigned char>(at * 7)) << at;
  for (std::size_t at = 4096; at < kBytes; at += 4093) ASSERT_EQ(bytes[at], 0) << at;
  ::munmap(mapped, kBytes);
}

}  // namespace
}  // namespace quarn_core
