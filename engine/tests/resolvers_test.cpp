// The cross-graph resolvers as a build runs them: all thirteen in their order, and the links between
// two repositories built from disk, which the located answers then follow across the boundary.

#include <gtest/gtest.h>

#include <algorithm>

#include "code-domain/edge_category.h"
#include "engine/answers.h"
#include "engine/build.h"
#include "engine/tests/temp_repo.h"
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

// A Python service with a route and a schema, and a Python client calling the route under a versioned
// API prefix, with a schema class of the same name.
class TwoRepositoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.write("app/routes.py",
                   "from fastapi import FastAPI\n"
                   "\n"
                   "app = FastAPI()\n"
                   "\n"
                   "\n"
                   "@app.get(\"/users/{user_id}\")\n"
                   "def get_user(user_id):\n"
                   "    return load_user(user_id)\n"
                   "\n"
                   "\n"
                   "def load_user(user_id):\n"
                   "    return {}\n");
    service_.write("app/schemas.py", "class UserSchema:\n    pass\n");
    client_.write("client/api.py",
                  "import requests\n"
                  "\n"
                  "\n"
                  "def fetch_user(uid):\n"
                  "    return requests.get(f\"http://users/api/v1/users/{uid}\")\n"
                  "\n"
                  "\n"
                  "def show_profile(uid):\n"
                  "    return fetch_user(uid)\n");
    client_.write("client/schemas.py", "class UserSchema:\n    pass\n");
  }

  // The cross-graph edges of one category as "from -> to" qnames.
  static std::vector<std::string> cross_edges_of(const MergedGraph& merged, std::uint32_t edge_category) {
    std::vector<std::string> out;
    for (const quarn_core::Edge& edge : merged.cross_edges) {
      if (edge.category == edge_category)
        out.push_back(qname_of(merged, edge.from) + " -> " + qname_of(merged, edge.to));
    }
    return out;
  }
  static std::string qname_of(const MergedGraph& merged, NodeId id) {
    for (const quarn_graph::Quarn& graph : merged.graphs) {
      if (const std::string* qname = graph.nav.qname(id)) return *qname;
    }
    return "?";
  }

  testing::TempDir service_;
  testing::TempDir client_;
};

TEST_F(TwoRepositoriesTest, ClientReachesServiceAcrossTheBoundary) {
  BuildResult built = generate_many({service_.str(), client_.str()});
  ASSERT_TRUE(built.ok()) << built.error();
  const MergedGraph& merged = built->graph;
  const std::string endpoint = "endpoint:GET:/api/v1/users/${\xE2\x80\xA6}";
  EXPECT_EQ(cross_edges_of(merged, category::HTTP_CALLS),
            (std::vector<std::string>{endpoint + " -> GET /users/{user_id}"}));
  EXPECT_EQ(cross_edges_of(merged, category::SHARES_SCHEMA),
            (std::vector<std::string>{"app::schemas::UserSchema -> client::schemas::UserSchema"}));

  auto hops = cross_stack_trace(merged, "show_profile", 6);
  ASSERT_TRUE(hops.ok()) << hops.error();
  std::vector<std::string> trace;
  for (const TraceHop& hop : *hops) {
    trace.push_back(std::to_string(hop.depth) + " " + hop.mechanism + (hop.cross_service ? " cross " : " ") +
                    hop.from_qname + " -> " + hop.to_qname);
  }
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "1 CALLS client::api::show_profile -> client::api::fetch_user",
                       "2 CALLS client::api::fetch_user -> " + endpoint,
                       "3 HTTP_CALLS cross " + endpoint + " -> GET /users/{user_id}",
                       "4 HANDLED_BY GET /users/{user_id} -> app::routes::get_user",
                       "5 CALLS app::routes::get_user -> app::routes::load_user",
                   }));

  // A change to the service's helper reaches the client's caller.
  auto blast = blast_radius_by_qname(merged, "app::routes::load_user", "backward", 6, std::nullopt, false);
  ASSERT_TRUE(blast.ok()) << blast.error();
  const auto reached = [&](const std::string& qname) {
    return std::any_of(blast->begin(), blast->end(), [&](const BlastAnswer& row) { return row.qname == qname; });
  };
  EXPECT_TRUE(reached("client::api::show_profile"));
  EXPECT_TRUE(reached(endpoint));
}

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
