#include "core/memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/testing.h"

namespace quarn_core {
namespace {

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
  const auto before = static_cast<long>(resident_bytes());
  give_back_freed_memory();
  const auto after = static_cast<long>(resident_bytes());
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
  const auto before = static_cast<long>(resident_bytes());
  prefault_for_write(bytes + 100, kBytes - 100);
  const auto after = static_cast<long>(resident_bytes());
  ASSERT_GT(before, 0);
  EXPECT_GE(after, before + static_cast<long>(kBytes) - (2l << 20)) << "before " << before << " after " << after;
  for (std::size_t at = 0; at < 4096; ++at) ASSERT_EQ(bytes[at], static_cast<unsigned char>(at * 7)) << at;
  for (std::size_t at = 4096; at < kBytes; at += 4093) ASSERT_EQ(bytes[at], 0) << at;
  ::munmap(mapped, kBytes);
}

// The heap grown since the last look is backed ahead of the allocations that will fill it: the end
// of the heap past the last block made, which no block touched yet, is resident after a look, and
// the blocks keep what they hold.
TEST(PrefaultHeapGrowth, BacksTheHeapGrownSinceTheLastLook) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || !defined(MADV_POPULATE_WRITE)
  GTEST_SKIP() << "only the GNU C library's own heap grows at the program break";
#else
  const std::size_t page = page_bytes();
  const auto is_resident = [](const char* at) {
    unsigned char resident = 0;
    return ::mincore(const_cast<char*>(at), 1, &resident) == 0 && (resident & 1) != 0;
  };
  prefault_heap_growth();  // notes where the heap ends
  const auto* const start = static_cast<const char*>(::sbrk(0));
  std::vector<std::unique_ptr<char[]>> blocks;
  while (static_cast<const char*>(::sbrk(0)) - start < (std::ptrdiff_t{4} << 20)) {
    blocks.emplace_back(new char[256]);
    std::memset(blocks.back().get(), static_cast<int>(blocks.size() & 0xFF), 256);
  }
  const auto last = reinterpret_cast<std::uintptr_t>(blocks.back().get()) + 256;
  const auto* const untouched = reinterpret_cast<const char*>((last + 2 * page - 1) / page * page);
  const auto* const end = static_cast<const char*>(::sbrk(0));
  if (untouched >= end) GTEST_SKIP() << "the heap grew to the last block's page exactly";
  // Backing needs a system that does it on request (Linux 5.14 on).
  void* probe = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(probe, MAP_FAILED);
  const bool can_back = ::madvise(probe, page, MADV_POPULATE_WRITE) == 0;
  ::munmap(probe, page);
  if (!can_back) GTEST_SKIP() << "the system backs no pages on request";

  EXPECT_FALSE(is_resident(untouched));
  prefault_heap_growth();
  for (const char* at = untouched; at < end; at += page) ASSERT_TRUE(is_resident(at)) << (at - untouched);
  for (std::size_t i = 0; i < blocks.size(); i += 97) {
    ASSERT_EQ(static_cast<unsigned char>(blocks[i][255]), (i + 1) & 0xFF) << i;
  }
#endif
}

char* mapped_pages(std::size_t bytes) {
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
}

bool is_mapped(const char* at) {
  unsigned char resident = 0;
  return ::mincore(const_cast<char*>(at), 1, &resident) == 0;
}

// A released mapping comes back to the next that fits in it with the pages it held (no fresh page
// for the system to fault in), cut to the size asked for; one too small for the asker stays kept.
TEST(KeptMapping, ComesBackWithItsPagesCutToTheSizeAsked) {
  give_back_freed_memory();  // nothing kept from another test
  const std::size_t page = page_bytes();
  constexpr std::size_t kPages = 64;
  char* const data = mapped_pages(kPages * page);
  ASSERT_NE(data, nullptr);
  for (std::size_t i = 0; i < kPages; ++i) data[i * page] = static_cast<char>(i + 1);
  keep_mapping(data, kPages * page, kPages * page);

  EXPECT_EQ(take_kept_mapping((kPages + 1) * page).data, nullptr);
  const KeptMapping kept = take_kept_mapping(kPages / 2 * page);
  char* const taken = kept.data;
  ASSERT_EQ(taken, data);
  EXPECT_EQ(kept.held, kPages / 2 * page) << "what it holds, cut to the size asked";
  for (std::size_t i = 0; i < kPages / 2; ++i) ASSERT_EQ(taken[i * page], static_cast<char>(i + 1)) << i;
  EXPECT_FALSE(is_mapped(data + kPages / 2 * page)) << "the part beyond the size asked is unmapped";
  EXPECT_EQ(take_kept_mapping(page).data, nullptr) << "taken once only";
  ::munmap(taken, kPages / 2 * page);
}

// What is kept goes when freed memory is given back, and a mapping too large to keep is unmapped
// at once: neither holds memory past a release.
TEST(KeptMapping, NothingIsKeptPastAGiveBackNorAboveTheBound) {
  const std::size_t page = page_bytes();
  char* const small = mapped_pages(page);
  ASSERT_NE(small, nullptr);
  keep_mapping(small, page, 0);
  give_back_freed_memory();
  EXPECT_FALSE(is_mapped(small));
  EXPECT_EQ(take_kept_mapping(page).data, nullptr);

  const std::size_t large = kMaxKeptMappingBytes + page;
  char* const big = mapped_pages(large);
  ASSERT_NE(big, nullptr);
  keep_mapping(big, large, 0);
  EXPECT_FALSE(is_mapped(big));
  EXPECT_EQ(take_kept_mapping(page).data, nullptr);
}

// The resident size counts what the asking process touched: a child forked after the parent asked
// reads its own, not the parent's.
TEST(ResidentBytes, CountsTheAskingProcessesOwnPages) {
  ASSERT_GT(resident_bytes(), 0u);  // the parent has asked
  const quarn_core::testing::ChildLimits limits{.cpu_seconds = 30, .wall_seconds = 60};
  const auto outcome = quarn_core::testing::run_in_child(limits, [] {
    constexpr std::size_t kBytes = std::size_t{64} << 20;
    const std::size_t before = resident_bytes();
    auto block = std::make_unique<char[]>(kBytes);
    std::memset(block.get(), 1, kBytes);
    const std::size_t after = resident_bytes();
    return std::to_string(after >= before + kBytes - (std::size_t{4} << 20)) + " (" + std::to_string(before) +
           " then " + std::to_string(after) + ")";
  });
  ASSERT_TRUE(outcome.finished) << outcome.text;
  EXPECT_EQ(outcome.text.substr(0, 1), "1") << outcome.text;
}

}  // namespace
}  // namespace quarn_core
