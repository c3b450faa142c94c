/*
 * Checks MergedGraph::blast_radius, the walk that collects the nodes reachable from a seed, each
 * with its depth and the category of the edge that first reached it. Hand-built graphs pin the
 * depth limit, the direction, the categories followed and the ranking by score. Random graphs are
 * then compared with a plain breadth-first scan that serves as the reference. That comparison
 * leaves scores out, so only the hand-built graphs check them.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <set>

#include "graph/tests/query_fixture.h"

namespace quarn_graph {
namespace {

using query_testing::GraphFixture;
namespace category = query_testing::category;

struct Chain : GraphFixture {
  Chain() {
    a = node("a");
    b = node("b");
    c = node("c");
    edge(a, b);
    edge(b, c);
  }
  NodeId a, b, c;
};

TEST(BlastRadiusTest, WorkedChain) {
  Chain f;
  std::vector<BlastHit> hits = f.merged.blast_radius(f.a, Direction::Forward, 4);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].id, f.b);
  EXPECT_EQ(hits[0].depth, 1u);
  EXPECT_EQ(hits[0].category, category::CALLS);
  // The tolerance accepts any score that rounds to the four decimals written here.
  EXPECT_NEAR(hits[0].score, 0.2857, 5e-5);
  EXPECT_EQ(hits[1].id, f.c);
  EXPECT_EQ(hits[1].depth, 2u);
  EXPECT_NEAR(hits[1].score, 0.1429, 5e-5);

  // Backward follows an edge from its `to` end to its `from` end, so depth counts up from c: b at
  // 1, a at 2.
  hits = f.merged.blast_radius(f.c, Direction::Backward, 4);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].id, f.b);
  EXPECT_EQ(hits[0].depth, 1u);
  EXPECT_EQ(hits[1].id, f.a);
  EXPECT_EQ(hits[1].depth, 2u);

  hits = f.merged.blast_radius(f.a, Direction::Forward, 1);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].id, f.b);

  EXPECT_TRUE(f.merged.blast_radius(f.a, Direction::Forward, 0).empty());
  EXPECT_TRUE(f.merged.blast_radius(f.a, Direction::Backward, 4).empty());
  // An empty category list means that no edge is followed; it does not fall back to the default
  // categories.
  EXPECT_TRUE(f.merged.blast_radius(f.a, Direction::Forward, 4, std::vector<std::uint32_t>{}).empty());
  EXPECT_TRUE(f.merged.blast_radius(f.a, Direction::Forward, 4, std::vector<std::uint32_t>{category::USES}).empty());
}

TEST(BlastRadiusTest, WhatTheWalkFollows) {
  GraphFixture f;
  NodeId a = f.node("a"), b = f.node("b"), c = f.node("c"), d = f.node("d");
  f.edge(a, b);
  f.edge(b, a);           // a cycle back to the seed
  f.edge(c, a, category::USES);
  f.cross(a, c);          // later in edge order than the USES edge
  f.edge(a, d, category::CONTAINS);
  f.edge(d, a, category::IMPORTS);
  NodeId missing{99};     // an edge end that no node has: reached, with no score
  f.cross(missing, a, category::TESTS);

  // 7 is neither Forward nor Backward and must act as both ways: `missing` is found only through
  // an edge that enters a.
  std::vector<BlastHit> hits = f.merged.blast_radius(a, static_cast<Direction>(7), 3);
  ASSERT_EQ(hits.size(), 3u);
  std::set<NodeId> ids;
  for (const BlastHit& hit : hits) ids.insert(hit.id);
  // d is absent because only CONTAINS and IMPORTS edges join it to a, and the seed is no hit
  // despite the cycle through b.
  EXPECT_EQ(ids, (std::set<NodeId>{b, c, missing}));
  for (const BlastHit& hit : hits) {
    if (hit.id == c) {
      EXPECT_EQ(hit.category, category::USES);
    }
    if (hit.id == missing) {
      EXPECT_EQ(hit.score, 0.0);
    }
  }
  EXPECT_EQ(hits.back().id, missing);  // ranked by score
  EXPECT_EQ(hits.back().category, category::TESTS);
}

TEST(BlastRadiusTest, CarryingCategories) {
  std::vector<std::uint32_t> carry = blast_carry_edges();
  ASSERT_EQ(carry.size(), 24u);
  EXPECT_EQ(carry.front(), category::CALLS);
  EXPECT_EQ(carry[13], category::DOCUMENTS);
  EXPECT_EQ(carry.back(), category::DEFINES_CONFIG);
  for (std::uint32_t never : {category::DEFINES, category::CONTAINS, category::IMPORTS, category::HAS_ATTRIBUTE,
                              category::SHARES_CRON_SCHEDULE, category::SHARES_CONFIG, category::SHARES_INFRA_REF,
                              category::SHARES_DEPENDENCY}) {
    EXPECT_EQ(std::count(carry.begin(), carry.end(), never), 0);
  }
}

// The walk as a scan of every edge per expanded node; the indexed walk must agree with it exactly.
std::vector<std::tuple<NodeId, std::size_t, std::uint32_t>> scanning_walk(const MergedGraph& g, NodeId seed,
                                                                          Direction dir, std::size_t max_depth,
                                                                          const std::set<std::uint32_t>& walked) {
  std::vector<std::tuple<NodeId, std::size_t, std::uint32_t>> hits;
  // The seed counts as visited from the start, so neither a cycle nor a self-loop can make it a
  // hit.
  std::set<NodeId> visited = {seed};
  std::deque<std::pair<NodeId, std::size_t>> queue = {{seed, 0}};
  while (!queue.empty()) {
    auto [node, d] = queue.front();
    queue.pop_front();
    // A node at the limit is already recorded as a hit but not expanded; with max_depth 0 the seed
    // itself stops here and the result is empty.
    if (d >= max_depth) continue;
    for (const Edge& e : g.all_edges()) {
      if (!walked.contains(e.category)) continue;
      std::optional<NodeId> next;
      if (dir == Direction::Backward) {
        if (e.to == node) next = e.from;
      } else if (dir == Direction::Forward) {
        if (e.from == node) next = e.to;
      } else if (e.from == node) {
        next = e.to;
      } else if (e.to == node) {
        next = e.from;
      }
      // Nodes are marked when queued, not when expanded, so the first edge in all_edges() order
      // that reaches a node fixes its category, and later ones are ignored.
      if (next && visited.insert(*next).second) {
        hits.emplace_back(*next, d + 1, e.category);
        queue.emplace_back(*next, d + 1);
      }
    }
  }
  // Ordered by id, since blast_radius ranks its hits by score and the two lists must be
  // comparable.
  std::sort(hits.begin(), hits.end());
  return hits;
}

TEST(BlastRadiusTest, IndexedWalkMatchesAFullScan) {
  // The fixed seed draws the same graphs on each run, so the round printed on a failure can be
  // reproduced.
  std::mt19937_64 random(11);
  for (int round = 0; round < 200; ++round) {
    GraphFixture f(2);
    std::vector<NodeId> ids;
    for (int i = 0; i < 12; ++i) ids.push_back(f.node("n" + std::to_string(i), query_testing::kind::FUNCTION, i % 2));
    // Edges may end at this id and the walk may even start from it.
    ids.push_back(NodeId{5});  // no node
    for (int i = random() % 30; i > 0; --i) {
      NodeId from = ids[random() % ids.size()], to = ids[random() % ids.size()];
      std::uint32_t cat = 1 + random() % 6;
      if (random() % 4 == 0) f.cross(from, to, cat);
      else f.edge(from, to, cat, random() % 2);
    }
    const std::vector<std::uint32_t> walked = {category::CALLS, category::USES, category::DEFINES};
    NodeId seed = ids[random() % ids.size()];
    auto dir = static_cast<Direction>(random() % 3);
    std::size_t depth = random() % 4;
    std::vector<std::tuple<NodeId, std::size_t, std::uint32_t>> got;
    for (const BlastHit& hit : f.merged.blast_radius(seed, dir, depth, walked)) got.emplace_back(hit.id, hit.depth, hit.category);
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, scanning_walk(f.merged, seed, dir, depth, {walked.begin(), walked.end()})) << "round " << round;
  }
}

}  // namespace
}  // namespace quarn_graph
