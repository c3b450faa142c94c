/*
 * Turns an HTTP call found in source code into graph records, and holds the small URL and method
 * tests around that. push_client_endpoint adds the node, its hit cell and its navigation entry
 * once, then an edge for each call. The caller keeps `seen` across the calls of one file.
 */
#include "code-domain/endpoint.h"

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/json.h"
#include "core/text.h"

namespace quarn_code_domain::endpoint {

std::string hit_cell_text(const ClientEndpoint& endpoint) {
  quarn_core::JsonWriter json;
  json.begin_object()
      .key("method").string(endpoint.method)
      .key("path").string(endpoint.path)
      .key("file").string(endpoint.file)
      .key("line").integer(endpoint.line)
      .key("col").integer(endpoint.col)
      .key("confidence").string(quarn_core::confidence_text(endpoint.confidence))
      .end_object();
  return json.take();
}

std::optional<HttpMethod> http_method_spelled(std::string_view name, Spelling spelling) {
  for (const HttpMethod& method : kHttpMethods) {
    if (name == (spelling == Spelling::Upper ? method.upper : method.lower)) return method;
  }
  return std::nullopt;
}

bool is_client_url(std::string_view path) { return path.find("://") != std::string_view::npos; }

std::optional<std::string> url_to_path(std::string_view url) {
  std::string_view candidate = quarn_core::trim_ws(url);
  if (auto scheme_end = candidate.find("://"); scheme_end != std::string_view::npos) {
    std::string_view after_scheme = candidate.substr(scheme_end + 3);
    auto path_start = after_scheme.find('/');
    candidate = path_start == std::string_view::npos ? std::string_view("/") : after_scheme.substr(path_start);
  }
  if (!candidate.starts_with('/')) return std::nullopt;
  // With no '?' or '#' the search gives npos, and substr then takes the whole text.
  return std::string(candidate.substr(0, candidate.find_first_of("?#")));
}

NodeId push_client_endpoint(RepoId repo, const ClientEndpoint& endpoint, NodeId caller,
                            std::vector<Node>& nodes, std::vector<Edge>& edges, CodeNav& nav,
                            NodeSet& seen) {
  // File and line are not part of the name, so two calls of GET /a in one file share a node.
  std::string qname = "endpoint:" + endpoint.method + ":" + endpoint.path;
  NodeId id = NodeId::from_parts("code", repo, node_kind::ENDPOINT, qname);
  if (seen.insert(id).second) {
    nodes.push_back(Node{id, repo, endpoint.confidence,
                         {Cell::json(cell_type::ENDPOINT_HIT, hit_cell_text(endpoint))}});
    nav.record(id, endpoint.method + " " + endpoint.path, std::move(qname), node_kind::ENDPOINT);
  }
  // Outside the `if`, so a repeated call still gets its edge.
  edges.push_back(Edge{caller, id, edge_category::CALLS, endpoint.confidence});
  return id;
}

std::string esc(std::string_view text) { return quarn_core::json_escape(text); }

}  // namespace quarn_code_domain::endpoint
