#pragma once
// Documentation comments written just above a definition, and the POSITION cell text that locates a
// definition. Grammar-neutral: only node-type names (by substring) and sibling and parent links are
// looked at, so every front end shares these rules.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tree_sitter/api.h>

namespace quarn_doc {

// The comment that documents the definition `node`: collect_from(node), or, when that gives
// nothing, collect_from of the node's parent if the parent is a wrapper that begins with the node
// (it starts at the same byte, or the node is its first named child), such as an export statement.
// Only one parent level is tried. Never fails; any node, anonymous ones included, may be passed.
std::optional<std::string> leading_doc(TSNode node, std::string_view source);

// The run of comments directly before `node` among its siblings (attributes, decorators,
// annotations and modifiers in between are stepped over; at most 64 siblings are examined), with
// comment markers removed and the lines joined by one blank. Nothing when no comment is found, when
// the text is a licence header or starts with a TODO/FIXME/XXX/HACK note, or when it is empty.
// At most 500 bytes, cut at a character boundary.
std::optional<std::string> collect_from(TSNode node, std::string_view source);

// The same for a caller that knows the node's parent and grandparent (null nodes when absent), as
// a walk does. Finding a node's parent otherwise means a search down from the root, whose cost
// grows with the node's depth; a front end calling these once per definition on deeply nested
// input should pass them.
std::optional<std::string> leading_doc(TSNode node, TSNode parent, TSNode grandparent,
                                       std::string_view source);
std::optional<std::string> collect_from(TSNode node, TSNode parent, std::string_view source);

// leading_doc(node, parent, grandparent, source) for many definitions of one tree. Each parent's
// children are listed once, the first time one of them is asked about, so that the definitions of a
// long list (a file's top-level declarations) do not each step over the siblings before them.
// Borrows the source; the tree must outlive it.
class LeadingDocs {
 public:
  explicit LeadingDocs(std::string_view source) : source_(source) {}

  std::optional<std::string> find(TSNode node, TSNode parent, TSNode grandparent);

 private:
  // Where a parent's children lie in listed_.
  struct Listing {
    std::size_t begin = 0;
    std::size_t size = 0;
  };
  static constexpr std::uint8_t kUnknownRole = 0xFF;

  // collect_from(node, parent, source).
  std::optional<std::string> collect(TSNode node, TSNode parent);
  // The documentation in the comments that end `before`, the siblings before a node.
  std::optional<std::string> doc_from(std::span<const TSNode> before);
  // The siblings before `node` among the parent's children; nothing when the listing does not hold
  // the node (a zero-width node, or one that is not the parent's child).
  std::optional<std::span<const TSNode>> siblings_before(TSNode node, TSNode parent);
  // The parent's children in order, listed the first time it is asked about.
  std::span<const TSNode> children_of(TSNode parent);
  // What a sibling is to the documentation of the nodes after it, remembered by node type.
  std::uint8_t role(TSNode sibling);

  std::string_view source_;
  std::vector<TSNode> listed_;                            // the children of each parent asked about, in turn
  std::unordered_map<const void*, Listing> listings_;     // by parent
  const void* last_parent_ = nullptr;                     // the parent asked about last, and its listing
  Listing last_listing_;
  const TSLanguage* language_ = nullptr;                  // the language roles_ holds the node types of
  std::vector<std::uint8_t> roles_;                       // by node type; kUnknownRole until asked
};

// The POSITION cell text {"file":"<path>","start_line":<row>,"end_line":<row>}: the path JSON-escaped,
// the rows zero-based as the parser reports them.
std::string position_json(TSNode node, std::string_view rel_path);
std::string position_json_rows(std::string_view rel_path, std::uint32_t start_row, std::uint32_t end_row);
// The POSITION cell text of a definition known only by its file, such as a class attribute:
// {"file":"<path>"}.
std::string position_json_file(std::string_view rel_path);

}  // namespace quarn_doc
