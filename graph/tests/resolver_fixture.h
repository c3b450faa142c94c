#pragma once
// Merged graphs for the cross-graph resolver tests, built graph by graph: repositories are named by a
// letter, node identities come from kind and qname, simple names from the qname's last segment.
// Resolver output is shown as "A:<qname> -> B:<qname> <CATEGORY> <confidence>" lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "graph/cross_resolvers.h"
#include "code-domain/qname.h"

namespace quarn_graph::resolver_testing {

namespace category = quarn_code_domain::edge_category;
namespace kind = quarn_code_domain::node_kind;
namespace cell_type = quarn_code_domain::cell_type;
using quarn_core::Cell;

inline RepoId repo_named(char letter) { return RepoId{static_cast<std::uint64_t>(letter)}; }

struct MergedFixture {
  MergedGraph merged;

  // Starts a graph of repository `repo`; the nodes added next go into it.
  MergedFixture& graph(char repo) {
    merged.graphs.push_back(Quarn{repo_named(repo)});
    return *this;
  }

  NodeId node(NodeKindId node_kind, const std::string& qname, Confidence confidence = Confidence::Strong,
              std::vector<Cell> cells = {}, std::optional<NodeId> parent = std::nullopt) {
    Quarn& g = merged.graphs.back();
    const NodeId id = NodeId::from_parts("code", g.repo, node_kind, qname);
    g.nodes.push_back(Node{id, g.repo, confidence, std::move(cells)});
    g.nav.record(id, std::string(quarn_code_domain::last_qname_segment(qname)), qname, node_kind, parent);
    return id;
  }

  // The resolver's edges as lines, in the order it appended them.
  std::vector<std::string> run(CrossGraphResolver resolve) const {
    std::vector<Edge> edges;
    resolve(NodesByKind(merged), edges);
    std::vector<std::string> out;
    for (const Edge& edge : edges) {
      out.push_back(label(edge.from) + " -> " + label(edge.to) + " " + std::string(category::name(edge.category)) +
                    " " + std::string(quarn_core::confidence_text(edge.confidence)));
    }
    return out;
  }

  // "<repository letter>:<qname>" of the first graph that records the id.
  std::string label(NodeId id) const {
    for (const Quarn& g : merged.graphs) {
      if (const std::string* qname = g.nav.qname(id)) {
        return std::string(1, static_cast<char>(g.repo.value)) + ":" + *qname;
      }
    }
    return "?";
  }
};

}  // namespace quarn_graph::resolver_testing
