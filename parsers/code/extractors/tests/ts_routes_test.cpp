/*
 * Checks how HTTP routes are recognised in TypeScript server code: method calls, decorators, route
 * objects, Bun route tables and file paths. What the recognisers find is merged by path, so one
 * path gives one node with a cell for each distinct method. Most tests go through `routes`, which
 * turns the nodes into lines of text to compare, while the helper functions for decorator strings,
 * method names and file paths are also tested directly. The default file path names no route,
 * which keeps file routes out of the tests of the other forms.
 */
#include "parsers/code/extractors/ts_routes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/node_kind.h"
#include "core/json.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::ts_routes {
namespace {

using testing::kFile;
using testing::kRepo;
using Lines = std::vector<std::string>;

// Each route as "qname METHOD METHOD ...", methods read from its cells.
Lines routes(std::string_view text, std::string_view rel_path = "src/server.ts") {
  const NodesOut out = extract_ts_backend_routes(text, rel_path, kFile, kRepo);
  // Run on each case, so every text in these tables also checks node identity, kind, parent and
  // the JSON of the cells.
  testing::expect_well_formed(out, quarn_code_domain::node_kind::ROUTE);
  Lines summary;
  for (std::size_t i = 0; i < out.nodes.size(); ++i) {
    std::string line = testing::qnames(out)[i];
    for (const std::string& cell : testing::cell_texts(out.nodes[i])) {
      auto json = quarn_core::parse_json(cell);
      // A cell that does not parse or has no method shows up as <bad cell> in the line, so the
      // comparison fails with a readable difference instead of dereferencing nothing.
      line += " " + (json.ok() && json->find("method") ? json->find("method")->text : "<bad cell>");
    }
    summary.push_back(std::move(line));
  }
  return summary;
}

// `expected` holds one line per node in byte order of the paths, with the methods in the order of
// the node's cells.
struct Case {
  std::string text;
  Lines expected;
};

void expect_routes(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(routes(c.text), c.expected) << c.text;
}

// The path must be a closed string literal that begins with a slash, so a variable, 'users' and ''
// give nothing. Spaces before the literal and either line ending are accepted. Calls for one path
// on different lines join into one node, as DELETE and ALL do for /a.
TEST(TsRoutesTest, MethodCallsWithALiteralPath) {
  // The longest path accepted: a slash and 255 letters make 256 bytes. The case that adds an x
  // reaches 257 and must give nothing.
  const std::string path256 = "/" + std::string(255, 'p');
  expect_routes({
      {"app.get('/a', h)\napp.post('/a', h)\n", {"route:/a GET POST"}},
      {"app.get('/a', h); app.get('/b', h)", {"route:/a GET"}},  // only the first call of a kind per line
      {"app.delete('/a')\r\nrouter.all(\"/a\")", {"route:/a DELETE ALL"}},
      {"  router.put(  `/users/:id`, h)  ", {"route:/users/:id PUT"}},
      {"r.options('/files/*')\nr.head('/h')\nr.patch('/p')",
       {"route:/files/* OPTIONS", "route:/h HEAD", "route:/p PATCH"}},
      {"app.get('" + path256 + "', h)", {"route:" + path256 + " GET"}},
      {"app.get('" + path256 + "x', h)", {}},
      {"app.get(`/users/${id}`, h)", {}},        // a template placeholder is no route
      {"app.get('/x', h) && fetch('/x')", {}},  // a client call on the line
      {"const r = risky.get('/a')", {}},         // markers are plain substrings: "ky." is one
      {"expect(res.get('/x'))", {}},
      {"app.get(path, h)\napp.get('users', h)\napp.get('', h)", {}},
      {"app.get('/a\\'b', h)", {"route:/a\\ GET"}},  // a backslash does not protect the quote
      {"app.get('/a", {}},
      {"app.get('/go/https://example.com', h)", {}},  // a client's URL
  });
}

// Each @Controller sets the prefix for the decorators below it until the next one, and those above
// the first have none, hence /before. Slashes at the ends of both parts are dropped before
// joining: '/b/' and '/y/' give /b/y. An empty or '/' argument leaves the prefix alone, or / when
// there is no prefix.
TEST(TsRoutesTest, DecoratedControllerMethods) {
  expect_routes({
      {"@Controller('users')\nexport class U {\n  @Get(':id')\n  one() {}\n  @Post()\n  make() {}\n}",
       {"route:/users POST", "route:/users/:id GET"}},
      {"@Get('before')\n@Controller('a')\n@Put('x')\n@Controller('/b/')\n@Delete()\n@Patch('/y/')",
       {"route:/a/x PUT", "route:/b DELETE", "route:/b/y PATCH", "route:/before GET"}},
      {"@Controller({ path: 'admin' })\n@Head('/')\n@Options()\n@All('*')",
       {"route:/admin HEAD OPTIONS", "route:/admin/* ALL"}},
      {"@Get()", {"route:/ GET"}},
      {"// @Get('x')\n/* */ @Post('y')", {}},  // a decorator must start its line
  });
}

// The first string literal inside the parentheses is returned raw, with its backslashes. Here a
// backslash does protect a quote, unlike in the paths of method calls. An empty literal gives an
// empty string, which differs from nullopt for no literal at all.
TEST(TsRoutesTest, DecoratorStrings) {
  EXPECT_EQ(extract_decorator_string("@Get(':id')"), ":id");
  EXPECT_EQ(extract_decorator_string("@Controller({ path: \"ad\\\"min\" })"), "ad\\\"min");
  EXPECT_EQ(extract_decorator_string("@Get(``)"), "");
  EXPECT_EQ(extract_decorator_string("@Get()"), std::nullopt);
  EXPECT_EQ(extract_decorator_string("@Get(x) 'late'"), std::nullopt);
  EXPECT_EQ(extract_decorator_string("@Get('open"), std::nullopt);
  EXPECT_EQ(extract_decorator_string("@Get"), std::nullopt);
}

// Both keys are needed, quoted or not. Methods are trimmed and matched without regard to case, and
// unknown ones are dropped singly: LIST disappears from an array that keeps GET and POST, but on
// its own it leaves no route. In the last case the parenthesis inside "(" must not count as
// nesting, or the first call would swallow the second.
TEST(TsRoutesTest, RouteObjects) {
  expect_routes({
      {"server.route({ method: 'GET', path: '/a' })", {"route:/a GET"}},
      {"server.route([{ method: ['GET', \"post\", 'LIST'], path: '/b' }, { method: '*', path: '/c' }])",
       {"route:/b GET POST", "route:/c ALL"}},
      {"server.route({ \"path\": \"/q\", 'method': ' Put ' })", {"route:/q PUT"}},
      {"server.route({ method: 'LIST', path: '/a' })", {}},
      {"server.route({ path: '/a' })", {}},
      {"server.route({ method: 'GET', path: '/a b' })", {}},
      {"server.route({ method: ['GET', path: '/a' })", {}},  // an unclosed array ends the search
      {"server.route({ method: 'get', path: '/a' }", {}},    // the call never closes
      {"server.route({ method: 'get', path: '/a' }, { method: 'put' path: '/b' )",
       {"route:/a GET"}},                                      // an unclosed object ends the call
      {"x.route(\"(\") + server.route({ method: 'post', path: '/z' })", {"route:/z POST"}},
  });
}

// A value that is an object gives one method for each recognised bare key, and any other value
// counts as GET. An object without such a key gives no route and does not fall back to GET. The
// quoted 'routes:' must not be taken for the real key after it, and 'x' is dropped for lacking a
// slash.
TEST(TsRoutesTest, BunRoutesTable) {
  expect_routes({
      {"Bun.serve({ routes: { '/': home, '/api/users': { GET: list, POST: create } } })",
       {"route:/ GET", "route:/api/users GET POST"}},
      {"Bun.serve({\n  port: 3000,\n  routes: {\n    \"/health\": new Response('ok'),\n"
       "    '/items/:id': { PUT: put, DELETE: del, OPTIONS: o },\n  },\n})",
       {"route:/health GET", "route:/items/:id PUT DELETE OPTIONS"}},
      {"Bun.serve({ routes: { '/x': { 'GET': h } } })", {}},              // quoted method keys
      {"Bun.serve({ routes: { '/x': { myGET: h, GETTER: g } } })", {}},  // keys must stand alone
      {"Bun.serve({ fetch: { routes: { '/x': h } } })", {}},              // not at depth 0
      {"Bun.serve({ myroutes: { '/x': h } })", {}},
      {"Bun.serve({ 'routes:': 1, routes: { 'x': h, '/y': { HEAD: h } } })", {"route:/y HEAD"}},
      {"Bun.serve(options)", {}},
  });
}

TEST(TsRoutesTest, NodesComeOutOnceInPathOrderWithTheirCells) {
  const std::string text =
      "app.get('/alpha', h)\napp.get('/Zeta', h)\napp.get('/a/b', h)\n"
      "@Post('/a')\napp.post('/a', h)\nserver.route({ method: ['post', 'get'], path: '/a' })\n";
  // Paths sort by byte: Z comes before a, and in /a/b the slash comes before the l of /alpha. The
  // path /a is found by three recognisers, yet POST appears once, followed by the GET that the
  // route object adds.
  EXPECT_EQ(routes(text), (Lines{"route:/Zeta GET", "route:/a POST GET", "route:/a/b GET", "route:/alpha GET"}));

  // The file in every cell is escaped as JSON: the backslash, the quote and control characters.
  const NodesOut out = extract_ts_backend_routes("app.get('/a', h)", "src\\we\"ird\tname.ts", kFile, kRepo);
  ASSERT_EQ(out.nodes.size(), 1u);
  // Handler, line and column are fixed fillers in the cell, and the path is not in it, being held
  // by the node's name and qname. In the raw literal each escape is two characters, so `\t` is a
  // backslash and a t.
  EXPECT_EQ(testing::cell_texts(out.nodes[0]),
            Lines{R"({"method":"GET","handler":"","file":"src\\we\"ird\tname.ts","line":0,"col":0})"});
  ASSERT_NE(out.nav.name(out.nodes[0].id), nullptr);
  EXPECT_EQ(*out.nav.name(out.nodes[0].id), "/a");

  const NodesOut empty = extract_ts_backend_routes("const x = 1;\n", "a.ts", kFile, kRepo);
  EXPECT_TRUE(empty.nodes.empty());
  EXPECT_EQ(empty.nav, CodeNav{});
}

// The result is lower case, although cells show methods in upper case. Spaces are trimmed at the
// ends alone, so "g et" stays unknown.
TEST(TsRoutesTest, CanonicalMethods) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"get", "get"}, {" Post\t", "post"}, {"any", "all"}, {"*", "all"}, {"OPTIONS", "options"},
      {"CONNECT", std::nullopt}, {"TRACE", std::nullopt}, {"", std::nullopt}, {"g et", std::nullopt},
  };
  for (const auto& [text, method] : cases) EXPECT_EQ(canonical_http_method(text), method) << text;
}

