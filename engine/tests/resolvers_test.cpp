// The cross-graph resolvers as a build runs them: all thirteen in their order, and the links between
// two repositories built from disk.

#include <gtest/gtest.h>

#include "code-domain/edge_category.h"
#include "engine/build.h"
#include "engine/tests/two_repositories.h"
#include "graph/tests/resolver_fixture.h"

namespace quarn_engine {
namespace {

namespace category = quarn_code_domain::edge_category;
namespace kind = quarn_code_domain::node_kind;
using quarn_core::NodeKindId;
using quarn_graph::resolver_testing::MergedFixture;

// One pair for each resolver, listed against the resolver order; each resolver's edges land together.
TEST(RunAllResolvers, AppendsEveryResolversEdgesInResolverOrder) {
  MergedFixture f;
  f.graph('A');
  const auto pair = [&](NodeKindId caller, const std::string& caller_qname, NodeKindId callee,
                        const std::string& callee_qname) {
    f.node(caller, caller_qname);
    f.node(callee, callee_qname);
  };
  // Shared keys and names, repository A's side.
  for (NodeKindId shared :
       {kind::PACKAGE_DEP, kind::INFRA_RESOURCE, kind::CONFIG_KEY, kind::CRON_JOB, kind::DATA_ENTITY}) {
    f.node(shared, "shared");
  }
  f.node(kind::CLASS, "api::UserDTO", quarn_core::Confidence::Strong, {}, f.node(kind::MODULE, "api"));
  pair(kind::CLI_INVOCATION, "cli_invoke:deploy", kind::CLI_COMMAND, "cli:deploy");
  pair(kind::EVENT_EMITTER, "event_emit:created", kind::EVENT_HANDLER, "event_handle:created");
  pair(kind::WS_CLIENT, "ws_client:chat", kind::WS_HANDLER, "ws:chat");
  pair(kind::GRAPHQL_OPERATION, "graphql_op:user", kind::GRAPHQL_RESOLVER, "graphql_resolver:user");
  pair(kind::QUEUE_PRODUCER, "queue_producer:orders", kind::QUEUE_CONSUMER, "queue_consumer:orders");
  pair(kind::GRPC_CLIENT, "grpc_client:Users.Get", kind::GRPC_SERVICE, "grpc:Users");
  pair(kind::ENDPOINT, "endpoint:GET:/users", kind::ROUTE, "GET /users");

  f.graph('B');
  for (NodeKindId shared :
       {kind::DATA_ENTITY, kind::CRON_JOB, kind::CONFIG_KEY, kind::INFRA_RESOURCE, kind::PACKAGE_DEP}) {
    f.node(shared, "shared");
  }
  f.node(kind::CLASS, "types::UserDTO", quarn_core::Confidence::Strong, {}, f.node(kind::MODULE, "types"));

  run_all_resolvers(f.merged);
  std::vector<std::string> categories;
  for (const quarn_core::Edge& edge : f.merged.cross_edges) categories.emplace_back(category::name(edge.category));
  EXPECT_EQ(categories, (std::vector<std::string>{"HTTP_CALLS", "GRPC_CALLS", "QUEUE_FLOWS", "GRAPHQL_CALLS",
                                                  "WS_CONNECTS", "EVENT_FLOWS", "SHARES_SCHEMA", "CLI_INVOKES",
                                                  "SHARES_DATA_ENTITY", "SHARES_CRON_SCHEDULE", "SHARES_CONFIG",
                                                  "SHARES_INFRA_REF", "SHARES_DEPENDENCY"}));
}

using TwoRepositoriesTest = testing::TwoRepositories;

// A build of one repository links its own clients to its own routes, and shares nothing with itself.
TEST_F(TwoRepositoriesTest, ABuildOfOneRepositoryLinksWithinIt) {
  client_.write("client/server.py",
                "from flask import Flask\n"
                "app = Flask(__name__)\n"
                "\n"
                "@app.route(\"/users/<uid>\", methods=[\"GET\"])\n"
                "def user(uid):\n"
                "    return uid\n");
  client_.write("client/more_schemas.py", "class UserSchema:\n    pass\n");
  BuildResult built = generate_one(client_.str());
  ASSERT_TRUE(built.ok()) << built.error();
  // <uid> is no parameter segment: nothing matches the endpoint's {} in its place.
  EXPECT_TRUE(cross_edges_of(built->graph, category::HTTP_CALLS).empty());
  EXPECT_TRUE(cross_edges_of(built->graph, category::SHARES_SCHEMA).empty());

  client_.write("client/server.py",
                "from flask import Flask\n"
                "app = Flask(__name__)\n"
                "\n"
                "@app.route(\"/users/:uid\", methods=[\"GET\"])\n"
                "def user(uid):\n"
                "    return uid\n");
  built = generate_one(client_.str());
  ASSERT_TRUE(built.ok()) << built.error();
  EXPECT_EQ(cross_edges_of(built->graph, category::HTTP_CALLS),
            (std::vector<std::string>{"endpoint:GET:/api/v1/users/${\xE2\x80\xA6} -> GET /users/:uid"}));
}

}  // namespace
}  // namespace quarn_engine
