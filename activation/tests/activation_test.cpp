/*
 * Tests activation on small graphs with hand-worked scores, on empty input and limits, and against
 * a second, simpler implementation. dense_reference recomputes every position in every iteration,
 * and the random test compares its iteration counts, ranking and score bytes with those of
 * activate. This holds only while both do their floating-point work in the same order, so a change
 * to the arithmetic of one needs the same change in the other.
 */
#include "activation/activation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <unordered_map>

namespace {

using quarn_activation::activate;
using quarn_activation::ActivationParams;
using quarn_activation::ActivationResult;
using quarn_activation::Direction;
using quarn_core::Edge;
using quarn_core::NodeId;

constexpr std::uint32_t kCalls = 4;
constexpr std::uint32_t kDocuments = 6;

// D is in no node list below, so an edge to it ends outside the nodes.
const NodeId A{1}, B{2}, C{3}, D{4};

// Alpha 0.5, tolerance 1e-6 and direction Forward come from the struct; the worked numbers depend
// on them.
ActivationParams defaults() {
  ActivationParams params;
  params.weights = {{kCalls, 5.0}, {kDocuments, 0.5}};
  return params;
}

Edge edge(NodeId from, NodeId to, std::uint32_t category = kCalls) { return Edge{from, to, category}; }

// Listed scores are above zero, so -1.0 can only mean that the node is absent.
double score_of(const ActivationResult& result, NodeId id) {
  for (const auto& [node, score] : result.scores) {
    if (node == id) return score;
  }
  return -1.0;
}

// The textbook dense formulation: every position in every iteration, incoming lists in edge order.
ActivationResult dense_reference(const std::vector<NodeId>& nodes, const std::vector<Edge>& edges,
                                 const std::vector<NodeId>& seeds, const ActivationParams& p) {
  const std::size_t n = nodes.size();
  if (n == 0 || seeds.empty()) return {};
  std::unordered_map<NodeId, std::size_t> index;
  // A repeated identity maps to its last position. Earlier positions get no edges and no seed
  // share, so they stay at 0 and are not listed.
  for (std::size_t i = 0; i < n; ++i) index[nodes[i]] = i;
  std::vector<std::vector<std::pair<std::size_t, double>>> incoming(n);
  std::vector<double> out(n, 0.0);
  std::vector<std::size_t> degree(n, 0);
  // Tested by exclusion, so that Both and any unnamed value turn on both flags.
  const bool forward = p.direction != Direction::Backward;
  const bool backward = p.direction != Direction::Forward;
  for (const Edge& e : edges) {
    auto from = index.find(e.from), to = index.find(e.to);
    // Degrees are counted before the filter below, so removed categories and edges with one end
    // outside still count, and a self-loop adds 2.
    if (from != index.end()) ++degree[from->second];
    if (to != index.end()) ++degree[to->second];
    auto w_entry = p.weights.find(e.category);
    double w = w_entry == p.weights.end() ? 1.0 : w_entry->second;
    // Written as a negated comparison so that a NaN weight is dropped too.
    if (!(w > 0.0) || from == index.end() || to == index.end()) continue;
    if (forward) {
      incoming[to->second].push_back({from->second, w});
      out[from->second] += w;
    }
    // With both flags set, a self-loop adds two incoming entries and twice its weight, matching
    // the double visit in for_each_flow.
    if (backward) {
      incoming[from->second].push_back({to->second, w});
      out[to->second] += w;
    }
  }
  std::vector<double> r(n, 0.0);
  std::vector<std::size_t> found;
  for (NodeId s : seeds) {
    auto it = index.find(s);
    if (it != index.end() && std::find(found.begin(), found.end(), it->second) == found.end()) found.push_back(it->second);
  }
  if (found.empty()) return {};
  for (std::size_t k : found) r[k] = 1.0 / static_cast<double>(found.size());
  double a = std::min(0.99, std::max(0.01, p.alpha));
  std::vector<double> x = r;
  ActivationResult result;
  while (result.iterations < p.max_iter) {
    ++result.iterations;
    // Score on positions with no outgoing weight would be lost; it is collected here and handed
    // back to the seeds through r.
    double d = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      if (out[k] == 0.0) d += x[k];
    }
    std::vector<double> next(n);
    for (std::size_t k = 0; k < n; ++k) {
      double s = 0.0;
      for (auto [j, w] : incoming[k]) {
        if (out[j] > 0.0) s += w * x[j] / out[j];
      }
      // Keep the grouping of this expression the same as in Spread::iterate; an algebraically
      // equal form may round differently and break the bit comparison.
      next[k] = (s + r[k] * d) * a + (1.0 - a) * r[k];
    }
    double delta = 0.0;
    for (std::size_t k = 0; k < n; ++k) delta += std::fabs(x[k] - next[k]);
    x = next;
    // The comparison is strict, so a tolerance of 0 never stops the run early and max_iter
    // decides.
    if (p.tol > delta) break;
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (p.degree_mode == 2) x[k] = x[k] * std::log1p(static_cast<double>(degree[k] + 1));
    else if (p.degree_mode != 0) x[k] = x[k] / static_cast<double>(degree[k] + 1);
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (x[k] > 0.0 && index[nodes[k]] == k) result.scores.emplace_back(nodes[k], x[k]);
  }
  std::stable_sort(result.scores.begin(), result.scores.end(), [](const auto& l, const auto& r) {
    return l.second != r.second ? l.second > r.second : l.first < r.first;
  });
  if (result.scores.size() > p.top_k) result.scores.resize(p.top_k);
  return result;
}

