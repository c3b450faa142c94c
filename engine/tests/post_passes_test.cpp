/*
 * Checks the passes that rewrite merged graphs in place: they lower the confidence of test-like
 * nodes and unlinked routes, add TESTS and DOCUMENTS cross edges, append ORIGIN cells and leave
 * the cross edges in a fixed order. The pass tests fill a Graphs helper, run one pass with a
 * NodeEntries built from the same graphs, or post_passes for the whole chain, and then read the
 * outcome back by node identity. Nodes and seeded edges must be in place before the pass runs.
 * Rules are mostly given as tables of qualified names with the expected outcome, near misses
 * included.
 */
#include "engine/post_passes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/json.h"
#include "engine/build.h"

namespace quarn_engine {
namespace {

namespace kind = quarn_code_domain::node_kind;
namespace category = quarn_code_domain::edge_category;
namespace cell_type = quarn_code_domain::cell_type;
using quarn_core::Cell;
using quarn_core::Confidence;
using quarn_core::Edge;
using quarn_core::Node;
using quarn_core::NodeId;
using quarn_core::NodeKindId;
using quarn_core::RepoId;
using quarn_graph::MergedGraph;
using quarn_graph::Quarn;

constexpr RepoId kRepo{11};

// Graphs filled node by node; the simple name is the qname's last segment unless given.
struct Graphs {
  MergedGraph merged;

  // Sets one repository on all the graphs. As node() derives identities from it, the same kind and
  // qname give the same identity in whichever graph they are put.
  explicit Graphs(std::size_t count = 1) : merged{std::vector<Quarn>(count), {}} {
    for (Quarn& graph : merged.graphs) graph.repo = kRepo;
  }

  // Adds the node to the graph's node list and to its navigation record, the two places from which
  // the passes can learn about it. The graph index must be below the count given to the
  // constructor, since it is not checked. Nodes start Strong, so a lowered confidence shows what a
  // pass did.
  NodeId node(NodeKindId node_kind, const std::string& qname, std::vector<Cell> cells = {},
              std::size_t graph = 0, std::optional<std::string> name = std::nullopt,
              Confidence confidence = Confidence::Strong) {
    Quarn& quarn = merged.graphs[graph];
    // The graph index and the simple name take no part in the identity: two calls with the same
    // kind and qname would give two nodes with one identity, and get() would find just the first.
    const NodeId id = NodeId::from_parts("code", quarn.repo, node_kind, qname);
    quarn.nodes.push_back(Node{id, quarn.repo, confidence, std::move(cells)});
    if (!name) {
      const std::size_t at = qname.rfind("::");
      // "svc::UserService::create" gives "create"; "route:/users" has no "::" and is its own
      // simple name.
      name = at == std::string::npos ? qname : qname.substr(at + 2);
    }
    quarn.nav.record(id, *name, qname, node_kind);
    return id;
  }

  // Searches the graphs in order and returns the first match. The reference points into a node
  // vector, so a later node() call on that graph may leave it dangling; the tests therefore keep
  // identities and call this after the pass.
  const Node& get(NodeId id) const {
    for (const Quarn& quarn : merged.graphs) {
      for (const Node& node : quarn.nodes) {
        if (node.id == id) return node;
      }
    }
    // An unknown identity is a mistake in the test itself: throwing ends that test, where a
    // reference to nothing could not be returned.
    throw std::logic_error("no such node");
  }

