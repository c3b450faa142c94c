#pragma once
// Small per-file results for the graph tests: nodes named by kind and qname, recorded in the
// navigation maps the way a front end records them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/file_parse.h"
#include "code-domain/node_kind.h"
#include "graph/graph.h"
#include "code-domain/qname.h"

namespace quarn_graph::testing {

namespace kind = quarn_code_domain::node_kind;
namespace category = quarn_code_domain::edge_category;
using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;
using quarn_code_domain::CallQualifier;
using quarn_code_domain::ComplexReceiver;
using quarn_code_domain::FileParse;
using quarn_code_domain::ImportStmt;
using quarn_code_domain::ModuleImport;
using quarn_code_domain::SelfMethod;
using quarn_code_domain::SuperMethod;
using quarn_code_domain::SymbolImport;
using quarn_core::NodeKindId;

inline constexpr RepoId kRepo{42};

inline NodeId id_of(NodeKindId kind, std::string_view qname) {
  return NodeId::from_parts("code", kRepo, kind, qname);
}

// One file's result, filled node by node. The simple name of a node is its qname's last segment.
struct FileBuilder {
  FileParse parse;

  NodeId node(NodeKindId kind, const std::string& qname, std::optional<NodeId> parent = std::nullopt) {
    const NodeId id = id_of(kind, qname);
    parse.nodes.push_back(Node{id, kRepo, Confidence::Strong, {}});
    parse.nav.record(id, std::string(quarn_code_domain::last_qname_segment(qname)), qname, kind, parent);
    return id;
  }
  NodeId module(const std::string& qname) { return node(kind::MODULE, qname); }

  void import_module(const std::string& from, std::string path, std::optional<std::string> alias = {}) {
    parse.imports.push_back(ImportStmt{from, ModuleImport{std::move(path), std::move(alias)}});
  }
  void import_symbol(const std::string& from, std::string module, std::string name,
                     std::optional<std::string> alias = {}, std::uint32_t level = 0) {
    parse.imports.push_back(
        ImportStmt{from, SymbolImport{std::move(module), std::move(name), std::move(alias), level}});
  }
};

// The qname of `id` in the graph, or "?" for an id the graph does not know.
inline std::string qname_of(const Quarn& graph, NodeId id) {
  const std::string* qname = graph.nav.qname(id);
  return qname ? *qname : "?";
}

// The edges of one category as "from -> to" qnames, in graph order.
inline std::vector<std::string> edges_of(const Quarn& graph, std::uint32_t edge_category) {
  std::vector<std::string> out;
  for (const Edge& edge : graph.edges) {
    if (edge.category == edge_category) out.push_back(qname_of(graph, edge.from) + " -> " + qname_of(graph, edge.to));
  }
  return out;
}

}  // namespace quarn_graph::testing
