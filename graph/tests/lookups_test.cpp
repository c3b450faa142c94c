#include <gtest/gtest.h>

#include <algorithm>

#include "graph/position.h"
#include "graph/tests/query_fixture.h"

namespace quarn_graph {
namespace {

using query_testing::GraphFixture;
namespace category = query_testing::category;
namespace kind = query_testing::kind;

std::vector<NodeId> sorted(std::vector<NodeId> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(AllEdgesTest, GraphsInOrderThenCrossEdges) {
  GraphFixture f(3);
  NodeId a = f.node("a"), b = f.node("b", kind::FUNCTION, 2);
  f.edge(a, b, category::CALLS, 2);
  f.edge(b, a, category::USES, 0);
  f.cross(a, a);
  std::vector<Edge> seen(f.merged.all_edges().begin(), f.merged.all_edges().end());
  EXPECT_EQ(seen, (std::vector<Edge>{{b, a, category::USES}, {a, b, category::CALLS}, {a, a, category::CALLS}}));
  EXPECT_EQ(MergedGraph{}.all_edges().begin(), MergedGraph{}.all_edges().end());
}

TEST(LookupTest, QualifiedAndSimpleNames) {
  GraphFixture f(2);
  NodeId cls = f.node("app::Widget", kind::CLASS);
  NodeId component = f.node("app::Widget", kind::COMPONENT);
  NodeId other = f.node("lib::Widget", kind::CLASS, 1);
  EXPECT_EQ(f.merged.qnames_exact("app::Widget"), sorted({cls, component}));
  EXPECT_EQ(f.merged.qnames_containing("Widget"), sorted({cls, component, other}));
  EXPECT_TRUE(f.merged.qnames_exact("app::widget").empty());

  // Equal degrees: the lower identity; then the one with more edges, a self-loop counting once.
  EXPECT_EQ(f.merged.node_id_by_qname("app::Widget"), std::min(cls, component));
  NodeId loser = std::min(cls, component), winner = std::max(cls, component);
  f.edge(winner, other);
  f.edge(other, winner);
  f.edge(loser, loser);
  EXPECT_EQ(f.merged.node_id_by_qname("app::Widget"), winner);
  // Edges appended after a query count for the next one.
  f.cross(loser, other);
  f.cross(other, loser);
  EXPECT_EQ(f.merged.node_id_by_qname("app::Widget"), loser);

  EXPECT_EQ(f.merged.resolve_name("nothing"), std::nullopt);
  EXPECT_EQ(f.merged.node_id_by_qname("nothing"), std::nullopt);
  EXPECT_EQ(MergedGraph{}.resolve_name("Widget"), std::nullopt);
}

TEST(LookupTest, ANameGivenAfterAQueryCountsForTheNext) {
  GraphFixture f;
  NodeId parent = f.node("m::Parent", kind::CLASS);
  NodeId child = f.node("m::Parent::run");
  EXPECT_EQ(f.merged.resolve_name("run"), child);
  // An entry that so far holds only a children list gets its names: no entry is added.
  const NodeId listed{4242};
  f.merged.graphs[0].nav.entry(listed).children_list().push_back(parent);
  EXPECT_EQ(f.merged.resolve_name("late"), std::nullopt);
  const std::size_t entries = f.merged.graphs[0].nav.size();
  f.merged.graphs[0].nav.entry(listed).set_name("late");
  f.merged.graphs[0].nav.entry(listed).set_qname("m::late");
  ASSERT_EQ(f.merged.graphs[0].nav.size(), entries);
  EXPECT_EQ(f.merged.resolve_name("late"), listed);
  EXPECT_EQ(f.merged.qnames_exact("m::late"), (std::vector<NodeId>{listed}));
}

TEST(LookupTest, EmptyPatternListsEveryQualifiedNameWithRepeats) {
  GraphFixture f(2);
  NodeId a = f.node("a"), b = f.node("b");
  f.merged.graphs[1].nav.record(a, "a", "a", kind::FUNCTION);
  EXPECT_EQ(f.merged.qnames_containing(""), sorted({a, a, b}));
}

TEST(LookupTest, ResolveNamePrefersTheBusierNode) {
  GraphFixture f;
  NodeId function = f.node("m::run"), cls = f.node("n::run", kind::CLASS), x = f.node("x");
  for (int i = 0; i < 3; ++i) f.edge(function, x);
  for (int i = 0; i < 5; ++i) f.edge(x, cls);
  EXPECT_EQ(f.merged.resolve_name("run"), cls);
  EXPECT_EQ(f.merged.resolve_name("x"), x);
}

TEST(PositionTest, ReadsTheFirstJsonPositionCell) {
  using quarn_core::Cell;
  constexpr std::uint32_t kPosition = quarn_code_domain::cell_type::POSITION;
  const Cell good = Cell::json(kPosition, R"({"file":"a/b.py","start_line":3,"end_line":9})");
  struct Case {
    std::vector<Cell> cells;
    std::optional<Position> expected;
  } cases[] = {
      {{good}, Position{"a/b.py", 3, 9}},
      {{Cell::json(kPosition, R"({"file":"a/b.py"})")}, std::nullopt},
      {{Cell::text(kPosition, "main.tf:4-9"), good}, Position{"a/b.py", 3, 9}},
      {{Cell::json(quarn_code_domain::cell_type::ENDPOINT_HIT, R"({"file":"x.py","start_line":1,"end_line":2})"), good},
       Position{"a/b.py", 3, 9}},
      {{Cell::json(kPosition, R"({"file":"a.py","start_line":3})"), good}, std::nullopt},
      {{Cell::json(kPosition, R"({"file":"C:\\x\"y.py","start_line":0,"end_line":0})")},
       Position{"C:\\\\x\\\"y.py", 0, 0}},  // escapes as written, an escaped quote within
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(position_of(c.cells), c.expected) << testing::PrintToString(c.cells.size());
}

// Texts near the shape the system writes, read as the field searches read them: keys inside the file
// name (escaped as written and as no writer would), numbers out of range, keys in another order.
TEST(PositionTest, ReadsAsTheFieldSearches) {
  constexpr std::uint32_t kPosition = quarn_code_domain::cell_type::POSITION;
  const std::string_view texts[] = {
      R"({"file":"a.c","start_line":3,"end_line":9})",
      R"({"file":"a.c","start_line":3,"end_line":9,"start_line":4})",
      R"({"file":"x\",\"start_line\":7,\"end_line\":8","start_line":3,"end_line":9})",
      R"({"file":"x","start_line":1,"end_line":2,"y":"","start_line":3,"end_line":9})",
      R"({"file":"x"start_line":1,"end_line":2})",
      R"({"file":"x\"start_line":1,"end_line":2})",
      R"({"file":"x\\","start_line":3,"end_line":9})",
      R"({"file":"x\\\"","start_line":3,"end_line":9})",
      R"({"file":"x\","start_line":3,"end_line":9})",
      R"({"file":"x\","start_line":3,"end_line":9,"end_line":"","start_line":4,"end_line":5})",
      R"({"file":"a.c","start_line":4294967296,"end_line":9})",
      R"({"file":"a.c","start_line":3,"end_line":4294967295})",
      R"({"file":"a.c","start_line":03x,"end_line":9})",
      R"({"file":"a.c","start_line":,"end_line":9})",
      R"({"file":"a.c","end_line":9,"start_line":3})",
      R"({"file":"a.c","start_lime":3,"end_line":9,"start_line":4})",
      R"({"file":"a.c","start_line":3,"end_lime":9,"end_line":5})",
      R"({"file":"a.c", "start_line":3,"end_line":9})",
      R"({"file":"a.c","start_line":3})",
      R"({"start_line":3,"file":"a.c","end_line":9})",
      R"({"file":"","start_line":0,"end_line":0})",
      R"({"file":")",
  };
  for (const std::string_view text : texts) {
    const std::optional<std::string_view> file = json_str_field(text, "file");
    const std::optional<std::uint32_t> start = json_num_field(text, "start_line");
    const std::optional<std::uint32_t> end = json_num_field(text, "end_line");
    std::optional<Position> expected;
    if (file && start && end) expected = Position{*file, *start, *end};
    const std::vector<quarn_core::Cell> cells = {quarn_core::Cell::json(kPosition, std::string(text))};
    EXPECT_EQ(position_of(cells), expected) << text;
  }
}

