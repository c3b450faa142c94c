/*
 * Builds small in-memory graphs so that a test can state its input in a few calls: empty_graph
 * makes a graph with its repo id, add_node fills it, and the cell helpers supply node contents.
 * The repo id must be set before the first node is added, because add_node derives each node id
 * from it.
 */
#pragma once
// Hand-built graphs for the projection tests: nodes with their cells and navigation entries.

#include <string>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "graph/graph.h"

namespace quarn_projection_text::testing {

namespace cell_type = quarn_code_domain::cell_type;
namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_core::Cell;
using quarn_core::Confidence;
using quarn_core::Edge;
using quarn_core::Node;
using quarn_core::NodeId;
using quarn_core::NodeKindId;
using quarn_core::RepoId;
using quarn_graph::MergedGraph;
using quarn_graph::Quarn;

inline Cell code(std::string text) { return Cell::text(cell_type::CODE, std::move(text)); }
inline Cell doc(std::string text) { return Cell::text(cell_type::DOC, std::move(text)); }
// The file name goes into the JSON unescaped, so a name with quotes or line breaks must pass
// through json_escape first. Rows are 0-based: 3 and 9 appear in prose as 4-10.
inline Cell position(const std::string& file, int start, int end) {
  return Cell::json(cell_type::POSITION, "{\"file\":\"" + file + "\",\"start_line\":" + std::to_string(start) +
                                             ",\"end_line\":" + std::to_string(end) + "}");
}

// Appends a node and records its navigation entry; the simple name is the last qname segment.
inline NodeId add_node(Quarn& graph, NodeKindId kind, const std::string& qname, std::vector<Cell> cells = {},
                       Confidence confidence = Confidence::Strong) {
  NodeId id = NodeId::from_parts("code", graph.repo, kind, qname);
  graph.nodes.push_back(Node{id, graph.repo, confidence, std::move(cells)});
  // In "svc::billing::charge" the last separator is at 12, so the name starts at 14.
  std::size_t cut = qname.rfind("::");
  graph.nav.record(id, cut == std::string::npos ? qname : qname.substr(cut + 2), qname, kind);
  return id;
}

inline Edge edge(NodeId from, NodeId to, std::uint32_t category) {
  return Edge{from, to, category, Confidence::Strong};
}

inline Quarn empty_graph(std::string_view repo = "file:///repo") {
  Quarn graph;
  graph.repo = RepoId::from_canonical(repo);
  return graph;
}

}  // namespace quarn_projection_text::testing
