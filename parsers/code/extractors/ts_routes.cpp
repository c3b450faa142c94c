/*
 * Finds routes by scanning text for markers rather than by building a syntax tree. Each recogniser
 * reduces its own syntax to pairs of method and path, and all of them end in add_method, which
 * drops unsuitable paths and repeated methods. The ones that fill a Pending list flush it only
 * after their whole pass, so the order of methods under a path follows the order of the steps in
 * extract_ts_backend_routes. That function then turns the finished map into nodes. Many values in
 * between are views into the source text, which must stay alive until the nodes are built.
 */
#include "parsers/code/extractors/ts_routes.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "code-domain/cell_type.h"
#include "code-domain/endpoint.h"
#include "code-domain/node_kind.h"
#include "core/json.h"
#include "core/text.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::ts_routes {

namespace {

namespace endpoint = quarn_code_domain::endpoint;
using quarn_core::trim_ws;
using quarn_core::trim_ws_start;
using scan::npos;

// Ties a lower-case method to the text that reveals it. Each marker ends with the opening
// parenthesis, so what follows a match is the first argument, and ".get(" does not match
// ".getAll(".
struct MethodMarker {
  std::string_view method;
  std::string_view marker;
};

// Calls such as router.get('/users', ...), tried in this order on every line.
constexpr MethodMarker kMethodCalls[] = {
    {"get", ".get("},         {"post", ".post("}, {"put", ".put("},   {"delete", ".delete("},
    {"patch", ".patch("},     {"options", ".options("}, {"head", ".head("}, {"all", ".all("},
};

// A line holding any of these calls a server rather than declaring a route.
constexpr std::string_view kClientMarkers[] = {
    "fetch(", "axios.", "axios(", ".request(", "got(", "got.", "ky.", ".ajax(", "expect(", ".resolves", ".rejects",
};

// A line that starts with it sets the prefix of the routes declared below it.
constexpr std::string_view kController = "@Controller(";
// Decorators a line must start with.
constexpr MethodMarker kDecorators[] = {
    {"get", "@Get("},   {"post", "@Post("}, {"put", "@Put("},         {"patch", "@Patch("},
    {"delete", "@Delete("}, {"head", "@Head("}, {"options", "@Options("}, {"all", "@All("},
};

// Names beside the HTTP methods' own that stand for every method.
constexpr std::string_view kAllMethodNames[] = {"ALL", "ANY", "*"};

// The methods a Next.js or SvelteKit route file may export (every HTTP method), in the order they
// are reported.
constexpr std::string_view kExportedMethods[] = {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS", "HEAD"};
// Compares the two lists without regard to order, so a method added to or removed from the shared
// table stops the build until kExportedMethods follows. nextjs_methods_from_source relies on this
// when it dereferences canonical_http_method unchecked.
static_assert(std::ranges::is_permutation(kExportedMethods, endpoint::kHttpMethods, {}, {}, &endpoint::HttpMethod::upper));
// The trailing space belongs to each form, because the method name is appended directly: "export
// const " and "GET" are searched for as "export const GET".
constexpr std::string_view kExportForms[] = {"export async function ", "export function ", "export const "};

// The longest path, in bytes, taken from a method call; one of exactly 256 bytes still counts. The
// other recognisers do not apply this limit.
constexpr std::size_t kMaxCallPathBytes = 256;

// (method, path) pairs that a recogniser adds only after it has read the whole text.
using Pending = std::vector<std::pair<std::string_view, std::string>>;

// Replays the pairs in the order they were collected, which keeps the order of methods under each
// path. Filtering and removal of repeats are left to add_method.
void add_pending(RouteMap& routes, const Pending& pending) {
  for (const auto& [method, path] : pending) add_method(routes, path, method);
}

// router.get('/users/:id', show): the first occurrence of each method call in a line, followed by a
// literal path, on a line that calls no client.
void add_method_calls(const std::vector<std::string_view>& lines, RouteMap& routes) {
  for (std::string_view raw : lines) {
    const std::string_view line = trim_ws(raw);
    // Worked out at most once per line, and only when a marker is followed by a usable path, so
    // the search for client markers is skipped on other lines.
    std::optional<bool> client;
    for (const auto& [method, marker] : kMethodCalls) {
      const std::size_t at = line.find(marker);
      if (at == npos) continue;
      // The literal must be the first argument and start with a slash. This keeps ordinary getters
      // out: cache.get('user') yields "user" and is dropped, while app.get('/user', show) yields
      // "/user" and goes on to the client check.
      const auto path = scan::leading_quoted(trim_ws_start(line.substr(at + marker.size())), scan::kQuotesRaw);
      if (!path || path->empty() || path->size() > kMaxCallPathBytes || path->front() != '/') continue;
      if (!client) client = quarn_core::contains_one_of(line, kClientMarkers);
      if (*client) continue;
      add_method(routes, *path, method);
    }
  }
}

// Both rules run on every file, and the first match does not stop the second. A route whose file
// exports no known method adds nothing, because a path enters the map only together with a method.
void add_file_routes(std::string_view rel_path, std::string_view text, RouteMap& routes) {
  for (auto rule : {nextjs_route, sveltekit_route}) {
    if (auto route = rule(rel_path, text)) {
      for (std::string_view method : route->methods) add_method(routes, route->path, method);
    }
  }
}

// @Controller('users') then @Get(':id'): the controller's prefix holds for the lines after it.
void add_decorated_methods(const std::vector<std::string_view>& lines, RouteMap& routes) {
  // A view into the source text, empty until the first controller line and then kept until the
  // next one.
  std::string_view prefix;
  Pending pending;
  for (std::string_view raw : lines) {
    const std::string_view line = trim_ws(raw);
    if (line.starts_with(kController)) {
      // A controller without a string resets the prefix to empty, so routes below it do not
      // inherit the prefix of the controller before it.
      prefix = extract_decorator_string(line).value_or("");
      continue;
    }
    // The shortest decorator markers, "@Get(" and "@Put(", are five characters long, so a shorter
    // line cannot match.
    if (line.size() < 5) continue;
    const auto* row = std::find_if(std::begin(kDecorators), std::end(kDecorators),
                                   [line](const MethodMarker& d) { return line.starts_with(d.marker); });
    if (row == std::end(kDecorators)) continue;
    const std::string_view sub_path = quarn_core::trim_chars(extract_decorator_string(line).value_or(""), "/");
    // Joins the parts with single slashes whatever slashes they came with: prefix "/users/" and
    // sub-path ":id" give "/users/:id". With an empty prefix the path is still "/" and already
    // ends in a slash, so the result is "/:id"; with both empty it stays "/".
    std::string path = "/";
    path += quarn_core::trim_chars(prefix, "/");
    if (!sub_path.empty()) {
      if (path.back() != '/') path += '/';
      path += sub_path;
    }
    pending.emplace_back(row->method, std::move(path));
  }
  add_pending(routes, pending);
}

// The methods of a route object's array value: each element trimmed and stripped of quotes.
std::vector<std::string_view> methods_of_array(std::string_view elements) {
  std::vector<std::string_view> methods;
  // The last element has no comma, so the end of the text stands in for one, and the step past it
  // ends the loop. For "'GET', 'POST'" of 13 characters, start goes 0, 6, 14. After a trailing
  // comma the last element is empty and names no method.
  for (std::size_t start = 0; start <= elements.size();) {
    const std::size_t comma = std::min(elements.find(',', start), elements.size());
    // Blanks go first, because the quotes can be stripped only once they are the outermost
    // characters.
    const std::string_view element = quarn_core::trim_chars(trim_ws(elements.substr(start, comma - start)),
                                                            scan::kQuoteChars);
    if (auto method = canonical_http_method(element)) methods.push_back(*method);
    start = comma + 1;
  }
  return methods;
}

// The methods of a route object: the first key form that yields methods decides.
std::vector<std::string_view> route_object_methods(std::string_view body) {
  // The bare form does not match inside a quoted key, where a quote stands between the name and
  // the colon, so each form needs its own search.
  for (std::string_view key : {"method:", "'method':", "\"method\":"}) {
    const std::size_t at = body.find(key);
    if (at == npos) continue;
    const std::string_view value = trim_ws_start(body.substr(at + key.size()));
    // An array settles the search even when none of its elements is a method, or when it is not
    // closed. A quoted value that is no method lets the next key form be tried.
    if (value.starts_with('[')) {
      const auto close = scan::match_close(value, 1, scan::kSquares);
      if (!close) return {};
      // The bracket at index 0 is left out along with the closing one: "['GET']" closes at 6, so
      // the five characters from 1 are the elements.
      return methods_of_array(value.substr(1, *close - 1));
    }
    if (auto quoted = scan::leading_quoted(value, scan::kQuotesRaw)) {
      if (auto method = canonical_http_method(*quoted)) return {*method};
    }
  }
  return {};
}

// { method: 'GET', path: '/a' }: one pair per method of the object.
void read_route_object(std::string_view body, Pending& pending) {
  std::optional<std::string_view> path;
  for (std::string_view key : {"path:", "'path':", "\"path\":"}) {
    const std::size_t at = body.find(key);
    if (at == npos) continue;
    // The assignment is intended: a key whose value is not a quoted literal leaves `path` empty,
    // and the next form is tried.
    if ((path = scan::leading_quoted(trim_ws_start(body.substr(at + key.size())), scan::kQuotesEscaped))) break;
  }
  if (!path || !scan::is_plain_route_path(*path)) return;
  for (std::string_view method : route_object_methods(body)) pending.emplace_back(method, std::string(*path));
}

// The objects among a .route( call's arguments, each read whole; an unclosed one ends the call.
void read_route_objects(std::string_view arguments, Pending& pending) {
  for (std::size_t open = arguments.find('{'); open != npos; open = arguments.find('{', open)) {
    const auto close = scan::match_close(arguments, open + 1, scan::kBraces);
    if (!close) return;
    read_route_object(arguments.substr(open + 1, *close - open - 1), pending);
    // Continues behind the closing brace, so an object nested in a route object is read as part of
    // it and not as a route of its own.
    open = *close + 1;
  }
}

// The first position of `key` at depth 0 of `body` (quoted runs skipped, all bracket kinds counted)
// that does not continue a longer name; npos when there is none.
std::size_t top_level_key(std::string_view body, std::string_view key) {
  long depth = 0;
  for (std::size_t pos = 0; pos < body.size();) {
    const char c = body[pos];
    // Tested before the character is counted, so a key is seen at the depth that surrounds it. In
    // "fetch: { routes: 1 }, routes: {}" the first "routes:" lies at depth 1 and is passed over; a
    // name such as "subroutes:" fails the identifier check.
    if (depth == 0 && body.substr(pos).starts_with(key) && !scan::preceded_by_ident(body, pos)) return pos;
    if (scan::kQuoteChars.find(c) != npos) {
      const std::size_t close = scan::closing_quote(body, pos + 1, c, true);
      // Without a closing quote there is no telling which of the remaining text is code, so the
      // search gives up.
      if (close == npos) return npos;
      pos = close + 1;
      continue;
    }
    if (c == '{' || c == '(' || c == '[') ++depth;
    if (c == '}' || c == ')' || c == ']') --depth;
    ++pos;
  }
  return npos;
}

// { GET: list, POST: create }: every unquoted upper-case method key that starts a name.
void read_bun_method_object(std::string_view object, std::string_view path, Pending& pending) {
  for (std::size_t pos = 0; pos < object.size();) {
    const std::string_view rest = object.substr(pos);
    const auto key = std::ranges::find_if(endpoint::kHttpMethods, [&](const endpoint::HttpMethod& method) {
      const std::string_view k = method.upper;
      // The size check guards the index after it. The colon must follow the name directly, which
      // keeps a longer key such as "GETTER:" from counting as GET.
      return rest.starts_with(k) && rest.size() > k.size() && rest[k.size()] == ':' &&
             !scan::preceded_by_ident(object, pos);
    });
    if (key == endpoint::kHttpMethods.end()) {
      ++pos;
      continue;
    }
    pending.emplace_back(key->lower, std::string(path));
    pos += key->upper.size() + 1;
  }
}

// The body of a Bun server's routes table: '/path': handler, or '/path': { GET: ..., POST: ... }.
void read_bun_routes(std::string_view body, Pending& pending) {
  for (std::size_t pos = 0; pos < body.size();) {
    if (scan::kQuoteChars.find(body[pos]) == npos) {
      ++pos;
      continue;
    }
    const auto key = scan::quoted_at(body, pos, scan::kQuotesEscaped);
    if (!key) return;
    const std::size_t colon = std::min(body.find_first_not_of(" \t", key->end), body.size());
    // A quoted string without a colon behind it is a value and not a key, so scanning resumes just
    // after it.
    if (colon == body.size() || body[colon] != ':') {
      pos = key->end;
      continue;
    }
    const std::size_t value = std::min(body.find_first_not_of(" \t\n", colon + 1), body.size());
    // Set before the checks below, so that a key which is no path, or a value which is no object,
    // leaves the scan at the start of the value.
    pos = value;
    if (key->content.empty() || key->content.front() != '/') continue;
    // A value other than an object is a single handler and is recorded as get. The table "'/a':
    // list, '/b': { GET: x, POST: y }" gives get for /a, then get and post for /b.
    if (value == body.size() || body[value] != '{') {
      pending.emplace_back("get", std::string(key->content));
      continue;
    }
    const auto close = scan::match_close(body, value + 1, scan::kBraces);
    if (!close) return;
    read_bun_method_object(body.substr(value + 1, *close - value - 1), key->content, pending);
    // Jumps over the whole method object, so strings inside its handlers are not mistaken for
    // further paths.
    pos = *close + 1;
  }
}

// Bun.serve({ routes: { ... } }): the routes table at the top level of the options object.
void read_bun_options(std::string_view arguments, Pending& pending) {
  const std::string_view options = trim_ws_start(arguments);
  // Only an object literal written in the call can be read; options passed by a variable name
  // yield nothing.
  if (!options.starts_with('{')) return;
  const auto options_end = scan::match_close(options, 1, scan::kBraces);
  if (!options_end) return;
  const std::string_view body = options.substr(1, *options_end - 1);
  constexpr std::string_view kRoutesKey = "routes:";
  // Limited to the top level, so a "routes:" nested inside another option is not taken for the
  // server's table.
  const std::size_t key = top_level_key(body, kRoutesKey);
  if (key == npos) return;
  const std::string_view routes = trim_ws_start(body.substr(key + kRoutesKey.size()));
  if (!routes.starts_with('{')) return;
  const auto routes_end = scan::match_close(routes, 1, scan::kBraces);
  if (!routes_end) return;
  read_bun_routes(routes.substr(1, *routes_end - 1), pending);
}

// The route map keeps neither handler names nor positions, so those fields are written as an empty
// string and zeros, and only the method and the file vary.
std::string method_cell(std::string_view method, std::string_view rel_path) {
  quarn_core::JsonWriter json;
  json.begin_object()
      .key("method").string(quarn_core::ascii_upper(method))
      .key("handler").string("")
      .key("file").string(rel_path)
      .key("line").integer(0)
      .key("col").integer(0)
      .end_object();
  return json.take();
}

// Lets the folder markers, which are written with "/", match paths that use backslashes too.
std::string with_forward_slashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The text after the first `marker`, up to its next occurrence or the end.
std::optional<std::string_view> tail_after(std::string_view path, std::string_view marker) {
  const std::size_t at = path.find(marker);
  if (at == npos) return std::nullopt;
  const std::size_t start = at + marker.size();
  const std::size_t next = path.find(marker, start);
  return path.substr(start, next == npos ? npos : next - start);
}

// The text without the first of `endings` that it ends with; none when it ends with none.
std::optional<std::string_view> without_ending(std::string_view text, std::initializer_list<std::string_view> endings) {
  for (std::string_view ending : endings) {
    if (text.ends_with(ending)) return text.substr(0, text.size() - ending.size());
  }
  return std::nullopt;
}

}  // namespace

void add_method(RouteMap& routes, std::string_view path, std::string_view method) {
  if (path.find("${") != npos || quarn_code_domain::endpoint::is_client_url(path)) return;
  // The map's transparent comparison looks the view up as it is; a string is built only for a path
  // not seen before.
  auto entry = routes.find(path);
  if (entry == routes.end()) entry = routes.emplace(std::string(path), std::vector<std::string>{}).first;
  std::string lower = quarn_core::ascii_lower(method);
  if (std::find(entry->second.begin(), entry->second.end(), lower) == entry->second.end()) {
    entry->second.push_back(std::move(lower));
  }
}

std::optional<std::string_view> canonical_http_method(std::string_view text) {
  // The result must not point into `upper`, which is gone on return, so it comes from the method
  // table or from a literal.
  const std::string upper = quarn_core::ascii_upper(trim_ws(text));
  if (const auto method = endpoint::http_method_spelled(upper, endpoint::Spelling::Upper)) return method->lower;
  if (quarn_core::is_one_of(upper, kAllMethodNames)) return "all";
  return std::nullopt;
}

std::optional<std::string_view> extract_decorator_string(std::string_view line) {
  const std::size_t open = line.find('(');
  if (open == npos) return std::nullopt;
  // Skipping what precedes the first quote is how a string inside an options object is reached.
  // Callers here pass one line, so a string on the line after the decorator is not found.
  for (std::size_t pos = open + 1; pos < line.size(); ++pos) {
    if (line[pos] == ')') return std::nullopt;
    if (scan::kQuoteChars.find(line[pos]) != npos) {
      const auto run = scan::quoted_at(line, pos, scan::kQuotesEscaped);
      if (!run) return std::nullopt;
      return run->content;
    }
  }
  return std::nullopt;
}

std::string nextjs_params_to_colon(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] != '[') {
      out += text[pos++];
      continue;
    }
    const std::size_t close = text.find(']', pos + 1);
    // An unclosed bracket takes the rest of the text as the name and ends the conversion: "a/[id"
    // gives "a/:id".
    std::string_view name = text.substr(pos + 1, close == npos ? npos : close - pos - 1);
    name = scan::strip_repeated_prefix(scan::strip_repeated_prefix(name, "..."), "..");
    out += ':';
    out += name;
    if (close == npos) break;
    pos = close + 1;
  }
  return out;
}

