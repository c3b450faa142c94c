// Shared names across repositories: the five shared-key resolvers, the schema-like types, the pair
// order, the confidences, and the cost of a key shared by many nodes.

#include <gtest/gtest.h>

#include "graph/tests/resolver_fixture.h"

namespace quarn_graph {
namespace {

using namespace resolver_testing;

struct SharedKey {
  CrossGraphResolver resolve;
  NodeKindId node_kind;
  std::string qname;
  std::string category;
};

const SharedKey kSharedKeys[] = {
    {&DbResolver::resolve, kind::DATA_ENTITY, "data_entity:sql:users", "SHARES_DATA_ENTITY"},
    {&CronResolver::resolve, kind::CRON_JOB, "cron:0 * * * *:cleanup", "SHARES_CRON_SCHEDULE"},
    {&ConfigResolver::resolve, kind::CONFIG_KEY, "config:env:DATABASE_URL", "SHARES_CONFIG"},
    {&IacResolver::resolve, kind::INFRA_RESOURCE, "infra:aws_s3_bucket:uploads", "SHARES_INFRA_REF"},
    {&PackageResolver::resolve, kind::PACKAGE_DEP, "package:npm:react", "SHARES_DEPENDENCY"},
};

TEST(SharedKeyResolvers, EqualQnamesOfDifferentRepositories) {
  for (const SharedKey& key : kSharedKeys) {
    MergedFixture f;
    f.graph('A').node(key.node_kind, key.qname, Confidence::Medium);
    f.node(key.node_kind, key.qname + "2");                           // another name: no partner
    f.node(kind::FUNCTION, key.qname);                                // another kind: not grouped
    f.graph('A').node(key.node_kind, key.qname, Confidence::Medium);  // the same node in a second graph
    f.graph('B').node(key.node_kind, key.qname + "3");
    f.node(key.node_kind, key.qname, Confidence::Strong);
    f.graph('C').node(key.node_kind, key.qname, Confidence::Weak);
    const std::string a = "A:" + key.qname;
    const std::string b = "B:" + key.qname;
    const std::string c = "C:" + key.qname;
    EXPECT_EQ(f.run(key.resolve), (std::vector<std::string>{
                                      a + " -> " + b + " " + key.category + " medium",
                                      a + " -> " + c + " " + key.category + " weak",
                                      a + " -> " + b + " " + key.category + " medium",
                                      a + " -> " + c + " " + key.category + " weak",
                                      b + " -> " + c + " " + key.category + " weak",
                                  }))
        << key.category;
  }
}

TEST(SharedKeyResolvers, OneRepositoryLinksNothing) {
  for (const SharedKey& key : kSharedKeys) {
    MergedFixture f;
    f.graph('A').node(key.node_kind, key.qname);
    f.graph('A').node(key.node_kind, key.qname);
    f.graph('A').node(key.node_kind, key.qname);
    EXPECT_TRUE(f.run(key.resolve).empty()) << key.category;
  }
}

// Entries of two repositories in turn: every pair of different repositories, earlier to later.
TEST(SharedKeyResolvers, InterleavedRepositoriesGiveEveryCrossPairInOrder) {
  MergedFixture f;
  const NodeId a = f.graph('A').node(kind::CONFIG_KEY, "config:env:PORT");
  const NodeId b = f.graph('B').node(kind::CONFIG_KEY, "config:env:PORT");
  f.graph('A').node(kind::CONFIG_KEY, "config:env:PORT");
  f.graph('B').node(kind::CONFIG_KEY, "config:env:PORT");
  f.graph('B').node(kind::CONFIG_KEY, "config:env:PORT");
  ASSERT_NE(a, b);
  const std::string ab = "A:config:env:PORT -> B:config:env:PORT SHARES_CONFIG strong";
  const std::string ba = "B:config:env:PORT -> A:config:env:PORT SHARES_CONFIG strong";
  // Positions A0 B1 A2 B3 B4: (0,1) (0,3) (0,4) (1,2) (2,3) (2,4).
  EXPECT_EQ(f.run(&ConfigResolver::resolve), (std::vector<std::string>{ab, ab, ab, ba, ab, ab}));
}

// A module with children of several kinds, some nested.
struct SchemaModule {
  MergedFixture& f;
  NodeId module;

