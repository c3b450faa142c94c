#pragma once
// Depth-first walks over a syntax tree without recursion: constant stack use whatever the nesting
// of the source. Two orders:
//
// walk_preorder, walk_enter_leave: document order, pre-order. The root comes first; a node comes
// before its children; children come left to right, named and anonymous alike; a node's whole
// subtree is visited before its next sibling. This is the order in which a recursive "visit node,
// then recurse into each child" would meet the nodes.
//
// StackWalk, walk_lifo: the last-in, first-out work list over named children (below).
//
// comment_spans: a tree's comments, looked up where their openers occur in the text rather than
// walked to.

#include <cstdint>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parsers/code/common/node.h"

namespace quarn_ts {

enum class WalkAction {
  Continue,      // go on into this node's children
  SkipChildren,  // go on with the next node after this node's subtree
  Stop,          // end the walk now
};

// Calls visit(TSNode) -> WalkAction on `root` and its descendants in pre-order.
template <class Visit>
void walk_preorder(TSNode root, Visit&& visit);

// Calls enter(TSNode) -> WalkAction in pre-order and leave(TSNode) once a node's subtree is done
// (after its children, or right after enter when it answered SkipChildren). Every entered node is
// left, innermost first, unless a call to enter answers Stop: then the walk ends at once and no
// further leave is called.
// A visitor that needs a node's ancestors keeps them itself: push in enter, pop in leave. That is
// far cheaper than parent(), which searches down from the root each time.
template <class Enter, class Leave>
void walk_enter_leave(TSNode root, Enter&& enter, Leave&& leave);

// The last-in, first-out work list many extractors are written with: start with one node; take the
// most recently pushed node, examine it, then (unless it is not to be entered) push its named
// children in source order. A node is examined before its descendants, and later siblings (with
// their subtrees) before earlier ones:
//   StackWalk walk(body);
//   for (TSNode n; walk.pop(n);) { examine(n); if (enter(n)) walk.push_named_children(n); }
class StackWalk {
 public:
  explicit StackWalk(TSNode start);
  StackWalk(const StackWalk&) = delete;
  StackWalk& operator=(const StackWalk&) = delete;

  // Skip: a walk that looks only at nodes with structure (calls, attributes, assignments,
  // definitions) need not pop names, literals and other nodes without children.
  enum class Leaves { Visit, Skip };

  // Takes the most recently pushed node; false when none is left.
  bool pop(TSNode& out);
  void push_named_children(TSNode node, Leaves leaves = Leaves::Visit);
  // Pushes only the named children for which enters(child) is true: a walk that must not go into
  // some constructs (nested definitions, closures) leaves them off the stack.
  template <class Enters>
  void push_named_children_if(TSNode node, Enters&& enters);

 private:
  std::vector<TSNode> stack_;
  Cursor cursor_;  // reused for every push
};

// The same order as a callback: visit(TSNode) -> WalkAction, where SkipChildren leaves the node's
// children unpushed.
template <class Visit>
void walk_lifo(TSNode start, Visit&& visit) {
  StackWalk walk(start);
  for (TSNode node; walk.pop(node);) {
    const WalkAction action = visit(node);
    if (action == WalkAction::Stop) return;
    if (action == WalkAction::Continue) walk.push_named_children(node);
  }
}

// The bytes [begin, end) of a node in its source text.
struct ByteSpan {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

// The comments below `root` (itself included), in document order: each node whose type's name ends
// in "comment", whole. Every grammar names its comments so (comment, line_comment, block_comment,
// multiline_comment, documentation_comment, html_comment); the parts some of them hold (a doc
// comment's marker) lie inside. `text` is the text the tree was parsed from and `openers` the
// blank-separated texts every comment of its language starts with: only the places where one occurs
// are looked up in the tree, by a cursor that moves forward only, so that the subtrees between them
// are passed over whole (a walk of every node takes a seventh of the parse's time).
std::vector<ByteSpan> comment_spans(TSNode root, std::string_view text, std::string_view openers);

// ---- implementation ----

template <class Enters>
void StackWalk::push_named_children_if(TSNode node, Enters&& enters) {
  if (is_null(node) || ts_node_child_count(node) == 0) return;
  cursor_.reset(node);
  if (!cursor_.goto_first_child()) return;
  do {
    const TSNode child = cursor_.node();
    if (ts_node_is_named(child) && enters(child)) stack_.push_back(child);
  } while (cursor_.goto_next_sibling());
}

template <class Enter, class Leave>
void walk_enter_leave(TSNode root, Enter&& enter, Leave&& leave) {
  if (quarn_ts::is_null(root)) return;
  Cursor cursor(root);
  for (;;) {
    const TSNode node = cursor.node();
    const WalkAction action = enter(node);
    if (action == WalkAction::Stop) return;
    if (action == WalkAction::Continue && cursor.goto_first_child()) continue;
    leave(node);
    while (!cursor.goto_next_sibling()) {
      if (!cursor.goto_parent()) return;
      leave(cursor.node());
    }
  }
}

template <class Visit>
void walk_preorder(TSNode root, Visit&& visit) {
  walk_enter_leave(root, visit, [](TSNode) {});
}

}  // namespace quarn_ts
