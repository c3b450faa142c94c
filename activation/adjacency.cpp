/*
 * Numbers identities as dense vertices and builds the arc indexes that walks read. The constructor
 * numbers the distinct nodes first, then interns edge ends while it records arcs, and calls
 * fill_lists last, because the list sizes depend on the final vertex and arc counts.
 */
#include "activation/adjacency.h"

namespace quarn_activation {

Adjacency::Adjacency(std::span<const NodeId> nodes, std::span<const std::span<const Edge>> edge_lists) {
  // The last occurrence of an identity is the one that counts.
  vertex_of_.reserve(nodes.size());
  for (std::uint32_t position = 0; position < nodes.size(); ++position) {
    vertex_of_.insert_or_assign(nodes[position], position);
  }
  // The map holds last positions until this pass replaces each with a vertex number. For nodes A,
  // B, A it holds A=2, B=1; position 0 is skipped, B becomes vertex 0 and A vertex 1.
  for (std::uint32_t position = 0; position < nodes.size(); ++position) {
    std::uint32_t& entry = vertex_of_[nodes[position]];
    if (entry != position) continue;  // a later occurrence follows
    entry = static_cast<std::uint32_t>(ids_.size());
    ids_.push_back(nodes[position]);
  }
  // Must be taken before any edge end is interned, since is_node compares against it.
  node_count_ = ids_.size();

  std::unordered_map<std::uint32_t, std::uint32_t> slot_of;
  for (std::span<const Edge> list : edge_lists) {
    for (const Edge& edge : list) {
      auto [slot, added] = slot_of.try_emplace(edge.category, static_cast<std::uint32_t>(categories_.size()));
      if (added) categories_.push_back(edge.category);
      std::uint32_t from = intern(edge.from);
      arcs_.push_back(Arc{from, intern(edge.to), slot->second});
    }
  }
  fill_lists();
}

std::optional<std::uint32_t> Adjacency::vertex(NodeId id) const {
  auto found = vertex_of_.find(id);
  if (found == vertex_of_.end()) return std::nullopt;
  return found->second;
}

std::uint32_t Adjacency::intern(NodeId id) {
  auto [entry, added] = vertex_of_.try_emplace(id, static_cast<std::uint32_t>(ids_.size()));
  if (added) ids_.push_back(id);
  return entry->second;
}

// Counting sort of the arcs by vertex; filling in arc order keeps every list in edge order.
void Adjacency::fill_lists() {
  const std::size_t vertices = ids_.size();
  // Counts go in one place past their vertex, so the running sum leaves each list's start at its
  // own index: out-degrees 2, 0, 1 give offsets 0, 2, 2, 3.
  for (ArcLists* lists : {&out_, &in_, &incident_}) lists->offsets.assign(vertices + 1, 0);
  for (const Arc& arc : arcs_) {
    ++out_.offsets[arc.from + 1];
    ++in_.offsets[arc.to + 1];
    ++incident_.offsets[arc.from + 1];
    // The fill loop below repeats this self-loop test; the two must agree or the lists overrun
    // their ranges.
    if (arc.to != arc.from) ++incident_.offsets[arc.to + 1];
  }
  for (ArcLists* lists : {&out_, &in_, &incident_}) {
    for (std::size_t v = 0; v < vertices; ++v) lists->offsets[v + 1] += lists->offsets[v];
    lists->arcs.resize(lists->offsets[vertices]);
  }
  // Write cursors are copies, so the offsets stay intact; the final total is no list's start and
  // is left out.
  std::vector<std::uint32_t> out_next(out_.offsets.begin(), out_.offsets.end() - 1);
  std::vector<std::uint32_t> in_next(in_.offsets.begin(), in_.offsets.end() - 1);
  std::vector<std::uint32_t> incident_next(incident_.offsets.begin(), incident_.offsets.end() - 1);
  for (std::uint32_t e = 0; e < arcs_.size(); ++e) {
    const Arc& arc = arcs_[e];
    out_.arcs[out_next[arc.from]++] = e;
    in_.arcs[in_next[arc.to]++] = e;
    incident_.arcs[incident_next[arc.from]++] = e;
    if (arc.to != arc.from) incident_.arcs[incident_next[arc.to]++] = e;
  }
}

}  // namespace quarn_activation
