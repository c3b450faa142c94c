/*
 * Checks how OutputBuilder gives nodes their identity, their parent and their navigation records.
 * Each test adds entries, keeps the ids handed back, then moves the builder out to get the result
 * and looks those ids up in it. Taking the result consumes the builder, so every add and link has
 * to come before it.
 */
#include "parsers/code/extractors/output.h"

#include <gtest/gtest.h>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors {
namespace {

namespace node_kind = quarn_code_domain::node_kind;
namespace edge_category = quarn_code_domain::edge_category;
using testing::kFile;
using testing::kRepo;
using testing::qnames;

TEST(OutputBuilderTest, NodesHangUnderTheFileAndTheFirstOccurrenceWins) {
  OutputBuilder out(kFile, kRepo);
  const auto users = out.add_once({.kind = node_kind::DATA_ENTITY, .name = "users", .qname = "data_entity:sql:users"});
  // A repeated entry returns an empty value, so this must hold before the id is dereferenced
  // below.
  ASSERT_TRUE(users);
  out.link(*users, edge_category::ACCESSES_DATA);
  // Kind and qname alone make the identity. The different name "again" neither creates a node nor
  // replaces "users".
  EXPECT_FALSE(out.add_once({.kind = node_kind::DATA_ENTITY, .name = "again", .qname = "data_entity:sql:users"}));
  // The same qname under another kind is another identity.
  EXPECT_TRUE(out.add_once({.kind = node_kind::CONFIG_KEY, .name = "users", .qname = "data_entity:sql:users",
                            .confidence = Confidence::Weak}));
  const NodesEdgesOut result = std::move(out).take();

  EXPECT_EQ(qnames(result), (std::vector<std::string>{"data_entity:sql:users", "data_entity:sql:users"}));
  EXPECT_EQ(result.nodes[0].id, NodeId::from_parts("code", kRepo, node_kind::DATA_ENTITY, "data_entity:sql:users"));
  EXPECT_EQ(result.nodes[0].confidence, Confidence::Medium);
  EXPECT_EQ(result.nodes[1].confidence, Confidence::Weak);
  ASSERT_NE(result.nav.name(*users), nullptr);
  EXPECT_EQ(*result.nav.name(*users), "users");  // the first record stays
  ASSERT_NE(result.nav.children(kFile), nullptr);
  // Children are listed in the order they were added, and the refused repeat leaves no trace.
  EXPECT_EQ(*result.nav.children(kFile), (std::vector<NodeId>{*users, result.nodes[1].id}));
  ASSERT_EQ(result.edges.size(), 1u);
  EXPECT_EQ(result.edges[0], (Edge{kFile, *users, edge_category::ACCESSES_DATA, Confidence::Medium}));
}

TEST(OutputBuilderTest, ClientRoutesHaveNoParentAndOneGetCell) {
  OutputBuilder out(kFile, kRepo);
  EXPECT_TRUE(out.add_client_route("/users"));
  EXPECT_FALSE(out.add_client_route("/users"));
  const NodeId parented = out.add_with_parent({.kind = node_kind::SERVICE, .name = "Api", .qname = "m::Api"}, kFile);
  const NodesOut result = std::move(out).take_nodes();

  // The repeated route adds nothing, which leaves the route and Api. The assertion also guards the
  // index below.
  ASSERT_EQ(result.nodes.size(), 2u);
  const Node& route = result.nodes[0];
  EXPECT_EQ(route.id, NodeId::from_parts("code", kRepo, node_kind::ROUTE, "GET /users"));
  ASSERT_NE(result.nav.name(route.id), nullptr);
  EXPECT_EQ(*result.nav.name(route.id), "GET /users");
  // A client route is not placed under the file, unlike Api, which was given kFile explicitly.
  EXPECT_FALSE(result.nav.parent(route.id).has_value());
  ASSERT_EQ(route.cells.size(), 1u);
  EXPECT_EQ(route.cells[0], Cell::text(quarn_code_domain::cell_type::ROUTE_METHOD, "GET"));
  EXPECT_EQ(result.nav.parent(parented), kFile);
}

}  // namespace
}  // namespace quarn_code_extractors
