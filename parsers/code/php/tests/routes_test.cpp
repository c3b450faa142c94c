/*
 * Checks the routes the PHP parser finds, which come from two sources. Router calls such as
 * Route::get are found by scanning the raw text and have medium confidence; their handlers become
 * unresolved references. Route attributes on classes and methods have strong confidence and are
 * tied to their declaration by HANDLED_BY edges. The tests parse text as routes/web.php and let
 * route_lines flatten the ROUTE nodes in order, checking the form of each on the way. The raw-text
 * readers are also tested directly, and long runs of unclosed markers guard the cost of the scans.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parsers/code/common/kit/testing.h"
#include "parsers/code/php/front_end.h"
#include "parsers/code/php/parse_file.h"

namespace {

using quarn_parser_php::Enclosed;
using namespace quarn_kit::testing;

// The module name routes::web is the prefix of classes declared in the text, as in
// routes::web::ShopController.
FileParse parse(std::string_view source) {
  return parsed(quarn_parser_php::parse_file(source, "routes/web.php", "routes::web", kRepo));
}

// "qname confidence" of every ROUTE node in order, each checked for its single ROUTE_METHOD cell.
Lines route_lines(const FileParse& p) {
  Lines out;
  for (const auto& n : p.nodes) {
    // Skips the module, class and method nodes, so the expected lists name routes alone.
    if (kind_of(p, n.id) != "ROUTE") continue;
    const std::string qname = qname_of(p, n.id);
    // This check does not stop the function, so the cell is then read with at(), which throws on
    // an empty list instead of reading past it.
    EXPECT_EQ(n.cells.size(), 1u) << qname;
    EXPECT_EQ(n.cells.at(0).kind, cell_type::ROUTE_METHOD) << qname;
    // A qualified name is the method, a space and the path. Cutting at the first space gives GET
    // for "GET /users", and still ANY for "ANY " with its empty path.
    EXPECT_EQ(*n.cells.at(0).payload_text(), qname.substr(0, qname.find(' '))) << qname;
    const std::string* name = p.nav.name(n.id);
    EXPECT_NE(name, nullptr) << qname;
    // The fatal ASSERT macros need a function returning void, so the null case is guarded by hand.
    if (name != nullptr) {
      EXPECT_EQ(*name, qname);
    }
    EXPECT_FALSE(p.nav.parent(n.id).has_value());
    out.push_back(qname + (n.confidence == Confidence::Strong ? " strong" : " medium"));
  }
  return out;
}

Lines routes_of(std::string_view body) { return route_lines(parse("<?php\n" + std::string(body) + "\n")); }

// ---------------------------------------------------------------------------------------------
// Router calls in the text

TEST(PhpRouterCalls, EachScanOnItsOwn) {
  // Paths are kept as written, escapes included. After Route:: any literal serves, even an empty
  // one, but after -> it must start with a slash, which keeps $request->get('name') out. A handler
  // reference needs a class and an action, as [X::class, 'a'] or 'X@a', and the class loses its
  // namespace. A resource gives five routes and no reference. The list of map is put in upper
  // case, with quotes optional and empty items skipped. Comments and strings are scanned too.
  const struct {
    const char* source;
    Lines routes;
    Lines refs;
  } cases[] = {
      {"Route::get('/users', [UserController::class, 'index']);", {"GET /users medium"},
       {"HANDLED_BY GET /users Attr(UserController,index)"}},
      {"Route::post('users', 'Shop\\Controllers\\UserController@store');", {"POST users medium"},
       {"HANDLED_BY POST users Attr(UserController,store)"}},
      {"Route::put('/a', [ \\App\\Http\\AdminController::class::class , \"edit\" ]);", {"PUT /a medium"},
       {"HANDLED_BY PUT /a Attr(AdminController,edit)"}},
      {"Route::patch('/a', 'NoAction');", {"PATCH /a medium"}, {}},
      {"Route::delete('/a', ['uses' => 'X@y']);", {"DELETE /a medium"}, {}},
      {"Route::options('/x', function () { return 1; });", {"OPTIONS /x medium"}, {}},
      {"Route::any('', $handler);", {"ANY  medium"}, {}},
      {"Route::get('/q\\'s', 'C@a');", {"GET /q\\'s medium"}, {"HANDLED_BY GET /q\\'s Attr(C,a)"}},
      {"Route::resource('photos', PhotoController::class);",
       {"GET photos medium", "POST photos medium", "PUT photos medium", "PATCH photos medium", "DELETE photos medium"},
       {}},
      {"Route::apiResource(\"/v1/tags\", TagController::class);",
       {"GET /v1/tags medium", "POST /v1/tags medium", "PUT /v1/tags medium", "PATCH /v1/tags medium",
        "DELETE /v1/tags medium"},
       {}},
      {"$app->get('/hello/{name}', $h); $request->get('name');", {"GET /hello/{name} medium"}, {}},
      {"Route::middleware('auth')->post('/home', $h);", {"POST /home medium"}, {}},
      {"$app->map(['get', \"POST\", , put], '/form', $h);",
       {"GET /form medium", "POST /form medium", "PUT /form medium"}, {}},
      {"$app->map(['GET'], 'relative', $h); $app->map('GET', '/no-list');", {}, {}},
      {"// Route::get('/commented', 'C@a');", {"GET /commented medium"}, {"HANDLED_BY GET /commented Attr(C,a)"}},
      {"Route::get(", {}, {}},
      {"Route::get('/never-closed);", {}, {}},
      // A path is one string literal of its line: a marker written inside a string is followed by
      // the quote that ends that string.
      {"$markers = [\"Route::get(\", \"->get(\", \"Route::resource(\", \"->map(\"];", {}, {}},
      {"Route::get('/a\n', 'C@a');", {}, {}},
      {"$doc = \"call Route::get('/in-doc', 'C@a')\";", {"GET /in-doc medium"}, {"HANDLED_BY GET /in-doc Attr(C,a)"}},
      // A path is the call's own argument: a variable there makes no route of a later string.
      {"$router->get($uri, $action);\n$uri = $name.'/{'.$base;", {}, {}},
      {"$files->put($path, file_get_contents(__DIR__.'/stubs/a.stub'));", {}, {}},
      {"Route::get($uri, 'C@a'); Route::resource($name, '/r');", {}, {}},
      {"$app->map(['GET'], $path, '/x');", {}, {}},
      {"$app->post(\n    '/next-line', $h);", {"POST /next-line medium"}, {}},
  };
  for (const auto& c : cases) {
    const FileParse p = parse(std::string("<?php\n") + c.source + "\n");
    EXPECT_EQ(route_lines(p), c.routes) << c.source;
    EXPECT_EQ(ref_lines(p), c.refs) << c.source;
    // The scans work on text and not on declarations, so references start at the module.
    for (const auto& ref : p.unresolved) {
      EXPECT_EQ(ref.from_module, NodeId::from_parts("code", kRepo, node_kind::MODULE, "routes::web"));
    }
    // A router call leaves its handler as a name to be resolved, so no edge is expected even where
    // a class and action are given.
    EXPECT_TRUE(p.edges.empty()) << c.source;
  }
}

TEST(PhpRouterCalls, ScansRunInOrderAndNothingIsMerged) {
  // The order is that of the scans first and of the text second: the get calls come before post,
  // then the resource, and the -> call last, although /b is written first. The two equal get calls
  // stay two nodes.
  EXPECT_EQ(routes_of("$app->get('/b', $h);\n"
                      "Route::post('/a', 'C@store');\n"
                      "Route::get('/a', 'C@show');\n"
                      "Route::get('/a', 'C@show');\n"
                      "Route::resource('r', C::class);\n"),
            (Lines{"GET /a medium", "GET /a medium", "POST /a medium", "GET r medium", "POST r medium",
                   "PUT r medium", "PATCH r medium", "DELETE r medium", "GET /b medium"}));
}

// ---------------------------------------------------------------------------------------------
// Route attributes

TEST(PhpRouteAttributes, MethodRoutesComeAgainFromTheClass) {
  // An attribute is recognised by the exact text "#[Route(", so the spaced and the fully qualified
  // forms on other give no route. The path is the first string among the arguments, whatever
  // argument it belongs to, hence "show" for the second method.
  const FileParse p = parse(
      "<?php\n"
      "#[Route('/shop')]\n"
      "class ShopController {\n"
      "    #[Route('/list', methods: ['get', \"post\", ''])]\n"
      "    public function list() {}\n"
      "    #[Route(name: 'show', path: '/show')]\n"
      "    public function show() {}\n"
      "    #[Route ('/spaced')]\n"
      "    #[\\Symfony\\Component\\Routing\\Attribute\\Route('/qualified')]\n"
      "    public function other() {}\n"
      "}\n");
  // Methods are visited before their class gives its own routes. The class's text spans its
  // methods, so after /shop their routes appear a second time. Without a methods list the method
  // is ANY, and the empty string in the first list is skipped.
  EXPECT_EQ(route_lines(p), (Lines{"GET /list strong", "POST /list strong", "ANY show strong", "ANY /shop strong",
                                   "GET /list strong", "POST /list strong", "ANY show strong"}));
  // The second round points at the class, so the same route has one edge to its method and one to
  // the class.
  EXPECT_EQ(edge_lines(p, edge_category::HANDLED_BY),
            (Lines{"HANDLED_BY GET /list -> routes::web::ShopController::list",
                   "HANDLED_BY POST /list -> routes::web::ShopController::list",
                   "HANDLED_BY ANY show -> routes::web::ShopController::show",
                   "HANDLED_BY ANY /shop -> routes::web::ShopController",
                   "HANDLED_BY GET /list -> routes::web::ShopController",
                   "HANDLED_BY POST /list -> routes::web::ShopController",
                   "HANDLED_BY ANY show -> routes::web::ShopController"}));
  for (const auto& e : p.edges) {
    EXPECT_EQ(e.confidence, Confidence::Strong);
  }
}

// PUT belongs to Other, so /a stays ANY, while DELETE is still found behind the quoted
// parenthesis.
TEST(PhpRouteAttributes, ArgumentsEndAtTheirClosingParenthesis) {
  // methods: after the attribute's own parenthesis belongs to another attribute; a quoted ")"
  // does not end the arguments.
  EXPECT_EQ(routes_of("class C {\n"
                      "  #[Route('/a')] #[Other(methods: ['PUT'])]\n"
                      "  function a() {}\n"
                      "  #[Route('/b', name: ')', methods: ['DELETE'])]\n"
                      "  function b() {}\n"
                      "}"),
            (Lines{"ANY /a strong", "DELETE /b strong", "ANY /a strong", "DELETE /b strong"}));
}

TEST(PhpRouteAttributes, AnAttributeWrittenInsideAStringNamesNoPath) {
  // The quote right after the marker ends the PHP string. Taken as an opening quote, it would
  // enclose just the comma and space between the two items, which must not become a path.
  EXPECT_EQ(routes_of("class C {\n  function markers() { return [\"#[Route(\", \"/x\"]; }\n}"), Lines{});
}

// ---------------------------------------------------------------------------------------------
// Raw-text readers

TEST(PhpRawText, FirstStringAndBracketList) {
  using R = std::optional<Enclosed>;
  // The second value is the offset just past the closing quote: the string opens at 4 and closes
  // at 9, giving 10. The escaped quote at 7 does not end it, and the backslash stays in the text.
  EXPECT_EQ(quarn_parser_php::extract_first_string("x = 'a\\'b' + \"c\""), (R{{"a\\'b", 10}}));
  EXPECT_EQ(quarn_parser_php::extract_first_string("f(\"\")"), (R{{"", 4}}));
  EXPECT_EQ(quarn_parser_php::extract_first_string("'open \"closed\""), R{});  // no later quote is tried
  EXPECT_EQ(quarn_parser_php::extract_first_string("no quotes"), R{});
  // Nested brackets are counted and quoted ones ignored, so the list closes at offset 17 and the
  // reader returns 18.
  EXPECT_EQ(quarn_parser_php::extract_bracket_list("[a, [b], ']', \"[\"] tail"), (R{{"a, [b], ']', \"[\"", 18}}));
  EXPECT_EQ(quarn_parser_php::extract_bracket_list("[]"), (R{{"", 2}}));
  EXPECT_EQ(quarn_parser_php::extract_bracket_list("["), R{});
  // The list has to open at the very first character; a leading blank already gives nothing.
  EXPECT_EQ(quarn_parser_php::extract_bracket_list(" [a]"), R{});
  // The one closing bracket ends the inner list and leaves the outer open.
  EXPECT_EQ(quarn_parser_php::extract_bracket_list("[a, [b]"), R{});
  // The open quote swallows the bracket, so the list has no end.
  EXPECT_EQ(quarn_parser_php::extract_bracket_list("[a, ']"), R{});
}

// ---------------------------------------------------------------------------------------------
// Hostile text: every marker below would read on to the end of the text if the readers did not
// remember or bound their work; inside a comment, so that only the scans meet it.

std::string repeated(std::string_view piece, int times) {
  std::string text;
  text.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// With a 13-byte marker the text is about 1.3 MB; reading from every marker to the end would touch
// some 65 billion bytes.
constexpr int kMarkers = 100'000;

TEST(PhpHostile, UnclosedQuotesAndBracketsStayLinear) {
  // A backslash stands between the parenthesis and the quote, so no argument here begins with a
  // string.
  EXPECT_EQ(routes_of("/* " + repeated("Route::get(\\'", kMarkers) + " */"), Lines{});
  EXPECT_EQ(routes_of("/* " + repeated("$app->map([", kMarkers) + " */"), Lines{});
  // The only quote comes after the last marker and is never closed.
  EXPECT_EQ(routes_of("/* " + repeated("Route::resource(", kMarkers) + "'open */"), Lines{});

  const FileParse p = parse("<?php /* " + repeated("Route::get('/a', [", kMarkers) + " */");
  // Each path is closed, so each marker gives its route. The handler's bracket stays open, so none
  // gives a reference.
  EXPECT_EQ(route_lines(p).size(), static_cast<std::size_t>(kMarkers));
  EXPECT_TRUE(p.unresolved.empty());
}

TEST(PhpHostile, NestedUnclosedAttributesStayLinear) {
  // The markers sit in a comment inside the method body, which leaves the class and method intact
  // in the syntax tree while their text holds all the attributes.
  const FileParse p = parse("<?php class C { function f() { /* " + repeated("#[Route('/a', ", kMarkers) +
                            "methods: ['get'] */ } }");
  // Each attribute gives one route for the method and one for the class: no parenthesis closes
  // its arguments, which run to the end of the text and so list the one method there.
  const Lines routes = route_lines(p);
  EXPECT_EQ(routes.size(), 2u * kMarkers);
  // A fatal check stops at the first wrong route instead of reporting up to 200,000 of them.
  for (const std::string& route : routes) ASSERT_EQ(route, "GET /a strong");
}

}  // namespace
