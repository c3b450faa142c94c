#include "doc-comments/doc_comments.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <vector>

#include "core/json.h"
#include "core/text.h"
#include "parsers/code/common/node.h"

namespace quarn_doc {
namespace {

using quarn_ts::node_text;
using quarn_ts::node_type;

constexpr std::size_t kMaxSiblings = 64;
constexpr std::size_t kMaxDocBytes = 500;

// Tried in this order; the first one a line starts with is removed.
constexpr std::array<std::string_view, 7> kLineMarkers = {"///", "//!", "//", "/**", "/*", "*/", "*"};
constexpr std::array<std::string_view, 4> kSteppedOver = {"attribute", "decorator", "annotation",
                                                          "modifier"};
constexpr std::array<std::string_view, 5> kLicenceWords = {
    "copyright", "spdx-license", "licensed under", "all rights reserved",
    "permission is hereby granted"};
constexpr std::array<std::string_view, 4> kNotePrefixes = {"todo", "fixme", "xxx", "hack"};

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& words) {
  for (std::string_view w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

template <std::size_t N>
bool starts_with_any(std::string_view text, const std::array<std::string_view, N>& prefixes) {
  for (std::string_view p : prefixes) {
    if (text.starts_with(p)) return true;
  }
  return false;
}

// Up to kMaxSiblings siblings before `node`, nearest first. A cursor placed on the node steps back
// cheaply; asking the runtime for each previous sibling in turn searches down from the root every
// time, so that is only the fallback for nodes the cursor cannot be placed on (zero-width ones).
std::vector<TSNode> previous_siblings(TSNode node, TSNode parent) {
  std::vector<TSNode> nearest_first;
  quarn_ts::Cursor cursor(parent);
  if (cursor.goto_child(node)) {
    while (nearest_first.size() < kMaxSiblings && cursor.goto_previous_sibling()) {
      nearest_first.push_back(cursor.node());
    }
    return nearest_first;
  }
  for (TSNode sibling = quarn_ts::prev_sibling(node);
       !quarn_ts::is_null(sibling) && nearest_first.size() < kMaxSiblings;
       sibling = quarn_ts::prev_sibling(sibling)) {
    nearest_first.push_back(sibling);
  }
  return nearest_first;
}

// The comment texts directly before a node, in source order, from the node's earlier siblings given
// nearest first.
std::vector<std::string_view> leading_comments(const std::vector<TSNode>& siblings, std::string_view source) {
  std::vector<std::string_view> nearest_first;
  for (TSNode sibling : siblings) {
    const std::string_view type = node_type(sibling);
    if (type.find("comment") != std::string_view::npos) {
      const std::string_view text = node_text(sibling, source);
      if (quarn_core::is_valid_utf8(text)) nearest_first.push_back(text);
    } else if (!contains_any(type, kSteppedOver)) {
      break;
    }
  }
  return {nearest_first.rbegin(), nearest_first.rend()};
}

// One comment line without its marker and surrounding blanks; "" when nothing is left.
std::string_view strip_line(std::string_view line) {
  line = quarn_core::trim_ws(line);
  for (std::string_view marker : kLineMarkers) {
    if (line.starts_with(marker)) {
      line.remove_prefix(marker.size());
      break;
    }
  }
  if (line.starts_with("# ")) line.remove_prefix(2);
  line = quarn_core::trim_ws(line);
  while (line.ends_with("*/")) line.remove_suffix(2);
  return quarn_core::trim_ws(line);
}

std::optional<std::string> clean_comment(std::string_view joined) {
  std::string text;
  for (std::string_view line : quarn_core::split_lines(joined)) {
    const std::string_view body = strip_line(line);
    if (body.empty()) continue;
    if (!text.empty()) text += ' ';
    text += body;
  }
  // Each piece is already trimmed, so the joined text is too.
  if (text.empty()) return std::nullopt;

  const std::string lower = quarn_core::ascii_lower(text);
  if (contains_any(lower, kLicenceWords) || starts_with_any(lower, kNotePrefixes)) return std::nullopt;

  if (text.size() > kMaxDocBytes) {
    const std::size_t cut = quarn_core::floor_char_boundary(text, kMaxDocBytes);
    text.resize(quarn_core::trim_ws_end(std::string_view(text).substr(0, cut)).size());
  }
  return text;
}

// The documentation text of a run of comments in source order.
std::optional<std::string> doc_from(const std::vector<std::string_view>& comments) {
  if (comments.empty()) return std::nullopt;
  std::string joined;
  for (std::string_view c : comments) {
    if (!joined.empty()) joined += '\n';
    joined += c;
  }
  return clean_comment(joined);
}

// A parent that begins with the node, such as an export statement or a declaration that carries
// attributes: a comment above it documents the node.
bool is_wrapper_of(TSNode parent, TSNode node) {
  if (quarn_ts::is_null(parent)) return false;
  return quarn_ts::start_byte(parent) == quarn_ts::start_byte(node) ||
         quarn_ts::same_node(quarn_ts::named_child(parent, 0), node);
}

}  // namespace

std::optional<std::string> collect_from(TSNode node, TSNode parent, std::string_view source) {
  if (quarn_ts::is_null(parent)) return std::nullopt;
  return doc_from(leading_comments(previous_siblings(node, parent), source));
}

std::optional<std::string> collect_from(TSNode node, std::string_view source) {
  return collect_from(node, quarn_ts::parent(node), source);
}

std::optional<std::string> leading_doc(TSNode node, TSNode parent, TSNode grandparent,
                                       std::string_view source) {
  if (auto doc = collect_from(node, parent, source)) return doc;
  if (!is_wrapper_of(parent, node)) return std::nullopt;
  return collect_from(parent, grandparent, source);
}

std::optional<std::string> leading_doc(TSNode node, std::string_view source) {
  const TSNode parent = quarn_ts::parent(node);
  if (auto doc = collect_from(node, parent, source)) return doc;
  if (!is_wrapper_of(parent, node)) return std::nullopt;
  return collect_from(parent, source);
}

std::optional<std::string> LeadingDocs::find(TSNode node, TSNode parent, TSNode grandparent) {
  if (auto doc = collect(node, parent)) return doc;
  if (!is_wrapper_of(parent, node)) return std::nullopt;
  return collect(parent, grandparent);
}

std::optional<std::string> LeadingDocs::collect(TSNode node, TSNode parent) {
  if (quarn_ts::is_null(parent)) return std::nullopt;
  std::vector<TSNode>& children = children_[parent.id];
  if (children.empty()) {
    for (TSNode child : quarn_ts::children(parent)) children.push_back(child);
  }
  const std::uint32_t start = quarn_ts::start_byte(node);
  auto at = std::lower_bound(children.begin(), children.end(), start,
                             [](TSNode child, std::uint32_t byte) { return quarn_ts::start_byte(child) < byte; });
  while (at != children.end() && quarn_ts::start_byte(*at) == start && !quarn_ts::same_node(*at, node)) ++at;
  if (at == children.end() || !quarn_ts::same_node(*at, node)) return collect_from(node, parent, source_);
  const auto examined = std::min<std::ptrdiff_t>(at - children.begin(), kMaxSiblings);
  const std::vector<TSNode> nearest_first(std::make_reverse_iterator(at), std::make_reverse_iterator(at - examined));
  return doc_from(leading_comments(nearest_first, source_));
}

std::string position_json(TSNode node, std::string_view rel_path) {
  return position_json_rows(rel_path, quarn_ts::start_row(node), quarn_ts::end_row(node));
}

std::string position_json_rows(std::string_view rel_path, std::uint32_t start_row, std::uint32_t end_row) {
  std::string out = "{\"file\":\"";
  quarn_core::append_json_escaped(out, rel_path);
  out += "\",\"start_line\":";
  quarn_core::append_decimal(out, start_row);
  out += ",\"end_line\":";
  quarn_core::append_decimal(out, end_row);
  out += '}';
  return out;
}

std::string position_json_file(std::string_view rel_path) {
  std::string out = "{\"file\":\"";
  quarn_core::append_json_escaped(out, rel_path);
  out += "\"}";
  return out;
}

}  // namespace quarn_doc
