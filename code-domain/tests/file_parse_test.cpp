#include <gtest/gtest.h>

#include "code-domain/file_parse.h"
#include "code-domain/node_kind.h"

namespace quarn_code_domain {
namespace {

using Ids = std::vector<NodeId>;

TEST(CodeNav, RecordReplacesFieldsAndOnlyEverAppendsChildren) {
  const NodeId a{1}, b{2}, x{10}, y{11};
  CodeNav nav;
  nav.record(x, "f", "m::f", node_kind::FUNCTION, a);
  nav.record(x, "g", "m::g", node_kind::METHOD, a);  // same parent again: listed twice
  nav.record(x, "h", "m::h", node_kind::CLASS, b);   // new parent: still listed under a
  nav.record(x, "i", "m::i", node_kind::STRUCT);     // no parent: b stays
  nav.record(y, "y", "m::y", node_kind::FUNCTION, a);

  EXPECT_EQ(nav.names.at(x), "i");
  EXPECT_EQ(nav.qnames.at(x), "m::i");
  EXPECT_EQ(nav.kinds.at(x), node_kind::STRUCT);
  EXPECT_EQ(nav.parents.at(x), b);
  EXPECT_EQ(nav.children.at(a), (Ids{x, x, y}));
  EXPECT_EQ(nav.children.at(b), (Ids{x}));
  EXPECT_FALSE(nav.children.contains(x));
  EXPECT_EQ(nav.parents.size(), 2u);
}

TEST(CodeNav, RecordWithoutParentTouchesNoParentMaps) {
  CodeNav nav;
  nav.record(NodeId{7}, "", "", node_kind::MODULE);
  EXPECT_EQ(nav.names.size(), 1u);
  EXPECT_TRUE(nav.parents.empty());
  EXPECT_TRUE(nav.children.empty());
}

TEST(CodeNav, MergeReplacesRecordsAndAppendsChildren) {
  const NodeId p{1}, a{2}, b{3};
  CodeNav nav;
  nav.record(a, "old", "x::old", node_kind::FUNCTION, p);
  CodeNav incoming;
  incoming.record(b, "b", "x::b", node_kind::FUNCTION, p);
  incoming.record(a, "new", "x::new", node_kind::CLASS, p);
  nav.merge(std::move(incoming));
  EXPECT_EQ(nav.names.at(a), "new");
  EXPECT_EQ(nav.qnames.at(a), "x::new");
  EXPECT_EQ(nav.kinds.at(a), node_kind::CLASS);
  EXPECT_EQ(nav.names.at(b), "b");
  EXPECT_EQ(nav.children.at(p), (Ids{a, b, a}));

  CodeNav empty;
  const CodeNav copy = nav;
  empty.merge(CodeNav(nav));
  EXPECT_EQ(empty, copy);
}

TEST(FileParse, QualifierNameOfEveryShape) {
  const CallQualifier shapes[] = {Bare{"a"}, SelfMethod{"b"}, SuperMethod{"c"}, Attribute{"x", "d"},
                                  ComplexReceiver{"f()", "e"}};
  std::string names;
  for (const CallQualifier& q : shapes) names += qualifier_name(q);
  EXPECT_EQ(names, "abcde");
}

}  // namespace
}  // namespace quarn_code_domain
