#include "parsers/code/common/block_pools.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "core/memory.h"

namespace quarn_ts {

// The head of a slab, at its start; its blocks follow.
struct BlockPools::Slab {
  std::uint32_t size_class;
  std::uint32_t block_bytes;
  std::uint32_t capacity;  // blocks the slab holds
  std::uint32_t used;      // blocks handed out and not given back
  char* uncarved;         // the first block never handed out; blocks after it are untouched memory
  FreeBlock* free;        // blocks given back, to be handed out first
  Slab* previous;         // neighbours in the class's open list, or in the list of kept empty slabs
  Slab* next;
  bool open;              // in its class's open list
};

namespace {

// The slab's head, rounded up so that its blocks start aligned to their class size.
constexpr std::size_t kHeadBytes = 64;
static_assert(kHeadBytes % BlockPools::kClassBytes == 0);

// `count` slabs of fresh memory aligned to kSlabBytes: a slab more is mapped and the ends that overhang
// the aligned part are unmapped.
char* map_aligned_slabs(std::size_t count) {
  constexpr std::size_t size = BlockPools::kSlabBytes;
  const std::size_t bytes = count * size;
  void* mapped = ::mmap(nullptr, bytes + size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + size - 1) & ~(size - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::uintptr_t tail = start + bytes + size - (aligned + bytes);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  return reinterpret_cast<char*>(aligned);
}

}  // namespace

class BlockPools::Locked {
 public:
  explicit Locked(std::atomic_flag& busy) : busy_(busy) {
    while (busy_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~Locked() { busy_.clear(std::memory_order_release); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  std::atomic_flag& busy_;
};

BlockPools::~BlockPools() {
  hand_back_empty_beyond(0);
  if (unused_slabs_ > 0) ::munmap(unused_, unused_slabs_ * kSlabBytes);
  for (Region& region : regions_) delete[] region.bits;
}

BlockPools::Slab* BlockPools::slab_of(const void* block) {
  return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(block) & ~(kSlabBytes - 1));
}

const BlockPools::Region* BlockPools::region_of(std::uintptr_t address) const {
  const std::uintptr_t number = address >> kRegionShift;
  const std::size_t count = region_count_.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < count; ++i) {
    if (regions_[i].number.load(std::memory_order_relaxed) == number) return &regions_[i];
  }
  return nullptr;
}

bool BlockPools::owns(const void* block) const {
  std::uint64_t bit = 0;
  const std::atomic<std::uint64_t>* word = slab_word(block, bit);
  return word != nullptr && (word->load(std::memory_order_relaxed) & bit) != 0;
}

std::size_t BlockPools::pooled_bytes(const void* block) { return slab_of(block)->block_bytes; }

std::atomic<std::uint64_t>* BlockPools::slab_word(const void* slab, std::uint64_t& bit) const {
  const auto address = reinterpret_cast<std::uintptr_t>(slab);
  const std::size_t index = (address >> kSlabShift) & (kSlabsPerRegion - 1);
  bit = std::uint64_t{1} << (index % 64);
  const Region* region = region_of(address);
  return region != nullptr ? &region->bits[index / 64] : nullptr;
}

std::atomic<std::uint64_t>* BlockPools::slab_word_adding(const void* slab, std::uint64_t& bit) {
  if (std::atomic<std::uint64_t>* word = slab_word(slab, bit)) return word;
  const std::size_t count = region_count_.load(std::memory_order_relaxed);
  if (count == kMaxRegions) return nullptr;
  Region& region = regions_[count];
  region.bits = new (std::nothrow) std::atomic<std::uint64_t>[kSlabsPerRegion / 64]();
  if (region.bits == nullptr) return nullptr;
  region.number.store(reinterpret_cast<std::uintptr_t>(slab) >> kRegionShift, std::memory_order_relaxed);
  region_count_.store(count + 1, std::memory_order_release);  // published with its bitmap
  return slab_word(slab, bit);
}

bool BlockPools::mark_slabs(char* first, std::size_t count, bool mapped) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t bit = 0;
    char* slab = first + i * kSlabBytes;
    std::atomic<std::uint64_t>* word = mapped ? slab_word_adding(slab, bit) : slab_word(slab, bit);
    if (word == nullptr) return false;
    if (mapped) {
      word->fetch_or(bit, std::memory_order_relaxed);
    } else {
      word->fetch_and(~bit, std::memory_order_relaxed);
    }
  }
  return true;
}

void* BlockPools::allocate(std::size_t bytes) {
  if (bytes > kLargestPooled) return std::malloc(bytes);
  const Locked locked(busy_);
  return allocate_in(class_of(bytes));
}

void* BlockPools::resize(void* block, std::size_t old_bytes, std::size_t bytes) {
  if (old_bytes > kLargestPooled && bytes > kLargestPooled) return std::realloc(block, bytes);
  if (old_bytes <= kLargestPooled && bytes <= kLargestPooled && class_of(old_bytes) == class_of(bytes)) {
    return block;
  }
  void* moved = allocate(bytes);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, std::min(old_bytes, bytes));
  release(block, old_bytes);
  return moved;
}

void* BlockPools::allocate_in(std::size_t size_class) {
  Slab* slab = open_[size_class];
  if (slab == nullptr) {
    slab = take_slab(size_class);
    if (slab == nullptr) return nullptr;
    link_open(slab);
  }
  void* block;
  if (slab->free != nullptr) {
    block = slab->free;
    slab->free = slab->free->next;
  } else {
    block = slab->uncarved;
    slab->uncarved += slab->block_bytes;
  }
  if (++slab->used == slab->capacity) unlink_open(slab);  // full: nothing left to hand out
  return block;
}

