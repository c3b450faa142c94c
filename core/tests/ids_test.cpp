#include "core/ids.h"

#include <gtest/gtest.h>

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
