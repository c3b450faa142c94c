#include "activation/activation.h"

#include <algorithm>
#include <cmath>

namespace quarn_activation {
namespace {

enum class Flow { Leaving, Reaching };

Direction normalized(Direction direction) {
  return direction == Direction::Forward || direction == Direction::Backward ? direction : Direction::Both;
}

// Calls visit(other end, arc) for every arc along which score leaves `v` or reaches it, in arc order.
template <class Visit>
void for_each_flow(const Adjacency& graph, std::uint32_t v, Direction direction, Flow flow, Visit&& visit) {
  if (direction == Direction::Both) {
    // Score crosses an arc both ways, whatever the flow asked for; a self-loop carries it twice.
    for (std::uint32_t e : graph.incident_arcs(v)) {
      const Adjacency::Arc& arc = graph.arc(e);
      std::uint32_t other = arc.from == v ? arc.to : arc.from;
      visit(other, e);
      if (arc.from == arc.to) visit(other, e);
    }
    return;
  }
  if ((direction == Direction::Forward) == (flow == Flow::Leaving)) {
    for (std::uint32_t e : graph.out_arcs(v)) visit(graph.arc(e).to, e);
  } else {
    for (std::uint32_t e : graph.in_arcs(v)) visit(graph.arc(e).from, e);
  }
}

// The distinct seeds that are nodes, ascending.
std::vector<std::uint32_t> seed_vertices(const Adjacency& graph, std::span<const NodeId> seeds) {
  std::vector<std::uint32_t> vertices;
  for (NodeId seed : seeds) {
    std::optional<std::uint32_t> v = graph.vertex(seed);
    if (v && graph.is_node(*v)) vertices.push_back(*v);
  }
  std::sort(vertices.begin(), vertices.end());
  vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
  return vertices;
}

// One activation run. Scores live in dense arrays over the node vertices, but each iteration visits
// only the active vertices: those within as many hops of a seed as iterations have run. Every other
// vertex holds exactly 0 before and after the iteration, so leaving it out of the sums (which run in
// vertex order over the active vertices) changes no bit of the result.
class Spread {
 public:
  Spread(const Adjacency& graph, const ActivationParams& params, const std::vector<std::uint32_t>& seeds)
      : graph_(graph),
        direction_(normalized(params.direction)),
        alpha_(std::min(0.99, std::max(0.01, params.alpha))),
        x_(graph.node_count(), 0.0),
        next_(graph.node_count(), 0.0),
        restart_(graph.node_count(), 0.0),
        out_weight_(graph.node_count(), 0.0),
        ready_(graph.node_count(), false),
        incoming_(graph.node_count()) {
    bool all_finite = true;
    for (std::uint32_t category : graph.categories()) {
      auto entry = params.weights.find(category);
      double weight = entry == params.weights.end() ? 1.0 : entry->second;
      all_finite = all_finite && std::isfinite(weight);
      slot_weight_.push_back(weight);
    }
    for (std::uint32_t seed : seeds) {
      restart_[seed] = 1.0 / static_cast<double>(seeds.size());
      x_[seed] = restart_[seed];
      prepare(seed);
    }
    active_ = seeds;
    frontier_ = seeds;
    // An infinite weight times a zero score is not zero, so such a run needs every vertex.
    if (!all_finite) activate_everything();
  }

  std::size_t run(std::size_t max_iter, double tol) {
    std::size_t iterations = 0;
    while (iterations < max_iter) {
      ++iterations;
      if (tol > iterate()) break;
    }
    return iterations;
  }

  void adjust_for_degree(std::uint8_t mode) {
    if (mode == 0) return;
    for (std::uint32_t k : active_) {
      double degree = static_cast<double>(graph_.out_arcs(k).size() + graph_.in_arcs(k).size());
      if (mode == 2) {
        x_[k] = x_[k] * std::log1p(degree + 1.0);
      } else {
        x_[k] = x_[k] / (degree + 1.0);
      }
    }
  }

  VertexScores finish() && { return VertexScores{std::move(x_), std::move(active_), 0}; }

 private:
  struct Incoming {
    std::uint32_t source;
    double weight;
  };

  double weight(std::uint32_t arc) const { return slot_weight_[graph_.arc(arc).slot]; }
  bool carries(std::uint32_t other, std::uint32_t arc) const { return weight(arc) > 0.0 && graph_.is_node(other); }

  // Lists the vertex's incoming (source, weight) entries and sums its out-weight, both in arc order.
  void prepare(std::uint32_t k) {
    ready_[k] = true;
    incoming_[k].first = entries_.size();
    for_each_flow(graph_, k, direction_, Flow::Reaching, [&](std::uint32_t source, std::uint32_t arc) {
      if (carries(source, arc)) entries_.push_back(Incoming{source, weight(arc)});
    });
    incoming_[k].second = entries_.size();
    for_each_flow(graph_, k, direction_, Flow::Leaving, [&](std::uint32_t target, std::uint32_t arc) {
      if (carries(target, arc)) out_weight_[k] += weight(arc);
    });
  }

