#pragma once
// Outgoing HTTP calls found by the front ends: one ENDPOINT node per method and path in a file, with
// an ENDPOINT_HIT cell saying where it was first seen, and one CALLS edge per call; and the test that
// keeps such a call's URL from being read as a route; and the HTTP methods every language's routes and
// client calls name.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/file_parse.h"

namespace quarn_code_domain::endpoint {

// Stands for each interpolated or computed part of a recorded URL.
inline constexpr std::string_view kUrlPlaceholder = "${\xE2\x80\xA6}";
// The path of a client call whose URL holds no string the front end can read; no route matches it.
inline constexpr std::string_view kUnresolvedPath = "<unresolved>";

// An HTTP method in the two spellings routes and client calls write it in.
struct HttpMethod {
  std::string_view upper;  // "GET"
  std::string_view lower;  // "get"
};

// The seven methods, in the order the route scans try them (and so report a text's routes).
inline constexpr std::array<HttpMethod, 7> kHttpMethods = {{
    {"GET", "get"},
    {"POST", "post"},
    {"PUT", "put"},
    {"PATCH", "patch"},
    {"DELETE", "delete"},
    {"HEAD", "head"},
    {"OPTIONS", "options"},
}};

// The methods a resource declaration stands for (index, create, update and destroy): the first five.
inline constexpr std::span<const HttpMethod> kResourceMethods(kHttpMethods.data(), 5);

enum class Spelling { Upper, Lower };

// The method `name` spells exactly in the given case ("GET" upper, "get" lower); none for any other
// text, the other case included.
std::optional<HttpMethod> http_method_spelled(std::string_view name, Spelling spelling);

struct ClientEndpoint {
  std::string method;  // upper case by convention: "GET", "POST", ...
  std::string path;    // normally the result of url_to_path
  std::string file;    // repository-relative path of the source file
  std::uint64_t line = 0;  // 1-based
  std::uint64_t col = 0;   // 1-based
  Confidence confidence = Confidence::Strong;
};

// The path of a URL or of a path text: after the host when the text has a scheme, without query or
// fragment. Absent unless that starts with "/" (a relative path, or one that starts with a placeholder).
std::optional<std::string> url_to_path(std::string_view url);

// Whether a path holds "://": a whole address (http://host/x) is what a client calls, never a route
// the repository serves, whatever call or annotation it is written in.
bool is_client_url(std::string_view path);

// The ENDPOINT_HIT cell's JSON text: method, path, file, line, col and confidence.
std::string hit_cell_text(const ClientEndpoint& endpoint);

// Appends the ENDPOINT node (first call of a method and path in this file only, tracked in `seen`)
// and, for every call, a CALLS edge from `caller`. Returns the node's id.
NodeId push_client_endpoint(RepoId repo, const ClientEndpoint& endpoint, NodeId caller,
                            std::vector<Node>& nodes, std::vector<Edge>& edges, CodeNav& nav,
                            NodeSet& seen);

// A text made fit to sit between the double quotes of a JSON string.
std::string esc(std::string_view text);

}  // namespace quarn_code_domain::endpoint
