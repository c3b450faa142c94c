// Blast radius by name, entry-point reachability, cross-stack trace, governing documents and located
// signals. Every walk runs over the merged graph's shared adjacency, whose per-vertex arc lists keep
// edge order, so each gives what a scan of all edges per visited node would give.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "answers/answers.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"

namespace quarn_answers {
namespace {

using quarn_activation::Adjacency;
using quarn_activation::Direction;
using quarn_core::Err;
using quarn_core::RepoId;
using quarn_graph::BlastHit;
using quarn_graph::Quarn;
namespace kind = quarn_code_domain::node_kind;
namespace category = quarn_code_domain::edge_category;

// A name is looked up as a qualified name first, then as a simple name.
Result<NodeId, std::string> find_named(const MergedGraph& merged, std::string_view name) {
  if (auto id = merged.node_id_by_qname(name)) return *id;
  if (auto id = merged.resolve_name(name)) return *id;
  return Err{"no node with qname/name `" + std::string(name) + "`"};
}

Result<Direction, std::string> parse_direction(std::string_view text) {
  if (text == "forward") return Direction::Forward;
  if (text == "backward") return Direction::Backward;
  if (text == "both") return Direction::Both;
  return Err{"direction must be forward|backward|both, got `" + std::string(text) + "`"};
}

// Per category slot of the adjacency: whether its edges carry a change.
std::vector<bool> carrying_slots(const Adjacency& adjacency) {
  const std::vector<std::uint32_t> carry = quarn_graph::blast_carry_edges();
  std::vector<bool> carrying;
  carrying.reserve(adjacency.categories().size());
  for (std::uint32_t c : adjacency.categories()) {
    carrying.push_back(std::find(carry.begin(), carry.end(), c) != carry.end());
  }
  return carrying;
}

bool is_entry_function_name(std::string_view name) {
  return name == "main" || name.starts_with("test") || name.starts_with("Test");
}

bool is_entry(const Quarn& graph, NodeId id) {
  const quarn_code_domain::NavEntry* entry = graph.nav.find(id);
  if (entry == nullptr || !entry->kind()) return false;
  switch (*entry->kind()) {
    case kind::ROUTE:
    case kind::GRPC_SERVICE:
    case kind::WS_HANDLER:
    case kind::EVENT_HANDLER:
    case kind::CLI_COMMAND:
    case kind::COMPONENT:
      return true;
    case kind::FUNCTION:
    case kind::METHOD: {
      const std::string* name = entry->name();
      return name != nullptr && is_entry_function_name(*name);
    }
    default:
      return false;
  }
}

// The vertex of a node found at `position` in the graphs' node lists taken in order. The adjacency
// numbers distinct nodes by their place in those lists, so the array read nearly always answers and
// the hash lookup is only the fallback.
std::uint32_t vertex_of_node(const Adjacency& adjacency, std::size_t position, NodeId id) {
  if (position < adjacency.node_count() && adjacency.id(static_cast<std::uint32_t>(position)) == id) {
    return static_cast<std::uint32_t>(position);
  }
  return *adjacency.vertex(id);
}

// Per vertex: whether an entry node reaches it over carrying edges, following them forward. With
// `within`, only the vertices it marks are looked at; for a set that holds every vertex with a
// carrying path into it, that changes nothing for its own members and spares reading the navigation
// maps of every other node.
std::vector<bool> live_vertices(const MergedGraph& merged, const Adjacency& adjacency,
                                const std::vector<bool>& carrying, const std::vector<bool>* within) {
  std::vector<bool> live(adjacency.vertex_count(), false);
  std::vector<std::uint32_t> queue;
  auto reach = [&](std::uint32_t v) {
    if (live[v] || (within != nullptr && !(*within)[v])) return;
    live[v] = true;
    queue.push_back(v);
  };
  std::size_t position = 0;
  for (const Quarn& graph : merged.graphs) {
    for (const quarn_core::Node& node : graph.nodes) {
      const std::uint32_t v = vertex_of_node(adjacency, position++, node.id);
      if ((within == nullptr || (*within)[v]) && is_entry(graph, node.id)) reach(v);
    }
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    for (std::uint32_t e : adjacency.out_arcs(queue[head])) {
      const Adjacency::Arc& arc = adjacency.arc(e);
      if (carrying[arc.slot]) reach(arc.to);
    }
  }
  return live;
}

// Per vertex: whether a carrying path leads from it to one of `targets` (the targets included).
std::vector<bool> carrying_ancestors(const Adjacency& adjacency, const std::vector<bool>& carrying,
                                     const std::vector<std::uint32_t>& targets) {
  std::vector<bool> marked(adjacency.vertex_count(), false);
  std::vector<std::uint32_t> queue;
  auto mark = [&](std::uint32_t v) {
    if (marked[v]) return;
    marked[v] = true;
    queue.push_back(v);
  };
  for (std::uint32_t v : targets) mark(v);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    for (std::uint32_t e : adjacency.in_arcs(queue[head])) {
      const Adjacency::Arc& arc = adjacency.arc(e);
      if (carrying[arc.slot]) mark(arc.from);
    }
  }
  return marked;
}

// The repository of each vertex: that of the last graph holding it as a node; none for an edge end
// that no graph holds. With one repository in the graph no table is needed.
class VertexRepos {
 public:
  VertexRepos(const MergedGraph& merged, const Adjacency& adjacency) : adjacency_(adjacency) {
    const bool one_repo = std::all_of(merged.graphs.begin(), merged.graphs.end(),
                                      [&](const Quarn& graph) { return graph.repo == merged.graphs.front().repo; });
    if (one_repo) {
      if (!merged.graphs.empty()) shared_ = merged.graphs.front().repo;
      return;
    }
    per_vertex_.resize(adjacency.vertex_count());
    std::size_t position = 0;
    for (const Quarn& graph : merged.graphs) {
      for (const quarn_core::Node& node : graph.nodes) {
        per_vertex_[vertex_of_node(adjacency, position++, node.id)] = graph.repo;
      }
    }
  }