  // Adds the vertices that the frontier passes score to.
  void grow() {
    std::vector<std::uint32_t> added;
    for (std::uint32_t j : frontier_) {
      for_each_flow(graph_, j, direction_, Flow::Leaving, [&](std::uint32_t target, std::uint32_t arc) {
        if (!carries(target, arc) || ready_[target]) return;
        prepare(target);
        added.push_back(target);
      });
    }
    if (!added.empty()) {
      std::sort(added.begin(), added.end());
      std::size_t old_size = active_.size();
      active_.insert(active_.end(), added.begin(), added.end());
      std::inplace_merge(active_.begin(), active_.begin() + static_cast<std::ptrdiff_t>(old_size), active_.end());
    }
    frontier_ = std::move(added);
  }

  void activate_everything() {
    for (std::uint32_t k = 0; k < graph_.node_count(); ++k) {
      if (!ready_[k]) prepare(k);
    }
    active_.resize(graph_.node_count());
    for (std::uint32_t k = 0; k < active_.size(); ++k) active_[k] = k;
    frontier_.clear();
  }

  // One iteration; returns the L1 change of the score vector.
  double iterate() {
    grow();
    double dangling = 0.0;
    for (std::uint32_t k : active_) {
      if (out_weight_[k] == 0.0) dangling += x_[k];
    }
    double change = 0.0;  // summed in the same vertex order as a separate pass would
    for (std::uint32_t k : active_) {
      double s = 0.0;
      for (std::size_t i = incoming_[k].first; i < incoming_[k].second; ++i) {
        const Incoming& in = entries_[i];
        if (out_weight_[in.source] > 0.0) s += in.weight * x_[in.source] / out_weight_[in.source];
      }
      next_[k] = (s + restart_[k] * dangling) * alpha_ + (1.0 - alpha_) * restart_[k];
      change += std::fabs(x_[k] - next_[k]);
    }
    std::swap(x_, next_);
    return change;
  }

  const Adjacency& graph_;
  Direction direction_;
  double alpha_;
  std::vector<double> slot_weight_;
  std::vector<double> x_;
  std::vector<double> next_;
  std::vector<double> restart_;
  std::vector<double> out_weight_;
  std::vector<bool> ready_;
  std::vector<std::pair<std::size_t, std::size_t>> incoming_;  // range of entries_ per vertex
  std::vector<Incoming> entries_;
  std::vector<std::uint32_t> active_;    // ascending
  std::vector<std::uint32_t> frontier_;  // activated by the last growth
};

}  // namespace

VertexScores activation_scores(const Adjacency& graph, std::span<const NodeId> seeds, const ActivationParams& params) {
  if (graph.node_count() == 0 || seeds.empty()) return {};
  std::vector<std::uint32_t> seed_list = seed_vertices(graph, seeds);
  if (seed_list.empty()) return {};
  Spread spread(graph, params, seed_list);
  std::size_t iterations = spread.run(params.max_iter, params.tol);
  spread.adjust_for_degree(params.degree_mode);
  VertexScores scores = std::move(spread).finish();
  scores.iterations = iterations;
  return scores;
}

ActivationResult activate(const Adjacency& graph, std::span<const NodeId> seeds, const ActivationParams& params) {
  VertexScores by_vertex = activation_scores(graph, seeds, params);
  ActivationResult result;
  result.iterations = by_vertex.iterations;
  for (std::uint32_t v : by_vertex.reached) {
    if (by_vertex.score[v] > 0.0) result.scores.emplace_back(graph.id(v), by_vertex.score[v]);
  }
  auto before = [](const std::pair<NodeId, double>& a, const std::pair<NodeId, double>& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  };
  std::vector<std::pair<NodeId, double>>& scores = result.scores;
  if (params.top_k < scores.size()) {
    std::partial_sort(scores.begin(), scores.begin() + static_cast<std::ptrdiff_t>(params.top_k), scores.end(), before);
    scores.resize(params.top_k);
  } else {
    std::sort(scores.begin(), scores.end(), before);
  }
  return result;
}

ActivationResult activate(std::span<const NodeId> nodes, std::span<const Edge> edges, std::span<const NodeId> seeds,
                          const ActivationParams& params) {
  if (nodes.empty() || seeds.empty()) return {};
  const std::span<const Edge> lists[] = {edges};
  return activate(Adjacency(nodes, lists), seeds, params);
}

}  // namespace quarn_activation
