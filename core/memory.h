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

// Gives back to the system every whole page of freed heap memory. For a caller that has just let go
// of much (a build's temporaries, a graph, the texts a build read): it takes milliseconds per hundred
// megabytes of heap. Nothing where the C library cannot do it.
void give_back_freed_memory();

// Has the system back the pages of [data, data + bytes) at once, as a write to each would, in one call
// rather than a page fault each: for a large array about to be filled (a decoded record list), where
// the faults cost more than the clearing (most in a virtual machine). The bytes are left as they are;
// nothing where the system cannot do it.
void prefault_for_write(void* data, std::size_t bytes);

// The memory the process holds in its pages now, in bytes; 0 where the system does not say.
std::size_t resident_bytes();

}  // namespace quarn_core
