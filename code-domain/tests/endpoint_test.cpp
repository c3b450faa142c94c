/*
 * Checks how client calls to HTTP endpoints become graph data: a URL is cut down to its path, a
 * method name is matched in one letter case, and push_client_endpoint adds nodes, call edges and
 * nav entries. The push tests go through a FileFixture, whose containers carry over from one push
 * to the next, so a repeated endpoint can be recognised. The later tests look at the JSON text in
 * the node's cell and at the raw strings kept in the nav.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/endpoint.h"
#include "code-domain/node_kind.h"
#include "core/json.h"

namespace quarn_code_domain::endpoint {
namespace {

TEST(Endpoint, UrlToPath) {
  struct Case {
    std::string_view url;
    std::optional<std::string> path;
  } cases[] = {
      {"https://api.example.com:8443/v1/users?id=1", "/v1/users"},
      {"http://example.com", "/"},
      {"  /users/list#top  ", "/users/list"},
      {"/users/${…}/posts", "/users/${…}/posts"},
      {"/a#frag?q", "/a"},
      {"https://${…}/orders", "/orders"},
      {"http://h/p?next=https://other/x", "/p"},
      {"users/list", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"${…}/users", std::nullopt},
      {"://", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(url_to_path(c.url), c.path) << c.url;
}

// The spelling says which case the input must have; the answer is in upper case either way, so
// "options" under Lower gives "OPTIONS". Mixed case or a longer word such as "GETS" finds nothing.
TEST(Endpoint, HttpMethodSpelledInOneCaseOnly) {
  struct Case {
    std::string_view name;
    Spelling spelling;
    std::optional<std::string_view> upper;
  } cases[] = {
      {"GET", Spelling::Upper, "GET"},       {"options", Spelling::Lower, "OPTIONS"},
      {"get", Spelling::Upper, std::nullopt}, {"DELETE", Spelling::Lower, std::nullopt},
      {"Get", Spelling::Upper, std::nullopt}, {"ANY", Spelling::Upper, std::nullopt},
      {"", Spelling::Lower, std::nullopt},    {"GETS", Spelling::Upper, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto method = http_method_spelled(c.name, c.spelling);
    EXPECT_EQ(method ? std::optional(method->upper) : std::nullopt, c.upper) << c.name;
  }
}

// What pushes for one file share. A test that needs a clean start makes a new fixture.
struct FileFixture {
  RepoId repo{42};
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  CodeNav nav;
  NodeSet seen;

  NodeId push(const ClientEndpoint& endpoint, NodeId caller) {
    return push_client_endpoint(repo, endpoint, caller, nodes, edges, nav, seen);
  }
};

// Three pushes give two nodes and three edges. The node id is built from repo, kind and qname, so
// the file position and the caller play no part in it. Each edge keeps its own call's confidence:
// g's edge is Weak although the shared node stays Medium.
TEST(Endpoint, OneNodePerMethodAndPathOneEdgePerCall) {
  FileFixture file;
  const NodeId f{1}, g{2};
  NodeId first = file.push({"GET", "/users", "a.py", 3, 5, Confidence::Medium}, f);
  NodeId again = file.push({"GET", "/users", "a.py", 9, 1, Confidence::Weak}, g);
  NodeId post = file.push({"POST", "/users", "a.py", 12, 1, Confidence::Strong}, f);

  EXPECT_EQ(first, NodeId::from_parts("code", file.repo, node_kind::ENDPOINT, "endpoint:GET:/users"));
  EXPECT_EQ(again, first);
  EXPECT_NE(post, first);
  ASSERT_EQ(file.nodes.size(), 2u);
  EXPECT_EQ(file.nodes[0].confidence, Confidence::Medium);  // the first call's
  ASSERT_EQ(file.nodes[0].cells.size(), 1u);
  EXPECT_EQ(file.nodes[0].cells[0].kind, cell_type::ENDPOINT_HIT);
  EXPECT_EQ(file.edges, (std::vector<Edge>{{f, first, edge_category::CALLS, Confidence::Medium},
                                           {g, first, edge_category::CALLS, Confidence::Weak},
                                           {f, post, edge_category::CALLS, Confidence::Strong}}));
  ASSERT_TRUE(file.nav.name(first) && file.nav.qname(first));
  EXPECT_EQ(*file.nav.name(first), "GET /users");
  EXPECT_EQ(*file.nav.qname(first), "endpoint:GET:/users");
  EXPECT_EQ(file.nav.kind(first), node_kind::ENDPOINT);
  // The caller is tied to the endpoint by an edge only, so no nav entry has a parent.
  EXPECT_TRUE(std::none_of(file.nav.begin(), file.nav.end(),
                           [](const auto& entry) { return entry.second.parent().has_value(); }));
}

TEST(Endpoint, HitCellText) {
  FileFixture file;
  file.push({"GET", "/a", "src/x.py", 3, 5, Confidence::Medium}, NodeId{1});
  EXPECT_EQ(file.nodes[0].cells[0],
            Cell::json(cell_type::ENDPOINT_HIT,
                       R"({"method":"GET","path":"/a","file":"src/x.py","line":3,"col":5,"confidence":"medium"})"));
}

TEST(Endpoint, CellEscapesWhatNameAndQnameKeepRaw) {
  struct Case {
    std::string path;
    std::string escaped;
  } cases[] = {
      {"/say\"hi\"", R"(/say\"hi\")"},
      {"/a\\b\nc", R"(/a\\b\nc)"},
      {"/tab\there\r\x01", R"(/tab\there\r\u0001)"},
  };
  for (const Case& c : cases) {
    FileFixture file;
    NodeId id = file.push({"GET", c.path, "f.ts", 1, 1, Confidence::Strong}, NodeId{1});
    ASSERT_TRUE(file.nav.name(id) && file.nav.qname(id));
    EXPECT_EQ(*file.nav.qname(id), "endpoint:GET:" + c.path);
    EXPECT_EQ(*file.nav.name(id), "GET " + c.path);
    const std::string_view text = *file.nodes[0].cells[0].payload_text();
    // The key and the closing quote are part of the search, so a longer or shorter path value
    // cannot match.
    EXPECT_NE(text.find("\"path\":\"" + c.escaped + "\""), std::string::npos) << text;
    auto parsed = quarn_core::parse_json(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(parsed->find("path")->text, c.path);
    EXPECT_EQ(esc(c.path), c.escaped);
  }
}

}  // namespace
}  // namespace quarn_code_domain::endpoint
