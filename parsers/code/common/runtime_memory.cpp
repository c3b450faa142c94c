#include "parsers/code/common/runtime_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <tree_sitter/api.h>

#include "core/memory.h"
#include "parsers/code/common/block_pools.h"

// The patched runtime's (third_party/patches/tree-sitter-dense-parse-table.patch): frees the dense
// rows of every language's parse table, while no parse runs on any thread.
extern "C" void ts_language__release_small_rows(void);

namespace quarn_ts {
namespace {

// The header of a block from malloc: the bytes it holds for the runtime. What the runtime and the
// grammars keep in their blocks needs no wider alignment than a pointer's or a 64-bit number's, so the
// header is that wide. The pools' blocks carry none: most blocks are subtrees of 72 to 160 bytes, and
// a header on each, with classes of 16 bytes, took 6 of the 66 MiB the parse of a 0.7 MB Python file
// took.
constexpr std::size_t kHeader = sizeof(std::size_t);
static_assert(kHeader % alignof(void*) == 0 && kHeader % alignof(std::uint64_t) == 0 &&
              kHeader % alignof(double) == 0);

// What the runtime holds for the calling thread: the bytes of the blocks the thread took less those
// it gave back (a block taken on one thread may go back on another), the most since the last parse
// began, and how often the system refused a block.
struct HeldMemory {
  std::int64_t held = 0;
  std::int64_t peak = 0;
  std::uint64_t refusals = 0;
};
thread_local HeldMemory memory;

// The address space each parsing thread keeps back for a refusal: mapped but never touched until a
// refusal, so that it takes no memory, only room the system counts. A block the system refuses is
// carved out of it instead: room no other thread and no other allocator of the process can take
// first, whatever they ask for meanwhile. A parse holds enough for the largest block it may ask
// for, a list of a pointer per byte of its text grown by doubling, and at least kReserveBytes.
constexpr std::size_t kReserveBytes = std::size_t{64} << 20;
constexpr std::size_t kReservePerTextByte = 2 * sizeof(void*);
// Blocks carved out of the reserve keep the alignment the pools and malloc give.
constexpr std::size_t kCarvedAlignment = 16;

class Reserve {
 public:
  Reserve() = default;
  Reserve(const Reserve&) = delete;
  Reserve& operator=(const Reserve&) = delete;
  ~Reserve() { give_back(); }

  // Holds at least `bytes`; false when the system has not that much room left.
  bool hold(std::size_t bytes) {
    if (base_ != nullptr && size_ >= bytes) return true;
    give_back();
    void* base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return false;
    base_ = static_cast<char*>(base);
    size_ = bytes;
    return true;
  }

  // Holds `bytes` again after a parse that needed more or that carved blocks out of it, so that
  // neither its room nor the memory of its touched pages is kept from others. A reserve with a
  // carved block still taken stays as it is.
  void renew(std::size_t bytes) {
    if (base_ == nullptr || carved_blocks_ != 0 || (size_ <= bytes && !touched_)) return;
    give_back();
    hold(bytes);
  }

  // A block of `bytes` out of the reserve's room; null when it has not that much left.
  void* carve(std::size_t bytes) {
    const std::size_t start = (used_ + kCarvedAlignment - 1) / kCarvedAlignment * kCarvedAlignment;
    if (base_ == nullptr || start > size_ || bytes > size_ - start) return nullptr;
    used_ = start + bytes;
    last_ = start;
    ++carved_blocks_;
    touched_ = true;
    return base_ + start;
  }

  bool holds(const void* block) const {
    const char* at = static_cast<const char*>(block);
    return base_ != nullptr && at >= base_ && at < base_ + size_;
  }

  // Gives back a carved block: the last one carved leaves its room to the next, and the whole room
  // is free again once no carved block is taken.
  void release(void* block) {
    if (static_cast<char*>(block) - base_ == static_cast<std::ptrdiff_t>(last_)) used_ = last_;
    if (--carved_blocks_ == 0) used_ = 0;
  }

