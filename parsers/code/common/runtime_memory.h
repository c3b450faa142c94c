#pragma once
// The tree-sitter runtime's memory. The runtime takes every block through its allocator hook, which
// this module sets: the one place that counts what the runtime holds, so that a parse can be held to
// a limit, and that keeps an allocation the system refuses from ending the process.
//
// A block counts the bytes of its pool's size class, or beyond the classes its size and the 8-byte
// header that holds it, so that the count needs nothing of the C library (whose usable sizes differ
// from one library to the next) and is the same on every machine. The runtime uses a block it asked
// for without checking it, so a refusal must not reach it: each thread that parses keeps a reserve of
// address space, out of which a block the system refuses is carved; the parse under way is then out
// of memory, stops at its next check and gives no tree, and once its blocks are given back the reserve
// is mapped anew for the next parse.

#include <cstddef>
#include <cstdint>

#include <tree_sitter/api.h>

namespace quarn_ts {

// The runtime memory of one parse of the calling thread (one at a time), while it lives: the most
// the runtime held beyond what it held when the scope began. The first scope sets the hook, before
// the runtime allocates anything.
class ParseMemory {
 public:
  ParseMemory(std::uint64_t limit_bytes, std::size_t text_bytes);
  ~ParseMemory();
  ParseMemory(const ParseMemory&) = delete;
  ParseMemory& operator=(const ParseMemory&) = delete;

  // False when the thread's reserve could not be taken: the system is out of memory, and the parse
  // must not start.
  bool ready() const { return ready_; }
  // Whether the parse took more than its limit or was refused a block: it must stop, and its tree,
  // should it have one, must go before the scope ends (some of its blocks may lie in the reserve).
  bool exhausted() const;
  // The most the runtime held beyond its start, up to now.
  std::uint64_t peak_bytes() const;

 private:
  std::int64_t start_;
  std::uint64_t limit_;
  std::uint64_t refusals_at_start_;
  bool ready_;
};

// Deletes a tree the runtime made (null: nothing). The empty slabs it leaves are kept for the next
// parse as far as the process then holds less than it held with the tree, and as far as the tree's own
// parse expected to need.
void delete_tree(TSTree* tree);

// Hands every empty slab kept for the runtime's next parse back to the system, and frees the dense
// rows the runtime made of the parse tables: for a caller done parsing for now, while no parse runs on
// any thread, so that the memory of the last trees and of the tables does not outlive it (a build
// holds its graph after its parses, and memory kept apart for parsing is no use to it).
void hand_back_kept_blocks();

}  // namespace quarn_ts
