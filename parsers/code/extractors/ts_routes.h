#pragma once
// HTTP routes that a TypeScript or JavaScript back end serves, read from its text and its path: one
// ROUTE node "route:{path}" per path, with one ROUTE_METHOD cell per method served there. Six
// recognisers feed one route map, in this order: method calls with a literal path (router.get('/a',
// ...)), the file-system conventions of Next.js API files and SvelteKit server files, decorated
// controller methods (@Controller / @Get), route objects (.route({ method, path })), and the routes
// table of a Bun server. Paths come out in byte order.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::ts_routes {

// Path to the lower-case methods served on it, in the order first added, without repeats. Paths are
// ordered by their bytes.
using RouteMap = std::map<std::string, std::vector<std::string>, std::less<>>;

// A route given by where a file lies.
struct FsRoute {
  std::string path;
  std::vector<std::string_view> methods;  // lower case; may be empty
};

NodesOut extract_ts_backend_routes(std::string_view text, std::string_view rel_path, NodeId file_id, RepoId repo);

// Adds `method` (lower-cased) to the entry of `path`; a path holding a template placeholder "${", or
// a client's URL (quarn_code_domain::endpoint::is_client_url), is not a route and adds nothing.
void add_method(RouteMap& routes, std::string_view path, std::string_view method);

// "get", "post", "put", "patch", "delete", "head", "options" or "all" for a method name in any
// letter case, trimmed ("ANY" and "*" are "all"); none for anything else.
std::optional<std::string_view> canonical_http_method(std::string_view text);

// The first quoted string inside a decorator's parentheses: @Get(':id') gives ":id",
// @Controller({ path: 'admin' }) gives "admin"; none when a ')' comes first or the string is not
// closed. Escapes are not decoded.
std::optional<std::string_view> extract_decorator_string(std::string_view line);

// Bracketed dynamic segments as colon parameters: users/[id] gives users/:id, [...slug] gives :slug.
std::string nextjs_params_to_colon(std::string_view text);

// The methods a route file exports (export async function GET, export const POST, ...), in the
// order get, post, put, delete, patch, options, head; just get when it exports none of them but has
// a default export.
std::vector<std::string_view> nextjs_methods_from_source(std::string_view text);

// A Next.js API route: a file under "pages/api/", or a route.ts (.tsx, .js, .jsx) under "app/api/".
std::optional<FsRoute> nextjs_route(std::string_view rel_path, std::string_view text);
// A SvelteKit server endpoint: a +server.ts or +server.js file under a routes folder.
std::optional<FsRoute> sveltekit_route(std::string_view rel_path, std::string_view text);

}  // namespace quarn_code_extractors::ts_routes