  SchemaModule(MergedFixture& fixture, char repo, const std::string& qname, Confidence confidence = Confidence::Strong)
      : f(fixture), module(fixture.graph(repo).node(kind::MODULE, qname, confidence)) {}
  NodeId child(NodeKindId node_kind, const std::string& name, Confidence confidence = Confidence::Strong) {
    const auto qname = *f.merged.graphs.back().nav.qname(module) + "::" + name;
    return f.node(node_kind, qname, confidence, {}, module);
  }
};

TEST(SharedSchemaResolver, SchemaLikeModuleChildrenOfEqualSimpleName) {
  MergedFixture f;
  SchemaModule a(f, 'A', "api::dto", Confidence::Medium);
  const NodeId user_dto = a.child(kind::CLASS, "UserDTO", Confidence::Weak);
  a.child(kind::CLASS, "Order");
  a.child(kind::ENUM, "StatusType");                                                      // not a type kind
  f.node(kind::CLASS, "api::dto::UserDTO::InnerType", Confidence::Strong, {}, user_dto);  // nested in a class
  SchemaModule models(f, 'A', "app::Models");
  models.child(kind::STRUCT, "User");  // the marker is in the module path
  SchemaModule lower(f, 'A', "app::models");
  lower.child(kind::CLASS, "Account");  // "models" holds no marker

  SchemaModule b(f, 'B', "types", Confidence::Strong);
  b.child(kind::INTERFACE, "UserDTO");
  b.child(kind::CLASS, "Order");
  b.child(kind::ENUM, "StatusType");
  b.child(kind::CLASS, "InnerType");
  SchemaModule b_models(f, 'B', "svc::Models");
  b_models.child(kind::CLASS, "User");
  b_models.child(kind::CLASS, "Account");
  SchemaModule c(f, 'C', "lib::Model");
  c.child(kind::STRUCT, "Account");

  EXPECT_EQ(f.run(&SharedSchemaResolver::resolve),
            (std::vector<std::string>{
                // Classes weigh their module's confidence, not their own.
                "A:api::dto::UserDTO -> B:types::UserDTO SHARES_SCHEMA medium",
                "A:app::Models::User -> B:svc::Models::User SHARES_SCHEMA strong",
                "B:svc::Models::Account -> C:lib::Model::Account SHARES_SCHEMA strong",
            }));
}

TEST(SharedSchemaResolver, OneRepositoryLinksNothingAndARepeatedChildLinksTwice) {
  MergedFixture one;
  SchemaModule first(one, 'A', "a");
  first.child(kind::CLASS, "UserDTO");
  SchemaModule second(one, 'A', "b");
  second.child(kind::CLASS, "UserDTO");
  EXPECT_TRUE(one.run(&SharedSchemaResolver::resolve).empty());

  MergedFixture twice;
  SchemaModule a(twice, 'A', "a");
  const NodeId dto = a.child(kind::CLASS, "UserDTO");
  twice.merged.graphs.back().nav.entry(a.module).children_list().push_back(dto);
  SchemaModule b(twice, 'B', "b");
  b.child(kind::CLASS, "UserDTO");
  EXPECT_EQ(twice.run(&SharedSchemaResolver::resolve), (std::vector<std::string>{
                                                           "A:a::UserDTO -> B:b::UserDTO SHARES_SCHEMA strong",
                                                           "A:a::UserDTO -> B:b::UserDTO SHARES_SCHEMA strong",
                                                       }));
}

// A name held by many nodes of one repository and one node of each of two others gives one edge per
// cross-repository pair, without comparing the many among themselves.
TEST(SharedSchemaResolver, ANameSharedByManyNodesCostsItsEdges) {
  constexpr std::size_t kMany = 100000;
  MergedFixture f;
  SchemaModule b(f, 'B', "b");
  b.child(kind::CLASS, "UserDTO");
  f.graph('A');
  for (std::size_t i = 0; i < kMany; ++i) {
    const std::string module = "m" + std::to_string(i);
    const NodeId id = f.node(kind::MODULE, module);
    f.node(kind::CLASS, module + "::UserDTO", Confidence::Strong, {}, id);
  }
  SchemaModule c(f, 'C', "c");
  const NodeId c_dto = c.child(kind::CLASS, "UserDTO");
  std::vector<Edge> edges;
  SharedSchemaResolver::resolve(NodesByKind(f.merged), edges);
  // B to each A and then to C, then each A to C.
  ASSERT_EQ(edges.size(), 2 * kMany + 1);
  EXPECT_EQ(f.label(edges.front().from), "B:b::UserDTO");
  EXPECT_EQ(f.label(edges.front().to), "A:m0::UserDTO");
  EXPECT_EQ(f.label(edges[kMany].to), "C:c::UserDTO");
  EXPECT_EQ(f.label(edges.back().from), "A:m99999::UserDTO");
  EXPECT_EQ(edges.back().to, c_dto);
}

}  // namespace
}  // namespace quarn_graph
