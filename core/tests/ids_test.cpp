#include "core/ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "core/hash.h"
#include "core/records.h"

using quarn_core::NodeId;
using quarn_core::RepoId;

TEST(NodeIdTest, KnownVectors) {
  EXPECT_EQ(NodeId::from_parts("code", RepoId{1}, 1, "app").value, 12231403905290643729ull);
  // The documented byte layout, hashed directly, gives the same id as from_parts.
  const unsigned char bytes[] = {0x63, 0x6F, 0x64, 0x65, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 0xFF,
                                 0x03, 0,    0,    0,    0xFF, 0x6D, 0x3A, 0x3A, 0x66};
  EXPECT_EQ(NodeId::from_parts("code", RepoId{1}, 3, "m::f").value, quarn_core::xxh64(bytes, sizeof bytes));
}

TEST(NodeIdTest, EveryInputChangesTheId) {
  const NodeId base = NodeId::from_parts("code", RepoId{7}, 3, "a::b");
  EXPECT_EQ(base, NodeId::from_parts("code", RepoId{7}, 3, "a::b"));
  EXPECT_NE(base, NodeId::from_parts("code", RepoId{8}, 3, "a::b"));
  EXPECT_NE(base, NodeId::from_parts("code", RepoId{7}, 4, "a::b"));
  EXPECT_NE(base, NodeId::from_parts("code", RepoId{7}, 3, "a::c"));
  EXPECT_NE(NodeId::from_parts("code", RepoId{7}, 3, ""), NodeId::from_parts("code", RepoId{7}, 3, "x"));
}

// Ids a crafted parse cache could choose so that a hash anyone can compute (here one multiply) sends
// every one of them to the same bucket, making each insert walk all the others: the seeded hash
// spreads them like any other ids.
TEST(NodeIdHashTest, IdsChosenForOneBucketSpreadOut) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t inverse = kMultiplier;  // Newton's iteration for the inverse modulo 2^64
  for (int i = 0; i < 6; ++i) inverse *= 2 - kMultiplier * inverse;
  constexpr std::uint64_t kCount = 20000;
  std::unordered_set<NodeId> ids;
  ids.reserve(kCount);
  const std::uint64_t buckets = ids.bucket_count();
  // id * kMultiplier == buckets * j: a multiple of the bucket count, so bucket 0 under that hash.
  for (std::uint64_t j = 1; j <= kCount; ++j) ids.insert(NodeId{inverse * (buckets * j)});
  ASSERT_EQ(ids.size(), kCount);
  ASSERT_EQ(ids.bucket_count(), buckets);
  std::size_t fullest = 0;
  for (std::size_t b = 0; b < buckets; ++b) fullest = std::max(fullest, ids.bucket_size(b));
  EXPECT_LT(fullest, 16u);
}

TEST(RepoIdTest, CanonicalTextIsHashedVerbatim) {
  EXPECT_EQ(RepoId::from_canonical("").value, 0xEF46DB3751D8E999ull);  // XXH64 of no bytes
  EXPECT_NE(RepoId::from_canonical("file:///r"), RepoId::from_canonical("file:///r/"));
}

TEST(ConfidenceTest, Texts) {
  using quarn_core::Confidence;
  EXPECT_EQ(quarn_core::confidence_text(Confidence::Strong), "strong");
  EXPECT_EQ(quarn_core::confidence_text(Confidence::Medium), "medium");
  EXPECT_EQ(quarn_core::confidence_text(Confidence::Weak), "weak");
  EXPECT_EQ(quarn_core::weaker(Confidence::Strong, Confidence::Weak), Confidence::Weak);
}
