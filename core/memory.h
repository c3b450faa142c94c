#pragma once
// Giving freed memory back to the system. The C library's heap hands memory back on its own only
// from its top: what is freed below a block still held stays with the process, and a later build or
// load that needs memory of another shape (a shard mapped apart, texts read afresh) takes new memory
// on top of it. A process that builds, then rebuilds or loads, held twice the memory of either.

namespace quarn_core {

// Gives back to the system every whole page of freed heap memory. For a caller that has just let go
// of much (a build's temporaries, a graph, the texts a build read): it takes milliseconds per hundred
// megabytes of heap. Nothing where the C library cannot do it.
void give_back_freed_memory();

}  // namespace quarn_core
