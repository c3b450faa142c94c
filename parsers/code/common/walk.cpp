/*
 * Keeps a last-in, first-out list of syntax nodes for walking a tree without recursion: pop hands
 * out the newest node, and the caller decides whether its named children are pushed.
 */
#include "parsers/code/common/walk.h"

namespace quarn_ts {

StackWalk::StackWalk(TSNode start) : cursor_(start) {
  // A null start leaves the list empty, so the first pop answers false.
  if (!is_null(start)) stack_.push_back(start);
}

bool StackWalk::pop(TSNode& out) {
  if (stack_.empty()) return false;
  out = stack_.back();
  stack_.pop_back();
  return true;
}

void StackWalk::push_named_children(TSNode node, Leaves leaves) {
  if (is_null(node) || ts_node_child_count(node) == 0) return;
  if (leaves == Leaves::Skip && has_only_leaf_children(node)) return;  // nothing to push
  cursor_.reset(node);
  if (!cursor_.goto_first_child()) return;
  do {
    const TSNode child = cursor_.node();
    if (!ts_node_is_named(child)) continue;
    if (leaves == Leaves::Skip && ts_node_child_count(child) == 0) continue;
    stack_.push_back(child);
  } while (cursor_.goto_next_sibling());
}

}  // namespace quarn_ts
