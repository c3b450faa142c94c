#pragma once
// A node list and an edge list compiled into dense vertex numbers with per-vertex edge lists, so that
// walks and activations visit only the edges of the vertices they reach, in edge order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/ids.h"
#include "core/records.h"

namespace quarn_activation {

using quarn_core::Edge;
using quarn_core::NodeId;

class Adjacency {
 public:
  // An edge with its ends as vertices and its category as an index into categories().
  struct Arc {
    std::uint32_t from;
    std::uint32_t to;
    std::uint32_t slot;
  };

  Adjacency() = default;
  // `nodes` may repeat an identity; its last occurrence decides its place among the node vertices.
  // `edge_lists` are read as one list, in order. The graph is limited to 2^32 - 1 edges and identities.
  Adjacency(std::span<const NodeId> nodes, std::span<const std::span<const Edge>> edge_lists);

  // Vertices [0, node_count()) are the distinct nodes, ordered by their last occurrence in `nodes`;
  // the edge ends that are no node follow, in order of first appearance.
  std::size_t node_count() const { return node_count_; }
  std::size_t vertex_count() const { return ids_.size(); }
  bool is_node(std::uint32_t v) const { return v < node_count_; }
  std::optional<std::uint32_t> vertex(NodeId id) const;
  NodeId id(std::uint32_t v) const { return ids_[v]; }

  std::size_t arc_count() const { return arcs_.size(); }
  const Arc& arc(std::uint32_t e) const { return arcs_[e]; }
  // The distinct edge categories, in order of first appearance.
  const std::vector<std::uint32_t>& categories() const { return categories_; }
  std::uint32_t category(std::uint32_t e) const { return categories_[arcs_[e].slot]; }

  // Arc numbers in edge order: leaving v, entering v, and touching v (a self-loop listed once).
  std::span<const std::uint32_t> out_arcs(std::uint32_t v) const { return out_.of(v); }
  std::span<const std::uint32_t> in_arcs(std::uint32_t v) const { return in_.of(v); }
  std::span<const std::uint32_t> incident_arcs(std::uint32_t v) const { return incident_.of(v); }

 private:
  struct ArcLists {
    std::vector<std::uint32_t> offsets;  // vertex_count + 1 entries
    std::vector<std::uint32_t> arcs;
    std::span<const std::uint32_t> of(std::uint32_t v) const {
      return std::span<const std::uint32_t>(arcs).subspan(offsets[v], offsets[v + 1] - offsets[v]);
    }
  };

  std::uint32_t intern(NodeId id);
  void fill_lists();

  std::size_t node_count_ = 0;
  std::vector<NodeId> ids_;
  std::unordered_map<NodeId, std::uint32_t, quarn_core::NodeIdHash> vertex_of_;
  std::vector<Arc> arcs_;
  std::vector<std::uint32_t> categories_;
  ArcLists out_;
  ArcLists in_;
  ArcLists incident_;
};

}  // namespace quarn_activation
