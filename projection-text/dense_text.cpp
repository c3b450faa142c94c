/*
 * Turns a merged graph into one text in sections. render() first derives the scopes and the
 * defaults from all graphs, because the topology lines and node blocks that follow depend on them.
 * build_scopes() ranks name prefixes and gives them aliases, abbreviate() applies them, and
 * edge_line() and render_block() write names through it. Names and nodes are handled as views and
 * pointers into the caller's graphs, which must stay unchanged until the text is built. Hash maps
 * only count, and what comes out of them is sorted or chosen so that their order does not show.
 */
#include "projection-text/dense_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <unordered_map>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/json.h"
#include "core/text.h"
#include "graph/position.h"
#include "code-domain/qname.h"
#include "projection-text/cell_lines.h"

namespace quarn_projection_text {
namespace {

namespace cell_type = quarn_code_domain::cell_type;
namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_core::append_decimal;
using quarn_core::append_line_escaped;
using quarn_core::Cell;
using quarn_core::Confidence;
using quarn_core::Edge;
using quarn_core::Node;
using quarn_core::NodeId;
using quarn_core::NodeKindId;
using quarn_code_domain::kQnameSeparator;
using quarn_graph::Quarn;

constexpr std::size_t kMaxScopes = 25;
// A prefix of exactly ten bytes still counts, since build_scopes() drops only a cut below this:
// "ten::bytes" qualifies, "short_pkg" with nine bytes does not.
constexpr std::size_t kMinPrefixBytes = 10;
constexpr std::size_t kMinPrefixUses = 3;
constexpr int kMaxAliasNumber = 99;

// The first nine kinds read in title case; the rest keep their upper-case names.
std::string_view kind_label(NodeKindId kind) {
  // Indexed by kind - 1, so the order of the titles has to follow the numeric ids of the kinds.
  // Kind 0 must not reach the subtraction and goes to node_kind::name(), like the ids above nine.
  static constexpr std::array<std::string_view, 9> kTitles = {
      "Module", "Class", "Function", "Method", "Route", "Package", "Interface", "Struct", "Endpoint"};
  if (kind >= 1 && kind <= kTitles.size()) return kTitles[kind - 1];
  return node_kind::name(kind);
}

bool is_entry_point(std::optional<NodeKindId> kind) { return kind == node_kind::ROUTE || kind == node_kind::ENDPOINT; }

bool is_topology_edge(const Edge& edge) {
  return edge.category == edge_category::CALLS || edge.category == edge_category::HANDLED_BY ||
         edge.category == edge_category::HTTP_CALLS;
}

// The bytes of the character at index `n` (counted in Unicode scalar values); empty past the end.
std::string_view nth_char(std::string_view text, std::size_t n) {
  // Walks from the start because characters differ in byte length. The result views `text`; its
  // being empty past the end is how unique_alias() learns that a segment has no second letter.
  std::size_t pos = 0;
  char32_t cp = 0;
  for (std::size_t i = 0;; ++i) {
    std::size_t start = pos;
    if (!quarn_core::next_code_point(text, pos, cp)) return {};
    if (i == n) return text.substr(start, pos - start);
  }
}

// Estimates the bytes an alias saves. An alias has about one letter per segment, so each use saves
// length - segments, while the [SCOPES] line costs the prefix, the alias and the three bytes of "
// = ". For "app::services" used 5 times that is 5 * (13 - 2) - (13 + 2 + 3) = 37.
std::int64_t prefix_score(std::string_view prefix, std::size_t uses) {
  auto length = static_cast<std::int64_t>(prefix.size());
  std::int64_t segments = 2;  // a prefix without "::" counts as two segments
  if (prefix.find(quarn_code_domain::kQnameSeparator) != std::string_view::npos) {
    segments = static_cast<std::int64_t>(quarn_code_domain::split_qname(prefix).size());
  }
  // uses * length stays below the total bytes of the counted qnames, so it cannot overflow.
  std::int64_t score = static_cast<std::int64_t>(uses) * (length - segments) - (length + segments + 3);
  return std::max<std::int64_t>(score, 0);
}

// "svc::billing" gives "SB". A prefix of a single segment gives its first two letters instead, as
// "frontend_app" gives "Fr", which is why prefix_score() counts it as two segments.
std::string base_alias(std::string_view prefix) {
  std::vector<std::string_view> segments = quarn_code_domain::split_qname(prefix);
  if (segments.size() == 1) {
    return quarn_core::ascii_upper(nth_char(prefix, 0)) + quarn_core::ascii_lower(nth_char(prefix, 1));
  }
  std::string alias;
  for (std::string_view segment : segments) {
    if (!segment.empty()) alias += quarn_core::ascii_upper(nth_char(segment, 0));
  }
  return alias;
}

// Tries the plain initials, then the initials with the second letter of the last segment, then
// numbers from 2. With AS taken, "app::services" becomes ASe; with both taken, "alpha::semantics"
// becomes AS2. The outcome depends on `taken`, so the order of the calls decides who gets the
// short form.
std::string unique_alias(std::string_view prefix, const std::vector<Scope>& taken) {
  auto used = [&](std::string_view alias) {
    return std::any_of(taken.begin(), taken.end(), [&](const Scope& s) { return s.alias == alias; });
  };
  std::string alias = base_alias(prefix);
  if (!used(alias)) return alias;
  std::string_view second = nth_char(quarn_code_domain::split_qname(prefix).back(), 1);
  if (!second.empty()) {
    std::string with_letter = alias + quarn_core::ascii_lower(second);
    if (!used(with_letter)) return with_letter;
  }
  // At most 24 aliases are taken when build_scopes() asks, and there are 98 numbers to try, so one
  // is free.
  for (int n = 2; n <= kMaxAliasNumber; ++n) {
    std::string numbered = alias;
    append_decimal(numbered, static_cast<std::uint64_t>(n));
    if (!used(numbered)) return numbered;
  }
  return alias;  // unreachable with at most 25 scopes
}

void append_hex(std::string& out, std::uint64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  out.append(buffer, result.ptr);
}

// The kind and confidence that more than half of all nodes share, when there is one.
struct Defaults {
  std::optional<NodeKindId> kind;
  std::optional<Confidence> confidence;
};

Defaults find_defaults(GraphRefs graphs) {
  std::unordered_map<NodeKindId, std::size_t> kind_counts;
  std::array<std::size_t, 3> confidence_counts{};
  std::size_t total = 0;
  for (const Quarn* graph : graphs) {
    for (const Node& node : graph->nodes) {
      ++total;
      if (const std::optional<NodeKindId> kind = graph->nav.kind(node.id)) ++kind_counts[*kind];
      auto level = static_cast<std::size_t>(node.confidence);
      if (level < confidence_counts.size()) ++confidence_counts[level];
    }
  }
  // A count above half is held by at most one value, so the map's order cannot matter.
  std::size_t half = total / 2;
  // Halving rounds down, and the test stays strict: 3 of 5 pass (3 > 2), 2 of 4 do not. A node
  // without a kind has raised the total and so weighs against a majority. Without nodes nothing
  // exceeds 0 and both defaults stay empty.
  Defaults defaults;
  for (const auto& [kind, count] : kind_counts) {
    if (count > half) defaults.kind = kind;
  }
  for (std::size_t level = 0; level < confidence_counts.size(); ++level) {
    if (confidence_counts[level] > half) defaults.confidence = static_cast<Confidence>(level);
  }
  return defaults;
}

std::vector<std::string> topology_lines(GraphRefs graphs, std::span<const Edge> cross_edges,
                                        std::span<const Scope> scopes) {
  std::vector<std::string> lines;
  auto add = [&](const Quarn& graph, const Edge& edge) {
    if (auto line = edge_line(graphs, graph, edge, scopes)) lines.push_back(std::move(*line));
  };
  for (const Quarn* graph : graphs) {
    for (const Edge& edge : graph->edges) {
      if (is_topology_edge(edge)) add(*graph, edge);
    }
  }
  for (const Edge& edge : cross_edges) {
    if (!is_topology_edge(edge)) continue;
    // edge_line() needs the graph that holds the source, so the first graph that names it is used.
    // If none does, the edge is dropped.
    auto holder = std::find_if(graphs.begin(), graphs.end(),
                               [&](const Quarn* graph) { return graph->nav.qname(edge.from) != nullptr; });
    if (holder != graphs.end()) add(**holder, edge);
  }
  // Several calls between the same names read as one line. unique() removes only neighbours, so
  // the sort has to come first.
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

// The base name of the file of a JSON position, when it names one. Only '/' separates here.
std::optional<std::string_view> position_base_name(const Cell& cell) {
  if (cell.kind != cell_type::POSITION) return std::nullopt;
  const auto* json = std::get_if<quarn_core::JsonPayload>(&cell.payload);
  if (json == nullptr) return std::nullopt;
  std::optional<std::string_view> file = quarn_graph::json_str_field(json->text, "file");
  if (!file) return std::nullopt;
  return quarn_core::after_last_of(*file, "/");
}

// A module merged from several files shows the names of its files instead of their code.
void render_merged_module_cells(std::string& out, const Node& node, bool full) {
  // Both lists refer to the node's own cells. They are gathered first so that the file names come
  // out on one line ahead of the other cells, which keep their order.
  std::vector<std::string_view> files;
  std::vector<const Cell*> shown;
  for (const Cell& cell : node.cells) {
    if (cell.kind == cell_type::CODE) continue;
    if (auto base = position_base_name(cell)) {
      files.push_back(*base);
    } else {
      shown.push_back(&cell);
    }
  }
  if (!files.empty()) {
    append_label(out, "files");
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (i > 0) out += ", ";
      append_line_escaped(out, files[i]);
    }
    out += '\n';
  }
  for (const Cell* cell : shown) render_cell(out, *cell, full);
}

std::size_t code_cell_count(const Node& node) {
  return static_cast<std::size_t>(std::count_if(node.cells.begin(), node.cells.end(),
                                                [](const Cell& c) { return c.kind == cell_type::CODE; }));
}

struct NodeEntry {
  std::string_view qname;
  const Node* node;
  const Quarn* graph;
};

void render_block(std::string& out, const NodeEntry& entry, const Defaults& defaults,
                  std::span<const Scope> scopes, bool full) {
  const std::optional<NodeKindId> kind = entry.graph->nav.kind(entry.node->id);
  out += '[';
  append_line_escaped(out, abbreviate(entry.qname, scopes));
  out += ']';
  if (is_entry_point(kind)) out += " *";
  out += '\n';
  // With no default the comparison is unequal for every kind, so the line is written; a node
  // without a kind gets no line.
  if (kind && defaults.kind != *kind) {
    append_label(out, "kind");
    out += kind_label(*kind);
    out += '\n';
  }
  if (defaults.confidence != entry.node->confidence) {
    append_label(out, "confidence");
    out += quarn_core::confidence_text(entry.node->confidence);
    out += '\n';
  }
  // Two CODE cells are the sign of a module merged from several files; with fewer, the cells are
  // rendered as they are.
  if (kind == node_kind::MODULE && code_cell_count(*entry.node) >= 2) {
    render_merged_module_cells(out, *entry.node, full);
  } else {
    for (const Cell& cell : entry.node->cells) render_cell(out, cell, full);
  }
  out += '\n';
}

std::vector<const Quarn*> graph_refs(const quarn_graph::MergedGraph& merged) {
  std::vector<const Quarn*> refs;
  refs.reserve(merged.graphs.size());
  for (const Quarn& graph : merged.graphs) refs.push_back(&graph);
  return refs;
}

}  // namespace

std::vector<Scope> build_scopes(GraphRefs graphs) {
  // Keys view the graphs' own qname texts, which outlive this call.
  std::unordered_map<std::string_view, std::size_t> uses;
  for (const Quarn* graph : graphs) {
    for (const auto& [id, entry] : graph->nav) {
      const std::string* qname = entry.qname();
      if (qname == nullptr) continue;
      // Only the last separator counts, so a name supports its direct parent and no higher one:
      // "svc::billing::charge" is cut at 12 and adds a use to "svc::billing".
      std::size_t cut = qname->rfind(quarn_code_domain::kQnameSeparator);
      if (cut == std::string::npos || cut < kMinPrefixBytes) continue;
      ++uses[std::string_view(*qname).substr(0, cut)];
    }
  }
  struct Candidate {
    std::string_view prefix;
    std::int64_t score;
  };
  std::vector<Candidate> candidates;
  for (const auto& [prefix, count] : uses) {
    if (count >= kMinPrefixUses) candidates.push_back({prefix, prefix_score(prefix, count)});
  }
  // Prefixes are unique map keys, so breaking ties by prefix gives one fixed order whatever order
  // the map had. It must be fixed before the cut to 25.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.score != b.score ? a.score > b.score : a.prefix < b.prefix;
  });
  if (candidates.size() > kMaxScopes) candidates.resize(kMaxScopes);

  std::vector<Scope> scopes;
  // Aliases are handed out from the best score down, so the best prefixes have first claim on the
  // short forms; the sort by length has to wait until this is done.
  for (const Candidate& candidate : candidates) {
    std::string alias = unique_alias(candidate.prefix, scopes);
    scopes.push_back({std::move(alias), std::string(candidate.prefix)});
  }
  std::sort(scopes.begin(), scopes.end(), [](const Scope& a, const Scope& b) {
    return a.prefix.size() != b.prefix.size() ? a.prefix.size() > b.prefix.size() : a.prefix < b.prefix;
  });
  return scopes;
}

