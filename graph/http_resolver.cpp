// HTTP client endpoints to the server routes that serve the same method and path.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/endpoint.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "core/unicode.h"
#include "graph/cross_resolvers.h"

namespace quarn_graph {

namespace {

namespace kind = quarn_code_domain::node_kind;
using quarn_code_domain::endpoint::kUnresolvedPath;

constexpr std::string_view kRoutePrefix = "route:";
constexpr std::string_view kEndpointPrefix = "endpoint:";

// Leading segments a client may put before the paths a service declares, compared exactly.
constexpr std::string_view kDroppableSegments[] = {"v1", "v2", "v3", "api", "public", "internal", "protected"};
constexpr std::size_t kMostDroppedSegments = 2;

bool is_droppable(std::string_view segment) {
  for (std::string_view droppable : kDroppableSegments) {
    if (segment == droppable) return true;
  }
  return false;
}

// The non-empty pieces of `text` between '/' characters.
std::vector<std::string_view> path_segments(std::string_view text) {
  std::vector<std::string_view> out = quarn_core::split_on(text, '/');
  std::erase(out, std::string_view());
  return out;
}

// The method a JSON ROUTE_METHOD cell names: the text between the quotes after "method" and its ':'.
// Read as text, not parsed, and taken literally, without escape processing.
std::optional<std::string_view> json_method(std::string_view json) {
  const std::size_t member = json.find("\"method\"");
  if (member == std::string_view::npos) return std::nullopt;
  const std::size_t colon = json.find(':', member + 8);
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view value = quarn_core::trim_ws_start(json.substr(colon + 1));
  if (!value.starts_with('"')) return std::nullopt;
  const std::size_t close = value.find('"', 1);
  if (close == std::string_view::npos) return std::nullopt;
  return value.substr(1, close - 1);
}

std::optional<std::string_view> cell_method(const quarn_core::Cell& cell) {
  if (const auto* text = std::get_if<quarn_core::TextPayload>(&cell.payload)) return std::string_view(text->text);
  if (const auto* json = std::get_if<quarn_core::JsonPayload>(&cell.payload)) return json_method(json->text);
  return std::nullopt;
}

// Routes by upper-cased method, then by canonical path; only ever looked up.
class RouteTable {
 public:
  void add(std::string_view method, std::string path, ResolverEntry route) {
    routes_[quarn_core::ascii_upper(method)][std::move(path)].push_back(route);
  }
  const std::vector<ResolverEntry>* find(const std::string& method, const std::string& path) const {
    const auto by_path = routes_.find(method);
    if (by_path == routes_.end()) return nullptr;
    const auto entries = by_path->second.find(path);
    return entries == by_path->second.end() ? nullptr : &entries->second;
  }

 private:
  std::unordered_map<std::string, std::unordered_map<std::string, std::vector<ResolverEntry>>> routes_;
};

// "route:<path>" is filed once per method cell; "<METHOD> /<path>" once, when a '/' follows the space.
void file_route(RouteTable& table, const KindedNode& route) {
  const std::string_view qname = *route.qname;
  if (qname.starts_with(kRoutePrefix)) {
    const std::string path = normalise_http_path(qname.substr(kRoutePrefix.size()));
    for (const quarn_core::Cell& cell : route.node->cells) {
      if (cell.kind != quarn_code_domain::cell_type::ROUTE_METHOD) continue;
      if (const auto method = cell_method(cell)) table.add(*method, path, entry_of(route));
    }
    return;
  }
  const std::size_t space = qname.find(' ');
  if (space == std::string_view::npos || space + 1 >= qname.size() || qname[space + 1] != '/') return;
  table.add(qname.substr(0, space), normalise_http_path(qname.substr(space + 1)), entry_of(route));
}

RouteTable build_route_table(const NodesByKind& nodes) {
  RouteTable table;
  for (const KindedNode& route : nodes.of(kind::ROUTE)) {
    if (route.qname != nullptr) file_route(table, route);
  }
  return table;
}

// The routes an endpoint's canonical path reaches: the path itself, else the path without its first
// one or two segments while those are droppable; at least one segment always stays.
const std::vector<ResolverEntry>* find_routes(const RouteTable& table, const std::string& method,
                                              const std::string& path) {
  if (const auto* routes = table.find(method, path)) return routes;
  const std::vector<std::string_view> segments = path_segments(path);
  if (segments.size() < 2) return nullptr;
  const std::size_t limit = std::min(kMostDroppedSegments, segments.size() - 1);
  for (std::size_t dropped = 1; dropped <= limit; ++dropped) {
    if (!is_droppable(segments[dropped - 1])) return nullptr;
    std::string shorter;
    for (std::size_t i = dropped; i < segments.size(); ++i) {
      shorter += '/';
      shorter += segments[i];
    }
    if (const auto* routes = table.find(method, shorter)) return routes;
  }
  return nullptr;
}

}  // namespace

std::string_view normalise_segment(std::string_view segment) {
  const bool parameter = segment.starts_with(':') || (segment.starts_with('{') && segment.ends_with('}')) ||
                         segment.find("${") != std::string_view::npos;
  return parameter ? std::string_view("{}") : segment;
}

std::string normalise_http_path(std::string_view path) {
  std::string out;
  for (std::string_view segment : path_segments(quarn_core::trim_ws(path))) {
    out += '/';
    out += normalise_segment(segment);
  }
  return out.empty() ? std::string("/") : out;
}

void HttpStackResolver::resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges) {
  const RouteTable table = build_route_table(nodes);
  for (const KindedNode& endpoint : nodes.of(kind::ENDPOINT)) {
    if (endpoint.qname == nullptr || !endpoint.qname->starts_with(kEndpointPrefix)) continue;
    const std::string_view rest = std::string_view(*endpoint.qname).substr(kEndpointPrefix.size());
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view path = rest.substr(colon + 1);
    if (path == kUnresolvedPath) continue;
    const auto* routes =
        find_routes(table, quarn_core::to_upper_full(rest.substr(0, colon)), normalise_http_path(path));
    if (routes == nullptr) continue;
    const ResolverEntry caller = entry_of(endpoint);
    for (const ResolverEntry& route : *routes) {
      cross_edges.push_back(cross_edge(caller, route, quarn_code_domain::edge_category::HTTP_CALLS));
    }
  }
}

}  // namespace quarn_graph
