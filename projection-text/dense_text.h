#pragma once
// Dense text: the compact, line-oriented rendering of a merged graph that goes into a language
// model's context. A legend, aliases for long qualified-name prefixes, the kind and confidence most
// nodes share, call and handler arrows, then one block per named node.
//
// Rendering is a pure function of the graph: lists that reach the output are sorted first, so two
// renderings of equal graphs are equal byte for byte. Names, qualified names and paths come from the
// repository and are written line-escaped (quarn_core::append_line_escaped): a name holding a line
// break stays on its line and reads as one name, never as records of its own.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace quarn_projection_text {

using GraphRefs = std::span<const quarn_graph::Quarn* const>;

// A short alias standing for a long qualified-name prefix.
struct Scope {
  std::string alias;
  std::string prefix;

  friend bool operator==(const Scope&, const Scope&) = default;
};

// Preview form: every text cell cut to one line.
std::string render_merged(const quarn_graph::MergedGraph& merged);
// Full form: every text cell written out whole.
std::string render_merged_full(const quarn_graph::MergedGraph& merged);

// The whole dense text of `graphs` (in this order) and the cross edges between them.
std::string render(GraphRefs graphs, std::span<const quarn_core::Edge> cross_edges, bool full);

// At most 25 aliases for the prefixes that most qualified names sit directly below, ordered longest
// prefix first so the longest matching prefix wins in abbreviate().
std::vector<Scope> build_scopes(GraphRefs graphs);

// `qname` shortened by the first scope whose prefix it equals or continues with "::".
std::string abbreviate(std::string_view qname, std::span<const Scope> scopes);

// One topology line "source > target" for an edge leaving a node of `graph`, its names line-escaped;
// nothing when the source has no qualified name. A target that no graph names prints as
// "@unresolved#<hex id>".
std::optional<std::string> edge_line(GraphRefs graphs, const quarn_graph::Quarn& graph,
                                     const quarn_core::Edge& edge, std::span<const Scope> scopes);

}  // namespace quarn_projection_text
