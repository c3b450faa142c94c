#include "parsers/code/common/tree_walk.h"

#include <algorithm>
#include <string_view>

#include "core/text.h"

namespace quarn_ts {

StackWalk::StackWalk(TSNode start) : cursor_(start) {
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

namespace {

bool is_comment(TSNode node) { return std::string_view(ts_node_type(node)).ends_with("comment"); }

// The next place at or after a position where one of a few texts occurs. Each text's next occurrence
// is kept until the position passes it, so that a forward run of searches reads the text once per
// opener.
class OpenerSearch {
 public:
  OpenerSearch(std::string_view text, std::string_view openers) : text_(text) {
    for (std::string_view opener : quarn_core::split_on(openers, ' ')) {
      if (!opener.empty()) openers_.push_back({opener, text.find(opener)});
    }
  }

  // npos when none occurs at or after `from`.
  std::size_t next(std::size_t from) {
    std::size_t first = std::string_view::npos;
    for (Opener& opener : openers_) {
      if (opener.next != std::string_view::npos && opener.next < from) opener.next = text_.find(opener.text, from);
      first = std::min(first, opener.next);
    }
    return first;
  }

 private:
  struct Opener {
    std::string_view text;
    std::size_t next;  // its first occurrence at or after the last position asked about, or npos
  };
  std::string_view text_;
  std::vector<Opener> openers_;
};

// Where the cursor's node lies against a byte.
enum class Place { Before, Holds, After };

Place place_of(TSNode node, std::size_t at) {
  if (ts_node_end_byte(node) <= at) return Place::Before;
  return ts_node_start_byte(node) <= at ? Place::Holds : Place::After;
}

// Moves the cursor forward to the innermost node holding the byte `at`, or to a comment holding it,
// which it does not enter, or to the first node after the byte when no node holds it; never back to
// a node it passed, so that the moves of a forward run of bytes together pass each node at most once.
// False when the byte lies past the cursor's whole tree.
bool move_forward_to(Cursor& cursor, std::size_t at) {
  // Out of every node that ends at or before the byte, on to its next sibling.
  while (place_of(cursor.node(), at) == Place::Before) {
    if (cursor.goto_next_sibling()) continue;
    if (!cursor.goto_parent()) return false;
    // A parent holding the byte past the child just left holds it in no child.
    if (place_of(cursor.node(), at) != Place::Before) return true;
  }
  // Into the innermost node holding the byte.
  while (place_of(cursor.node(), at) == Place::Holds && !is_comment(cursor.node())) {
    if (!cursor.goto_first_child_for_byte(at)) return true;
  }
  return true;
}

}  // namespace

std::vector<ByteSpan> comment_spans(TSNode root, std::string_view text, std::string_view openers) {
  std::vector<ByteSpan> spans;
  if (quarn_ts::is_null(root)) return spans;
  OpenerSearch search(text, openers);
  Cursor cursor(root);
  for (std::size_t at = search.next(0); at != std::string_view::npos;) {
    if (!move_forward_to(cursor, at)) break;
    const TSNode node = cursor.node();
    if (place_of(node, at) == Place::Holds && is_comment(node)) {
      spans.push_back({ts_node_start_byte(node), ts_node_end_byte(node)});
      at = search.next(std::max<std::size_t>(ts_node_end_byte(node), at + 1));
    } else {
      at = search.next(at + 1);
    }
  }
  return spans;
}

}  // namespace quarn_ts