std::string abbreviate(std::string_view qname, std::span<const Scope> scopes) {
  for (const Scope& scope : scopes) {
    if (!qname.starts_with(scope.prefix)) continue;
    std::string_view rest = qname.substr(scope.prefix.size());
    if (rest.empty()) return scope.alias;
    // The rest must begin with a separator, or "svc::billingx::y" would be shortened by
    // "svc::billing". On a mismatch the search goes on to the later scopes.
    if (rest.starts_with(quarn_code_domain::kQnameSeparator)) return scope.alias + std::string(rest);
  }
  return std::string(qname);
}

std::optional<std::string> edge_line(GraphRefs graphs, const Quarn& graph, const Edge& edge,
                                     std::span<const Scope> scopes) {
  const quarn_code_domain::NavEntry* from = graph.nav.find(edge.from);
  const std::string* source = from ? from->qname() : nullptr;
  if (source == nullptr) return std::nullopt;
  std::string line;
  append_line_escaped(line, abbreviate(*source, scopes));
  // `from` is not null here, since the source name was found through it.
  if (is_entry_point(from->kind())) line += " *";
  line += " > ";
  // The target may be in another graph than the source, so all are asked in order and the first
  // name wins.
  for (const Quarn* candidate : graphs) {
    if (const std::string* target = candidate->nav.qname(edge.to)) {
      append_line_escaped(line, abbreviate(*target, scopes));
      return line;
    }
  }
  line += "@unresolved#";
  append_hex(line, edge.to.value);
  return line;
}