TEST(ActivationTest, WorkedNumbers) {
  std::vector<NodeId> nodes = {A, B, C};
  // With no edges, A hands its whole score back to itself: (0 + 1 * 1) * 0.5 + 0.5 * 1 = 1. The
  // first change is 0, so one iteration is enough.
  auto result = activate(nodes, std::vector<Edge>{}, std::vector<NodeId>{A}, defaults());
  EXPECT_EQ(result.scores, (std::vector<std::pair<NodeId, double>>{{A, 1.0}}));
  EXPECT_EQ(result.iterations, 1u);

  // The fixed point solves a = 0.5b + 0.5 and b = 0.5a, giving 2/3 and 1/3. The change starts at 1
  // and halves each time; 2^-20 is the first value below 1e-6, reached in iteration 21.
  result = activate(nodes, std::vector<Edge>{edge(A, B)}, std::vector<NodeId>{A}, defaults());
  ASSERT_EQ(result.scores.size(), 2u);
  EXPECT_EQ(result.scores[0].first, A);
  EXPECT_NEAR(result.scores[0].second, 0.6666665, 1e-7);
  EXPECT_NEAR(result.scores[1].second, 0.3333335, 1e-7);
  EXPECT_EQ(result.iterations, 21u);

  // C has no way out and returns its score to A, so a = 0.5c + 0.5, b = 0.5a and c = 0.5b, which
  // gives 4/7, 2/7 and 1/7.
  std::vector<Edge> chain = {edge(A, B), edge(B, C)};
  result = activate(nodes, chain, std::vector<NodeId>{A}, defaults());
  EXPECT_NEAR(score_of(result, A), 0.571, 5e-4);
  EXPECT_NEAR(score_of(result, B), 0.286, 5e-4);
  EXPECT_NEAR(score_of(result, C), 0.143, 5e-4);

  // B now splits its score evenly between A and C, and no node is dangling: a = b/4 + 1/2, b = (a
  // + c)/2 and c = b/4 give 7/12, 1/3 and 1/12.
  ActivationParams both = defaults();
  both.direction = Direction::Both;
  result = activate(nodes, chain, std::vector<NodeId>{A}, both);
  EXPECT_NEAR(score_of(result, A), 0.583, 5e-4);
  EXPECT_NEAR(score_of(result, B), 0.333, 5e-4);
  EXPECT_NEAR(score_of(result, C), 0.083, 5e-4);
}

// No nodes, no seeds, and a seed that is not a node each give the default result, with 0
// iterations.
TEST(ActivationTest, NothingToScore) {
  std::vector<NodeId> nodes = {A, B};
  std::vector<Edge> edges = {edge(A, B)};
  EXPECT_EQ(activate(std::vector<NodeId>{}, edges, std::vector<NodeId>{A}, defaults()), ActivationResult{});
  EXPECT_EQ(activate(nodes, edges, std::vector<NodeId>{}, defaults()), ActivationResult{});
  EXPECT_EQ(activate(nodes, edges, std::vector<NodeId>{C}, defaults()), ActivationResult{});
}

TEST(ActivationTest, LimitsAndCuts) {
  std::vector<NodeId> nodes = {A, B, C};
  std::vector<Edge> edges = {edge(A, B)};
  ActivationParams params = defaults();
  // Without iterations the starting shares come back, 1/2 for each of two seeds, and the tie is
  // ordered by identity.
  params.max_iter = 0;
  auto result = activate(nodes, edges, std::vector<NodeId>{A, C}, params);
  EXPECT_EQ(result.scores, (std::vector<std::pair<NodeId, double>>{{A, 0.5}, {C, 0.5}}));
  EXPECT_EQ(result.iterations, 0u);

  params = defaults();
  // The cut applies after the run, so the iteration count is still 21.
  params.top_k = 0;
  result = activate(nodes, edges, std::vector<NodeId>{A}, params);
  EXPECT_TRUE(result.scores.empty());
  EXPECT_EQ(result.iterations, 21u);

  // Alpha is clamped into [0.01, 0.99].
  for (auto [given, used] : {std::pair{0.0, 0.01}, std::pair{1.0, 0.99}}) {
    ActivationParams clamped = defaults(), explicit_alpha = defaults();
    clamped.alpha = given;
    explicit_alpha.alpha = used;
    EXPECT_EQ(activate(nodes, edges, std::vector<NodeId>{A}, clamped),
              activate(nodes, edges, std::vector<NodeId>{A}, explicit_alpha));
  }
}