TEST(PositionTest, NumberFields) {
  EXPECT_EQ(json_num_field(R"({"start_line":12,"x":1})", "start_line"), 12u);
  EXPECT_EQ(json_num_field(R"({"start_line": 12})", "start_line"), std::nullopt);
  EXPECT_EQ(json_num_field(R"({"start_line":-1})", "start_line"), std::nullopt);
  EXPECT_EQ(json_num_field(R"({"n":4294967295})", "n"), 4294967295u);
  EXPECT_EQ(json_num_field(R"({"n":4294967296})", "n"), std::nullopt);
  EXPECT_EQ(json_num_field(R"({"n":000000000000000000007})", "n"), 7u);
  EXPECT_EQ(json_num_field(R"({"m":1})", "n"), std::nullopt);
}

// Texts are found from the start of their row on, the rows asked for in ascending order (a cursor moves
// forward) and then behind the last one asked for (every line's start indexed).
TEST(FileTextLocatorTest, FindsTextsFromTheStartOfTheirRows) {
  const std::string_view file = "int a;\nint b;\n\nint a;\nint c;\n";
  struct Case {
    std::optional<std::uint32_t> row;
    std::string_view part;
    std::optional<std::size_t> expected;
  };
  const std::vector<Case> cases = {
      {0, "int a;", 0},
      {3, "int a;", 15},  // the same text, found from its own row
      {4, "int c;", 22},
      {5, "int", std::nullopt},  // the row after the last newline is empty
      {6, "int", std::nullopt},  // past the end
      {1, "int b;", 7},
      {3, "int a;", 15},
      {2, "int b;", std::nullopt},  // not before its row
      {4, "int c;", 22},
      {6, "int", std::nullopt},
      {std::nullopt, "int c;", 22},
  };
  FileTextLocator locator(file);
  for (const Case& c : cases) {
    EXPECT_EQ(locator.find(c.row, c.part), c.expected) << (c.row ? static_cast<int>(*c.row) : -1) << " " << c.part;
  }
}

