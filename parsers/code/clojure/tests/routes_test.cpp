#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/code/clojure/parse_file.h"
#include "parsers/code/common/kit/testing.h"

namespace {

using namespace quarn_kit::testing;

// "METHOD path" of every route, each checked for its one Medium ROUTE_METHOD cell.
Lines routes(std::string_view source) {
  const FileParse p =
      parsed(quarn_parser_clojure::parse_file(source, "src/app/routes.clj", "src::app::routes", kRepo));
  Lines out;
  for (const auto& n : p.nodes) {
    const quarn_core::CellText* method = cell_text(n, cell_type::ROUTE_METHOD);
    if (method == nullptr) continue;
    EXPECT_EQ(n.confidence, quarn_core::Confidence::Medium);
    EXPECT_EQ(n.cells.size(), 1u);
    EXPECT_TRUE(qname_of(p, n.id).starts_with(*method + " "));
    out.push_back(qname_of(p, n.id));
  }
  return out;
}

TEST(ClojureRouteTest, RouteFormsAndVectors) {
  struct Case {
    std::string_view name;
    std::string_view source;
    Lines routes;
  };
  const Case cases[] = {
      {"route forms, each once", "(GET \"/users/:id\" [id] (show id))\n(GET \"/users/:id\" [id] (show id))",
       {"GET /users/:id"}},
      {"paths as written, no context prefix",
       "(context \"/api\" [] (GET \"/users\" [] h) (POST \"users\" [] h) (ANY \"/x\" [] h) (GET \"\" [] h))",
       {"GET /users", "POST users", "ANY /x"}},
      {"methods in table order", "(DELETE \"/a\" [] h)\n(GET \"/b\" [] h)", {"GET /b", "DELETE /a"}},
      {"vector keys", "[\"/users\" {:get list-users :post create-user}]", {"GET /users", "POST /users"}},
      {"a vector path needs its slash and a method key",
       "[\"users\" {:get h}]\n[\"/users\" {:any h}]\n[\"/x\" :get]", {}},
      {"the first map after each path", "[\"/a\" [\"/b\" {:get h :getter g}]]", {"GET /a", "GET /b"}},
      {"no [ close before the string", "(def x \"/a\" {:get h})\n[\n\n\"/b\" {:get h}]", {}},
      {"both scans, one route", "(GET \"/same\" [] h)\n[\"/same\" {:get h}]", {"GET /same"}},
      // The form's quote ends a string that holds it: what follows up to the next quote is code.
      {"a route form written inside a string", "(def forms [\"(GET \" \"(POST \"\n  \"(PUT \"\n  \"x\"])", {}},
      {"a path never spans a line break", "(GET \"/a\n\" [] h)", {}},
      {"an apostrophe opens no string", "(def r '(GET \"/q\" [] h))", {"GET /q"}},
  };
  for (const Case& c : cases) EXPECT_EQ(routes(c.source), c.routes) << c.name;
}

TEST(ClojureRouteTest, HostileTextStaysLinear) {
  // Nested maps all closed by one brace far away, and unclosed route forms: scans starting over at
  // every string would be quadratic. (A comment keeps the parse itself cheap.)
  constexpr int kCount = 100000;
  std::string nested = ";; ";
  std::string unclosed = ";; ";
  for (int i = 0; i < kCount; ++i) {
    nested += "[\"/a\" {";
    unclosed += "(GET \"/a";
  }
  nested += ":get}";
  EXPECT_EQ(routes(nested), Lines{"GET /a"});
  EXPECT_EQ(routes(unclosed), Lines{"GET /a(GET "});
  const std::string long_path(300, 'p');
  EXPECT_EQ(routes("(GET \"/" + long_path + "\" [] h)\n(GET \"/\xFF\" [] h)\n[\"/" + long_path + "\" {:get h}]"),
            Lines{});
}

}  // namespace