  // Keeps the order of the cross edges and any duplicates, so comparing the result with a list
  // also checks the order in which a pass adds its links and that it adds each once.
  std::vector<NodeId> targets(NodeId from, std::uint32_t edge_category) const {
    std::vector<NodeId> found;
    for (const Edge& edge : merged.cross_edges) {
      if (edge.from == from && edge.category == edge_category) found.push_back(edge.to);
    }
    return found;
  }
};

// A CODE cell with a text payload, the form link_docs reads; the same cell type with a JSON
// payload is passed over.
Cell code_text(std::string text) { return Cell::text(cell_type::CODE, std::move(text)); }
// The file name goes into the JSON unescaped, so it must hold no quote or backslash.
Cell position_in(const std::string& file) {
  return Cell::json(cell_type::POSITION, R"({"file":")" + file + R"(","start_line":0,"end_line":1})");
}

// Two rules, both blind to ASCII case. Before the last segment, a whole segment such as test,
// tests, spec or __tests__ decides; in the last one, the start "test_" or an ending "_test",
// ".test" or ".spec" does. Hence "test::x" is a test and "app::test" is not, and "pkg::latest"
// fails for want of the underscore.
TEST(IsTestQnameTest, Rules) {
  const std::pair<const char*, bool> cases[] = {
      {"tests::utils", true},      {"test::x", true},          {"Spec::x", true},
      {"app::tests::x", true},     {"app::__tests__::x", true}, {"app::SPEC::x", true},
      {"app::models_test", true},  {"src::app.spec", true},    {"pkg::Test_Foo", true},
      {"pkg::server.TEST", true},  {"app::test", false},       {"app::contest", false},
      {"app::specs::x", false},    {"testing::x", false},      {"test_", true},
      {"pkg::latest", false},      {"_test", true},            {"app::test_", true},
  };
  for (const auto& [qname, expected] : cases) EXPECT_EQ(is_test_qname(qname), expected) << qname;
}

// A wider rule than is_test_qname: more words count, "specs" among them, and the last segment
// counts too, so "app::e2e" is weakened. All nodes here are classes, so "route:x::tests::y" keeps
// its confidence because of its qname, not its kind.
TEST(PostPassesTest, TestLikeSegmentsWeakenNodes) {
  const std::pair<const char*, Confidence> cases[] = {
      {"pkg::fixtures::user", Confidence::Weak},
      {"src::TESTS::x", Confidence::Weak},
      {"tests", Confidence::Weak},
      {"a::__MOCKS__::b", Confidence::Weak},
      {"app::e2e", Confidence::Weak},
      {"src::Testing::x", Confidence::Strong},
      {"src::contest::x", Confidence::Strong},
      {"route:/api/test", Confidence::Strong},
      {"route:x::tests::y", Confidence::Strong},
      {"GET /tests/x", Confidence::Strong},
      // Every word, in any ASCII case, as a first, inner or last segment.
      {"E2E::a", Confidence::Weak},
      {"a::Test::b", Confidence::Weak},
      {"a::sPeC::b", Confidence::Weak},
      {"Specs::a", Confidence::Weak},
      {"a::Mocks", Confidence::Weak},
      {"a::FIXTURE::b", Confidence::Weak},
      {"a::Example::b", Confidence::Weak},
      {"a::examples::b", Confidence::Weak},
      {"a::TestData::b", Confidence::Weak},
      {"a::__tests__::b", Confidence::Weak},
      {"a::::tests", Confidence::Weak},  // after an empty segment
      {"::spec", Confidence::Weak},
      // Words of the same length, longer, with a digit, non-ASCII or a high-bit byte, or joined by one colon.
      {"a::tent::b", Confidence::Strong},
      {"a::mocky::b", Confidence::Strong},
      {"a::e3e::b", Confidence::Strong},
      {"a::test1::b", Confidence::Strong},
      {"a::testdatas::b", Confidence::Strong},
      {"a::__fixtures__::b", Confidence::Strong},
      {"a::t\xC3\xA9st::b", Confidence::Strong},
      {"a::te\xC5\xBFt::b", Confidence::Strong},
      {"a::\xD4\xC5\xD3\xD4::b", Confidence::Strong},
      {"a:tests::b", Confidence::Strong},
      {"a::tests:", Confidence::Strong},
      {"", Confidence::Strong},
  };
  Graphs graphs;
  std::vector<NodeId> ids;
  // Identities are gathered in the order of the table, so that index i below means the same case
  // in both. The qnames must differ from one another, as the kind is the same for all.
  for (const auto& [qname, expected] : cases) ids.push_back(graphs.node(kind::CLASS, qname));
  weaken_test_like_nodes(graphs.merged, NodeEntries(graphs.merged));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(graphs.get(ids[i]).confidence, cases[i].second) << cases[i].first;
  }
}

// An HTTP_CALLS cross edge spares both of its ends: the endpoint it leaves and the route it
// enters. The pass only lowers, so a node already Weak is not lifted to Medium.
TEST(PostPassesTest, RoutesAndEndpointsWithoutAnHttpCrossEdgeBecomeMedium) {
  Graphs graphs(2);
  const NodeId route = graphs.node(kind::ROUTE, "route:/users");
  const NodeId endpoint = graphs.node(kind::ENDPOINT, "endpoint:GET:/users", {}, 1);
  const NodeId lonely = graphs.node(kind::ENDPOINT, "endpoint:GET:/nowhere");
  // Has no link either: it would come out Medium if the pass assigned that confidence without
  // looking at the present one.
  const NodeId weak = graphs.node(kind::ROUTE, "route:/weak", {}, 0, std::nullopt, Confidence::Weak);
  // Only HTTP_CALLS cross edges count: an edge inside a graph or of another category does not.
  const NodeId local = graphs.node(kind::ROUTE, "route:/local");
  const NodeId queued = graphs.node(kind::ROUTE, "route:/queued");
  const NodeId function = graphs.node(kind::FUNCTION, "app::f");
  // Put among the edges of graph 0, not the cross edges, so its target still counts as unlinked
  // although the category is right.
  graphs.merged.graphs[0].edges.push_back({function, local, category::HTTP_CALLS, Confidence::Strong});
  // Runs from graph 1 to graph 0, the one edge here that keeps its ends Strong.
  graphs.merged.cross_edges.push_back({endpoint, route, category::HTTP_CALLS, Confidence::Strong});
  // A cross edge of the wrong category: its route drops to Medium, while the function at its other
  // end, being neither route nor endpoint, stays Strong.
  graphs.merged.cross_edges.push_back({function, queued, category::QUEUE_FLOWS, Confidence::Strong});

  weaken_unlinked_http(graphs.merged, NodeEntries(graphs.merged));
  EXPECT_EQ(graphs.get(route).confidence, Confidence::Strong);
  EXPECT_EQ(graphs.get(endpoint).confidence, Confidence::Strong);
  EXPECT_EQ(graphs.get(lonely).confidence, Confidence::Medium);
  EXPECT_EQ(graphs.get(weak).confidence, Confidence::Weak);
  EXPECT_EQ(graphs.get(local).confidence, Confidence::Medium);
  EXPECT_EQ(graphs.get(queued).confidence, Confidence::Medium);
  EXPECT_EQ(graphs.get(function).confidence, Confidence::Strong);
}

// Both weakening rules apply to the second route: the missing HTTP_CALLS edge asks for Medium, the
// "tests" segment for Weak. The lower one must be left after the whole chain.
TEST(PostPassesTest, RouteUnderATestSegmentStaysWeakThroughAllPasses) {
  Graphs graphs;
  const NodeId route = graphs.node(kind::ROUTE, "GET /x", {}, 0, "x");
  const NodeId test_route = graphs.node(kind::ROUTE, "tests::GET /x");
  post_passes(graphs.merged);
  EXPECT_EQ(graphs.get(route).confidence, Confidence::Medium);
  EXPECT_EQ(graphs.get(test_route).confidence, Confidence::Weak);
}

// The subject is the last segment without its test prefix or ending, and modules of that simple
// name are the candidates. The scores noted below equal the count of leading segments shared with
// the test module: "app::tests::test_models" and "app::x::models" share "app", which makes 1.
// Those with the best score are linked, at most three.
TEST(PostPassesTest, TestModulesLinkToTheClosestModulesOfTheirSubject) {
  Graphs graphs(2);
  // Scores 0 and 1: only the sibling package's module.
  const NodeId parser_test = graphs.node(kind::MODULE, "tests::test_parser");
  graphs.node(kind::MODULE, "src::parser");
  // A subject may itself lie under "tests", and in another graph than its test: the candidates
  // come from all graphs.
  const NodeId tests_parser = graphs.node(kind::MODULE, "tests::parser", {}, 1);
  // Scores 1, 0 and 1: both of score 1, in module order.
  const NodeId models_test = graphs.node(kind::MODULE, "app::tests::test_models");
  const NodeId app_models = graphs.node(kind::MODULE, "app::models");
  graphs.node(kind::MODULE, "lib::models");
  const NodeId nested_models = graphs.node(kind::MODULE, "app::x::models", {}, 1);
  // Four of score 0: the first three.
  const NodeId util_test = graphs.node(kind::MODULE, "util_test");
  // A best score of 0 is still enough for a link; no shared package is required.
  const NodeId util_a = graphs.node(kind::MODULE, "a::util");
  const NodeId util_b = graphs.node(kind::MODULE, "b::util");
  const NodeId util_c = graphs.node(kind::MODULE, "c::util");
  // Ties with the three before it and is dropped by the cap alone.
  graphs.node(kind::MODULE, "d::util");
  // The subject keeps the case of the segment; only a module of that exact name is a candidate.
  const NodeId foo_test = graphs.node(kind::MODULE, "tests::Test_Foo");
  graphs.node(kind::MODULE, "src::foo");
  const NodeId foo = graphs.node(kind::MODULE, "src::Foo");
  // .spec and _test endings; a class of the subject's name is no module.
  const NodeId app_spec = graphs.node(kind::MODULE, "src::app.spec");
  const NodeId app = graphs.node(kind::MODULE, "src::app");
  graphs.node(kind::CLASS, "src::other::app");
  // No subject or an empty subject: no link.
  const NodeId utils = graphs.node(kind::MODULE, "tests::utils");
  // Stripping "test_" leaves nothing to look up.
  const NodeId empty = graphs.node(kind::MODULE, "tests::test_");

  link_tests(graphs.merged, NodeEntries(graphs.merged));
  EXPECT_EQ(graphs.targets(parser_test, category::TESTS), std::vector<NodeId>{tests_parser});
  EXPECT_EQ(graphs.targets(models_test, category::TESTS), (std::vector<NodeId>{app_models, nested_models}));
  EXPECT_EQ(graphs.targets(util_test, category::TESTS), (std::vector<NodeId>{util_a, util_b, util_c}));
  EXPECT_EQ(graphs.targets(foo_test, category::TESTS), std::vector<NodeId>{foo});
  EXPECT_EQ(graphs.targets(app_spec, category::TESTS), std::vector<NodeId>{app});
  EXPECT_TRUE(graphs.targets(utils, category::TESTS).empty());
  EXPECT_TRUE(graphs.targets(empty, category::TESTS).empty());
  // No cross edge was seeded, so this covers just the links the pass made.
  for (const Edge& edge : graphs.merged.cross_edges) EXPECT_EQ(edge.confidence, Confidence::Strong);
}

TEST(PostPassesTest, ATestModuleIsNeverItsOwnSubject) {
  Graphs graphs(2);
  // Another graph records the test module's identity under the subject's name: its only candidate
  // is itself.
  const NodeId test = graphs.node(kind::MODULE, "pkg::parser_test");
  // Added by hand, since node() would derive a different identity from "pkg::parser". The name
  // "parser" now leads back to the test module, and without a check on identity the pass would
  // link it to itself.
  graphs.merged.graphs[1].nodes.push_back(Node{test, kRepo, Confidence::Strong, {}});
  graphs.merged.graphs[1].nav.record(test, "parser", "pkg::parser", kind::MODULE);
  link_tests(graphs.merged, NodeEntries(graphs.merged));
  EXPECT_TRUE(graphs.merged.cross_edges.empty());
}

// Quoted names are trimmed, stripped of call parentheses and cut to their last part after "." or
// "::", then looked up by simple name. The qualifier is not compared: "a::b::Builder" finds
// "lib::Builder". Links follow the order of first mention, and a name quoted twice gives one link.
TEST(PostPassesTest, SectionsLinkTheNamesTheyQuote) {
  Graphs graphs(2);
  const NodeId create = graphs.node(kind::FUNCTION, "svc::UserService::create");
  const NodeId parse = graphs.node(kind::CLASS, "svc::parse");
  const NodeId builder = graphs.node(kind::STRUCT, "lib::Builder", {}, 1);
  const NodeId alpha = graphs.node(kind::ENUM, "lib::Alpha");
  const NodeId beta = graphs.node(kind::STATE_VAR, "lib::Beta");
  graphs.node(kind::MODULE, "lib::modname");  // not a documented kind
  // Classes with these names do exist, so when the section below gets no link for them, it is the
  // quoted form that is refused and not a failed lookup. "cfg" is there for "cfg.", which has
  // nothing after its last dot.
  for (const char* name : {"id", "user-name", "\xC3\xBC" "ber", "9lives", "cfg"}) graphs.node(kind::CLASS, name);

  const NodeId calls = graphs.node(kind::DOC_SECTION, "docs::a::calls",
                                   {code_text("Use `UserService.create()` then ` parse()() ` and `parse` again.")});
  const NodeId rejected = graphs.node(
      kind::DOC_SECTION, "docs::a::rejected",
      {code_text("`id` `user-name` `\xC3\xBC" "ber` `9lives` `cfg.` `modname` `missing` `a::b::Builder`")});
  // The second quote is never closed: the name then runs to the end of the text and is linked all
  // the same.
  const NodeId odd = graphs.node(kind::DOC_SECTION, "docs::a::odd", {code_text("x `Alpha` y `Beta")});
  // Only the first CODE cell with a text payload counts.
  const NodeId cells = graphs.node(kind::DOC_SECTION, "docs::a::cells",
                                   {Cell::json(cell_type::CODE, "\"`Alpha`\""), code_text("`Beta`"),
                                    code_text("`Alpha`")});

  link_docs(graphs.merged, NodeEntries(graphs.merged));
  EXPECT_EQ(graphs.targets(calls, category::DOCUMENTS), (std::vector<NodeId>{create, parse}));
  EXPECT_EQ(graphs.targets(rejected, category::DOCUMENTS), std::vector<NodeId>{builder});
  EXPECT_EQ(graphs.targets(odd, category::DOCUMENTS), (std::vector<NodeId>{alpha, beta}));
  EXPECT_EQ(graphs.targets(cells, category::DOCUMENTS), std::vector<NodeId>{beta});
  for (const Edge& edge : graphs.merged.cross_edges) EXPECT_EQ(edge.confidence, Confidence::Medium);
}

// Thirty names are quoted and the first 25 in the order of the text, fn0 to fn24, get links. A
// name borne by two nodes gives one link, not one for each bearer.
TEST(PostPassesTest, DocumentationLinksAreCappedAndGoToTheSmallestIdentityOfAName) {
  Graphs graphs(2);
  std::string text;
  std::vector<NodeId> functions;
  for (int i = 0; i < 30; ++i) {
    const std::string name = "fn" + std::to_string(i);
    functions.push_back(graphs.node(kind::FUNCTION, "m::" + name));
    text += "`" + name + "` ";
  }
  const NodeId many = graphs.node(kind::DOC_SECTION, "docs::many", {code_text(text)});
  const NodeId config_a = graphs.node(kind::CLASS, "a::Config");
  // Lies in another graph than its namesake, so the choice between them must be made across
  // graphs. Which identity is smaller depends on the hash, hence the std::min below.
  const NodeId config_b = graphs.node(kind::CLASS, "b::Config", {}, 1);
  const NodeId configs = graphs.node(kind::DOC_SECTION, "docs::config", {code_text("`Config` and `Config`")});

  link_docs(graphs.merged, NodeEntries(graphs.merged));
  EXPECT_EQ(graphs.targets(many, category::DOCUMENTS),
            std::vector<NodeId>(functions.begin(), functions.begin() + 25));
  EXPECT_EQ(graphs.targets(configs, category::DOCUMENTS), std::vector<NodeId>{std::min(config_a, config_b)});
}

// A module is not a kind that documentation links to, so the pass has no names to look up and must
// leave the section without links, though a node is called "Config".
TEST(PostPassesTest, NoDocumentableNodeMeansNoDocumentationLink) {
  Graphs graphs;
  graphs.node(kind::MODULE, "app::Config");
  graphs.node(kind::DOC_SECTION, "docs::x", {code_text("`Config`")});
  link_docs(graphs.merged, NodeEntries(graphs.merged));
  EXPECT_TRUE(graphs.merged.cross_edges.empty());
}

// The pass appends one ORIGIN cell or none. Kind outranks path: a package dependency stays
// "dependency" although its file lies under "tests", and an event emitter stays "synthetic" under
// a "tests" segment. With no file to go by, the qname decides, as for "app::models_test".
TEST(PostPassesTest, ProvenanceCells) {
  struct Case {
    NodeKindId kind;
    const char* qname;
    std::vector<Cell> cells;
    const char* provenance;  // null: no ORIGIN cell
  };
  // Has an ORIGIN cell before the pass runs, with a field more than the pass writes, so
  // overwriting it or adding a second would show.
  const Cell region_origin = Cell::json(cell_type::ORIGIN, R"({"provenance":"vendored","region":"x"})");
  const std::vector<Case> cases = {
      {kind::PACKAGE_DEP, "package:npm:left-pad", {position_in("src/tests/package.json")}, "dependency"},
      {kind::EVENT_HANDLER, "event_handle:x", {}, "synthetic"},
      {kind::EVENT_EMITTER, "tests::event_emit:x", {}, "synthetic"},
      {kind::CLASS, "app::ExampleInstrumentedTest", {}, "generated"},
      {kind::MODULE, "androidTest::Main", {}, "generated"},
      {kind::STRUCT, "api::user::User", {position_in("api/user.pb.go")}, "generated_proto"},
      {kind::CLASS, "gen::x", {position_in("gen/x.pb.h")}, "generated_proto"},
      {kind::FUNCTION, "src::tests::util::f", {position_in("src/tests/util.py")}, "test_fixture"},
      {kind::FUNCTION, "web::a::f", {position_in("web/a.spec.ts")}, "test_fixture"},
      {kind::FUNCTION, "app::models_test", {}, "test_fixture"},
      // The first POSITION cell that names a file decides; a Text one is passed over.
      {kind::FUNCTION,
       "m::f",
       {Cell::text(cell_type::POSITION, R"({"file":"a/test/x.py"})"), Cell::json(cell_type::POSITION, "{}"),
        position_in("lib/x_test.go"), position_in("lib/y.pb.go")},
       "test_fixture"},
      {kind::FUNCTION, "src::app::run", {position_in("src/app.py")}, nullptr},
      {kind::FUNCTION, "src::app::tests", {}, nullptr},
  };
  Graphs graphs;
  std::vector<NodeId> ids;
  for (const Case& c : cases) ids.push_back(graphs.node(c.kind, c.qname, c.cells));
  // No navigation record: judged by its file alone.
  const NodeId unnamed = NodeId{99};
  // Pushed straight into the node list, because node() would also record a name for it.
  graphs.merged.graphs[0].nodes.push_back(Node{unnamed, kRepo, Confidence::Strong, {position_in("x/__tests__/a.js")}});
  const NodeId tagged = graphs.node(kind::REGION, "region:tests", {region_origin});

  tag_provenance(graphs.merged, NodeEntries(graphs.merged));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::vector<Cell>& cells = graphs.get(ids[i]).cells;
    if (cases[i].provenance == nullptr) {
      // Compared whole: a node with no provenance must keep its cells exactly as they were.
      EXPECT_EQ(cells, cases[i].cells) << cases[i].qname;
      continue;
    }
    // An assertion that ends the test, not just an expectation: some cases start with no cells,
    // and back() on a vector still empty would be undefined.
    ASSERT_EQ(cells.size(), cases[i].cells.size() + 1) << cases[i].qname;
    EXPECT_EQ(cells.back(), Cell::json(cell_type::ORIGIN, std::string(R"({"provenance":")") + cases[i].provenance +
                                                              "\"}"))
        << cases[i].qname;
  }
  EXPECT_EQ(graphs.get(unnamed).cells.back(), Cell::json(cell_type::ORIGIN, R"({"provenance":"test_fixture"})"));
  // The qname has "tests" in it, yet the one cell it came with is all that remains.
  EXPECT_EQ(graphs.get(tagged).cells, std::vector<Cell>{region_origin});
}