// Rows end where the parser ends them: a CR that no LF follows ends one too, whether the file has
// only such line ends (old Mac ones) or mixes them with LFs and CRLFs.
TEST(FileTextLocatorTest, RowsEndAtLoneCarriageReturnsToo) {
  const std::string_view mac = "class A:\r    def m(self):\r        return 1\r";
  FileTextLocator only_lone(mac);
  EXPECT_EQ(only_lone.find(0, "class A:"), 0u);
  EXPECT_EQ(only_lone.find(1, "def m(self):\r        return 1\r"), 13u);
  EXPECT_EQ(only_lone.find(2, "return 1"), 34u);
  EXPECT_EQ(only_lone.find(1, "return 1"), 34u);
  EXPECT_EQ(only_lone.find(4, "return"), std::nullopt);  // past the end
  const std::string_view mixed = "a = 1\nb = 2\rc = 3\r\nd = 4\n";
  FileTextLocator mixed_ends(mixed);
  EXPECT_EQ(mixed_ends.find(3, "d = 4"), 19u);
  EXPECT_EQ(mixed_ends.find(2, "c = 3"), 12u);
  EXPECT_EQ(mixed_ends.find(1, "b = 2"), 6u);
  EXPECT_EQ(mixed_ends.find(2, "d = 4"), 19u);
  EXPECT_EQ(mixed_ends.find(3, "c = 3"), std::nullopt);  // not before its row
}

TEST(ResolveFrameTest, TightestEnclosingSpanOfASameNamedFile) {
  GraphFixture f;
  NodeId module = f.at(f.node("app::util", kind::MODULE), "src/app/util.py", 0, 40);
  NodeId function = f.at(f.node("app::util::helper"), "src/app/util.py", 5, 20);
  NodeId method = f.at(f.node("app::util::K::run", kind::METHOD), "src\\app\\util.py", 8, 12);
  f.at(f.node("other::util::twin"), "lib/util.py", 8, 12);  // same span, later: loses the tie
  f.at(f.node("other::x"), "src/app/util.pyc", 9, 9);
  f.at(f.node("dir"), "src/app/", 0, 3);

  EXPECT_EQ(f.merged.resolve_frame("/abs/src/app/util.py", 10), method);  // row 9
  EXPECT_EQ(f.merged.resolve_frame("util.py", 10), method);
  EXPECT_EQ(f.merged.resolve_frame("util.py", 15), function);
  EXPECT_EQ(f.merged.resolve_frame("util.py", 0), module);  // line 0 looks at row 0
  EXPECT_EQ(f.merged.resolve_frame("util.py", 1), module);
  EXPECT_EQ(f.merged.resolve_frame("util.py", 42), std::nullopt);
  EXPECT_EQ(f.merged.resolve_frame("Util.py", 10), std::nullopt);
  EXPECT_EQ(f.merged.resolve_frame("x/", 1), f.merged.node_id_by_qname("dir"));  // empty base names match
}

