/*
 * Builds a MergedGraph in memory, without parsing any source. The constructor creates the graphs,
 * node() fills one of them, and the id it returns is what at(), edge() and cross() take. A node
 * goes both into the node list and into nav under the same id, so a test can find it either way.
 */
#pragma once
// Merged graphs for the query tests, built node by node: identities from kind and qname, simple
// names from the qname's last segment, optional POSITION cells.

#include <stdexcept>
#include <string>
#include <string_view>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "graph/graph.h"

namespace quarn_graph::query_testing {

namespace category = quarn_code_domain::edge_category;
namespace kind = quarn_code_domain::node_kind;

struct GraphFixture {
  MergedGraph merged;

  // Repository ids start at 1, so graph 0 belongs to RepoId 1. The same kind and qname in two
  // graphs thus belong to different repositories.
  explicit GraphFixture(std::size_t graphs = 1) {
    for (std::size_t i = 0; i < graphs; ++i) merged.graphs.push_back(Quarn{RepoId{i + 1}});
  }

  NodeId node(std::string_view qname, quarn_core::NodeKindId node_kind = kind::FUNCTION, std::size_t graph = 0) {
    // The index is not checked; it must be below the number of graphs given to the constructor.
    Quarn& g = merged.graphs[graph];
    const NodeId id = NodeId::from_parts("code", g.repo, node_kind, qname);
    g.nodes.push_back(Node{id, g.repo, Confidence::Strong, {}});
    // "a::b::c" gives "c"; a qname without "::" is its own simple name.
    const std::size_t cut = qname.rfind("::");
    std::string name(cut == std::string_view::npos ? qname : qname.substr(cut + 2));
    g.nav.record(id, std::move(name), std::string(qname), node_kind);
    return id;
  }

  // Adds a POSITION cell (zero-based rows) to the node.
  NodeId at(NodeId id, std::string_view file, std::uint32_t start, std::uint32_t end) {
    // The file name enters the JSON text as it stands, so it must need no escaping.
    cells_of(id).push_back(quarn_core::Cell::json(
        quarn_code_domain::cell_type::POSITION, "{\"file\":\"" + std::string(file) + "\",\"start_line\":" +
                                                    std::to_string(start) + ",\"end_line\":" + std::to_string(end) + "}"));
    return id;
  }

  std::vector<quarn_core::Cell>& cells_of(NodeId id) {
    for (Quarn& g : merged.graphs) {
      for (Node& n : g.nodes) {
        if (n.id == id) return n.cells;
      }
    }
    throw std::logic_error("no such node");
  }

  void edge(NodeId from, NodeId to, std::uint32_t edge_category = category::CALLS, std::size_t graph = 0) {
    merged.graphs[graph].edges.push_back(Edge{from, to, edge_category});
  }
  void cross(NodeId from, NodeId to, std::uint32_t edge_category = category::CALLS) {
    merged.cross_edges.push_back(Edge{from, to, edge_category});
  }
};

}  // namespace quarn_graph::query_testing
