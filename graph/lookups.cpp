// Lookups of a merged graph: by qualified name, by simple name, by source location, and the shared
// adjacency behind every walk over its edges.

#include <algorithm>
#include <span>

#include "graph/graph.h"
#include "graph/position_index.h"

namespace quarn_graph {
namespace {

using Storage = std::vector<std::pair<const void*, std::size_t>>;

// Where every list the adjacency reads lives, and how long it is.
Storage storage_of(const MergedGraph& merged) {
  Storage storage;
  storage.reserve(2 * merged.graphs.size() + 1);
  for (const Quarn& graph : merged.graphs) {
    storage.emplace_back(graph.nodes.data(), graph.nodes.size());
    storage.emplace_back(graph.edges.data(), graph.edges.size());
  }
  storage.emplace_back(merged.cross_edges.data(), merged.cross_edges.size());
  return storage;
}

template <class Keep>
std::vector<NodeId> qnames_where(const MergedGraph& merged, Keep keep) {
  std::vector<NodeId> ids;
  for (const Quarn& graph : merged.graphs) {
    for (const auto& [id, qname] : graph.nav.qnames) {
      if (keep(qname)) ids.push_back(id);
    }
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

const quarn_activation::Adjacency& MergedGraph::adjacency() const {
  Storage storage = storage_of(*this);
  if (query_index.adjacency_ && query_index.built_from_ == storage) return *query_index.adjacency_;
  std::vector<NodeId> nodes;
  std::vector<std::span<const Edge>> edge_lists;
  for (const Quarn& graph : graphs) {
    for (const Node& node : graph.nodes) nodes.push_back(node.id);
    edge_lists.emplace_back(graph.edges);
  }
  edge_lists.emplace_back(cross_edges);
  query_index.adjacency_ = std::make_shared<const quarn_activation::Adjacency>(nodes, edge_lists);
  query_index.built_from_ = std::move(storage);
  return *query_index.adjacency_;
}

std::vector<NodeId> MergedGraph::qnames_exact(std::string_view qname) const {
  return qnames_where(*this, [&](const std::string& candidate) { return candidate == qname; });
}

std::vector<NodeId> MergedGraph::qnames_containing(std::string_view pattern) const {
  return qnames_where(*this, [&](const std::string& candidate) {
    return candidate.find(pattern) != std::string::npos;
  });
}

std::optional<NodeId> MergedGraph::node_id_by_qname(std::string_view qname) const {
  return pick_primary(qnames_exact(qname));
}

std::optional<NodeId> MergedGraph::resolve_name(std::string_view name) const {
  std::vector<NodeId> candidates;
  for (const Quarn& graph : graphs) {
    for (const auto& [id, simple_name] : graph.nav.names) {
      if (simple_name == name) candidates.push_back(id);
    }
  }
  return pick_primary(candidates);
}

std::optional<NodeId> MergedGraph::pick_primary(const std::vector<NodeId>& candidates) const {
  if (candidates.empty()) return std::nullopt;
  if (candidates.size() == 1) return candidates.front();
  const quarn_activation::Adjacency& index = adjacency();
  auto degree = [&](NodeId id) -> std::size_t {
    std::optional<std::uint32_t> v = index.vertex(id);
    return v ? index.incident_arcs(*v).size() : 0;
  };
  NodeId best = candidates.front();
  std::size_t best_degree = degree(best);
  for (NodeId candidate : candidates) {
    std::size_t d = degree(candidate);
    if (d > best_degree || (d == best_degree && candidate < best)) {
      best = candidate;
      best_degree = d;
    }
  }
  return best;
}

std::optional<NodeId> MergedGraph::resolve_frame(std::string_view file, std::uint32_t line) const {
  return PositionIndex(*this).resolve_frame(file, line);
}

ActivationResult MergedGraph::activate(const std::vector<NodeId>& seeds, const ActivationParams& params) const {
  return quarn_activation::activate(adjacency(), seeds, params);
}

}  // namespace quarn_graph
