/*
 * Checks that cutting a merged graph down to chosen nodes keeps just what lies among them. The
 * fixture links a class, its three methods and a function in a second graph, and the tests compare
 * nodes, edges, navigation and cross edges after the cut.
 */
#include <gtest/gtest.h>

#include "graph/tests/query_fixture.h"

namespace quarn_graph {
namespace {

using query_testing::GraphFixture;
namespace category = query_testing::category;
namespace kind = query_testing::kind;

struct ClassFixture : GraphFixture {
  ClassFixture() : GraphFixture(2) {
    cls = node("m::K", kind::CLASS);
    for (const char* name : {"m::K::a", "m::K::b", "m::K::c"}) {
      NodeId method = node(name, kind::METHOD);
      // "m::K::" is six bytes long, so substr(6) leaves the bare name: "m::K::b" gives "b".
      merged.graphs[0].nav.record(method, std::string(name).substr(6), name, kind::METHOD, cls);
      edge(cls, method, category::DEFINES);
      methods.push_back(method);
    }
    other = node("n::f", kind::FUNCTION, 1);
    cross(methods[0], other);
    // Both ends lie in the first graph, so this cross edge survives when both are chosen, while
    // the one to other is dropped.
    cross(methods[0], cls, category::USES);
    // Symbols, calls and properties are filled here so that finding them empty after the cut
    // proves something.
    merged.graphs[0].symbols.modules["m"] = cls;
    merged.graphs[0].calls.push_back({cls, quarn_code_domain::Bare{"x"}});
    merged.graphs[0].properties.insert(cls);
  }
  NodeId cls, other;
  std::vector<NodeId> methods;
};

TEST(SubsetTest, ClassWithOneOfItsMethods) {
  ClassFixture f;
  // The choice is out of order, repeats a method and holds an id the fixture never made, yet two
  // nodes must come back.
  MergedGraph s = f.merged.subset({f.methods[0], f.cls, f.methods[0], NodeId{12345}});
  ASSERT_EQ(s.graphs.size(), 2u);
  const Quarn& g = s.graphs[0];
  EXPECT_EQ(g.repo, f.merged.graphs[0].repo);
  ASSERT_EQ(g.nodes.size(), 2u);
  EXPECT_EQ(g.nodes[0], f.merged.graphs[0].nodes[0]);
  EXPECT_EQ(g.edges, (std::vector<Edge>{{f.cls, f.methods[0], category::DEFINES}}));
  EXPECT_EQ(g.nav.size(), 2u);
  EXPECT_NE(g.nav.qname(f.cls), nullptr);
  EXPECT_NE(g.nav.qname(f.methods[0]), nullptr);
  EXPECT_EQ(g.nav.parent(f.methods[0]), f.cls);
  EXPECT_EQ(g.nav.parent(f.cls), std::nullopt);
  ASSERT_NE(g.nav.children(f.cls), nullptr);
  EXPECT_EQ(*g.nav.children(f.cls), (std::vector<NodeId>{f.methods[0]}));
  EXPECT_EQ(g.nav.children(f.methods[0]), nullptr);
  EXPECT_EQ(g.symbols, SymbolTable{});
  EXPECT_TRUE(g.calls.empty() && g.unresolved.empty() && g.properties.empty());
  // A graph with no chosen node stays as an empty one with its repo, so graph positions do not
  // shift.
  EXPECT_EQ(s.graphs[1], Quarn{f.merged.graphs[1].repo});
  EXPECT_EQ(s.cross_edges, (std::vector<Edge>{{f.methods[0], f.cls, category::USES}}));

  // Cutting again with the same nodes, in another order, must change nothing.
  MergedGraph again = s.subset({f.cls, f.methods[0]});
  EXPECT_EQ(again.graphs, s.graphs);
  EXPECT_EQ(again.cross_edges, s.cross_edges);
}

TEST(SubsetTest, MethodWithoutItsClassAndEmptyChoice) {
  ClassFixture f;
  // Copied, since a reference into the temporary result would dangle after this statement.
  const Quarn g = f.merged.subset({f.methods[1]}).graphs[0];
  EXPECT_EQ(g.nav.size(), 1u);
  ASSERT_NE(g.nav.name(f.methods[1]), nullptr);
  EXPECT_EQ(*g.nav.name(f.methods[1]), "b");
  ASSERT_NE(g.nav.qname(f.methods[1]), nullptr);
  EXPECT_EQ(*g.nav.qname(f.methods[1]), "m::K::b");
  EXPECT_EQ(g.nav.kind(f.methods[1]), kind::METHOD);
  // The parent link goes when the class is not chosen, though the qname still spells it.
  EXPECT_EQ(g.nav.parent(f.methods[1]), std::nullopt);
  EXPECT_EQ(g.nav.children(f.methods[1]), nullptr);
  EXPECT_TRUE(g.edges.empty());

  // An empty choice selects nothing, not everything.
  MergedGraph none = f.merged.subset({});
  ASSERT_EQ(none.graphs.size(), 2u);
  EXPECT_EQ(none.graphs[0], Quarn{f.merged.graphs[0].repo});
  EXPECT_TRUE(none.cross_edges.empty());
}

}  // namespace
}  // namespace quarn_graph
