/*
 * Checks which routes come out of Elixir source when it goes through parse_file. A test hands a
 * small router text to parse, which gives each one the same file path and module name, and routes
 * then turns the resulting nodes and unresolved references into lines of text. These lists are
 * compared whole, so a missing route, an extra one or a changed order fails a test. One test calls
 * join_scope directly, and the last feeds very large inputs whose cost must not grow with the
 * square of their size.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/code/common/kit/testing.h"
#include "parsers/code/elixir/front_end.h"
#include "parsers/code/elixir/parse_file.h"

namespace {

using quarn_core::RepoId;
using namespace quarn_kit::testing;

FileParse parse(std::string_view source) {
  return parsed(quarn_parser_elixir::parse_file(source, "lib/app_web/router.ex", "lib::app_web::router", kRepo));
}

// "METHOD path" of every route, followed by " -> handler" when it has one.
Lines routes(const FileParse& p) {
  Lines out;
  for (const auto& n : p.nodes) {
    const quarn_core::CellText* method = cell_text(n, cell_type::ROUTE_METHOD);
    // Only route nodes carry this cell, so packages and functions drop out of the list here.
    if (method == nullptr) continue;
    // These checks sit in the helper so that a test listing its routes also checks the confidence,
    // the single cell and the name of each one.
    EXPECT_EQ(n.confidence, quarn_core::Confidence::Medium);
    EXPECT_EQ(n.cells.size(), 1u);
    std::string line = qname_of(p, n.id);
    EXPECT_TRUE(line.starts_with(*method + " "));
    // References are matched by the node they start from. A route with two of them would show two
    // arrows and so fail the comparison.
    for (const auto& r : p.unresolved) {
      if (r.from == n.id) line += " -> " + qualifier_text(r.qualifier);
    }
    out.push_back(line);
  }
  return out;
}

TEST(ElixirRouteTest, JoinScope) {
  struct Case {
    std::vector<std::string> scopes;
    std::string_view path;
    std::string_view joined;
  };
  // Exactly one slash stands between parts, whether the parts bring none or several: "beta" gains
  // one, while "/" joined with "/" stays "/". Empty scopes vanish, but an empty path still leaves
  // the slash after its scope, as in "/api/".
  const Case cases[] = {
      {{"/api", "beta"}, "users", "/api/beta/users"},
      {{"/"}, "/", "/"},
      {{"/api"}, "", "/api/"},
      {{"", "/api/", ""}, "/users", "/api/users"},
      {{}, "", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(quarn_parser_elixir::join_scope(c.scopes, c.path), c.joined) << c.path;
}

TEST(ElixirRouteTest, RouterDeclarations) {
  struct Case {
    std::string_view name;
    std::string_view source;
    Lines routes;
  };
  // In the nested block case, `resources ... do` opens a block but adds no prefix, so "/like"
  // becomes /api/like. The first `end` closes that block alone, which keeps "/feed" under /api,
  // and the second closes the scope, which leaves "/health" bare.
  const Case cases[] = {
      {"pipeline before a scope",
       "pipeline :browser do\n  plug :accepts\nend\nscope \"/\", AppWeb do\n  get \"/\", PageController, :home\nend\n",
       {"GET / -> Bare(home)"}},
      {"resources give five routes, options do not reduce them",
       "scope \"/api\" do\n  resources \"/users\", UserController, only: [:index]\nend\n",
       {"GET /api/users", "POST /api/users", "PUT /api/users", "PATCH /api/users", "DELETE /api/users"}},
      {"the last atom of the line is the handler",
       "get \"/users/:id\", UserController, :show, as: :user_path\n",
       {"GET /users/:id -> Bare(user_path)"}},
      {"a nested block ends before its scope does",
       "scope \"/api\", Api do\n  resources \"/posts\", PostController do\n    post \"/like\", PostController, :like\n  "
       "end\n  get \"/feed\", FeedController, :index\nend\nget \"/health\", HealthController, :check\n",
       {"GET /api/posts", "POST /api/posts", "PUT /api/posts", "PATCH /api/posts", "DELETE /api/posts",
        "POST /api/like -> Bare(like)", "GET /api/feed -> Bare(index)", "GET /health -> Bare(check)"}},
      {"nested scopes",
       "scope \"/api\" do\n  scope \"/v1\" do\n    get \"/x\", X, :x\n  end\n  get \"/y\", Y, :y\nend\nget \"/z\", Z, :z\n",
       {"GET /api/v1/x -> Bare(x)", "GET /api/y -> Bare(y)", "GET /z -> Bare(z)"}},
      {"do: and fn open no block",
       "scope \"/api\" do\n  if dev?, do: forward(\"/dev\", Dev)\n  Enum.each(l, fn x -> x end)\n"
       "  get \"/a\", A, :a\nend\nget \"/b\", B, :b\n",
       {"GET /api/a -> Bare(a)", "GET /b -> Bare(b)"}},
      {"test calls and atoms",
       "conn = get(conn, \"/users\")\nMap.get(map, \"/x\")\nx = :get\n",
       {"GET /users"}},
      {"the path must open on the verb's line",
       "get conn\n\"/later\"\n",
       {}},
      {"the same route twice is one",
       "get \"/a\", A, :first\nget \"/a\", A, :second\n",
       {"GET /a -> Bare(first)"}},
      {"a verb in a comment still counts",
       "# get \"/old\", OldController, :x\n",
       {"GET /old -> Bare(x)"}},
      {"a verb written inside a string is followed by the quote that ends that string",
       "@verbs [\"get \", \"x\", \"scope \", \"/y\"]\nget \"/a\", A, :a\n",
       {"GET /a -> Bare(a)"}},
      {"a path never spans a line break",
       "get \"/a\n\", A, :x\n",
       {}},
      {"escaped quotes stay in the path",
       "get \"/a\\\"b\", A, :x\n",
       {"GET /a\\\"b -> Bare(x)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(routes(parse(c.source)), c.routes) << c.name;
}

TEST(ElixirRouteTest, RoutesComeAfterTheDeclarations) {
  const FileParse p = parse("defmodule R do\n  get \"/a\", A, :a\n  def f, do: 1\nend\n");
  // The `get` stands before `def f` in the source, yet its node is last: routes are appended after
  // the declarations.
  EXPECT_EQ(node_lines(p),
            (Lines{"PACKAGE lib::app_web::router::R", "FUNCTION lib::app_web::router::R::f", "ROUTE GET /a"}));
  // The reference starts from the module of the file, not from R, the module declared around the
  // route.
  EXPECT_EQ(p.unresolved[0].from_module, quarn_core::NodeId::from_parts("code", RepoId{1}, 1, "lib::app_web::router"));
}

TEST(ElixirRouteTest, HostileTextStaysLinear) {
  // Many verbs on one line inside one long string of escaped quotes, verbs before an unclosed
  // string, scopes without do: a scan starting over at every word would be quadratic. (Comments keep
  // the parse itself cheap.)
  constexpr int kCount = 200000;
  // The whole text becomes a single string literal of about 1.4 MB, holding 200000 verbs that are
  // each followed by an escaped quote.
  std::string escaped = "x = \"";
  std::string unclosed = "# ";
  std::string scopes = "# ";
  for (int i = 0; i < kCount; ++i) {
    escaped += "get \\\" ";
    unclosed += "get :a ";
    scopes += "scope ";
  }
  escaped += "\"\n";
  // The only quote is the last byte and never closes, so a search for a closing quote begun at
  // each verb would run to the end every time.
  unclosed += "get \"";
  // Each verb's "path" runs from its escaped quote to the string's end, inside that string: none is
  // a string of its own.
  EXPECT_EQ(routes(parse(escaped)), Lines{});
  EXPECT_EQ(routes(parse(unclosed)), Lines{});
  // The 200000 scopes have neither path nor `do`, so none of them may put a prefix on /a.
  EXPECT_EQ(routes(parse(scopes + "\nget \"/a\", A, :a\n")), Lines{"GET /a -> Bare(a)"});

  // Deeply nested scopes: routes whose path would grow with the nesting are none.
  const std::string segment(200, 's');
  std::string nested;
  for (int i = 0; i < 20000; ++i) nested += "# scope \"/" + segment + "\" do\n# get \"/" + std::to_string(i) + "\", A, :a\n";
  // As many ends as scopes, so that /z is back at the top level without a prefix.
  for (int i = 0; i < 20000; ++i) nested += "# end\n";
  nested += "get \"/z\", Z, :z\n";
  // The route of the i-th scope is (i + 1) * 201 bytes of prefixes and /i: the paths reach 1024
  // bytes up to i = 4.
  Lines expected;
  std::string prefix;
  // For i = 4 the path takes 5 * 201 + 2 = 1007 bytes and is kept. For i = 5 it would take 6 * 201
  // + 2 = 1208, which is over the limit, so five routes are expected.
  for (int i = 0; i < 5; ++i) {
    prefix += "/" + segment;
    expected.push_back("GET " + prefix + "/" + std::to_string(i) + " -> Bare(a)");
  }
  expected.push_back("GET /z -> Bare(z)");
  EXPECT_EQ(routes(parse(nested)), expected);

  const std::string long_path(300, 'p');
  // The byte FF occurs in no valid UTF-8 text. The 300-byte path is shorter than the 1007 bytes
  // accepted above, so the text between the quotes has a tighter limit of its own.
  EXPECT_EQ(routes(parse("get \"/\xFF\", A, :a\nget \"/" + long_path + "\", A, :a\n")), Lines{});
}

}  // namespace
