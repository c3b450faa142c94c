#pragma once
// The passes that finish every build, after the cross-graph resolvers and before the counts, in
// this order: test-like nodes weakened, routes and endpoints no HTTP link reaches weakened, test
// modules linked to the modules they test, documentation sections linked to the code they quote,
// ORIGIN cells on nodes that say nothing of where they come from, and the cross edges put into
// one fixed order.
//
// Nodes are changed in place and links only appended to cross_edges; nothing is removed, and a new
// link is never compared with edges that already exist. Kinds, qnames and simple names come from
// the navigation maps of the graph that holds the node; graphs and nodes are visited in stored order.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace quarn_engine {

// The navigation entry of every node of a merged graph, looked up once for all the passes, each of
// which visits every node. It stays true while they run: they add cells, change confidences and
// append cross edges, but add no node and change no navigation map.
class NodeEntries {
 public:
  explicit NodeEntries(const quarn_graph::MergedGraph& graph);
  // The entries of graph `index`'s nodes in node order, null for a node its maps do not know.
  std::span<const quarn_code_domain::NavEntry* const> of_graph(std::size_t index) const { return entries_[index]; }

 private:
  std::vector<std::vector<const quarn_code_domain::NavEntry*>> entries_;
};

// A qname of test code: a tests/test/__tests__/spec segment below the top, a tests/test/spec top
// segment, or a last segment of at least 5 bytes that starts with "test_" or ends with "_test",
// "_spec", ".test" or ".spec" (ASCII case ignored throughout).
bool is_test_qname(std::string_view qname);

// Weak for every node with a qname segment such as "tests", "fixtures" or "__mocks__" (ASCII case
// ignored); names starting with "route:" are left alone.
void weaken_test_like_nodes(quarn_graph::MergedGraph& graph, const NodeEntries& entries);

// Medium for every ROUTE and ENDPOINT node that is not Weak and is no end of an HTTP_CALLS cross edge.
void weaken_unlinked_http(quarn_graph::MergedGraph& graph, const NodeEntries& entries);

// A Strong TESTS cross edge from each test module (test_<x>, <x>_test, <x>.spec, ...) to the modules
// named <x> whose parent path shares the most leading segments with its own, the first three of them.
void link_tests(quarn_graph::MergedGraph& graph, const NodeEntries& entries);

// A Medium DOCUMENTS cross edge from each documentation section to the code elements whose simple
// names it quotes in backticks, at most 25 per section; a name several elements share links the one
// with the smallest identity.
void link_docs(quarn_graph::MergedGraph& graph, const NodeEntries& entries);

// An ORIGIN cell {"provenance":"..."} for each node without one that is a dependency, synthetic,
// generated, generated protocol-buffer code or test code, judged by kind, qname and POSITION file.
void tag_provenance(quarn_graph::MergedGraph& graph, const NodeEntries& entries);

// Cross edges ascending by source, target, category and confidence.
void sort_cross_edges(quarn_graph::MergedGraph& graph);

}  // namespace quarn_engine