std::string render(GraphRefs graphs, std::span<const Edge> cross_edges, bool full) {
  std::vector<Scope> scopes = build_scopes(graphs);
  Defaults defaults = find_defaults(graphs);

  std::string out = "[LEGEND]\n> depends    * entry point    @ external\n";
  if (!scopes.empty()) {
    out += "\n[SCOPES]\n";
    for (const Scope& scope : scopes) {
      append_line_escaped(out, scope.alias);
      out += " = ";
      append_line_escaped(out, scope.prefix);
      out += '\n';
    }
  }
  if (defaults.kind || defaults.confidence) {
    out += "\n[DEFAULTS]\n";
    if (defaults.kind) {
      append_label(out, "kind");
      out += kind_label(*defaults.kind);
      out += '\n';
    }
    if (defaults.confidence) {
      append_label(out, "confidence");
      out += quarn_core::confidence_text(*defaults.confidence);
      out += '\n';
    }
  }
  out += "\n[TOPOLOGY]\n";
  for (const std::string& line : topology_lines(graphs, cross_edges, scopes)) {
    out += line;
    out += '\n';
  }
  out += '\n';

  std::vector<NodeEntry> entries;
  for (const Quarn* graph : graphs) {
    for (const Node& node : graph->nodes) {
      // A node without a qualified name gets no block, though find_defaults() counted it.
      if (const std::string* qname = graph->nav.qname(node.id)) entries.push_back({*qname, &node, graph});
    }
  }
  // Stable: nodes sharing a qname keep graph order, then stored order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const NodeEntry& a, const NodeEntry& b) { return a.qname < b.qname; });
  for (const NodeEntry& entry : entries) render_block(out, entry, defaults, scopes, full);
  return out;
}

// The temporary pointer list lives until render() returns, and the result is a string of its own.
std::string render_merged(const quarn_graph::MergedGraph& merged) {
  return render(graph_refs(merged), merged.cross_edges, false);
}

std::string render_merged_full(const quarn_graph::MergedGraph& merged) {
  return render(graph_refs(merged), merged.cross_edges, true);
}

}  // namespace quarn_projection_text
