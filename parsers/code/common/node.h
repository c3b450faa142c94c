#pragma once
// Small helpers over TSNode. Every helper accepts a null node and answers as for a node with no
// content: empty type and text, no children, null relatives, zero offsets. So chains such as
// child_by_field_name(child_by_field_name(n, "body"), "name") need no check in between.
//
// Cost: child(n, i) and named_child(n, i) step over the first i children, and parent() and the
// sibling functions search down from the tree's root. Iterate children with children() /
// named_children() (a cursor, constant cost per step), not with an index loop.

#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace quarn_ts {

inline bool is_null(TSNode n) { return ts_node_is_null(n); }

// The node type name ("function_definition", "(" ...); "" for a null node.
std::string_view node_type(TSNode n);
bool is_named(TSNode n);
bool is_error(TSNode n);    // an ERROR node made by error recovery
bool is_missing(TSNode n);  // a zero-width node inserted by error recovery
bool has_error(TSNode n);   // the node or a descendant is an ERROR or MISSING node

std::uint32_t child_count(TSNode n);
std::uint32_t named_child_count(TSNode n);
TSNode child(TSNode n, std::uint32_t index);
TSNode named_child(TSNode n, std::uint32_t index);
TSNode child_by_field_name(TSNode n, std::string_view field);
// Every child carrying the field, in document order.
std::vector<TSNode> children_by_field_name(TSNode n, std::string_view field);
// The field name under which the parent holds its index-th child; "" when none.
std::string_view field_name_for_child(TSNode n, std::uint32_t index);

TSNode parent(TSNode n);
TSNode prev_sibling(TSNode n);  // named or anonymous
TSNode next_sibling(TSNode n);
TSNode next_named_sibling(TSNode n);

std::uint32_t start_byte(TSNode n);
std::uint32_t end_byte(TSNode n);
TSPoint start_point(TSNode n);  // zero-based row; column in bytes
TSPoint end_point(TSNode n);
inline std::uint32_t start_row(TSNode n) { return start_point(n).row; }
inline std::uint32_t end_row(TSNode n) { return end_point(n).row; }

// The node's bytes of `source`; "" when the node's range does not lie inside `source`. The text is
// raw bytes: check UTF-8 validity where the caller needs it.
std::string_view node_text(TSNode n, std::string_view source);

inline bool same_node(TSNode a, TSNode b) { return ts_node_eq(a, b); }

// Whether every child of the node is a leaf (true for a leaf too): its only descendants are its
// children. Both counts are stored in the node, so its children need not be stepped over to learn it.
inline bool has_only_leaf_children(TSNode n) { return ts_node_descendant_count(n) == ts_node_child_count(n) + 1; }

// Owning TSTreeCursor. A cursor made at a node never moves above it.
class Cursor {
 public:
  explicit Cursor(TSNode root) : cursor_(ts_tree_cursor_new(root)) {}
  ~Cursor() { ts_tree_cursor_delete(&cursor_); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // Makes the cursor start over at `root`.
  void reset(TSNode root) { ts_tree_cursor_reset(&cursor_, root); }
  TSNode node() const { return ts_tree_cursor_current_node(&cursor_); }
  // The field name of the current node in its parent; "" when none.
  std::string_view field_name() const;
  // The same as an id; 0 when none.
  TSFieldId field_id() const { return ts_tree_cursor_current_field_id(&cursor_); }
  std::uint32_t depth() const { return ts_tree_cursor_current_depth(&cursor_); }
  bool goto_first_child() { return ts_tree_cursor_goto_first_child(&cursor_); }
  bool goto_next_sibling() { return ts_tree_cursor_goto_next_sibling(&cursor_); }
  bool goto_previous_sibling() { return ts_tree_cursor_goto_previous_sibling(&cursor_); }
  bool goto_parent() { return ts_tree_cursor_goto_parent(&cursor_); }
  // Moves to the first child that holds the byte or starts after it; false, cursor unmoved, when none.
  bool goto_first_child_for_byte(std::uint32_t byte) {
    return ts_tree_cursor_goto_first_child_for_byte(&cursor_, byte) >= 0;
  }
  // Moves to `child`, a child of the current node, searching by its start byte (so a child in a
  // long list is found without stepping over all earlier ones). False, cursor unmoved, when the
  // node is not a child of the current node, and for a zero-width child.
  bool goto_child(TSNode child);

 private:
  TSTreeCursor cursor_;
};

// The children of a node in document order, all of them or the named ones only:
//   for (TSNode c : named_children(n)) ...
// The range owns a cursor; it must outlive its iterators (as it does in a range-for).
class ChildRange {
 public:
  ChildRange(TSNode parent, bool named_only);
  ChildRange(const ChildRange&) = delete;
  ChildRange& operator=(const ChildRange&) = delete;

  class iterator {
   public:
    using value_type = TSNode;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    TSNode operator*() const { return range_->cursor_.node(); }
    // The field name under which the parent holds the current child; "" when none.
    std::string_view field_name() const { return range_->cursor_.field_name(); }
    iterator& operator++() {
      range_->advance();
      return *this;
    }
    void operator++(int) { range_->advance(); }
    bool operator==(std::default_sentinel_t) const { return range_->done_; }

   private:
    friend class ChildRange;
    explicit iterator(ChildRange* range) : range_(range) {}
    ChildRange* range_ = nullptr;
  };

  iterator begin() { return iterator(this); }
  std::default_sentinel_t end() const { return {}; }

 private:
  void advance();
  void skip_unwanted();

  Cursor cursor_;
  bool named_only_;
  bool done_;
};

inline ChildRange children(TSNode n) { return ChildRange(n, false); }
inline ChildRange named_children(TSNode n) { return ChildRange(n, true); }

}  // namespace quarn_ts