  std::optional<RepoId> of(std::uint32_t v) const {
    if (!per_vertex_.empty()) return per_vertex_[v];
    return adjacency_.is_node(v) ? shared_ : std::nullopt;
  }

 private:
  const Adjacency& adjacency_;
  std::optional<RepoId> shared_;
  std::vector<std::optional<RepoId>> per_vertex_;
};

std::string category_name(std::uint32_t c) { return std::string(category::name(c)); }

LocatedNode located_row(NodeId id, double score, NodeLocation location) {
  return LocatedNode{id.value, std::move(location.qname), std::move(location.name), std::move(location.kind),
                     score,    std::move(location.file),  location.line};
}

}  // namespace

quarn_code_domain::NodeSet entrypoint_reachable(const MergedGraph& merged) {
  const Adjacency& adjacency = merged.adjacency();
  const std::vector<bool> live = live_vertices(merged, adjacency, carrying_slots(adjacency), nullptr);
  quarn_code_domain::NodeSet reached;
  for (std::uint32_t v = 0; v < live.size(); ++v) {
    if (live[v]) reached.insert(adjacency.id(v));
  }
  return reached;
}

Result<std::vector<BlastAnswer>, std::string> blast_radius_by_qname(const MergedGraph& merged, std::string_view qname,
                                                                    std::string_view direction, std::uint64_t depth,
                                                                    std::optional<std::uint64_t> top_k,
                                                                    bool live_only) {
  Result<NodeId, std::string> seed = find_named(merged, qname);
  if (!seed) return Err{std::move(seed.error())};
  Result<Direction, std::string> walk_direction = parse_direction(direction);
  if (!walk_direction) return Err{std::move(walk_direction.error())};

  const std::vector<BlastHit> hits = merged.blast_radius(*seed, *walk_direction, depth);
  const Adjacency& adjacency = merged.adjacency();
  // Only the hits' liveness is asked for, and only entries with a carrying path to a hit bear on it.
  std::vector<std::optional<std::uint32_t>> hit_vertices;
  std::vector<std::uint32_t> targets;
  for (const BlastHit& hit : hits) {
    hit_vertices.push_back(adjacency.vertex(hit.id));
    if (hit_vertices.back()) targets.push_back(*hit_vertices.back());
  }
  const std::vector<bool> carrying = carrying_slots(adjacency);
  const std::vector<bool> upstream = carrying_ancestors(adjacency, carrying, targets);
  const std::vector<bool> live = live_vertices(merged, adjacency, carrying, &upstream);

  std::vector<const BlastHit*> rows;
  std::vector<bool> row_live;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const BlastHit& hit = hits[i];
    if (top_k && rows.size() >= *top_k) break;
    const bool is_live = hit_vertices[i] && live[*hit_vertices[i]];
    if (live_only && !is_live) continue;
    rows.push_back(&hit);
    row_live.push_back(is_live);
  }

  std::vector<NodeId> ids;
  ids.reserve(rows.size());
  for (const BlastHit* hit : rows) ids.push_back(hit->id);
  std::vector<NodeLocation> locations = locate_nodes(merged, ids);

  std::vector<BlastAnswer> answers;
  answers.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    NodeLocation& location = locations[i];
    answers.push_back(BlastAnswer{rows[i]->id.value, std::move(location.qname), std::move(location.name),
                                  std::move(location.kind), category_name(rows[i]->category), rows[i]->depth,
                                  rows[i]->score, row_live[i], std::move(location.file), location.line});
  }
  return answers;
}

