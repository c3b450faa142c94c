#pragma once
// The cross-graph resolvers: the links no single graph can hold. Client endpoints reach server
// routes, producers reach consumers, and nodes of different repositories that share a name are
// joined. Every resolver reads the nodes of a merged graph through one NodesByKind and only appends
// edges to the merged graph's cross_edges; each edge takes the weaker confidence of its two ends.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graph/graph.h"

namespace quarn_graph {

using quarn_core::NodeKindId;

// One node as the resolvers see it: the graph it was found in, and its qname as that graph records it.
struct KindedNode {
  const Quarn* graph = nullptr;
  const Node* node = nullptr;
  const std::string* qname = nullptr;  // null when the graph records none
};

// The nodes of a merged graph by the kind their graph records for them, each kind's nodes in visiting
// order: graphs in order, each graph's nodes in order. A node held by two graphs is listed once for
// each; a node without a recorded kind is not listed. Built once per merged graph and shared by every
// resolver; it borrows the graphs, which must stay unchanged while it is used (cross_edges may grow).
class NodesByKind {
 public:
  explicit NodesByKind(const MergedGraph& merged);

  // Empty for a kind outside the vocabulary.
  std::span<const KindedNode> of(NodeKindId kind) const;

 private:
  std::vector<std::vector<KindedNode>> by_kind_;  // indexed by kind id
};

// A node filed by a resolver: its id, the repository of the graph it was found in, and the
// confidence its edges weigh (the node's own, or its module's for a shared schema).
struct ResolverEntry {
  NodeId id;
  RepoId repo;
  Confidence confidence = Confidence::Strong;
};

// The entry of a node with its own confidence.
inline ResolverEntry entry_of(const KindedNode& found) {
  return ResolverEntry{found.node->id, found.graph->repo, found.node->confidence};
}

// The edge a resolver appends from one entry to another: the weaker of their two confidences.
inline Edge cross_edge(const ResolverEntry& from, const ResolverEntry& to, std::uint32_t category) {
  return Edge{from.id, to.id, category, quarn_core::weaker(from.confidence, to.confidence)};
}

// Entries filed under text keys, compared as exact bytes. Keys come out in the order they were first
// filed and each key's entries in filing order, so whatever iterates them is deterministic. The keys
// are borrowed from the texts filed, which must outlive this.
class KeyedEntries {
 public:
  struct Group {
    std::string_view key;
    std::vector<ResolverEntry> entries;
  };

  void add(std::string_view key, ResolverEntry entry);
  // The entries under `key`, or null.
  const std::vector<ResolverEntry>* find(std::string_view key) const;
  const std::vector<Group>& groups() const { return groups_; }
  bool empty() const { return groups_.empty(); }

 private:
  std::vector<Group> groups_;
  std::unordered_map<std::string_view, std::size_t> position_;  // key -> index in groups_
};

// Every node of `kind` whose qname begins with `prefix` (case-sensitive), filed with its own
// confidence under the rest of its qname (empty for a qname equal to the prefix).
KeyedEntries build_kind_index(const NodesByKind& nodes, NodeKindId kind, std::string_view prefix);

// The one operation of every resolver: read the nodes, append this resolver's edges.
using CrossGraphResolver = void (*)(const NodesByKind& nodes, std::vector<Edge>& cross_edges);

// ENDPOINT "endpoint:<method>:<path>" -> ROUTE "route:<path>" (methods in ROUTE_METHOD cells) or
// "<METHOD> /<path>", HTTP_CALLS: equal upper-cased method and canonical path. An endpoint path that
// finds no route is tried again without one, then two, leading version or API segments.
struct HttpStackResolver {
  static void resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges);
};

// Producers and consumers, linked wherever they are (also within one graph):
// GRPC_CLIENT "grpc_client:<service>[.<method>]" -> GRPC_SERVICE "grpc:<service>", GRPC_CALLS.
struct GrpcStackResolver {
  static void resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges);
};
// QUEUE_PRODUCER "queue_producer:<topic>" -> QUEUE_CONSUMER "queue_consumer:<topic>", QUEUE_FLOWS.
struct QueueStackResolver {
  static void resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges);
};
// GRAPHQL_OPERATION "graphql_op:<name>" -> GRAPHQL_RESOLVER "graphql_resolver:<name>", GRAPHQL_CALLS,
// when one lower-cased name contains the other.
struct GraphQLStackResolver {
  static void resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges);
};
// WS_CLIENT "ws_client:<path>" -> WS_HANDLER "ws:<path>", WS_CONNECTS, when the paths without outer
// slashes, lower-cased, are equal or one ends with the other; a client "ws" reaches every handler and
// a handler "default" or "ws" is reached by every client.
struct WebSocketStackResolver {
  static void resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges);
};
// EVENT_EMITTER "event_emit:<event>" -> EVENT_HANDLER "event_handle:<event>", EVENT_FLOWS.
struct EventBusResolver {
  static void resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges);
};
// CLI_INVOCATION "cli_invoke:<command>" -> CLI_COMMAND "cli:<command>", CLI_INVOKES.
struct CliInvocationResolver {
  static void resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges);
};

// Shared names, linked only across repositories, from the entry met first to the one met later:
// schema-like CLASS, INTERFACE and STRUCT children of modules by simple name, SHARES_SCHEMA.
struct SharedSchemaResolver {
  static void resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges);
};
// DATA_ENTITY nodes of equal qname, SHARES_DATA_ENTITY.
struct DbResolver {
  static void resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges);
};
// CRON_JOB nodes of equal qname, SHARES_CRON_SCHEDULE.
struct CronResolver {
  static void resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges);
};
// CONFIG_KEY nodes of equal qname, SHARES_CONFIG.
struct ConfigResolver {
  static void resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges);
};
// INFRA_RESOURCE nodes of equal qname, SHARES_INFRA_REF.
struct IacResolver {
  static void resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges);
};
// PACKAGE_DEP nodes of equal qname, SHARES_DEPENDENCY.
struct PackageResolver {
  static void resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges);
};

// The canonical form of a route or URL path: white space and outer slashes trimmed, empty segments
// dropped, parameter segments made "{}", one leading '/'. Never empty; case, query strings, percent
// escapes and dot segments are kept as they are.
std::string normalise_http_path(std::string_view path);

// "{}" for a parameter segment (":id", "{id}", anything holding "${"); any other segment unchanged.
std::string_view normalise_segment(std::string_view segment);

}  // namespace quarn_graph
