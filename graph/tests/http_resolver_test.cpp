// Client endpoints to server routes: canonical paths, the two route shapes, method cells, the retry
// without leading version or API segments, and the order and confidence of the edges.

#include <gtest/gtest.h>

#include "graph/tests/resolver_fixture.h"

namespace quarn_graph {
namespace {

using namespace resolver_testing;

// A segment that is a parameter as a whole, `:id`, `{userId}` or one containing `${...}`, becomes
// `{}`, so `/v${n}x/a` turns into `/{}/a`. Braces that cover only part of a segment, as in
// `{name}.json`, stay as text. Trace: `users//{userId}/posts` loses its empty segment, gains the
// leading slash and ends as `/users/{}/posts`. Letter case, dots, percent escapes and query
// strings are left untouched, and a path without segments becomes "/".
TEST(NormaliseHttpPath, CanonicalForms) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {" /api/users/:id/ ", "/api/users/{}"},
      {"users//{userId}/posts", "/users/{}/posts"},
      {"/items/${\xE2\x80\xA6}", "/items/{}"},
      {"/items/${item.id}", "/items/{}"},
      {"/v${n}x/a", "/{}/a"},
      {"/files/{name}.json", "/files/{name}.json"},
      {"/a/{/b/}", "/a/{/b/}"},  // '{' alone and '}' alone are ordinary segments
      {"/Search?q=1#top", "/Search?q=1#top"},
      {"/a/./../%20b", "/a/./../%20b"},
      {"\xE3\x80\x80/x\xC2\xA0", "/x"},  // Unicode white space at both ends
      {"/ users /", "/ users "},         // inner white space stays
      {"", "/"},
      {" \t", "/"},
      {"/", "/"},
      {"///", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_http_path(c.in), c.out) << "input: " << c.in;
}

// One route and one endpoint in the same graph, and whether they must be joined. The cells matter
// for routes named `route:<path>`, whose method is not in the name; a route named `GET /x` carries
// it there.
struct Case {
  const char* what;
  std::string route;
  std::vector<Cell> cells;
  std::string endpoint;
  bool linked;
};

// Both helpers fill a cell of the same type, ROUTE_METHOD. A text cell is the method itself, while
// a JSON cell is an object whose "method" member holds it.
Cell text_method(std::string method) { return Cell::text(cell_type::ROUTE_METHOD, std::move(method)); }
Cell json_method(std::string json) { return Cell::json(cell_type::ROUTE_METHOD, std::move(json)); }

TEST(HttpStackResolver, OneRouteOneEndpoint) {
  // Trace of the retry: `/api/v1/users/{}` has no route, nor has `/v1/users/{}`, but `/users/{}`
  // meets `/users/:id`. After two drops it ends, so `/api/v1/v2/users` stops at `/v2/users`. The
  // last segment stays, and `/users/v1/users` loses nothing because its first segment is not
  // droppable. A JSON method is read up to the next quote character without undoing escapes, which
  // is why `G\"ET` yields the method `G\`.
  const std::vector<Case> cases = {
      {"parameter styles meet after two dropped segments",
       "GET /users/:id",
       {},
       "endpoint:get:/api/v1/users/${\xE2\x80\xA6}",
       true},
      {"version then api dropped", "GET /users", {}, "endpoint:GET:/v1/api/users", true},
      {"internal then v3 dropped", "GET /users", {}, "endpoint:GET:/internal/v3/users", true},
      {"one segment always stays", "GET /", {}, "endpoint:GET:/api", false},
      {"a single segment is never dropped", "GET /users", {}, "endpoint:GET:/api", false},
      {"only leading segments are dropped", "GET /x", {}, "endpoint:GET:/users/api/x", false},
      {"a second segment only with the first", "GET /users", {}, "endpoint:GET:/users/v1/users", false},
      {"droppable segments are case-sensitive", "GET /users", {}, "endpoint:GET:/API/users", false},
      {"at most two segments are dropped", "GET /users", {}, "endpoint:GET:/api/v1/v2/users", false},
      {"route method upper-cased", "get /Users", {}, "endpoint:GET:/Users", true},
      {"paths keep their case", "GET /Users", {}, "endpoint:GET:/users", false},
      {"endpoint method full upper case", "route:/x", {text_method("STRASSE")}, "endpoint:stra\u00DFe:/x", true},
      {"no '/' after the space: not filed", "GET users", {}, "endpoint:GET:/users", false},
      {"pattern route without '/': not filed", "ANY users/<int:pk>/", {}, "endpoint:ANY:/users/{}", false},
      {"ANY is no wildcard", "ANY /users", {}, "endpoint:GET:/users", false},
      {"ANY answers ANY", "ANY /users", {}, "endpoint:ANY:/users", true},
      {"query strings compare as text", "GET /search?q=1", {}, "endpoint:GET:/search?q=1", true},
      {"a query string is part of the path", "GET /search", {}, "endpoint:GET:/search?q=1", false},
      {"unresolved endpoints are skipped", "GET /<unresolved>", {}, "endpoint:GET:<unresolved>", false},
      {"endpoint without ':' after the method", "GET /users", {}, "endpoint:GET/users", false},
      {"JSON cell",
       "route:/orders",
       {json_method(R"({"method":"post","handler":"","file":"a.ts","line":0,"col":0})")},
       "endpoint:POST:/orders",
       true},
      {"JSON cell with blanks",
       "route:/orders",
       {json_method("{\"method\" :\t \"DELETE\"}")},
       "endpoint:DELETE:/orders",
       true},
      {"JSON method taken literally",
       "route:/orders",
       {json_method(R"({"method":"G\"ET"})")},
       "endpoint:G\\:/orders",
       true},
      {"JSON cell without method",
       "route:/orders",
       {json_method(R"({"handler":"GET"})")},
       "endpoint:GET:/orders",
       false},
      {"JSON method not a string",
       "route:/orders",
       {json_method(R"({"method":1,"x":"GET"})")},
       "endpoint:GET:/orders",
       false},
      {"JSON method unterminated", "route:/orders", {json_method(R"({"method":"GET)")}, "endpoint:GET:/orders", false},
      {"Text cell", "route:orders/", {text_method("patch")}, "endpoint:PATCH:/orders", true},
      {"Bytes cell",
       "route:/orders",
       {Cell{cell_type::ROUTE_METHOD, quarn_core::BytesPayload{{'G', 'E', 'T'}}}},
       "endpoint:GET:/orders",
       false},
      {"no method cell", "route:/orders", {Cell::text(cell_type::DOC, "GET")}, "endpoint:GET:/orders", false},
      {"route: with an empty path", "route:", {text_method("GET")}, "endpoint:GET:/", true},
  };
  for (const Case& c : cases) {
    // A new fixture for each row, since a route left over from an earlier row could answer a later
    // endpoint.
    MergedFixture f;
    f.graph('A').node(kind::ROUTE, c.route, Confidence::Strong, c.cells);
    f.node(kind::ENDPOINT, c.endpoint);
    const auto edges = f.run(&HttpStackResolver::resolve);
    if (c.linked) {
      // Edges run from the endpoint to the route and are printed with the recorded names, not with
      // the canonical paths they were matched on.
      EXPECT_EQ(edges, (std::vector<std::string>{"A:" + c.endpoint + " -> A:" + c.route + " HTTP_CALLS strong"}))
          << c.what;
    } else {
      EXPECT_TRUE(edges.empty()) << c.what;
    }
  }
}

// The endpoint's full path `/api/users` is tried before the shortened `/users`. As soon as it
// finds a route, the shorter path is not tried, even though `GET /users` was added earlier.
TEST(HttpStackResolver, TheFirstPathFoundWins) {
  MergedFixture f;
  f.graph('A').node(kind::ROUTE, "GET /users");
  f.node(kind::ROUTE, "GET /api/users");
  f.node(kind::ENDPOINT, "endpoint:GET:/api/users");
  EXPECT_EQ(f.run(&HttpStackResolver::resolve),
            (std::vector<std::string>{"A:endpoint:GET:/api/users -> A:GET /api/users HTTP_CALLS strong"}));
}

TEST(HttpStackResolver, EveryRouteUnderTheKeyInFilingOrderWithTheWeakerConfidence) {
  MergedFixture f;
  // Each edge takes the weaker of its two ends: this Medium endpoint gives medium with the Strong
  // route and weak with the Weak one.
  f.graph('A').node(kind::ENDPOINT, "endpoint:GET:/orders/{id}", Confidence::Medium);
  // Filed under GET for "GET" and again for "get", since methods are upper-cased first, and once
  // under POST.
  f.node(kind::ROUTE, "route:/orders/:id", Confidence::Strong,
         {text_method("GET"), text_method("POST"), text_method("get")});
  // The parameter has another name than in graph A, but both paths become `/orders/{}`, so the two
  // routes share a key across graphs.
  f.graph('B').node(kind::ROUTE, "GET /orders/{orderId}", Confidence::Weak);
  // Reaches `/orders/{}` only after `v2` is dropped, and links to A's route alone because B's
  // answers only GET. Dropping a segment does not lower the confidence.
  f.node(kind::ENDPOINT, "endpoint:POST:/v2/orders/${\xE2\x80\xA6}", Confidence::Strong);
  EXPECT_EQ(f.run(&HttpStackResolver::resolve),
            (std::vector<std::string>{
                // a route with two GET cells is filed twice
                "A:endpoint:GET:/orders/{id} -> A:route:/orders/:id HTTP_CALLS medium",
                "A:endpoint:GET:/orders/{id} -> A:route:/orders/:id HTTP_CALLS medium",
                "A:endpoint:GET:/orders/{id} -> B:GET /orders/{orderId} HTTP_CALLS weak",
                "B:endpoint:POST:/v2/orders/${\xE2\x80\xA6} -> A:route:/orders/:id HTTP_CALLS strong",
            }));
}

TEST(HttpStackResolver, SeesOnlyNodesWithRecordedKindAndQname) {
  MergedFixture f;
  f.graph('A').node(kind::ROUTE, "GET /a");
  f.node(kind::ENDPOINT, "endpoint:GET:/a");
  Quarn& g = f.merged.graphs.back();
  // The node is added by hand so that its kind can be left unset. Its qname equals that of the
  // real route, so a resolver that went by the name alone would produce a second edge.
  const NodeId route_without_kind = NodeId{1};
  g.nodes.push_back(Node{route_without_kind, g.repo});
  g.nav.entry(route_without_kind).set_qname("GET /a");
  // The reverse case: the kind says endpoint, but there is no qname to read a method and path
  // from, so the node has to be passed over.
  const NodeId endpoint_without_qname = NodeId{2};
  g.nodes.push_back(Node{endpoint_without_qname, g.repo});
  g.nav.entry(endpoint_without_qname).set_kind(kind::ENDPOINT);
  // An endpoint recorded as another kind, and a route named like an endpoint.
  f.node(kind::FUNCTION, "endpoint:GET:/a");
  // The kind decides which side a node is on. As a ROUTE this name fits neither route shape, so it
  // is not filed and adds no edge.
  f.node(kind::ROUTE, "endpoint:GET:/a");
  EXPECT_EQ(f.run(&HttpStackResolver::resolve),
            (std::vector<std::string>{"A:endpoint:GET:/a -> A:GET /a HTTP_CALLS strong"}));
}

// Two separate graphs are both labelled A, and each holds the same route. It is filed once per
// graph, so the single endpoint in the second graph gets two identical edges; the resolver does
// not merge them.
TEST(HttpStackResolver, ANodeInTwoGraphsLinksTwice) {
  MergedFixture f;
  f.graph('A').node(kind::ROUTE, "GET /a");
  f.graph('A').node(kind::ROUTE, "GET /a");
  f.node(kind::ENDPOINT, "endpoint:GET:/a");
  EXPECT_EQ(f.run(&HttpStackResolver::resolve), (std::vector<std::string>{
                                                    "A:endpoint:GET:/a -> A:GET /a HTTP_CALLS strong",
                                                    "A:endpoint:GET:/a -> A:GET /a HTTP_CALLS strong",
                                                }));
}

}  // namespace
}  // namespace quarn_graph
