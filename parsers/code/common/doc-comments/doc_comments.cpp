#include "parsers/code/common/doc-comments/doc_comments.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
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

// Whether one of the words occurs in the text. string_view::find would compare at every occurrence
// of a word's first byte, a call every few bytes of a long comment for common letters; memmem skips.
template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& words) {
  for (std::string_view w : words) {
    if (memmem(text.data(), text.size(), w.data(), w.size()) != nullptr) return true;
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

// What a sibling before a definition is to the definition's documentation.
enum class Role : std::uint8_t { Comment, SteppedOver, Other };

Role role_by_type(TSNode node) {
  const std::string_view type = node_type(node);
  if (type.find("comment") != std::string_view::npos) return Role::Comment;
  return contains_any(type, kSteppedOver) ? Role::SteppedOver : Role::Other;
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

// Appends the lines of one comment to `text`, markers removed, each after one blank; lines left
// empty are dropped. A CR before a line feed goes with the blanks strip_line trims.
void append_lines(std::string& text, std::string_view comment) {
  for (std::size_t start = 0; start < comment.size();) {
    const std::size_t lf = comment.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? comment.size() : lf;
    const std::string_view body = strip_line(comment.substr(start, end - start));
    if (!body.empty()) {
      if (!text.empty()) text += ' ';
      text += body;
    }
    start = end + 1;
  }
}

// The documentation of a joined comment text: nothing when it is empty, a licence header or a note;
// else at most kMaxDocBytes of it. Each piece is already trimmed, so the joined text is too.
std::optional<std::string> clean_doc(std::string text) {
  if (text.empty()) return std::nullopt;
  const std::string lower = quarn_core::ascii_lower(text);
  if (contains_any(lower, kLicenceWords) || starts_with_any(lower, kNotePrefixes)) return std::nullopt;
  if (text.size() > kMaxDocBytes) {
    const std::size_t cut = quarn_core::floor_char_boundary(text, kMaxDocBytes);
    text.resize(quarn_core::trim_ws_end(std::string_view(text).substr(0, cut)).size());
  }
  return text;
}

// Whether `later` starts on the line where `earlier` ends. A node that ends with its line feed (a
// preprocessor line's) ends at the start of the next row, which is no line of its own.
bool starts_on_line_of(TSNode later, TSNode earlier) {
  const TSPoint end = quarn_ts::end_point(earlier);
  return end.column > 0 && quarn_ts::start_point(later).row == end.row;
}

// The documentation in the run of comments directly before a node, from the siblings before it in
// source order (the nearest last): at most kMaxSiblings of them are examined, back to the first that
// is neither a comment nor stepped over. A comment that is not valid UTF-8 is passed over, and so is
// one that trails the code where the run stops, on that code's last line (`#endif /* CONFIG_X */`,
// `x = 1  # in seconds`): it speaks of that code, not of the node below it.
template <class RoleOf>
std::optional<std::string> doc_before(std::span<const TSNode> before, RoleOf&& role_of, std::string_view source) {
  const std::size_t examined = std::min(before.size(), kMaxSiblings);
  std::size_t run = 0;
  while (run < examined && role_of(before[before.size() - 1 - run]) != Role::Other) ++run;
  std::span<const TSNode> taken = before.last(run);
  if (run < examined) {  // the run stops at code, not at the bound
    TSNode code = before[before.size() - 1 - run];
    while (!taken.empty() && starts_on_line_of(taken.front(), code)) {
      code = taken.front();
      taken = taken.subspan(1);
    }
  }
  std::string text;
  for (TSNode sibling : taken) {
    if (role_of(sibling) != Role::Comment) continue;
    const std::string_view comment = node_text(sibling, source);
    if (quarn_core::is_valid_utf8(comment)) append_lines(text, comment);
  }
  return clean_doc(std::move(text));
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
  const std::vector<TSNode> nearest_first = previous_siblings(node, parent);
  const std::vector<TSNode> before(nearest_first.rbegin(), nearest_first.rend());
  return doc_before(before, role_by_type, source);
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
  if (quarn_ts::is_null(parent)) return std::nullopt;
  const std::optional<std::span<const TSNode>> before = siblings_before(node, parent);
  if (auto doc = before ? doc_from(*before) : collect_from(node, parent, source_)) return doc;
  // After a named sibling the node is not the parent's first named child, so only a shared start
  // makes the parent its wrapper, and the runtime need not look for that first child.
  const bool after_named = before && !before->empty() && ts_node_is_named(before->back());
  const bool wrapped =
      after_named ? quarn_ts::start_byte(parent) == quarn_ts::start_byte(node) : is_wrapper_of(parent, node);
  if (!wrapped) return std::nullopt;
  return collect(parent, grandparent);
}

std::optional<std::string> LeadingDocs::collect(TSNode node, TSNode parent) {
  if (quarn_ts::is_null(parent)) return std::nullopt;
  const std::optional<std::span<const TSNode>> before = siblings_before(node, parent);
  return before ? doc_from(*before) : collect_from(node, parent, source_);
}

std::optional<std::string> LeadingDocs::doc_from(std::span<const TSNode> before) {
  return doc_before(before, [this](TSNode sibling) { return static_cast<Role>(role(sibling)); }, source_);
}

std::optional<std::span<const TSNode>> LeadingDocs::siblings_before(TSNode node, TSNode parent) {
  const std::span<const TSNode> children = children_of(parent);
  const std::uint32_t start = quarn_ts::start_byte(node);
  auto at = std::lower_bound(children.begin(), children.end(), start,
                             [](TSNode child, std::uint32_t byte) { return quarn_ts::start_byte(child) < byte; });
  while (at != children.end() && quarn_ts::start_byte(*at) == start && !quarn_ts::same_node(*at, node)) ++at;
  if (at == children.end() || !quarn_ts::same_node(*at, node)) return std::nullopt;
  return children.first(static_cast<std::size_t>(at - children.begin()));
}

std::span<const TSNode> LeadingDocs::children_of(TSNode parent) {
  if (parent.id != last_parent_) {
    auto [listing, added] = listings_.try_emplace(parent.id);
    if (added) {
      listing->second.begin = listed_.size();
      for (TSNode child : quarn_ts::children(parent)) listed_.push_back(child);
      listing->second.size = listed_.size() - listing->second.begin;
    }
    last_parent_ = parent.id;
    last_listing_ = listing->second;
  }
  return std::span<const TSNode>(listed_).subspan(last_listing_.begin, last_listing_.size);
}

std::uint8_t LeadingDocs::role(TSNode sibling) {
  const TSLanguage* language = ts_node_language(sibling);
  if (language != language_) {
    language_ = language;
    roles_.assign(ts_language_symbol_count(language), kUnknownRole);
  }
  const TSSymbol symbol = ts_node_symbol(sibling);
  if (symbol >= roles_.size()) return static_cast<std::uint8_t>(role_by_type(sibling));
  if (roles_[symbol] == kUnknownRole) roles_[symbol] = static_cast<std::uint8_t>(role_by_type(sibling));
  return roles_[symbol];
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
