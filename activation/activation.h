#pragma once
// Spreading activation: a personalised PageRank over directed edges with a weight per edge category,
// ranking the nodes of a graph by how closely they are tied to a set of seed nodes.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "activation/adjacency.h"
#include "core/ids.h"
#include "core/records.h"

namespace quarn_activation {

// The way score flows along a directed edge. Every value other than Forward and Backward acts as Both.
enum class Direction : std::uint8_t { Forward = 0, Backward = 1, Both = 2 };

inline constexpr std::size_t kNoCut = std::numeric_limits<std::size_t>::max();

struct ActivationParams {
  std::map<std::uint32_t, double> weights;  // edge category -> weight; missing weighs 1.0, <= 0 removes
  double alpha = 0.5;                       // share of score that follows edges; clamped to [0.01, 0.99]
  std::size_t top_k = 50;                   // kNoCut keeps every pair
  std::size_t max_iter = 100;
  double tol = 1e-6;  // the run stops once the L1 change of an iteration falls below it
  Direction direction = Direction::Forward;
  std::uint8_t degree_mode = 0;  // 0 none; 2 multiplies by ln(degree + 2); others divide by degree + 1
};

struct ActivationResult {
  std::vector<std::pair<NodeId, double>> scores;  // above zero; score descending, then identity ascending
  std::size_t iterations = 0;

  friend bool operator==(const ActivationResult&, const ActivationResult&) = default;
};

// Scores are reproducible to the bit: sums run in a fixed order (incoming edges in edge order,
// nodes in node order). A seed listed twice counts once.
ActivationResult activate(std::span<const NodeId> nodes, std::span<const Edge> edges, std::span<const NodeId> seeds,
                          const ActivationParams& params);

// The same over a prebuilt adjacency, for callers that activate one graph many times. Only the node
// vertices hold score; edges with an end that is no node carry nothing but count toward degrees.
ActivationResult activate(const Adjacency& graph, std::span<const NodeId> seeds, const ActivationParams& params);

// The scores of an activation by vertex, before ranking and the top_k cut, for callers that look
// scores up rather than list them.
struct VertexScores {
  std::vector<double> score;           // one per node vertex; 0 outside `reached`
  std::vector<std::uint32_t> reached;  // the vertices that may hold score, ascending
  std::size_t iterations = 0;
};
VertexScores activation_scores(const Adjacency& graph, std::span<const NodeId> seeds, const ActivationParams& params);

}  // namespace quarn_activation
