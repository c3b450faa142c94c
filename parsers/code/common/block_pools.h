#pragma once
// Pools for the parser runtime's small blocks. Nearly every block the runtime asks for is a subtree
// of 72 to 160 bytes, made and freed by the million in each parse; through the C library's malloc,
// whose heap the build's own long-lived allocations fragment, finding and freeing them cost a fifth
// of a build. Here every size class has slabs of its own, carved in order and refilled from the
// blocks freed in them, so that the runtime's blocks stay together whatever else the process holds.
//
// A slab whose blocks are all free again is kept for reuse, up to a bound, and beyond it handed
// back to the system. The bound is set for each parse by the caller (from the size of its text and the
// process's memory): the slabs a large tree leaves serve the next parses as far as they need them.
// Blocks larger than the largest class come from malloc. A block carries nothing beside what it
// holds: its slab, found from its address, knows its size, and `owns` tells a pooled block from any
// other (the runtime's allocator hook keeps a header only on the blocks malloc gives).
//
// Private to this module: the host process's own malloc is never replaced. The runtime's allocator
// hook serves every thread, while the module parses only under the interpreter lock, one call at a
// time: a spin lock, never contended then and nearly free, keeps the pools sound should a block ever
// be taken or given back on two threads at once.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quarn_ts {

class BlockPools {
 public:
  // Sizes up to this many bytes are pooled, in classes of kClassBytes: what the runtime keeps in its
  // blocks needs no wider alignment than a pointer's, and its subtrees are a pointer per child and 72
  // bytes, so that classes of 8 bytes fit them exactly.
  static constexpr std::size_t kLargestPooled = 512;
  static constexpr std::size_t kClassBytes = 8;
  // Each slab holds blocks of one class; it is aligned to its size, so a block finds its slab by
  // clearing the low bits of its address.
  static constexpr std::size_t kSlabBytes = std::size_t{64} << 10;
  // Empty slabs kept for reuse before any is handed back, at the least: a megabyte, about the tree of
  // a 16 KB text. More would sit on top of every parse a build holds while it parses small files.
  static constexpr std::size_t kKeptEmptySlabs = 16;
  // Slabs mapped from the system at once (two megabytes).
  static constexpr std::size_t kSlabsPerMapping = 32;

  BlockPools() = default;
  ~BlockPools();
  BlockPools(const BlockPools&) = delete;
  BlockPools& operator=(const BlockPools&) = delete;

  // The bytes of the class a pooled block of `bytes` bytes falls in: what such a block holds.
  static constexpr std::size_t class_bytes(std::size_t bytes) { return (class_of(bytes) + 1) * kClassBytes; }

  // A block of at least `bytes` bytes aligned to 8; null only when the system has no memory left.
  void* allocate(std::size_t bytes);
  // Gives back a block `allocate(bytes)` returned, with the same `bytes`.
  void release(void* block, std::size_t bytes);
  // A block of at least `bytes` bytes that holds the first min(old_bytes, bytes) bytes of `block`,
  // which allocate(old_bytes) returned: `block` itself when both sizes fall in one class. Null, with
  // `block` as it was, only when the system has no memory left.
  void* resize(void* block, std::size_t old_bytes, std::size_t bytes);

  // From now on keeps as many empty slabs as `bytes` fill, or kKeptEmptySlabs if that is more, and
  // hands back those beyond now: for a parse about to take about `bytes`, which would otherwise map
  // again the slabs the tree before it left.
  void keep_empty_for(std::size_t bytes);
  // The bytes of the empty slabs kept now at the most (see keep_empty_for).
  std::size_t kept_empty_bytes() const { return kept_empty_limit_ * kSlabBytes; }
  // Hands back every empty slab kept, and from now on keeps kKeptEmptySlabs: for a caller done
  // parsing, whose memory must go back while no tree is left to make.
  void hand_back_empty();

  // Whether `block` lies in one of the pools' slabs: true of every block `allocate` handed out of
  // them and not given back, false of one malloc gave, of any address outside the process's blocks
  // and of a slab handed back to the system. Safe on any thread beside the pools' own calls.
  bool owns(const void* block) const;
  // The bytes a block `owns` is true of holds: those of its class.
  static std::size_t pooled_bytes(const void* block);

  // Slabs in use or kept, for tests.
  std::size_t slab_count() const { return slab_count_; }
  std::size_t empty_slab_count() const { return empty_count_; }

 private:
  struct Slab;
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr std::size_t kClassCount = kLargestPooled / kClassBytes;

  static constexpr std::size_t class_of(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kClassBytes; }
  static Slab* slab_of(const void* block);

  // The slabs mapped, a bit each, in bitmaps of the regions of the address space they lie in: few,
  // since the system maps near what it mapped before. A mapping in a region beyond the last is not
  // taken, and its blocks come from malloc instead.
  static constexpr unsigned kSlabShift = 16;
  static constexpr unsigned kRegionShift = 32;  // 4 GiB regions
  static constexpr std::size_t kSlabsPerRegion = std::size_t{1} << (kRegionShift - kSlabShift);
  static constexpr std::size_t kMaxRegions = 16;
  struct Region {
    std::atomic<std::uintptr_t> number{0};
    std::atomic<std::uint64_t>* bits = nullptr;  // kSlabsPerRegion bits, set for the slabs mapped
  };
  static_assert(kSlabBytes == std::size_t{1} << kSlabShift);
  // The region `address` lies in; null when none has been added for it.
  const Region* region_of(std::uintptr_t address) const;
  // The word and bit of `slab`'s region's bitmap; null when no region holds it.
  std::atomic<std::uint64_t>* slab_word(const void* slab, std::uint64_t& bit) const;
  // The same, adding the slab's region when none holds it; null when every region is taken.
  std::atomic<std::uint64_t>* slab_word_adding(const void* slab, std::uint64_t& bit);
  // Marks `count` slabs from `first` as mapped or not; false when one of them lies beyond the regions.
  bool mark_slabs(char* first, std::size_t count, bool mapped);

  class Locked;

  void* allocate_in(std::size_t size_class);
  Slab* take_slab(std::size_t size_class);
  Slab* map_slab();
  void link_open(Slab* slab);
  void unlink_open(Slab* slab);
  void retire(Slab* slab);
  // Hands back the most recently emptied slabs until `count` are left.
  void hand_back_empty_beyond(std::size_t count);
  void free_slab(Slab* slab);

  // Per class: the slabs that have a free block or room left, most recently opened first.
  Slab* open_[kClassCount] = {};
  Slab* empty_ = nullptr;  // kept empty slabs, most recently emptied first
  std::size_t empty_count_ = 0;
  std::size_t kept_empty_limit_ = kKeptEmptySlabs;
  std::size_t slab_count_ = 0;
  char* unused_ = nullptr;  // slabs mapped and never taken, unused_slabs_ of them
  std::size_t unused_slabs_ = 0;
  Region regions_[kMaxRegions];
  std::atomic<std::size_t> region_count_{0};
  std::atomic_flag busy_;
};

}  // namespace quarn_ts