// Edges are sorted by source, then target, then category, then confidence with the stronger first.
// Target goes before category: a to b by HTTP_CALLS precedes a to c by CALLS. Equal edges are both
// kept, so six seeded edges and one made by a pass give seven.
TEST(PostPassesTest, CrossEdgesEndInOneOrder) {
  Graphs graphs;
  // The pass-made link starts at a hashed identity, far above the small ones below.
  const NodeId section = graphs.node(kind::DOC_SECTION, "docs::a", {code_text("`Handler`")});
  const NodeId handler = graphs.node(kind::CLASS, "app::Handler");
  const NodeId a{1}, b{2}, c{3};
  // The small identities belong to no node in the graphs; the passes must carry such edges through
  // unchanged.
  graphs.merged.cross_edges = {{b, a, category::HTTP_CALLS, Confidence::Weak},
                               {a, c, category::CALLS, Confidence::Strong},
                               {a, b, category::HTTP_CALLS, Confidence::Medium},
                               {a, b, category::HTTP_CALLS, Confidence::Strong},
                               {a, b, category::CALLS, Confidence::Weak},
                               {b, a, category::HTTP_CALLS, Confidence::Weak}};
  post_passes(graphs.merged);
  const std::vector<Edge> expected = {{a, b, category::CALLS, Confidence::Weak},
                                      {a, b, category::HTTP_CALLS, Confidence::Strong},
                                      {a, b, category::HTTP_CALLS, Confidence::Medium},
                                      {a, c, category::CALLS, Confidence::Strong},
                                      {b, a, category::HTTP_CALLS, Confidence::Weak},
                                      {b, a, category::HTTP_CALLS, Confidence::Weak},
                                      {section, handler, category::DOCUMENTS, Confidence::Medium}};
  EXPECT_EQ(graphs.merged.cross_edges, expected);
}

}  // namespace
}  // namespace quarn_engine
