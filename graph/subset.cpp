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

template <class V>
NodeMap<V> entries_of(const NodeMap<V>& map, const NodeSet& chosen) {
  NodeMap<V> kept;
  for (const auto& [id, value] : map) {
    if (chosen.contains(id)) kept.emplace(id, value);
  }
  return kept;
}

CodeNav nav_within(const CodeNav& nav, const NodeSet& chosen) {
  CodeNav kept;
  kept.names = entries_of(nav.names, chosen);
  kept.qnames = entries_of(nav.qnames, chosen);
  kept.kinds = entries_of(nav.kinds, chosen);
  for (const auto& [id, parent] : nav.parents) {
    if (chosen.contains(id) && chosen.contains(parent)) kept.parents.emplace(id, parent);
  }
  for (const auto& [parent, children] : nav.children) {
    if (!chosen.contains(parent)) continue;
    std::vector<NodeId> chosen_children;
    for (NodeId child : children) {
      if (chosen.contains(child)) chosen_children.push_back(child);
    }
    if (!chosen_children.empty()) kept.children.emplace(parent, std::move(chosen_children));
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