// Methods are compared after being put in canonical form, so "post" repeats "POST" and is not
// added. A path with a placeholder must leave no entry at all, not one with an empty list, since
// the whole map is compared.
TEST(TsRoutesTest, AddMethodKeepsFirstOrderAndDropsPlaceholders) {
  RouteMap map;
  add_method(map, "/a", "POST");
  add_method(map, "/a", "get");
  add_method(map, "/a", "post");
  add_method(map, "/u/${id}", "get");
  EXPECT_EQ(map, (RouteMap{{"/a", {"post", "get"}}}));
}

TEST(TsFileRoutesTest, NextJsAndSvelteKitPaths) {
  struct PathCase {
    std::string_view rel_path;
    std::optional<std::string> nextjs;
    std::optional<std::string> sveltekit;
  };
  // In the first case the tail users/[id] loses its extension and its bracket turns into a colon,
  // giving /api/users/:id. A final index is dropped below a directory but kept directly under
  // pages/api/. SvelteKit keeps groups such as (app) in the path, and its file name is matched
  // with its case.
  const PathCase cases[] = {
      {"pages/api/users/[id].ts", "/api/users/:id", std::nullopt},
      {"pages/api/users/index.ts", "/api/users", std::nullopt},
      {"pages/api/index.ts", "/api/index", std::nullopt},
      {"pages/api/hello.mjs", std::nullopt, std::nullopt},
      {"pages/api/x.mjs/pages/api/app/api/y/route.ts", std::nullopt, std::nullopt},  // pages/api/ alone judges
      {"src/pages/api/hello.ts", "/api/hello", std::nullopt},
      {"pages\\api\\hello.jsx", "/api/hello", std::nullopt},
      {"pages/api/a.tspages/api/b.js", "/api/a", std::nullopt},            // the tail ends at the next marker
      {"app/api/users/[id]/route.ts", "/api/users/:id", std::nullopt},
      {"app/api/health/route.tsx", "/api/health", std::nullopt},
      {"app/api/route.ts", std::nullopt, std::nullopt},
      {"app/api/x/page.ts", std::nullopt, std::nullopt},
      {"src/routes/api/items/[id]/+server.ts", std::nullopt, "/api/items/:id"},
      {"src/routes/+server.js", std::nullopt, "/"},
      {"src/routes/(app)/x/+server.ts", std::nullopt, "/(app)/x"},
      {"web/routes/[...rest]/+server.js", std::nullopt, "/:rest"},
      {"lib/+server.ts", std::nullopt, std::nullopt},
      {"src/routes/x/+server.TS", std::nullopt, std::nullopt},
  };
  // The default export counts as a GET handler, so a nullopt from nextjs_route must come from the
  // path and not from a source without handlers.
  const std::string_view source = "export default function handler() {}";
  for (const PathCase& c : cases) {
    SCOPED_TRACE(std::string(c.rel_path));
    const auto nextjs = nextjs_route(c.rel_path, source);
    const auto sveltekit = sveltekit_route(c.rel_path, source);
    EXPECT_EQ(nextjs ? std::optional(nextjs->path) : std::nullopt, c.nextjs);
    EXPECT_EQ(sveltekit ? std::optional(sveltekit->path) : std::nullopt, c.sveltekit);
  }
}

