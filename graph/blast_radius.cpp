// Blast radius: what a change to one node reaches over the edges that carry change.

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "code-domain/edge_category.h"
#include "graph/graph.h"

namespace quarn_graph {
namespace {

namespace category = quarn_code_domain::edge_category;
using quarn_activation::Adjacency;

// How the walk first met a vertex: its distance from the seed in edges, and the category of the
// edge that led there.
struct Reached {
  std::uint32_t vertex;
  std::size_t depth;
  std::uint32_t category;
};

// Breadth first from the seed; each arc list is in edge order, so a node keeps the record of the
// first edge that reaches it.
std::vector<Reached> walk(const Adjacency& index, std::uint32_t seed, Direction direction, std::size_t max_depth,
                          const std::vector<bool>& walked_slot) {
  std::vector<bool> visited(index.vertex_count(), false);
  // Marking the seed keeps it out of its own result, even when a cycle leads back to it.
  visited[seed] = true;
  std::vector<Reached> reached;
  std::deque<std::pair<std::uint32_t, std::size_t>> queue = {{seed, 0}};
  while (!queue.empty()) {
    // Named variables, not a structured binding: the lambda below captures them.
    const std::uint32_t node = queue.front().first;
    const std::size_t depth = queue.front().second;
    queue.pop_front();
    // Vertices at the limit are reported but not expanded: with a limit of 1, only direct
    // neighbours come back.
    if (depth >= max_depth) continue;
    auto visit = [&](std::uint32_t arc, std::uint32_t neighbour) {
      // An edge of another category leaves its neighbour unvisited, so a later edge that is walked
      // can still reach it.
      if (!walked_slot[index.arc(arc).slot] || visited[neighbour]) return;
      visited[neighbour] = true;
      reached.push_back(Reached{neighbour, depth + 1, index.category(arc)});
      queue.emplace_back(neighbour, depth + 1);
    };
    if (direction == Direction::Forward) {
      for (std::uint32_t arc : index.out_arcs(node)) visit(arc, index.arc(arc).to);
    } else if (direction == Direction::Backward) {
      for (std::uint32_t arc : index.in_arcs(node)) visit(arc, index.arc(arc).from);
    } else {
      for (std::uint32_t arc : index.incident_arcs(node)) {
        const Adjacency::Arc& ends = index.arc(arc);
        // Takes the end that is not this node; a self-loop yields the node itself, which is
        // already visited.
        visit(arc, ends.from == node ? ends.to : ends.from);
      }
    }
  }
  return reached;
}

}  // namespace

// CONTAINS, DEFINES and IMPORTS are absent, so by default the walk does not spread through mere
// structure or imports.
std::vector<std::uint32_t> blast_carry_edges() {
  return {category::CALLS,         category::USES,          category::HTTP_CALLS,
          category::GRPC_CALLS,    category::GRAPHQL_CALLS, category::QUEUE_FLOWS,
          category::WS_CONNECTS,   category::EVENT_FLOWS,   category::CLI_INVOKES,
          category::HANDLED_BY,    category::INJECTS,       category::ACCESSES_DATA,
          category::TESTS,         category::DOCUMENTS,     category::IMPLEMENTS,
          category::INHERITS_FROM, category::RETURNS_TYPE,  category::SHARES_SCHEMA,
          category::SHARES_DATA_ENTITY, category::INFRA_REFERENCES, category::DEPENDS_ON,
          category::SCHEDULES,     category::READS_CONFIG,  category::DEFINES_CONFIG};
}

// Works in two passes: the breadth-first walk decides which nodes are hit, then activation from
// the same seed supplies the scores that order them.
std::vector<BlastHit> MergedGraph::blast_radius(NodeId seed, Direction direction, std::size_t max_depth,
                                                const std::optional<std::vector<std::uint32_t>>& categories) const {
  // No list means the default categories, while an empty list means none and gives an empty
  // result.
  const std::vector<std::uint32_t> walked = categories ? *categories : blast_carry_edges();
  if (walked.empty() || max_depth == 0) return {};
  const Adjacency& index = adjacency();
  std::optional<std::uint32_t> seed_vertex = index.vertex(seed);
  if (!seed_vertex) return {};
  const std::unordered_set<std::uint32_t> walked_set(walked.begin(), walked.end());
  std::vector<bool> walked_slot;
  // Filled in the order of the index's categories, so an arc's slot looks up its flag directly,
  // without hashing for each arc.
  for (std::uint32_t id : index.categories()) walked_slot.push_back(walked_set.contains(id));
  if (direction != Direction::Forward && direction != Direction::Backward) direction = Direction::Both;

  std::vector<Reached> reached = walk(index, *seed_vertex, direction, max_depth, walked_slot);
  if (reached.empty()) return {};

  // Scoring uses the default weights whatever categories were asked for: the list limits which
  // nodes are hit, not how they score.
  ActivationParams params = code_activation_defaults();
  params.direction = direction;
  params.top_k = quarn_activation::kNoCut;
  const std::vector<NodeId> seeds = {seed};
  // Scores by vertex: the same numbers as activate(), without ranking every scored node.
  const quarn_activation::VertexScores scores = quarn_activation::activation_scores(index, seeds, params);

  std::vector<BlastHit> hits;
  hits.reserve(reached.size());
  for (const Reached& r : reached) {
    // A vertex beyond the end of the scores is still a hit, with score 0.
    double score = r.vertex < scores.score.size() ? scores.score[r.vertex] : 0.0;
    hits.push_back(BlastHit{index.id(r.vertex), r.depth, score, r.category});
  }
  // Highest score first. Equal scores fall back to the id, which differs between hits because each
  // vertex is reached once, so the order is the same on every run.
  std::sort(hits.begin(), hits.end(), [](const BlastHit& a, const BlastHit& b) {
    return a.score != b.score ? a.score > b.score : a.id < b.id;
  });
  return hits;
}

}  // namespace quarn_graph
