#include <gtest/gtest.h>

#include <string>

#include "parsers/code/common/kit/testing.h"
#include "parsers/code/csharp/parse_file.h"

namespace quarn_parser_csharp {
namespace {

using namespace quarn_kit::testing;

FileParse parse(std::string_view source) {
  return parsed(parse_file({source, "Api.cs", "Api", "", kRepo, quarn_ts::Grammar::CSharp}));
}

Lines handlers(const FileParse& p) { return edge_lines(p, edge_category::HANDLED_BY); }

TEST(CSharpRoutes, AttributesOnMethodsAndTheControllerEachTimeTheirTextIsScanned) {
  const FileParse p = parse(
      "[ApiController]\n"
      "[Route(\"api/[controller]\")]\n"
      "public class OrdersController : ControllerBase {\n"
      "  [HttpGet]\n"
      "  public IActionResult List() => Ok();\n"
      "  [HttpPost(\"api/orders\")]\n"
      "  public IActionResult Create() => Ok();\n"
      "  [HttpHead]\n"
      "  [HttpGet(Name = \"named\")]\n"
      "  public void Both() {}\n"
      "  [HttpGet(\"{id}\")]\n"
      "  public void Get(int id) {}\n"
      "}\n");
  EXPECT_EQ(handlers(p), (Lines{
                             "HANDLED_BY GET / -> Api::OrdersController::List",
                             "HANDLED_BY POST api/orders -> Api::OrdersController::Create",
                             "HANDLED_BY GET / -> Api::OrdersController::Both",
                             "HANDLED_BY HEAD / -> Api::OrdersController::Both",
                             "HANDLED_BY GET {id} -> Api::OrdersController::Get",
                             "HANDLED_BY GET / -> Api::OrdersController",
                             "HANDLED_BY GET / -> Api::OrdersController",
                             "HANDLED_BY GET {id} -> Api::OrdersController",
                             "HANDLED_BY POST api/orders -> Api::OrdersController",
                             "HANDLED_BY HEAD / -> Api::OrdersController",
                             "HANDLED_BY ANY api/[controller] -> Api::OrdersController",
                         }));
  const quarn_core::Node& route = p.nodes[3];  // after the class and the method List
  EXPECT_EQ(route.confidence, Confidence::Strong);
  ASSERT_EQ(route.cells.size(), 1u);
  EXPECT_EQ(*cell_text(route, cell_type::ROUTE_METHOD), "GET");
  ASSERT_NE(p.nav.name(route.id), nullptr);
  EXPECT_EQ(*p.nav.name(route.id), "GET /");
  EXPECT_FALSE(p.nav.parent(route.id).has_value());
}

TEST(CSharpRoutes, MinimalApisAndTextEdgeCases) {
  const FileParse p = parse(
      "public class Program {\n"
      "  public static void Main(string[] args) {\n"
      "    app.MapGet(\"/health\", () => \"ok\");\n"
      "    app.MapPost(\"/orders\", (Order o) => Results.Ok());\n"
      "    app.MapGet(\"\", Handler);\n"
      "    // app.MapPut(\"/in/a/comment\", h);\n"
      "    app.MapDelete(\"/never/closed);\n"
      "  }\n"
      "}\n");
  const Lines from_main = {"HANDLED_BY GET /health -> Api::Program::Main", "HANDLED_BY GET  -> Api::Program::Main",
                           "HANDLED_BY POST /orders -> Api::Program::Main",
                           "HANDLED_BY PUT /in/a/comment -> Api::Program::Main"};
  Lines expected = from_main;
  for (const std::string& line : from_main) {
    expected.push_back(line.substr(0, line.find("::Main")));  // again from the class's scan
  }
  EXPECT_EQ(handlers(p), expected);

  // A method without a body is scanned too; a marker near the very end of the text has the path "/".
  EXPECT_EQ(handlers(parse("interface I { [HttpGet] void M(); // [HttpPut\n}")),
            (Lines{"HANDLED_BY GET / -> Api::I::M", "HANDLED_BY GET / -> Api::I", "HANDLED_BY PUT / -> Api::I"}));
}

// A path is one string literal of its line: a marker written inside a string ends with the quote
// that ends that string, and what follows up to the next quote is code.
TEST(CSharpRoutes, MarkersWrittenInsideStringsNameNoPath) {
  EXPECT_EQ(handlers(parse("class A { string[] m = {\".MapGet(\", \"[HttpGet(\", \"[Route(\", \"x\"}; }")), Lines{});
  EXPECT_EQ(handlers(parse("class A { void M() { app.MapGet(\"/a\nb\", h); } }")), Lines{});
  // A verb marker inside a string is no attribute either, whether or not a path follows it.
  EXPECT_EQ(handlers(parse("class A { string s = \"[HttpGet] [HttpPost(\\\"x\\\")]\"; }")), Lines{});
}

TEST(CSharpRoutes, UnclosedQuotesStayLinear) {
  // Every marker opens a path that never closes: each find looks no further than the next one.
  std::string body;
  for (int i = 0; i < 100000; ++i) body += "[Route(\"[HttpGet(\".MapGet(\"";
  const FileParse p = parse("class A { void M() { /* " + body + " */ } }");
  EXPECT_FALSE(handlers(p).empty());
}

}  // namespace
}  // namespace quarn_parser_csharp
