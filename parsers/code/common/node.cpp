/*
 * Puts a null check in front of tree-sitter's node calls and builds child iteration on its cursor.
 * The plain helpers test for null first and call the runtime afterwards. ChildRange moves a Cursor
 * and keeps done_ beside it; its constructor and advance both end in skip_unwanted, so the range
 * rests on a wanted child or is done.
 */
#include "parsers/code/common/node.h"

namespace quarn_ts {

std::string_view node_type(TSNode n) { return is_null(n) ? std::string_view() : ts_node_type(n); }

bool is_named(TSNode n) { return !is_null(n) && ts_node_is_named(n); }
bool is_error(TSNode n) { return !is_null(n) && ts_node_is_error(n); }
bool is_missing(TSNode n) { return !is_null(n) && ts_node_is_missing(n); }
bool has_error(TSNode n) { return !is_null(n) && ts_node_has_error(n); }

std::uint32_t child_count(TSNode n) { return is_null(n) ? 0 : ts_node_child_count(n); }
std::uint32_t named_child_count(TSNode n) { return is_null(n) ? 0 : ts_node_named_child_count(n); }

TSNode child(TSNode n, std::uint32_t index) { return is_null(n) ? n : ts_node_child(n, index); }
TSNode named_child(TSNode n, std::uint32_t index) {
  return is_null(n) ? n : ts_node_named_child(n, index);
}

TSNode child_by_field_name(TSNode n, std::string_view field) {
  if (is_null(n)) return n;
  return ts_node_child_by_field_name(n, field.data(), static_cast<std::uint32_t>(field.size()));
}

std::vector<TSNode> children_by_field_name(TSNode n, std::string_view field) {
  std::vector<TSNode> found;
  ChildRange range(n, false);
  // An explicit iterator, since the field name is read from it and not from the TSNode a range-for
  // would give.
  for (auto it = range.begin(); it != range.end(); ++it) {
    if (it.field_name() == field) found.push_back(*it);
  }
  return found;
}

std::string_view field_name_for_child(TSNode n, std::uint32_t index) {
  if (is_null(n)) return {};
  const char* name = ts_node_field_name_for_child(n, index);
  // A string_view must not be built from a null pointer, which is what the runtime returns for a
  // child without a field.
  return name ? std::string_view(name) : std::string_view();
}

TSNode parent(TSNode n) { return is_null(n) ? n : ts_node_parent(n); }
TSNode prev_sibling(TSNode n) { return is_null(n) ? n : ts_node_prev_sibling(n); }
TSNode next_sibling(TSNode n) { return is_null(n) ? n : ts_node_next_sibling(n); }
TSNode next_named_sibling(TSNode n) { return is_null(n) ? n : ts_node_next_named_sibling(n); }

std::uint32_t start_byte(TSNode n) { return is_null(n) ? 0 : ts_node_start_byte(n); }
std::uint32_t end_byte(TSNode n) { return is_null(n) ? 0 : ts_node_end_byte(n); }
TSPoint start_point(TSNode n) { return is_null(n) ? TSPoint{0, 0} : ts_node_start_point(n); }
TSPoint end_point(TSNode n) { return is_null(n) ? TSPoint{0, 0} : ts_node_end_point(n); }

std::string_view node_text(TSNode n, std::string_view source) {
  const std::uint32_t start = start_byte(n);
  const std::uint32_t end = end_byte(n);
  // With a source of 10 bytes, a node at 4 to 7 gives substr(4, 3), while one at 8 to 12 gives ""
  // because 12 > 10.
  if (start > end || end > source.size()) return {};
  return source.substr(start, end - start);
}

std::string_view Cursor::field_name() const {
  const char* name = ts_tree_cursor_current_field_name(&cursor_);
  return name ? std::string_view(name) : std::string_view();
}

bool Cursor::goto_child(TSNode child) {
  if (is_null(child)) return false;
  const std::uint32_t start = ts_node_start_byte(child);
  // Taken before the search goes down, so that a failed match can climb back to the starting node.
  const std::uint32_t home = depth();
  if (ts_tree_cursor_goto_first_child_for_byte(&cursor_, start) < 0) return false;
  // The search lands on the first child ending after `start`; a zero-width child at `start` lies
  // before it and is not found this way.
  while (!ts_node_eq(node(), child)) {
    // Siblings come in source order, so once one starts past `start` the child cannot follow.
    // Given a grandchild at byte 4 under a child spanning 4 to 9, the child differs, the next
    // sibling starts at 9 or later, and the answer is false.
    if (ts_node_start_byte(node()) > start || !goto_next_sibling()) {
      while (depth() > home) goto_parent();
      return false;
    }
  }
  return true;
}

// done_ is declared after cursor_, so the cursor exists when its initialiser steps down; a null or
// childless parent is done from the start.
ChildRange::ChildRange(TSNode parent, bool named_only)
    : cursor_(parent), named_only_(named_only), done_(is_null(parent) || !cursor_.goto_first_child()) {
  skip_unwanted();
}

void ChildRange::advance() {
  done_ = !cursor_.goto_next_sibling();
  skip_unwanted();
}

void ChildRange::skip_unwanted() {
  // For the children "(", a, ",", b, ")" with a and b named, a named-only range stops at a, then
  // b; after b it passes ")" and the failed step sets done_.
  while (!done_ && named_only_ && !ts_node_is_named(cursor_.node())) {
    done_ = !cursor_.goto_next_sibling();
  }
}

}  // namespace quarn_ts
