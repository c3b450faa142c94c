// Lookups of a merged graph: by qualified name, by simple name, by source location, and the shared
// adjacency behind every walk over its edges.

#include <algorithm>
#include <span>

#include "graph/graph.h"
#include "graph/position_index.h"

namespace quarn_graph {
namespace {

using Storage = std::vector<std::pair<const void*, std::size_t>>;

// Orders a name index's pairs and the texts looked up in it by text alone.
struct NameOrder {
  // std::equal_range compares in both directions, pair against text and text against pair, so both
  // overloads are needed. Neither looks at the id, so all pairs of one name form a single range.
  bool operator()(const std::pair<std::string_view, NodeId>& pair, std::string_view text) const {
    return pair.first < text;
  }
  bool operator()(std::string_view text, const std::pair<std::string_view, NodeId>& pair) const {
    return text < pair.first;
  }
};

// Where every list the adjacency reads lives, and how long it is.
Storage edge_storage_of(const MergedGraph& merged) {
  Storage storage;
  // Two entries per graph, its nodes and its edges, and one for the cross edges: 3 graphs give 7.
  storage.reserve(2 * merged.graphs.size() + 1);
  for (const Quarn& graph : merged.graphs) {
    // Address and length stand in for the contents: a list that grows or moves gives a different
    // entry, while an element overwritten in place gives the same one.
    storage.emplace_back(graph.nodes.data(), graph.nodes.size());
    storage.emplace_back(graph.edges.data(), graph.edges.size());
  }
  storage.emplace_back(merged.cross_edges.data(), merged.cross_edges.size());
  return storage;
}

// Where every node list the position index reads lives, and how long it is.
Storage node_storage_of(const MergedGraph& merged) {
  Storage storage;
  storage.reserve(merged.graphs.size());
  for (const Quarn& graph : merged.graphs) storage.emplace_back(graph.nodes.data(), graph.nodes.size());
  return storage;
}

// The navigation maps the name index reads, each with its generation: it changes with every entry
// added or changed.
Storage nav_storage_of(const MergedGraph& merged) {
  Storage storage;
  storage.reserve(merged.graphs.size());
  for (const Quarn& graph : merged.graphs) storage.emplace_back(&graph.nav, graph.nav.generation());
  return storage;
}

// `index` must already be sorted by text. Since name_index() sorts whole pairs, the ids of one
// name come out ascending; an unknown key gives an empty list.
std::vector<NodeId> sorted_ids(const std::vector<std::pair<std::string_view, NodeId>>& index, std::string_view key) {
  const auto [first, last] = std::equal_range(index.begin(), index.end(), key, NameOrder{});
  std::vector<NodeId> ids;
  ids.reserve(static_cast<std::size_t>(last - first));
  for (auto at = first; at != last; ++at) ids.push_back(at->second);
  return ids;
}

// Visits every navigation entry, because a test such as "contains" cannot use the sorted name
// index. The final sort makes the result independent of the order in which the maps are visited.
template <class Keep>
std::vector<NodeId> qnames_where(const MergedGraph& merged, Keep keep) {
  std::vector<NodeId> ids;
  for (const Quarn& graph : merged.graphs) {
    for (const auto& [id, entry] : graph.nav) {
      const std::string* qname = entry.qname();
      if (qname && keep(*qname)) ids.push_back(id);
    }
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

// Rebuilds only when some list's address or length differs from those recorded at the last build.
// The reference points into the cached object, which a later rebuild replaces, so don't hold it
// across changes to the graph.
const quarn_activation::Adjacency& MergedGraph::adjacency() const {
  Storage storage = edge_storage_of(*this);
  if (query_index.adjacency_ && query_index.adjacency_built_from_ == storage) return *query_index.adjacency_;
  std::vector<NodeId> nodes;
  std::vector<std::span<const Edge>> edge_lists;
  for (const Quarn& graph : graphs) {
    for (const Node& node : graph.nodes) nodes.push_back(node.id);
    edge_lists.emplace_back(graph.edges);
  }
  edge_lists.emplace_back(cross_edges);
  query_index.adjacency_ = std::make_shared<const quarn_activation::Adjacency>(nodes, edge_lists);
  // Recorded only once the build has succeeded, so an exception while building leaves the earlier
  // adjacency paired with its own storage.
  query_index.adjacency_built_from_ = std::move(storage);
  return *query_index.adjacency_;
}

const QueryIndex::Names& MergedGraph::name_index() const {
  Storage storage = nav_storage_of(*this);
  if (query_index.names_ && query_index.names_built_from_ == storage) return *query_index.names_;
  auto names = std::make_shared<QueryIndex::Names>();
  for (const Quarn& graph : graphs) {
    for (const auto& [id, entry] : graph.nav) {
      // The index holds views of the entries' names, not copies, so it depends on those strings
      // staying in place; the generation check renews it after a change.
      if (const std::string* qname = entry.qname()) names->by_qname.emplace_back(*qname, id);
      if (const std::string* name = entry.name()) names->by_name.emplace_back(*name, id);
    }
  }
  // Sorting by text, then id, is what the binary search in sorted_ids() relies on.
  std::sort(names->by_qname.begin(), names->by_qname.end());
  std::sort(names->by_name.begin(), names->by_name.end());
  query_index.names_ = std::move(names);
  query_index.names_built_from_ = std::move(storage);
  return *query_index.names_;
}

// Depends on the node lists alone, so adding edges does not cause a rebuild.
const PositionIndex& MergedGraph::position_index() const {
  Storage storage = node_storage_of(*this);
  if (query_index.positions_ && query_index.positions_built_from_ == storage) return *query_index.positions_;
  query_index.positions_ = std::make_shared<const PositionIndex>(*this);
  query_index.positions_built_from_ = std::move(storage);
  return *query_index.positions_;
}

std::vector<NodeId> MergedGraph::qnames_exact(std::string_view qname) const {
  return sorted_ids(name_index().by_qname, qname);
}

// Matching is case-sensitive, and an empty pattern matches every qualified name.
std::vector<NodeId> MergedGraph::qnames_containing(std::string_view pattern) const {
  return qnames_where(*this, [&](const std::string& candidate) {
    return candidate.find(pattern) != std::string::npos;
  });
}

std::optional<NodeId> MergedGraph::node_id_by_qname(std::string_view qname) const {
  return pick_primary(qnames_exact(qname));
}

std::optional<NodeId> MergedGraph::resolve_name(std::string_view name) const {
  return pick_primary(sorted_ids(name_index().by_name, name));
}

// Picks the candidate with the most incident arcs, and the lowest id among equals, whatever the
// order of the list. With ids 4, 7 and 9 of degrees 2, 5 and 5, 7 replaces 4 and 9 does not
// replace 7. One candidate or none is answered without building the adjacency.
std::optional<NodeId> MergedGraph::pick_primary(const std::vector<NodeId>& candidates) const {
  if (candidates.empty()) return std::nullopt;
  if (candidates.size() == 1) return candidates.front();
  const quarn_activation::Adjacency& index = adjacency();
  auto degree = [&](NodeId id) -> std::size_t {
    std::optional<std::uint32_t> v = index.vertex(id);
    // An id that has no vertex counts as degree 0, so it can still win if no candidate has arcs.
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
  return position_index().resolve_frame(file, line);
}

ActivationResult MergedGraph::activate(const std::vector<NodeId>& seeds, const ActivationParams& params) const {
  return quarn_activation::activate(adjacency(), seeds, params);
}

}  // namespace quarn_graph
