/*
 * Turns the anchors into a graph in one pass: an id made from the repository, the node kind and
 * the qualified name ties each node to its navigation record. An empty anchor list gives a graph
 * that holds only the repository id.
 */
#include "engine/region_graph.h"

#include "code-domain/cell_type.h"
#include "code-domain/node_kind.h"
#include "core/json.h"

namespace quarn_engine {

quarn_graph::Quarn build_region_graph(const std::vector<RegionAnchor>& anchors, quarn_core::RepoId repo) {
  namespace node_kind = quarn_code_domain::node_kind;
  quarn_graph::Quarn graph;
  graph.repo = repo;
  graph.nodes.reserve(anchors.size());
  for (const RegionAnchor& anchor : anchors) {
    // The path, not the name, goes into the id, so "a/build" and "b/build" become two nodes though
    // both are named "build".
    std::string qname = "region:" + anchor.path;
    const auto id = quarn_core::NodeId::from_parts("code", repo, node_kind::REGION, qname);
    // Directory names are repository content: escaped, so the cell stays valid JSON.
    std::string origin = quarn_core::JsonWriter()
                             .begin_object()
                             .key("provenance")
                             .string(anchor.kind)
                             .key("region")
                             .string(anchor.name)
                             .end_object()
                             .take();
    graph.nodes.push_back({id, repo, quarn_core::Confidence::Strong,
                           {quarn_core::Cell::json(quarn_code_domain::cell_type::ORIGIN, std::move(origin))}});
    graph.nav.record(id, anchor.name, std::move(qname), node_kind::REGION);
  }
  return graph;
}

}  // namespace quarn_engine