TEST(ActivationTest, WhatCarriesScore) {
  std::vector<NodeId> nodes = {A, B, C};
  ActivationParams params = defaults();
  params.weights[kDocuments] = 0.0;
  // A removed category, and an edge to an identity that is no node, carry nothing.
  auto result = activate(nodes, std::vector<Edge>{edge(A, B, kDocuments), edge(A, D)}, std::vector<NodeId>{A}, params);
  // Neither edge adds to A's outgoing weight, so A counts as dangling and keeps the full 1.0
  // instead of leaking score to D.
  EXPECT_EQ(result.scores, (std::vector<std::pair<NodeId, double>>{{A, 1.0}}));

  // Backward ranks the callers of a seed, Forward its callees; C is never reached.
  std::vector<Edge> calls = {edge(A, B)};
  params.direction = Direction::Backward;
  result = activate(nodes, calls, std::vector<NodeId>{B}, params);
  EXPECT_GT(score_of(result, A), 0.0);
  EXPECT_EQ(score_of(result, C), -1.0);
  params.direction = Direction::Forward;
  EXPECT_EQ(score_of(activate(nodes, calls, std::vector<NodeId>{B}, params), A), -1.0);

  // A seed listed twice counts once.
  EXPECT_EQ(activate(nodes, calls, std::vector<NodeId>{A, A, C}, defaults()),
            activate(nodes, calls, std::vector<NodeId>{C, A}, defaults()));
}

// The active-set evaluation must give the dense formulation's scores to the bit.
TEST(ActivationTest, MatchesDenseFormulationBitForBit) {
  // The seed is fixed, so a failing round can be repeated by its number.
  std::mt19937_64 random(7);
  for (int round = 0; round < 300; ++round) {
    std::size_t n = 1 + random() % 40;
    std::vector<NodeId> nodes;
    for (std::size_t i = 0; i < n; ++i) nodes.push_back(NodeId{1 + random() % (n + 3)});  // repeats
    std::vector<Edge> edges;
    for (std::size_t i = random() % (3 * n); i > 0; --i) {
      // Ends are drawn from a wider range than the nodes, so some edges touch identities that are
      // not nodes. Categories 6 to 8 have no weight entry and take 1.0, while 3 is removed.
      edges.push_back(edge(NodeId{1 + random() % (n + 6)}, NodeId{1 + random() % (n + 6)},
                           static_cast<std::uint32_t>(1 + random() % 8)));
    }
    std::vector<NodeId> seeds;
    // Seeds may repeat or miss the node list, so some rounds may have nothing to score.
    for (std::size_t i = 1 + random() % 3; i > 0; --i) seeds.push_back(NodeId{1 + random() % (n + 3)});
    ActivationParams params;
    params.weights = {{1, 5.0}, {2, 0.5}, {3, 0.0}, {4, 3.0}, {5, 1e-3}};
    // The value 3 has no enumerator and must act as Both; degree modes 1 and 3 below must both
    // divide.
    params.direction = static_cast<Direction>(random() % 4);
    params.degree_mode = static_cast<std::uint8_t>(random() % 4);
    params.alpha = 0.1 + 0.2 * static_cast<double>(random() % 4);
    params.top_k = random() % 2 ? quarn_activation::kNoCut : random() % 5;
    ActivationResult expected = dense_reference(nodes, edges, seeds, params);
    ActivationResult actual = activate(nodes, edges, seeds, params);
    ASSERT_EQ(actual.iterations, expected.iterations) << "round " << round;
    // Sizes must match before the loop indexes both lists.
    ASSERT_EQ(actual.scores.size(), expected.scores.size()) << "round " << round;
    for (std::size_t i = 0; i < actual.scores.size(); ++i) {
      ASSERT_EQ(actual.scores[i].first, expected.scores[i].first) << "round " << round;
      // Compares bytes without tolerance, so a difference in the last bit fails.
      ASSERT_EQ(std::memcmp(&actual.scores[i].second, &expected.scores[i].second, sizeof(double)), 0)
          << "round " << round;
    }
  }
}

}  // namespace