  // The last block carved grown or shrunk where it lies; false when it is not the last or the room
  // is too small.
  bool resize_in_place(void* block, std::size_t bytes) {
    if (static_cast<char*>(block) - base_ != static_cast<std::ptrdiff_t>(last_) || bytes > size_ - last_) return false;
    used_ = last_ + bytes;
    return true;
  }

  void give_back() {
    if (base_ != nullptr) ::munmap(base_, size_);
    base_ = nullptr;
    size_ = 0;
    used_ = 0;
    last_ = 0;
    touched_ = false;
  }

 private:
  char* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t used_ = 0;  // the room carved, from the start
  std::size_t last_ = 0;  // where the last block carved begins
  std::size_t carved_blocks_ = 0;
  bool touched_ = false;
};
thread_local Reserve reserve;

// Where the runtime's blocks come from and go back to, behind the counting: pools of its small sizes,
// the C library's heap for larger ones. Made once and never destroyed, so that a block may still go
// back while the process ends. Under AddressSanitizer every block comes from its malloc, which checks
// each access to it: in the pools the runtime's blocks would be hidden from it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

BlockPools& pools() {
  static BlockPools* const pools = new BlockPools;
  return *pools;
}

// A parse's tree takes some tens of bytes per byte of its text: about as much of the empty slabs the
// trees before it left is kept for it.
constexpr std::size_t kTreeBytesPerTextByte = 64;

// a * b, or the largest size where that overflows: a size no block can have.
std::size_t saturating_product(std::size_t a, std::size_t b) {
  std::size_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::size_t>::max() : product;
}

// What the process's resident size would have peaked at so far had no empty slab been kept: the most
// of what it held beside the kept slabs as a parse began and as a tree was deleted. (Measured, not
// counted: what the runtime takes from the heap may reuse memory the process already holds.) Empty
// slabs are kept within the room below it: a slab handed back is mapped and faulted in again by the
// next tree that needs it, page by page, which cost a build of many files a third of its parse time;
// kept there, it costs no memory the process would not have taken anyway.
std::atomic<std::size_t> peak_without_kept{0};

// What the calling thread's last parse expected its tree to take (kTreeBytesPerTextByte a byte).
thread_local std::size_t expected_tree_bytes = 0;

// What the process holds beside the empty slabs kept.
std::size_t resident_beside_kept() {
  const std::size_t kept = pools().empty_slab_count() * BlockPools::kSlabBytes;
  const std::size_t resident = quarn_core::resident_bytes();
  return resident > kept ? resident - kept : 0;
}

void raise_peak_without_kept(std::size_t bytes) {
  std::size_t peak = peak_without_kept.load(std::memory_order_relaxed);
  while (peak < bytes && !peak_without_kept.compare_exchange_weak(peak, bytes, std::memory_order_relaxed)) {
  }
}

// The empty slabs' bytes that may be kept while the process holds `beside` beside them.
std::size_t room_below_peak(std::size_t beside) {
  raise_peak_without_kept(beside);
  return peak_without_kept.load(std::memory_order_relaxed) - beside;
}

// Whether a block was ever carved out of a reserve. Until one was, no block given back or resized
// can lie in one, and the thread's reserve is not looked at: a thread-local with a destructor, it is
// reached through a lookup and a check of its construction on every call (1% of a build).
std::atomic<bool> reserve_ever_carved{false};

bool in_reserve(const void* block) {
  return reserve_ever_carved.load(std::memory_order_relaxed) && reserve.holds(block);
}

// A block the system refused: the parse under way is out of memory and stops at its next check, and
// until then its blocks come from the reserve when the system has none.
void* carved_after_refusal(std::size_t bytes) {
  ++memory.refusals;
  reserve_ever_carved.store(true, std::memory_order_relaxed);
  void* block = reserve.carve(bytes);
  if (block == nullptr) {
    // The reserve holds the largest block a parse asks for and what it takes until it stops; the
    // runtime cannot take a refusal.
    std::fputs("tree-sitter runtime: out of memory with its reserve spent\n", stderr);
    std::abort();
  }
  return block;
}

// A block of `bytes` from malloc, or from the reserve when the system refuses it.
void* any_block(std::size_t bytes) {
  void* block = std::malloc(bytes);
  return block != nullptr ? block : carved_after_refusal(bytes);
}

void give_back_any_block(void* block) {
  if (in_reserve(block)) {
    reserve.release(block);
  } else {
    std::free(block);
  }
}

// `block` of `old_bytes` as a block of `bytes` holding its first bytes: resized where it lies when
// it can be, else moved.
void* any_resized_block(void* block, std::size_t old_bytes, std::size_t bytes) {
  if (in_reserve(block)) {
    if (reserve.resize_in_place(block, bytes)) return block;
  } else if (void* resized = std::realloc(block, bytes); resized != nullptr) {
    return resized;
  }
  void* moved = any_block(bytes);
  std::memcpy(moved, block, std::min(old_bytes, bytes));
  give_back_any_block(block);
  return moved;
}

// The bytes a block asked for as `size` holds: its class's when the pools have one, so that a block
// holds as much whichever way it was taken.
std::size_t payload_bytes(std::size_t size) {
  return size <= BlockPools::kLargestPooled ? BlockPools::class_bytes(size) : size;
}

// The block's bytes with its header; past any block's size when `size` has no room for the header,
// so that the system refuses it.
std::size_t with_header(std::size_t size) {
  return size > std::numeric_limits<std::size_t>::max() - kHeader ? std::numeric_limits<std::size_t>::max()
                                                                   : size + kHeader;
}

// What a block holding `payload` bytes counts: a block the pools could hold counts as their block
// does, whether or not it came from them, and a larger one with its header; so the count is the same
// in every build of the module (under AddressSanitizer every block comes from malloc).
std::size_t counted_bytes(std::size_t payload) {
  return payload <= BlockPools::kLargestPooled ? payload : with_header(payload);
}

void count(std::size_t payload) {
  memory.held += static_cast<std::int64_t>(counted_bytes(payload));
  if (memory.held > memory.peak) memory.peak = memory.held;
}

void uncount(std::size_t payload) { memory.held -= static_cast<std::int64_t>(counted_bytes(payload)); }

bool is_pooled(const void* payload) { return kPooled && pools().owns(payload); }

// A block from malloc (or the reserve) begins with a header holding its payload's bytes.
void* headed(void* block, std::size_t payload) {
  *static_cast<std::size_t*>(block) = payload;
  count(payload);
  return static_cast<char*>(block) + kHeader;
}

void* block_of(void* payload) { return static_cast<char*>(payload) - kHeader; }

std::size_t header_payload(const void* payload) {
  return *reinterpret_cast<const std::size_t*>(static_cast<const char*>(payload) - kHeader);
}

void* runtime_malloc(std::size_t size) {
  const std::size_t payload = payload_bytes(size);
  if (kPooled && size <= BlockPools::kLargestPooled) {
    if (void* block = pools().allocate(size); block != nullptr) {
      count(payload);
      return block;
    }
    // The pools could map no slab: malloc, or the reserve, may still have the block.
  }
  return headed(any_block(with_header(payload)), payload);
}

void* runtime_calloc(std::size_t count, std::size_t size) {
  const std::size_t total = saturating_product(count, size);
  void* payload = runtime_malloc(total);
  std::memset(payload, 0, total);
  return payload;
}

void runtime_free(void* payload) {
  if (payload == nullptr) return;
  if (is_pooled(payload)) {
    const std::size_t bytes = BlockPools::pooled_bytes(payload);
    uncount(bytes);
    pools().release(payload, bytes);
    return;
  }
  uncount(header_payload(payload));
  give_back_any_block(block_of(payload));
}

void* runtime_realloc(void* payload, std::size_t size) {
  if (payload == nullptr) return runtime_malloc(size);
  const bool pooled = is_pooled(payload);
  const std::size_t old_payload = pooled ? BlockPools::pooled_bytes(payload) : header_payload(payload);
  const std::size_t new_payload = payload_bytes(size);
  if (new_payload == old_payload) return payload;
  if (!pooled && (!kPooled || size > BlockPools::kLargestPooled)) {
    // From malloc to malloc: resized where it lies when the heap can.
    uncount(old_payload);
    return headed(any_resized_block(block_of(payload), with_header(old_payload), with_header(new_payload)), new_payload);
  }
  if (pooled && size <= BlockPools::kLargestPooled) {
    if (void* resized = pools().resize(payload, old_payload, size); resized != nullptr) {
      uncount(old_payload);
      count(new_payload);
      return resized;
    }
  }
  // Between the pools and malloc, or the pools could map no slab: moved by the allocator's own ways.
  void* moved = runtime_malloc(size);
  std::memcpy(moved, payload, std::min(old_payload, new_payload));
  runtime_free(payload);
  return moved;
}

void set_hook_once() {
  static const bool set = [] {
    ts_set_allocator(runtime_malloc, runtime_calloc, runtime_realloc, runtime_free);
    return true;
  }();
  (void)set;
}

}  // namespace

ParseMemory::ParseMemory(std::uint64_t limit_bytes, std::size_t text_bytes)
    : start_(memory.held), limit_(limit_bytes), refusals_at_start_(memory.refusals) {
  set_hook_once();
  memory.peak = memory.held;
  const std::size_t reserve_bytes =
      text_bytes > (std::numeric_limits<std::size_t>::max() - kReserveBytes) / kReservePerTextByte
          ? std::numeric_limits<std::size_t>::max()
          : std::max(kReserveBytes, text_bytes * kReservePerTextByte);
  ready_ = reserve.hold(reserve_bytes);
  expected_tree_bytes = saturating_product(text_bytes, kTreeBytesPerTextByte);
  if (kPooled) pools().keep_empty_for(std::max(expected_tree_bytes, room_below_peak(resident_beside_kept())));
}

ParseMemory::~ParseMemory() { reserve.renew(kReserveBytes); }

void delete_tree(TSTree* tree) {
  if (tree == nullptr) return;
  if (!kPooled) {
    ts_tree_delete(tree);
    return;
  }
  // The process holds the tree now whether or not slabs are kept; once it is gone, the slabs it leaves
  // are kept within the room below that, before anything else the caller makes takes the room, and
  // at least as many as its parse expected to need, for the next parse to take (which keeps only what
  // it expects to need in turn). The room alone leaves out the slabs the parse emptied before its end
  // (its stacks, the subtrees it dropped): in a build, whose results grow from file to file, those
  // went back after every file and the next parse mapped and faulted in as many again (a quarter of
  // a build's page faults). The slabs the deletion empties beyond the bound in force go back
  // together once it is done, as runs of neighbours, not one by one as they empty.
  raise_peak_without_kept(resident_beside_kept());
  const std::size_t kept_bytes = pools().kept_empty_bytes();
  pools().keep_empty_for(std::numeric_limits<std::size_t>::max());
  ts_tree_delete(tree);
  pools().keep_empty_for(kept_bytes);
  pools().keep_empty_for(std::max(expected_tree_bytes, room_below_peak(resident_beside_kept())));
}

void hand_back_kept_blocks() {
  if (kPooled) pools().hand_back_empty();
  // The dense rows of the parse tables the runtime made (1.4 MB for Python's, 1.1 MB for C's): a build
  // holds its graph after its parses, and the next parse makes them again in about a millisecond.
  // The module parses on one thread at a time, so no parse runs now.
  ts_language__release_small_rows();
}

bool ParseMemory::exhausted() const { return memory.refusals != refusals_at_start_ || peak_bytes() > limit_; }

std::uint64_t ParseMemory::peak_bytes() const { return static_cast<std::uint64_t>(memory.peak - start_); }

}  // namespace quarn_ts
