// Callers to the nodes that answer them: gRPC clients to services, producers to consumers,
// operations to resolvers, clients to handlers, emitters to handlers, invocations to commands. Both
// sides are synthetic nodes named by a fixed prefix and a key; repositories are not compared.

#include <string>
#include <string_view>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "core/unicode.h"
#include "graph/cross_resolvers.h"

namespace quarn_graph {

namespace {

namespace category = quarn_code_domain::edge_category;
namespace kind = quarn_code_domain::node_kind;

enum class Pairing {
  Exact,      // equal keys
  GraphQL,    // lower-cased, one contains the other
  WebSocket,  // outer slashes trimmed, lower-cased, one ends with the other, or a catch-all key
};

struct Flow {
  NodeKindId caller_kind;
  std::string_view caller_prefix;
  NodeKindId callee_kind;
  std::string_view callee_prefix;
  std::uint32_t category;
  Pairing pairing;
  bool caller_key_stops_at_dot;  // a gRPC client names service.method; the service is filed alone
};

constexpr Flow kGrpc{
    kind::GRPC_CLIENT, "grpc_client:", kind::GRPC_SERVICE, "grpc:", category::GRPC_CALLS, Pairing::Exact, true};
constexpr Flow kQueue{kind::QUEUE_PRODUCER,
                      "queue_producer:",
                      kind::QUEUE_CONSUMER,
                      "queue_consumer:",
                      category::QUEUE_FLOWS,
                      Pairing::Exact,
                      false};
constexpr Flow kGraphQL{
    kind::GRAPHQL_OPERATION, "graphql_op:", kind::GRAPHQL_RESOLVER, "graphql_resolver:", category::GRAPHQL_CALLS,
    Pairing::GraphQL,        false};
constexpr Flow kWebSocket{kind::WS_CLIENT,    "ws_client:", kind::WS_HANDLER, "ws:", category::WS_CONNECTS,
                          Pairing::WebSocket, false};
constexpr Flow kEventBus{
    kind::EVENT_EMITTER, "event_emit:", kind::EVENT_HANDLER, "event_handle:", category::EVENT_FLOWS,
    Pairing::Exact,      false};
constexpr Flow kCli{kind::CLI_INVOCATION, "cli_invoke:", kind::CLI_COMMAND, "cli:", category::CLI_INVOKES,
                    Pairing::Exact,       false};

// The text a loose pairing compares a key by.
std::string folded_key(Pairing pairing, std::string_view key) {
  if (pairing == Pairing::WebSocket) key = quarn_core::trim_chars(key, "/");
  return quarn_core::to_lower_full(key);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Whether a caller's and a callee's folded keys pair. An empty key pairs with every key.
bool loosely_paired(Pairing pairing, std::string_view caller, std::string_view callee) {
  if (pairing == Pairing::GraphQL) return contains(caller, callee) || contains(callee, caller);
  return caller.ends_with(callee) || callee.ends_with(caller) || caller == "ws" || callee == "default" ||
         callee == "ws";
}

void append_links(const ResolverEntry& caller, const std::vector<ResolverEntry>& callees, std::uint32_t edge_category,
                  std::vector<Edge>& cross_edges) {
  for (const ResolverEntry& callee : callees) cross_edges.push_back(cross_edge(caller, callee, edge_category));
}

void resolve_flow(const Flow& flow, const NodesByKind& nodes, std::vector<Edge>& cross_edges) {
  const KeyedEntries callees = build_kind_index(nodes, flow.callee_kind, flow.callee_prefix);
  if (callees.empty()) return;
  // Loose pairings compare every caller with every callee key: fold each key once.
  std::vector<std::string> folded_callees;
  if (flow.pairing != Pairing::Exact) {
    for (const KeyedEntries::Group& group : callees.groups())
      folded_callees.push_back(folded_key(flow.pairing, group.key));
  }
  for (const KindedNode& found : nodes.of(flow.caller_kind)) {
    if (found.qname == nullptr || !found.qname->starts_with(flow.caller_prefix)) continue;
    std::string_view key = std::string_view(*found.qname).substr(flow.caller_prefix.size());
    if (flow.caller_key_stops_at_dot) key = key.substr(0, key.find('.'));
    const ResolverEntry caller = entry_of(found);
    if (flow.pairing == Pairing::Exact) {
      if (const auto* matched = callees.find(key)) append_links(caller, *matched, flow.category, cross_edges);
      continue;
    }
    const std::string folded_caller = folded_key(flow.pairing, key);
    for (std::size_t i = 0; i < folded_callees.size(); ++i) {
      if (loosely_paired(flow.pairing, folded_caller, folded_callees[i])) {
        append_links(caller, callees.groups()[i].entries, flow.category, cross_edges);
      }
    }
  }
}

}  // namespace

void GrpcStackResolver::resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges) {
  resolve_flow(kGrpc, nodes, cross_edges);
}
void QueueStackResolver::resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges) {
  resolve_flow(kQueue, nodes, cross_edges);
}
void GraphQLStackResolver::resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges) {
  resolve_flow(kGraphQL, nodes, cross_edges);
}
void WebSocketStackResolver::resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges) {
  resolve_flow(kWebSocket, nodes, cross_edges);
}
void EventBusResolver::resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges) {
  resolve_flow(kEventBus, nodes, cross_edges);
}
void CliInvocationResolver::resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges) {
  resolve_flow(kCli, nodes, cross_edges);
}

}  // namespace quarn_graph