void BlockPools::release(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  if (bytes > kLargestPooled) {
    std::free(block);
    return;
  }
  const Locked locked(busy_);
  Slab* slab = slab_of(block);
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = slab->free;
  slab->free = freed;
  const bool was_full = slab->used == slab->capacity;
  if (--slab->used == 0) {
    retire(slab);
  } else if (was_full) {
    link_open(slab);
  }
}

BlockPools::Slab* BlockPools::take_slab(std::size_t size_class) {
  static_assert(sizeof(Slab) <= kHeadBytes);
  Slab* slab = empty_;
  if (slab != nullptr) {
    empty_ = slab->next;
    --empty_count_;
  } else {
    slab = map_slab();
    if (slab == nullptr) return nullptr;
    ++slab_count_;
    // A slab never used is backed whole at once, not a page fault each as its blocks are carved: in a
    // virtual machine a fault took 12 us, a page backed in bulk 1.
    quarn_core::prefault_for_write(slab, kSlabBytes);
  }
  const auto block_bytes = static_cast<std::uint32_t>((size_class + 1) * kClassBytes);
  *slab = Slab{.size_class = static_cast<std::uint32_t>(size_class),
               .block_bytes = block_bytes,
               .capacity = static_cast<std::uint32_t>((kSlabBytes - kHeadBytes) / block_bytes),
               .used = 0,
               .uncarved = reinterpret_cast<char*>(slab) + kHeadBytes,
               .free = nullptr,
               .previous = nullptr,
               .next = nullptr,
               .open = false};
  return slab;
}

// A slab never used yet. Slabs are mapped kSlabsPerMapping at a time: each mapping, and each trim of
// its ends to the alignment, costs a system call whose flush of other processors' address caches took
// as long, in a virtual machine, as parsing a small file; the slabs not taken yet are never touched,
// so they take no memory.
BlockPools::Slab* BlockPools::map_slab() {
  if (unused_slabs_ == 0) {
    char* mapped = map_aligned_slabs(kSlabsPerMapping);
    if (mapped == nullptr) return nullptr;
    if (!mark_slabs(mapped, kSlabsPerMapping, true)) {
      mark_slabs(mapped, kSlabsPerMapping, false);
      ::munmap(mapped, kSlabsPerMapping * kSlabBytes);
      return nullptr;
    }
    unused_ = mapped;
    unused_slabs_ = kSlabsPerMapping;
  }
  auto* slab = reinterpret_cast<Slab*>(unused_);
  unused_ += kSlabBytes;
  --unused_slabs_;
  return slab;
}

void BlockPools::link_open(Slab* slab) {
  Slab*& head = open_[slab->size_class];
  slab->previous = nullptr;
  slab->next = head;
  if (head != nullptr) head->previous = slab;
  head = slab;
  slab->open = true;
}

void BlockPools::unlink_open(Slab* slab) {
  if (slab->previous != nullptr) {
    slab->previous->next = slab->next;
  } else {
    open_[slab->size_class] = slab->next;
  }
  if (slab->next != nullptr) slab->next->previous = slab->previous;
  slab->open = false;
}

// A slab none of whose blocks is handed out: kept for the next slab of any class, or handed back.
void BlockPools::retire(Slab* slab) {
  if (slab->open) unlink_open(slab);
  if (empty_count_ >= kept_empty_limit_) {
    free_slab(slab);
    return;
  }
  slab->next = empty_;
  empty_ = slab;
  ++empty_count_;
}

void BlockPools::keep_empty_for(std::size_t bytes) {
  const Locked locked(busy_);
  kept_empty_limit_ = std::max(kKeptEmptySlabs, bytes / kSlabBytes);
  hand_back_empty_beyond(kept_empty_limit_);
}

void BlockPools::hand_back_empty() {
  const Locked locked(busy_);
  kept_empty_limit_ = kKeptEmptySlabs;
  hand_back_empty_beyond(0);
}

void BlockPools::hand_back_empty_beyond(std::size_t count) {
  // In runs of neighbouring slabs, a system call a run rather than a slab: each call flushes the other
  // processors' address caches, which in a virtual machine took 65 to 100 us, and a build of many
  // files handed back a thousand slabs (the slabs of a mapping lie side by side).
  constexpr std::size_t kBatch = 64;
  char* batch[kBatch];
  while (empty_count_ > count) {
    std::size_t taken = 0;
    while (empty_count_ > count && taken < kBatch) {
      batch[taken++] = reinterpret_cast<char*>(empty_);
      empty_ = empty_->next;
      --empty_count_;
    }
    std::sort(batch, batch + taken);
    for (std::size_t run = 0; run < taken;) {
      std::size_t end = run + 1;
      while (end < taken && batch[end] == batch[end - 1] + kSlabBytes) ++end;
      mark_slabs(batch[run], end - run, false);
      ::munmap(batch[run], (end - run) * kSlabBytes);
      slab_count_ -= end - run;
      run = end;
    }
  }
}

void BlockPools::free_slab(Slab* slab) {
  mark_slabs(reinterpret_cast<char*>(slab), 1, false);
  ::munmap(slab, kSlabBytes);
  --slab_count_;
}

}  // namespace quarn_ts
