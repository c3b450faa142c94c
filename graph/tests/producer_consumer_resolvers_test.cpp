// Callers to the nodes that answer them: exact keys for gRPC, queues, events and commands, the loose
// GraphQL and web-socket rules, and the order and confidence of the edges.

#include <gtest/gtest.h>

#include "graph/tests/resolver_fixture.h"

namespace quarn_graph {
namespace {

using namespace resolver_testing;

// The resolver under test together with the node kinds and name prefixes of its two sides. The
// tests build a qname as prefix plus key, so kQueue with key "orders" gives
// "queue_producer:orders" and "queue_consumer:orders". Kind and prefix are separate fields so that
// a test can combine them wrongly on purpose.
struct Flow {
  CrossGraphResolver resolve;
  NodeKindId caller_kind;
  std::string caller_prefix;
  NodeKindId callee_kind;
  std::string callee_prefix;
  std::string category;
};

const Flow kGrpc{
    &GrpcStackResolver::resolve, kind::GRPC_CLIENT, "grpc_client:", kind::GRPC_SERVICE, "grpc:", "GRPC_CALLS"};
const Flow kQueue{&QueueStackResolver::resolve, kind::QUEUE_PRODUCER, "queue_producer:",
                  kind::QUEUE_CONSUMER,         "queue_consumer:",    "QUEUE_FLOWS"};
const Flow kGraphQL{&GraphQLStackResolver::resolve, kind::GRAPHQL_OPERATION, "graphql_op:",
                    kind::GRAPHQL_RESOLVER,         "graphql_resolver:",     "GRAPHQL_CALLS"};
const Flow kWebSocket{
    &WebSocketStackResolver::resolve, kind::WS_CLIENT, "ws_client:", kind::WS_HANDLER, "ws:", "WS_CONNECTS"};
const Flow kEvents{&EventBusResolver::resolve, kind::EVENT_EMITTER, "event_emit:",
                   kind::EVENT_HANDLER,        "event_handle:",     "EVENT_FLOWS"};
const Flow kCli{
    &CliInvocationResolver::resolve, kind::CLI_INVOCATION, "cli_invoke:", kind::CLI_COMMAND, "cli:", "CLI_INVOKES"};

struct KeyCase {
  const Flow* flow;
  std::string caller_key;
  std::string callee_key;
  bool linked;
};

// One caller and one callee in one graph of one repository: linked exactly when their keys pair.
TEST(ProducerConsumerResolvers, KeysThatPair) {
  // The rows fix how a key is reduced before it is compared. For gRPC the client key is cut at its
  // first dot: "UserService.GetUser" becomes "UserService", while "users.UserService" becomes
  // "users" and misses the service key, which stays whole. GraphQL lower-cases both keys and
  // accepts either one inside the other, so an empty key fits "order". Web-socket keys lose their
  // outer slashes and their case; "rooms/chat" pairs with "chat" at a slash, "chatroom" does not.
  // There "ws", "default" and an empty path pair with a different key, but "default/x" does not.
  const std::vector<KeyCase> cases = {
      {&kQueue, "orders", "orders", true},
      {&kQueue, "Orders", "orders", false},
      {&kQueue, "", "", true},
      {&kEvents, "order.created", "order.created", true},
      {&kEvents, "order.created", "order", false},
      {&kCli, "deploy", "deploy", true},
      {&kCli, "deploy", "Deploy", false},
      {&kGrpc, "UserService.GetUser", "UserService", true},
      {&kGrpc, "UserService", "UserService", true},
      {&kGrpc, "UserService.GetUser", "users.UserService", false},
      {&kGrpc, "users.UserService", "users.UserService", false},  // the client key stops at its first '.'
      {&kGrpc, ".GetUser", "", true},
      {&kGraphQL, "getUser", "GetUser", true},
      {&kGraphQL, "user", "getUserById", true},
      {&kGraphQL, "getUserById", "USER", true},
      {&kGraphQL, "user", "order", false},
      {&kGraphQL, "", "order", true},
      {&kGraphQL, "\xC3\x84RGER", "\xC3\xA4rger", true},  // full Unicode lower case: "ÄRGER" / "ärger"
      {&kWebSocket, "/chat/", "chat", true},
      {&kWebSocket, "rooms/chat", "chat", true},
      {&kWebSocket, "chat", "/rooms/chat", true},
      {&kWebSocket, "chat", "chatroom", false},
      {&kWebSocket, "Chat", "CHAT/", true},
      {&kWebSocket, "WS", "anything", true},
      {&kWebSocket, "anything", "default", true},
      {&kWebSocket, "anything", "/ws/", true},
      {&kWebSocket, "///", "anything", true},
      {&kWebSocket, "chat", "default/x", false},
  };
  for (const KeyCase& c : cases) {
    // A fresh fixture for each row keeps the nodes of earlier rows from pairing with this one.
    MergedFixture f;
    const std::string caller = c.flow->caller_prefix + c.caller_key;
    const std::string callee = c.flow->callee_prefix + c.callee_key;
    // The callee is filed before its caller and in the same repository, and the edge is still
    // expected. These resolvers link inside one repository, unlike the shared-name ones.
    f.graph('A').node(c.flow->callee_kind, callee);
    f.node(c.flow->caller_kind, caller);
    const auto edges = f.run(c.flow->resolve);
    const std::string what = c.flow->category + ": " + caller + " / " + callee;
    if (c.linked) {
      // Comparing the whole list checks the number of edges, their direction, category and
      // confidence at once. Both nodes have the default Strong, hence "strong".
      EXPECT_EQ(edges,
                (std::vector<std::string>{"A:" + caller + " -> A:" + callee + " " + c.flow->category + " strong"}))
          << what;
    } else {
      EXPECT_TRUE(edges.empty()) << what;
    }
  }
}

// Each resolver reads only its own kinds with its own prefixes.
TEST(ProducerConsumerResolvers, KindsAndPrefixesMustBothFit) {
  // Each node is built so that no valid pair exists. For kQueue the callers on offer are a
  // QUEUE_PRODUCER named "xqueue_producer:k" and a FUNCTION named "queue_producer:k": the first
  // has the right kind, the second the right prefix, and neither has both.
  for (const Flow* flow : {&kGrpc, &kQueue, &kGraphQL, &kWebSocket, &kEvents, &kCli}) {
    MergedFixture f;
    f.graph('A').node(flow->callee_kind, flow->caller_prefix + "k");  // callee named with the caller's prefix
    f.node(kind::FUNCTION, flow->callee_prefix + "k");
    // The prefix has to stand at the start of the qname; a search for it anywhere in the name
    // would accept this node.
    f.node(flow->caller_kind, "x" + flow->caller_prefix + "k");
    f.node(kind::FUNCTION, flow->caller_prefix + "k");
    // This callee is well formed, so a caller accepted by mistake would show up as an edge instead
    // of going unnoticed.
    f.node(flow->callee_kind, flow->callee_prefix + "k");
    EXPECT_TRUE(f.run(flow->resolve).empty()) << flow->category;
  }
}

// Edges come caller by caller, and for one caller in the order the callees were added. Two callers
// and three callee entries give six edges. An edge takes the weaker confidence of its two ends:
// strong with medium gives medium, medium with weak gives weak.
TEST(ProducerConsumerResolvers, CalleesInListOrderAcrossGraphsAndRepositories) {
  MergedFixture f;
  f.graph('A').node(kind::QUEUE_PRODUCER, "queue_producer:orders", Confidence::Strong);
  f.node(kind::QUEUE_CONSUMER, "queue_consumer:orders", Confidence::Medium);
  // Repository, kind and qname are equal, so the id is equal too, yet the entry is not merged with
  // the first one. Each caller therefore gets two equal edges to it.
  f.graph('A').node(kind::QUEUE_CONSUMER, "queue_consumer:orders", Confidence::Medium);  // the same node again
  f.graph('B').node(kind::QUEUE_CONSUMER, "queue_consumer:orders", Confidence::Weak);
  f.node(kind::QUEUE_PRODUCER, "queue_producer:orders", Confidence::Medium);
  EXPECT_EQ(f.run(&QueueStackResolver::resolve),
            (std::vector<std::string>{
                "A:queue_producer:orders -> A:queue_consumer:orders QUEUE_FLOWS medium",
                "A:queue_producer:orders -> A:queue_consumer:orders QUEUE_FLOWS medium",
                "A:queue_producer:orders -> B:queue_consumer:orders QUEUE_FLOWS weak",
                "B:queue_producer:orders -> A:queue_consumer:orders QUEUE_FLOWS medium",
                "B:queue_producer:orders -> A:queue_consumer:orders QUEUE_FLOWS medium",
                "B:queue_producer:orders -> B:queue_consumer:orders QUEUE_FLOWS weak",
            }));
}

// A loose caller pairs with several keys; their edges follow the order in which the keys were first met.
TEST(ProducerConsumerResolvers, LooseCallersReachEveryPairedKeyInFilingOrder) {
  // The keys are met in the order users, order, getUserById, user. The caller's "user" is
  // contained in all of them but "order", which leaves three keys and four edges.
  MergedFixture f;
  f.graph('A').node(kind::GRAPHQL_RESOLVER, "graphql_resolver:users");
  f.node(kind::GRAPHQL_RESOLVER, "graphql_resolver:order");
  f.node(kind::GRAPHQL_RESOLVER, "graphql_resolver:getUserById", Confidence::Weak);
  f.graph('B').node(kind::GRAPHQL_RESOLVER, "graphql_resolver:user", Confidence::Medium);
  // This node joins the key that repository A opened first. Its edge therefore comes second, ahead
  // of getUserById and user, although the node was added after both.
  f.node(kind::GRAPHQL_RESOLVER, "graphql_resolver:users");
  f.node(kind::GRAPHQL_OPERATION, "graphql_op:user");
  EXPECT_EQ(f.run(&GraphQLStackResolver::resolve),
            (std::vector<std::string>{
                "B:graphql_op:user -> A:graphql_resolver:users GRAPHQL_CALLS strong",
                "B:graphql_op:user -> B:graphql_resolver:users GRAPHQL_CALLS strong",
                "B:graphql_op:user -> A:graphql_resolver:getUserById GRAPHQL_CALLS weak",
                "B:graphql_op:user -> B:graphql_resolver:user GRAPHQL_CALLS medium",
            }));

  // "/chat" is trimmed to "chat" and reaches the handler of that name and "default", but not
  // "news". The client path "ws" fits all three handlers, so the two clients give two and three
  // edges.
  MergedFixture ws;
  ws.graph('A').node(kind::WS_HANDLER, "ws:chat");
  ws.node(kind::WS_HANDLER, "ws:default");
  ws.node(kind::WS_HANDLER, "ws:news");
  ws.node(kind::WS_CLIENT, "ws_client:/chat");
  ws.node(kind::WS_CLIENT, "ws_client:ws");
  EXPECT_EQ(ws.run(&WebSocketStackResolver::resolve), (std::vector<std::string>{
                                                          "A:ws_client:/chat -> A:ws:chat WS_CONNECTS strong",
                                                          "A:ws_client:/chat -> A:ws:default WS_CONNECTS strong",
                                                          "A:ws_client:ws -> A:ws:chat WS_CONNECTS strong",
                                                          "A:ws_client:ws -> A:ws:default WS_CONNECTS strong",
                                                          "A:ws_client:ws -> A:ws:news WS_CONNECTS strong",
                                                      }));
}

}  // namespace
}  // namespace quarn_graph
