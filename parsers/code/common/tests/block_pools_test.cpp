#include "parsers/code/common/block_pools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace quarn_ts {
namespace {

constexpr std::size_t kSlab = BlockPools::kSlabBytes;

// Blocks of every pooled size are apart, aligned, hold what is written into them, and stay so
// while others come and go.
TEST(BlockPools, BlocksOfEverySizeHoldTheirBytes) {
  BlockPools pools;
  struct Held {
    unsigned char* block;
    std::size_t bytes;
  };
  std::vector<Held> held;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t bytes = 1; bytes <= BlockPools::kLargestPooled + 64; bytes += 7) {
      auto* block = static_cast<unsigned char*>(pools.allocate(bytes));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u) << bytes;
      EXPECT_EQ(pools.owns(block), bytes <= BlockPools::kLargestPooled) << bytes;
      if (bytes <= BlockPools::kLargestPooled) {
        EXPECT_EQ(BlockPools::pooled_bytes(block), BlockPools::class_bytes(bytes));
      }
      std::memset(block, static_cast<int>(bytes & 0xFF), bytes);
      held.push_back({block, bytes});
    }
    // Every other block back, so that the next round reuses some and carves others.
    for (std::size_t i = held.size(); i-- > 0;) {
      if (i % 2 == 1) {
        pools.release(held[i].block, held[i].bytes);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  std::set<unsigned char*> starts;
  for (const Held& h : held) {
    EXPECT_TRUE(starts.insert(h.block).second);
    for (std::size_t i = 0; i < h.bytes; ++i) ASSERT_EQ(h.block[i], h.bytes & 0xFF) << h.bytes;
  }
  for (const Held& h : held) pools.release(h.block, h.bytes);
  EXPECT_EQ(pools.slab_count(), pools.empty_slab_count());  // every slab empty again
}

// Only the pools' slabs are theirs: not a block of malloc's, nor one of the stack, nor a slab once it
// is handed back to the system (where malloc may map its next large block).
TEST(BlockPools, OwnsOnlyTheBlocksOfItsSlabsMapped) {
  BlockPools pools;
  int on_stack = 0;
  EXPECT_FALSE(pools.owns(&on_stack));
  EXPECT_FALSE(pools.owns(nullptr));
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < 4 * (kSlab / 512); ++i) blocks.push_back(pools.allocate(512));
  void* from_malloc = std::malloc(64);
  EXPECT_FALSE(pools.owns(from_malloc));
  std::free(from_malloc);
  for (void* block : blocks) EXPECT_TRUE(pools.owns(block));
  for (void* block : blocks) pools.release(block, 512);
  pools.hand_back_empty();
  EXPECT_EQ(pools.slab_count(), 0u);
  for (void* block : blocks) EXPECT_FALSE(pools.owns(block));
}

// A block given back is the next one handed out of its class, so a parse reuses the memory of the
// last; blocks larger than the largest class take no slab.
TEST(BlockPools, ReusesFreedBlocksAndLeavesLargeOnesToMalloc) {
  BlockPools pools;
  void* a = pools.allocate(96);
  void* b = pools.allocate(96);
  pools.release(a, 96);
  EXPECT_EQ(pools.allocate(90), a);  // the same class of 96 bytes
  EXPECT_NE(pools.allocate(96), b);
  const std::size_t slabs = pools.slab_count();
  void* large = pools.allocate(BlockPools::kLargestPooled + 1);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(pools.slab_count(), slabs);
  pools.release(large, BlockPools::kLargestPooled + 1);
}