Result<std::vector<TraceHop>, std::string> cross_stack_trace(const MergedGraph& merged, std::string_view feature,
                                                             std::uint64_t max_depth) {
  Result<NodeId, std::string> start = find_named(merged, feature);
  if (!start) return Err{std::move(start.error())};

  const Adjacency& adjacency = merged.adjacency();
  const std::optional<std::uint32_t> start_vertex = adjacency.vertex(*start);
  if (!start_vertex || max_depth == 0) return std::vector<TraceHop>{};
  const std::vector<bool> carrying = carrying_slots(adjacency);
  const VertexRepos repos(merged, adjacency);

  // Walk first, locate afterwards: `located` lists the start and every reached node in order, and
  // each hop names its two ends by their place in it.
  struct Reached {
    std::uint32_t vertex;
    std::uint64_t depth;
  };
  struct Hop {
    std::size_t from;
    std::size_t to;
    std::uint32_t category;
    bool cross_service;
  };
  std::vector<bool> visited(adjacency.vertex_count(), false);
  visited[*start_vertex] = true;
  std::vector<Reached> located{{*start_vertex, 0}};
  std::vector<Hop> walk;
  for (std::size_t head = 0; head < located.size(); ++head) {
    const Reached from = located[head];
    if (from.depth >= max_depth) continue;
    for (std::uint32_t e : adjacency.out_arcs(from.vertex)) {
      const Adjacency::Arc& arc = adjacency.arc(e);
      if (!carrying[arc.slot] || visited[arc.to]) continue;
      visited[arc.to] = true;
      walk.push_back(Hop{head, located.size(), adjacency.categories()[arc.slot],
                         repos.of(from.vertex) != repos.of(arc.to)});
      located.push_back(Reached{arc.to, from.depth + 1});
    }
  }

  std::vector<NodeId> ids;
  ids.reserve(located.size());
  for (const Reached& reached : located) ids.push_back(adjacency.id(reached.vertex));
  std::vector<NodeLocation> locations = locate_nodes(merged, ids);

  std::vector<TraceHop> hops;
  hops.reserve(walk.size());
  for (const Hop& hop : walk) {
    NodeLocation& to = locations[hop.to];
    // A reached node's qname is read again by the hops that leave it, so it is copied.
    hops.push_back(TraceHop{located[hop.to].depth, category_name(hop.category), hop.cross_service,
                            locations[hop.from].qname, to.qname, std::move(to.kind), std::move(to.file), to.line});
  }
  return hops;
}

Result<std::vector<LocatedNode>, std::string> governing_docs(const MergedGraph& merged, std::string_view qname) {
  Result<NodeId, std::string> target = find_named(merged, qname);
  if (!target) return Err{std::move(target.error())};

  const Adjacency& adjacency = merged.adjacency();
  std::vector<NodeId> sources;
  if (const std::optional<std::uint32_t> v = adjacency.vertex(*target)) {
    std::unordered_set<std::uint32_t> listed;
    for (std::uint32_t e : adjacency.in_arcs(*v)) {
      if (adjacency.category(e) != category::DOCUMENTS) continue;
      const std::uint32_t from = adjacency.arc(e).from;
      if (listed.insert(from).second) sources.push_back(adjacency.id(from));
    }
  }

  std::vector<NodeLocation> locations = locate_nodes(merged, sources);
  std::vector<LocatedNode> rows;
  rows.reserve(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    rows.push_back(located_row(sources[i], 0.0, std::move(locations[i])));
  }
  return rows;
}

std::vector<LocatedNode> resolve_signal_located(const MergedGraph& merged, std::string_view text,
                                                std::string_view kind, std::optional<std::uint64_t> top_k) {
  std::vector<NodeId> seeds = merged.resolve_signal(text, kind);
  if (seeds.empty()) return {};

  quarn_activation::ActivationParams params = quarn_graph::code_activation_defaults();
  params.direction = Direction::Both;
  params.top_k = quarn_activation::kNoCut;
  const quarn_activation::ActivationResult activation = merged.activate(seeds, params);
  std::unordered_map<NodeId, double, quarn_core::NodeIdHash> score_of;
  for (NodeId seed : seeds) score_of.emplace(seed, 0.0);
  for (const auto& [id, score] : activation.scores) {
    if (auto seed = score_of.find(id); seed != score_of.end()) seed->second = score;
  }

  if (top_k && seeds.size() > *top_k) seeds.resize(*top_k);
  std::vector<NodeLocation> locations = locate_nodes(merged, seeds);
  std::vector<LocatedNode> rows;
  rows.reserve(seeds.size());
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    rows.push_back(located_row(seeds[i], score_of.at(seeds[i]), std::move(locations[i])));
  }
  return rows;
}

}  // namespace quarn_answers
