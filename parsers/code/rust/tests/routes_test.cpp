/*
 * Checks which routes parse_file makes from Rust source and which handlers it ties to them.
 * Router-building calls are tried one snippet at a time, then route attributes together with one
 * such call, and last very long texts whose quotes and parentheses do not close. Route names are
 * read from the node lines, while handlers appear either as references still to be resolved or as
 * finished edges.
 */
#include <gtest/gtest.h>

#include <string>

#include "parsers/code/common/kit/testing.h"
#include "parsers/code/rust/parse_file.h"

namespace quarn_parser_rust {
namespace {

using quarn_core::RepoId;
using namespace quarn_kit::testing;

FileParse parse(std::string_view source) {
  return parsed(parse_file({source, "src/main.rs", "src::main", "", kRepo, quarn_ts::Grammar::Rust}));
}

Lines route_lines(const FileParse& p) {
  Lines routes;
  for (const std::string& line : node_lines(p)) {
    // The six bytes cut off are "ROUTE ". Order and repeats are kept, since some cases expect the
    // same route twice.
    if (line.starts_with("ROUTE ")) routes.push_back(line.substr(6));
  }
  return routes;
}

// One snippet with its expected routes and handler references. The handlers stay empty for .at and
// Router::with_path, whose scan records routes only.
struct Case {
  const char* source;
  Lines routes;
  Lines handlers;
};

TEST(RustRoutes, RouterCalls) {
  // Several cases sit on a boundary. forget( contains get( but has a letter before it, and Get(
  // differs in case, so neither counts. When /users is routed twice, the second call makes no
  // route and its handler b is dropped too. A path without a leading slash is accepted by .route
  // and refused by the other two. DELETE /a comes from an unrelated other.delete(y), which lies
  // within the 256 bytes searched after the anchor's call.
  const Case cases[] = {
      {".route(\"/users\", get(list_users).post(create_user))",
       {"GET /users", "POST /users"},
       {"HANDLED_BY GET /users Bare(list_users)", "HANDLED_BY POST /users Bare(create_user)"}},
      {".route(\"/u\", get(handlers::users::list).delete(|| async { 1 }))",
       {"GET /u", "DELETE /u"},
       {"HANDLED_BY GET /u Bare(list)"}},
      {".route(\"/users\", get(a)).route(\"/users\", get(b))", {"GET /users"}, {"HANDLED_BY GET /users Bare(a)"}},
      {".route(\"/users\", forget(x))", {}, {}},
      {".route(\"users\", get(list)); .at(\"users\", get(list))", {"GET users"}, {"HANDLED_BY GET users Bare(list)"}},
      // No path inside the call: the scan goes on right after it, not after a later quote.
      {".route(web::get().to(index)); App::new().route(\"/x\", get(h2))", {"GET /x"}, {"HANDLED_BY GET /x Bare(h2)"}},
      {".route(web::get().to(index)); let s = \"/later\";", {}, {}},
      {".route(\"/a\\\"b\", get(x))", {"GET /a\\\"b"}, {"HANDLED_BY GET /a\\\"b Bare(x)"}},
      {".route(\"/a\", get(x)", {}, {}},  // never closed
      {".route(\"/a\", Get(x).options(y))", {"OPTIONS /a"}, {"HANDLED_BY OPTIONS /a Bare(y)"}},
      {".at(\"/p\", get(list).post(add))", {"GET /p", "POST /p"}, {}},
      {"Router::with_path(\"/users\").get(list).post(create)", {"GET /users", "POST /users"}, {}},
      {"Router::with_path(\"/a\").get(x);\n/* later, within reach */ other.delete(y)", {"GET /a", "DELETE /a"}, {}},
      {"Router::with_path(\"\").get(x); Router::with_path(\"a\").get(x)", {}, {}},
      // Every scan makes its own routes.
      {".route(\"/a\", get(x)); .at(\"/a\", get(x))", {"GET /a", "GET /a"}, {"HANDLED_BY GET /a Bare(x)"}},
  };
  for (const Case& c : cases) {
    const FileParse p = parse(std::string("fn app() { ") + c.source + " }");
    EXPECT_EQ(route_lines(p), c.routes) << c.source;
    EXPECT_EQ(ref_lines(p), c.handlers) << c.source;
  }
}

TEST(RustRoutes, RouteAttributesOnTopLevelItems) {
  const FileParse p = parse(
      "#[get(\"/users\")]\n"
      "async fn list() {}\n"
      "#[post(\"/users\")] #[options(\"/users\")]\n"
      "async fn create() {}\n"
      "#[actix_web::get(\"/q\")]\n#[get (\"/s\")]\n#[route(\"/r\", method = \"GET\")]\n#[get(\"/unclosed)]\n"
      "async fn other() {}\n"
      "impl Api { #[get(\"/inner\")] fn inner() {} }\n"
      "fn app() { App::new().route(\"/users\", get(list)); }\n");
  // An attribute counts only if it reads exactly #[, a lower-case method and (" in a row, so
  // #[actix_web::get(, #[get ( with a blank and #[route( give nothing. The last GET /users comes
  // from the .route call in app.
  EXPECT_EQ(route_lines(p), (Lines{"GET /users", "POST /users", "OPTIONS /users", "GET /users"}));
  // An attribute's route is handled by the file's module, which is already known and gives an
  // edge; the .route call has only the name list, which gives a reference.
  EXPECT_EQ(edge_lines(p, edge_category::HANDLED_BY),
            (Lines{"HANDLED_BY GET /users -> src::main", "HANDLED_BY POST /users -> src::main",
                   "HANDLED_BY OPTIONS /users -> src::main"}));
  EXPECT_EQ(ref_lines(p), (Lines{"HANDLED_BY GET /users Bare(list)"}));

  // The id is built from the route's name, so the attribute's node and the call's node share it
  // and the loop meets both.
  const NodeId route = NodeId::from_parts("code", RepoId{1}, node_kind::ROUTE, "GET /users");
  std::vector<Confidence> confidences;
  for (const auto& n : p.nodes) {
    if (n.id != route) continue;
    confidences.push_back(n.confidence);
    ASSERT_EQ(n.cells.size(), 1u);
    EXPECT_EQ(*cell_text(n, cell_type::ROUTE_METHOD), "GET");
  }
  // The attribute's route comes first because the items are walked before the text is scanned.
  EXPECT_EQ(confidences, (std::vector<Confidence>{Confidence::Strong, Confidence::Medium}));
  ASSERT_NE(p.nav.name(route), nullptr);
  EXPECT_EQ(*p.nav.name(route), "GET /users");
  EXPECT_FALSE(p.nav.parent(route).has_value());
}

TEST(RustRoutes, UnclosedQuotesAndParenthesesStayLinear) {
  // Repeating .route( this often gives 700000 bytes. A scan that read on to the end from each
  // marker would take about 35 billion steps, so work done for one marker has to serve the next.
  constexpr int kCount = 100000;
  struct Hostile {
    std::string repeated;
    std::string tail;
  } cases[] = {
      {".route(\"/a\", get(x)", ""},                 // calls that never close
      {".route(", "\"/a\""},                         // one path after every marker
      {".route(\\\"", "\""},                         // escaped quotes up to one far away
      {"Router::with_path(\"/a\" (", ""},            // anchors that never close
      {".at(\"/a\", (\"", ""},                       // a string opened in every call
      {"\"\\\"(.route(", ""},                      // calls inside strings, seen from either side
  };
  for (const Hostile& h : cases) {
    // Wrapped in a block comment, the text is no code to the grammar, while the route scans still
    // read all of it.
    std::string text = "/* ";
    for (int i = 0; i < kCount; ++i) text += h.repeated;
    const FileParse p = parse(text + h.tail + " */");
    // The one node is the module: none of these texts holds a complete call with a path.
    EXPECT_EQ(p.nodes.size(), 1u) << h.repeated;
  }
}

}  // namespace
}  // namespace quarn_parser_rust