// An opening bracket becomes a colon, dots right after it are skipped, and the text runs to the
// first closing bracket or the end. In `[[...slug]]` that text is `[...slug`, which begins with a
// bracket, so its dots stay and the second closing bracket is copied as it is.
TEST(TsFileRoutesTest, ParamsToColon) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"users/[id]/posts", "users/:id/posts"}, {"[...slug]", ":slug"}, {"[..x]", ":x"},
      {"[id", ":id"},                          {"[[...slug]]", ":[...slug]"}, {"(group)/a", "(group)/a"},
      {"[a][b]", ":a:b"},                      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(nextjs_params_to_colon(text), expected) << text;
}

// Methods come in a fixed order, not that of the source: DELETE is written before GET but listed
// after it. A default export stands for GET when no method is exported by name, so POST beside a
// default export gives POST alone.
TEST(TsFileRoutesTest, ExportedMethods) {
  using Methods = std::vector<std::string_view>;
  const std::pair<std::string_view, Methods> cases[] = {
      {"export async function DELETE() {}\nexport async function GET() {}", {"get", "delete"}},
      {"export const PATCH = h; export function HEAD() {}", {"patch", "head"}},
      {"export async function POST() {}\nexport default function x() {}", {"post"}},
      {"export default function x() {}", {"get"}},
      {"// export function GETTER() {}", {"get"}},  // a plain substring test
      {"function GET() {}", {}},
  };
  for (const auto& [text, methods] : cases) EXPECT_EQ(nextjs_methods_from_source(text), methods) << text;
}

