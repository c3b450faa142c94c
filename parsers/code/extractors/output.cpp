/*
 * Collects the nodes, edges and navigation records of one extractor run. An identity is computed
 * from the repository, kind and qname, so it can be had before its node exists and used to ask
 * whether that node was made. Plain adds append unconditionally, while the once-only forms test
 * the set of made identities first. Taking the result moves the stores out of the builder, so it
 * comes last.
 */
#include "parsers/code/extractors/output.h"

#include <utility>

#include "code-domain/cell_type.h"
#include "code-domain/endpoint.h"
#include "code-domain/node_kind.h"

namespace quarn_code_extractors {

namespace node_kind = quarn_code_domain::node_kind;
namespace cell_type = quarn_code_domain::cell_type;

NodeId OutputBuilder::id_of(NodeKindId kind, std::string_view qname) const {
  return NodeId::from_parts("code", repo_, kind, qname);
}

NodeId OutputBuilder::add(NodeSpec spec) { return add_with_parent(std::move(spec), file_id_); }

NodeId OutputBuilder::add_with_parent(NodeSpec spec, std::optional<NodeId> parent) {
  // Computed before the moves below, which hand away the qname it is derived from.
  const NodeId id = id_of(spec.kind, spec.qname);
  nodes_.push_back(Node{id, repo_, spec.confidence, std::move(spec.cells)});
  nav_.record(id, std::move(spec.name), std::move(spec.qname), spec.kind, parent);
  made_.insert(id);
  return id;
}

std::optional<NodeId> OutputBuilder::add_once(NodeSpec spec) {
  if (made(id_of(spec.kind, spec.qname))) return std::nullopt;
  return add(std::move(spec));
}

bool OutputBuilder::add_client_route(std::string_view path) {
  if (quarn_code_domain::endpoint::is_client_url(path)) return false;
  std::string qname = "GET ";
  qname += path;
  if (made(id_of(node_kind::ROUTE, qname))) return false;
  add_with_parent({.kind = node_kind::ROUTE,
                   .name = qname,
                   .qname = qname,
                   .cells = {Cell::text(cell_type::ROUTE_METHOD, "GET")}},
                  std::nullopt);
  return true;
}

void OutputBuilder::link(NodeId to, EdgeCategoryId category, Confidence confidence) {
  link(file_id_, to, category, confidence);
}

void OutputBuilder::link(NodeId from, NodeId to, EdgeCategoryId category, Confidence confidence) {
  // Neither end is looked up in the made identities, so an edge can start at the file, which this
  // builder did not make.
  edges_.push_back(Edge{from, to, category, confidence});
}

NodesOut OutputBuilder::take_nodes() && { return {std::move(nodes_), std::move(nav_)}; }

NodesEdgesOut OutputBuilder::take() && { return {std::move(nodes_), std::move(edges_), std::move(nav_)}; }

}  // namespace quarn_code_extractors