std::vector<std::string_view> nextjs_methods_from_source(std::string_view text) {
  std::vector<std::string_view> methods;
  for (std::string_view name : kExportedMethods) {
    const bool exported = std::any_of(std::begin(kExportForms), std::end(kExportForms), [&](std::string_view form) {
      std::string declaration(form);
      declaration += name;
      return text.find(declaration) != npos;
    });
    if (exported) methods.push_back(*canonical_http_method(name));
  }
  // A default export counts only as a fallback; next to a named method export it adds no get.
  if (methods.empty() && text.find("export default") != npos) methods.push_back("get");
  return methods;
}

std::optional<FsRoute> nextjs_route(std::string_view rel_path, std::string_view text) {
  // `rest` below is a view into this copy, so the copy must live until the route's own string has
  // been built.
  const std::string path = with_forward_slashes(rel_path);
  std::optional<std::string_view> rest;
  if (auto tail = tail_after(path, "pages/api/")) {
    rest = without_ending(*tail, {".tsx", ".ts", ".jsx", ".js"});
    // The folder's index file serves the folder itself: "users/index" becomes "users".
    if (rest && rest->size() > 5 && rest->ends_with("/index")) rest->remove_suffix(6);
  } else if (auto app_tail = tail_after(path, "app/api/")) {
    // The slash in the endings makes "route" the whole file name and leaves just the folder:
    // "users/[id]/route.ts" gives "users/[id]", and so the path "/api/users/:id".
    rest = without_ending(*app_tail, {"/route.ts", "/route.tsx", "/route.js", "/route.jsx"});
  }
  if (!rest) return std::nullopt;
  return FsRoute{"/api/" + nextjs_params_to_colon(*rest), nextjs_methods_from_source(text)};
}