// A block resized keeps its bytes, in place while its class holds the new size, across classes and
// between the pools and the heap (as the runtime grows a node's list of children into the node).
TEST(BlockPools, ResizedBlocksKeepTheirBytes) {
  BlockPools pools;
  const auto filled = [](void* block, std::size_t bytes) {
    std::memset(block, 0x5A, bytes);
    return block;
  };
  const auto holds = [](void* block, std::size_t bytes) {
    const auto* at = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < bytes; ++i) {
      if (at[i] != 0x5A) return false;
    }
    return true;
  };
  void* block = filled(pools.allocate(90), 90);
  EXPECT_EQ(pools.resize(block, 90, 96), block);
  const std::size_t sizes[] = {200, 500, 4000, 70000, 600, 40};
  std::size_t bytes = 90;
  for (std::size_t next : sizes) {
    block = pools.resize(block, bytes, next);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(holds(block, std::min(bytes, next))) << bytes << " to " << next;
    bytes = next;
    filled(block, bytes);
  }
  pools.release(block, bytes);
  EXPECT_EQ(pools.slab_count(), pools.empty_slab_count());
}

// The memory of a large tree goes back to the system once the tree is freed, beyond the slabs kept
// for the next parse; a full slab that gets a block back hands it out again before a new slab is made.
TEST(BlockPools, EmptySlabsAreKeptUpToTheBoundAndHandedBackBeyondIt) {
  BlockPools pools;
  const std::size_t per_slab = kSlab / 128;  // more than a slab of 128-byte blocks holds
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < (BlockPools::kKeptEmptySlabs + 40) * per_slab; ++i) {
    blocks.push_back(pools.allocate(128));
  }
  const std::size_t slabs = pools.slab_count();
  EXPECT_GT(slabs, BlockPools::kKeptEmptySlabs + 30);
  EXPECT_EQ(pools.empty_slab_count(), 0u);

  pools.release(blocks.front(), 128);
  EXPECT_EQ(pools.allocate(128), blocks.front());  // from the full first slab, not a new one
  EXPECT_EQ(pools.slab_count(), slabs);

  for (void* block : blocks) pools.release(block, 128);
  EXPECT_EQ(pools.empty_slab_count(), BlockPools::kKeptEmptySlabs);
  EXPECT_EQ(pools.slab_count(), BlockPools::kKeptEmptySlabs);
  // A kept slab serves the next class asked for.
  void* other = pools.allocate(48);
  EXPECT_EQ(pools.slab_count(), BlockPools::kKeptEmptySlabs);
  pools.release(other, 48);
}

// A parse that will take about as much as the tree before it held finds that tree's slabs kept; the
// next, smaller one hands back those it will not need.
TEST(BlockPools, TheBoundFollowsTheParseAboutToBegin) {
  BlockPools pools;
  const std::size_t slabs = 3 * BlockPools::kKeptEmptySlabs;
  pools.keep_empty_for(2 * slabs * kSlab);
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < slabs * (kSlab / 128); ++i) blocks.push_back(pools.allocate(128));
  const std::size_t mapped = pools.slab_count();
  EXPECT_GT(mapped, slabs);
  for (void* block : blocks) pools.release(block, 128);
  EXPECT_EQ(pools.empty_slab_count(), mapped);

  pools.keep_empty_for(slabs * kSlab);
  EXPECT_EQ(pools.slab_count(), slabs);
  blocks.clear();
  for (std::size_t i = 0; i < slabs * (kSlab / 128) / 2; ++i) blocks.push_back(pools.allocate(128));
  EXPECT_EQ(pools.slab_count(), slabs);  // nothing mapped anew
  for (void* block : blocks) pools.release(block, 128);

  pools.keep_empty_for(kSlab);
  EXPECT_EQ(pools.empty_slab_count(), BlockPools::kKeptEmptySlabs);
  EXPECT_EQ(pools.slab_count(), BlockPools::kKeptEmptySlabs);

  // Done parsing: nothing is kept, and a slab a block still holds stays.
  void* held = pools.allocate(128);
  pools.hand_back_empty();
  EXPECT_EQ(pools.empty_slab_count(), 0u);
  EXPECT_EQ(pools.slab_count(), 1u);
  pools.release(held, 128);
  EXPECT_EQ(pools.empty_slab_count(), 1u);  // kept again, up to the least bound, for the next parse
}

}  // namespace
}  // namespace quarn_ts