// Among files of the frame's base name, those sharing the most trailing path components with it.
TEST(ResolveFrameTest, TheFilesWhosePathTheFrameEndsWith) {
  GraphFixture f;
  NodeId alpha_module = f.at(f.node("a::routers", kind::MODULE), "a/routers.go", 0, 40);
  NodeId alpha = f.at(f.node("a::routers::Alpha"), "a/routers.go", 5, 8);
  NodeId beta = f.at(f.node("b::routers::Beta"), "b/routers.go", 0, 20);
  NodeId gamma = f.at(f.node("c::b::routers::Gamma"), "c/b/routers.go", 0, 20);
  struct Case {
    std::string_view file;
    std::uint32_t line;
    std::optional<NodeId> expected;
  } cases[] = {
      {"/go/src/app/b/routers.go", 7, beta},  // c/b/routers.go shares as much, but not its whole path
      {"/go/src/x/app/b/routers.go", 7, beta},
      {"/go/src/x/c/b/routers.go", 7, gamma},
      {"/go/src/c/b/routers.go", 7, gamma},
      {"C:\\src\\c\\b\\routers.go", 7, gamma},
      {"c/b/routers.go", 30, std::nullopt},  // named, but no node there: a/routers.go is not asked
      {"routers.go", 7, alpha},               // the base name alone names every such file
      {"x/routers.go", 30, alpha_module},
      {"/go/src/app/b/routers.py", 7, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(f.merged.resolve_frame(c.file, c.line), c.expected) << c.file;

  // A diff's path relative to the root: the file of that very path, not one that ends the same way
  // with a tighter span at the line.
  NodeId tools_list = f.at(f.node("tools::include::linux::list::head"), "tools/include/linux/list.h", 3, 4);
  NodeId list = f.at(f.node("include::linux::list", kind::MODULE), "include/linux/list.h", 0, 90);
  EXPECT_EQ(f.merged.resolve_frame("include/linux/list.h", 4), list);
  EXPECT_EQ(f.merged.resolve_frame("/usr/src/tools/include/linux/list.h", 4), tools_list);
  EXPECT_EQ(f.merged.resolve_frame("/usr/src/linux/list.h", 4), tools_list);  // both share two: the tighter

  // The positions are indexed once; a node added since is found all the same.
  NodeId delta = f.at(f.node("d::b::routers::Delta"), "d/b/routers.go", 6, 7);
  EXPECT_EQ(f.merged.resolve_frame("/go/src/d/b/routers.go", 7), delta);
}

TEST(ActivationProfileTest, DefaultsAndProfiles) {
  ActivationParams defaults = code_activation_defaults();
  EXPECT_EQ(defaults.weights.size(), 17u);
  EXPECT_EQ(defaults.weights.at(category::CALLS), 5.0);
  EXPECT_EQ(defaults.weights.at(category::DOCUMENTS), 0.5);
  EXPECT_FALSE(defaults.weights.contains(category::HAS_ATTRIBUTE));
  EXPECT_EQ(defaults.alpha, 0.5);
  EXPECT_EQ(defaults.top_k, 50u);
  EXPECT_EQ(defaults.max_iter, 100u);
  EXPECT_EQ(defaults.tol, 1e-6);
  EXPECT_EQ(defaults.direction, Direction::Forward);
  EXPECT_EQ(defaults.degree_mode, 0);

  ActivationParams review = code_activation_profile("review");
  EXPECT_EQ(review.weights.size(), 20u);
  EXPECT_EQ(review.weights.at(category::CALLS), 6.0);
  EXPECT_EQ(review.weights.at(category::RETURNS_TYPE), 4.0);
  EXPECT_EQ(review.weights.at(category::USES), 3.0);
  EXPECT_EQ(code_activation_profile("repair").weights.at(category::ACCESSES_DATA), 6.0);
  EXPECT_EQ(code_activation_profile("onboard").weights.at(category::CONTAINS), 5.0);
  for (std::string_view name : {"REVIEW", "default", "", "review "}) {
    EXPECT_EQ(code_activation_profile(name).weights, defaults.weights) << name;
  }
}

TEST(MergedActivationTest, SpansGraphsAndCrossEdges) {
  GraphFixture f(2);
  NodeId a = f.node("a"), b = f.node("b", kind::FUNCTION, 1);
  f.cross(a, b);
  ActivationResult result = f.merged.activate({a}, code_activation_defaults());
  ASSERT_EQ(result.scores.size(), 2u);
  EXPECT_NEAR(result.scores[1].second, 0.3333335, 1e-7);
  EXPECT_EQ(result.scores[1].first, b);
  EXPECT_EQ(f.merged.activate({}, code_activation_defaults()), ActivationResult{});
}

}  // namespace
}  // namespace quarn_graph
