// Cutting a merged graph down to a chosen set of nodes.

#include "graph/graph.h"

namespace quarn_graph {
namespace {

std::vector<Edge> edges_within(const std::vector<Edge>& edges, const NodeSet& chosen) {
  std::vector<Edge> kept;
  for (const Edge& edge : edges) {
    if (chosen.contains(edge.from) && chosen.contains(edge.to)) kept.push_back(edge);
  }
  return kept;
}

// The parts of `entry` that stay within the chosen nodes: a parent or child outside them is dropped.
NavEntry entry_within(const NavEntry& entry, const NodeSet& chosen) {
  NavEntry kept;
  if (const std::string* name = entry.name()) kept.set_name(*name);
  if (const std::string* qname = entry.qname()) kept.set_qname(*qname);
  if (const std::optional<quarn_core::NodeKindId> kind = entry.kind()) kept.set_kind(*kind);
  if (const std::optional<NodeId> parent = entry.parent(); parent && chosen.contains(*parent)) {
    kept.set_parent(*parent);
  }
  if (const std::vector<NodeId>* children = entry.children()) {
    std::vector<NodeId> chosen_children;
    for (NodeId child : *children) {
      if (chosen.contains(child)) chosen_children.push_back(child);
    }
    if (!chosen_children.empty()) kept.children_list() = std::move(chosen_children);
  }
  return kept;
}

// The entries of the chosen nodes; an entry left with no part at all is not kept.
CodeNav nav_within(const CodeNav& nav, const NodeSet& chosen) {
  CodeNav kept;
  for (const auto& [id, entry] : nav) {
    if (!chosen.contains(id)) continue;
    NavEntry within = entry_within(entry, chosen);
    if (within != NavEntry()) kept.entry(id) = std::move(within);
  }
  return kept;
}

}  // namespace

MergedGraph MergedGraph::subset(const std::vector<NodeId>& ids) const {
  const NodeSet chosen(ids.begin(), ids.end());
  MergedGraph result;
  result.graphs.reserve(graphs.size());
  for (const Quarn& graph : graphs) {
    Quarn& kept = result.graphs.emplace_back();
    kept.repo = graph.repo;
    for (const Node& node : graph.nodes) {
      if (chosen.contains(node.id)) kept.nodes.push_back(node);
    }
    kept.edges = edges_within(graph.edges, chosen);
    kept.nav = nav_within(graph.nav, chosen);
  }
  result.cross_edges = edges_within(cross_edges, chosen);
  return result;
}

}  // namespace quarn_graph