std::optional<FsRoute> sveltekit_route(std::string_view rel_path, std::string_view text) {
  const std::string path = with_forward_slashes(rel_path);
  const auto folder_end = without_ending(path, {"+server.ts", "+server.js"});
  if (!folder_end) return std::nullopt;
  // The longer marker is tried first, so a "routes/" folder higher up in the path does not win
  // over "src/routes/".
  std::size_t start = path.find("src/routes/");
  if (start != npos) {
    start += std::string_view("src/routes/").size();
  } else if ((start = path.find("routes/")) != npos) {
    start += std::string_view("routes/").size();
  } else {
    return std::nullopt;
  }
  // The bound keeps substr within range, since it throws past the end. For "src/routes/+server.ts"
  // both values are 11, the folder is empty and the route is "/".
  std::string_view folder = folder_end->substr(std::min(start, folder_end->size()));
  while (folder.ends_with('/')) folder.remove_suffix(1);
  const std::string converted = nextjs_params_to_colon(folder);
  return FsRoute{"/" + converted, nextjs_methods_from_source(text)};
}

NodesOut extract_ts_backend_routes(std::string_view text, std::string_view rel_path, NodeId file_id, RepoId repo) {
  // Only lines that hold a method call or a decorator add routes or change the controller prefix.
  static const scan::MarkerSet kMethodCallSet = scan::marker_set_of(kMethodCalls, &MethodMarker::marker);
  // Built once, on the first call. The controller marker has to be in the set: without it those
  // lines would be filtered out and the routes below them would lose their prefix.
  static const scan::MarkerSet kDecoratorSet = [] {
    std::vector<std::string_view> markers = {kController};
    for (const MethodMarker& row : kDecorators) markers.push_back(row.marker);
    return scan::MarkerSet(markers);
  }();
  RouteMap routes;
  add_method_calls(kMethodCallSet.lines_holding(text), routes);
  add_file_routes(rel_path, text, routes);
  add_decorated_methods(kDecoratorSet.lines_holding(text), routes);
  // Shared by all the .route( calls and flushed after the loop, so the objects enter the map in
  // source order.
  Pending route_objects;
  for (const scan::ClosedCall& call : scan::closed_calls(text, ".route(", scan::kParens)) {
    read_route_objects(call.arguments(text), route_objects);
  }
  add_pending(routes, route_objects);
  Pending bun_routes;
  for (const scan::ClosedCall& call : scan::closed_calls(text, "Bun.serve(", scan::kParens)) {
    read_bun_options(call.arguments(text), bun_routes);
  }
  add_pending(routes, bun_routes);

  OutputBuilder out(file_id, repo);
  for (const auto& [path, methods] : routes) {
    std::vector<Cell> cells;
    // One cell per method, in the order in which the recognisers first added them.
    for (const std::string& method : methods) {
      cells.push_back(Cell::json(quarn_code_domain::cell_type::ROUTE_METHOD, method_cell(method, rel_path)));
    }
    out.add({.kind = quarn_code_domain::node_kind::ROUTE,
             .name = path,
             .qname = "route:" + path,
             .cells = std::move(cells)});
  }
  return std::move(out).take_nodes();
}

}  // namespace quarn_code_extractors::ts_routes