// The file path and the call give the same path, so their methods must meet in one node.
TEST(TsFileRoutesTest, FileRoutesJoinTheOtherRecognisers) {
  const std::string_view text = "export async function POST() {}\napp.get('/api/users/:id', h)\n";
  const NodesOut out = extract_ts_backend_routes(text, "app/api/users/[id]/route.ts", kFile, kRepo);
  ASSERT_EQ(out.nodes.size(), 1u);
  ASSERT_NE(out.nav.qname(out.nodes[0].id), nullptr);
  EXPECT_EQ(*out.nav.qname(out.nodes[0].id), "route:/api/users/:id");
  EXPECT_EQ(out.nodes[0].cells.size(), 2u);  // GET from the call, then POST from the file
  // A path that fits is not enough: a file exporting no handler gives no route.
  EXPECT_TRUE(extract_ts_backend_routes("const x = 1", "pages/api/a.ts", kFile, kRepo).nodes.empty());
}

TEST(TsRoutesTest, HostileTextsFinish) {
  const auto texts = testing::hostile_texts(
      {".route(", ".route({ path: '", "Bun.serve(", "Bun.serve({ routes: { '/a': {", "app.get('/",
       "@Controller('", "@Get(\"", "server.route({ method: ['"});
  // The path pages/api/x.ts brings the file recogniser into play too. A repeated marker can close
  // its own string, as the second copy's quote does in app.get('/app.get('/, so the check bounds
  // the number of nodes and does not demand zero.
  for (const std::string& text : texts) {
    const NodesOut out = extract_ts_backend_routes(text, "pages/api/x.ts", kFile, kRepo);
    EXPECT_LE(out.nodes.size(), 2u) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace quarn_code_extractors::ts_routes
