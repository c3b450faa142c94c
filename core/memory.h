#pragma once
// Memory between the process and the system.
//
// Giving freed memory back: the C library's heap hands memory back on its own only from its top: what
// is freed below a block still held stays with the process, and a later build or load that needs
// memory of another shape (a shard mapped apart, texts read afresh) takes new memory on top of it. A
// process that builds, then rebuilds or loads, held twice the memory of either.

#include <cstddef>

namespace quarn_core {

// The system's page size in bytes.
std::size_t page_bytes();

// Gives back to the system every whole page of freed heap memory, and the mapping kept for the next
// (see keep_mapping). For a caller that has just let go of much (a build's temporaries, a graph, the
// texts a build read): it takes milliseconds per hundred megabytes of heap. Nothing where the C
// library cannot do it.
void give_back_freed_memory();

// A mapping of at most this many bytes is kept when released, for the next that fits in it.
inline constexpr std::size_t kMaxKeptMappingBytes = std::size_t{128} << 20;

// Keeps the released private anonymous mapping [data, data + bytes) (whole pages), of which the first
// `held` bytes still have their pages, for take_kept_mapping, unmapping the one kept before; unmaps it
// at once when larger than kMaxKeptMappingBytes. Memory the system maps afresh costs a fault a page (in
// a virtual machine, more than clearing the page), while the pages of a mapping kept stay the
// process's: a process that lets go of a loaded graph and loads the graph again takes its shard's
// storage back as it was.
void keep_mapping(char* data, std::size_t bytes, std::size_t held);

struct KeptMapping {
  char* data = nullptr;  // nullptr: none
  std::size_t held = 0;  // the bytes at its start that still have their pages
};
// The kept mapping, cut to `bytes` (whole pages) where it holds that many, else none (and the kept
// one stays kept). Its bytes are whatever it held; it starts where it started, on the boundary of the
// mapping it was.
KeptMapping take_kept_mapping(std::size_t bytes);

// Has the system back the pages of [data, data + bytes) at once, as a write to each would, in one call
// rather than a page fault each: for a large array about to be filled (a decoded record list), where
// the faults cost more than the clearing (most in a virtual machine). The bytes are left as they are;
// nothing where the system cannot do it.
void prefault_for_write(void* data, std::size_t bytes);

// Has the system back, at once, the pages the C library's heap grew by since the last call, before
// its allocations reach them: for a loop that makes many small records (a graph's decoding), whose
// every new page of heap would otherwise cost a page fault. The first call only notes where the heap
// ends. Nothing where the heap does not grow at the program break.
void prefault_heap_growth();

// The memory the process holds in its pages now, in bytes; 0 where the system does not say.
std::size_t resident_bytes();

}  // namespace quarn_core
