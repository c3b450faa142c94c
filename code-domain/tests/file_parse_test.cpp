/*
 * Exercises the navigation index, its entries and the call qualifiers. A CodeNav finds a NavEntry
 * by NodeId, and each entry may hold a name, a qname, a kind, a parent and a list of children,
 * each present or missing on its own. Recording a node under a parent fills the node's entry and
 * also appends the node to the parent's list, so an entry can exist with children and nothing
 * else. The tests cover record and merge, then growth, shrinking and visiting order, then the
 * parts of a single entry, and last the names read back from qualifiers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "code-domain/file_parse.h"
#include "code-domain/node_kind.h"

namespace quarn_code_domain {
namespace {

using Ids = std::vector<NodeId>;

// An entry that exists only because it has children has no parent set and is not counted.
std::size_t entries_with_parent(const CodeNav& nav) {
  return std::count_if(nav.begin(), nav.end(), [](const auto& entry) { return entry.second.parent().has_value(); });
}

// A child list can hold repeats and nodes that have since moved: x stays under a while its parent
// is b. Only parent() tells where a node belongs now. The nav ends with entries for x, a, b and y,
// of which x and y have a parent.
TEST(CodeNav, RecordReplacesFieldsAndOnlyEverAppendsChildren) {
  const NodeId a{1}, b{2}, x{10}, y{11};
  CodeNav nav;
  nav.record(x, "f", "m::f", node_kind::FUNCTION, a);
  nav.record(x, "g", "m::g", node_kind::METHOD, a);  // same parent again: listed twice
  nav.record(x, "h", "m::h", node_kind::CLASS, b);   // new parent: still listed under a
  nav.record(x, "i", "m::i", node_kind::STRUCT);     // no parent: b stays
  nav.record(y, "y", "m::y", node_kind::FUNCTION, a);

  // A missing name or qname comes back as a null pointer, so both are checked before they are
  // dereferenced.
  ASSERT_TRUE(nav.name(x) && nav.qname(x));
  EXPECT_EQ(*nav.name(x), "i");
  EXPECT_EQ(*nav.qname(x), "m::i");
  EXPECT_EQ(nav.kind(x), node_kind::STRUCT);
  EXPECT_EQ(nav.parent(x), b);
  ASSERT_TRUE(nav.children(a) && nav.children(b));
  EXPECT_EQ(*nav.children(a), (Ids{x, x, y}));
  EXPECT_EQ(*nav.children(b), (Ids{x}));
  EXPECT_EQ(nav.children(x), nullptr);
  EXPECT_EQ(entries_with_parent(nav), 2u);
}

// An empty name still counts as present, hence the non-null pointer. The size of one shows that no
// entry was made for a parent.
TEST(CodeNav, RecordWithoutParentTouchesNoParentMaps) {
  CodeNav nav;
  nav.record(NodeId{7}, "", "", node_kind::MODULE);
  ASSERT_EQ(nav.size(), 1u);
  EXPECT_NE(nav.name(NodeId{7}), nullptr);
  EXPECT_EQ(nav.parent(NodeId{7}), std::nullopt);
  EXPECT_EQ(nav.children(NodeId{7}), nullptr);
}

// The list of p starts as a, and the incoming list b, a is put behind it without removing repeats,
// which gives a, b, a.
TEST(CodeNav, MergeReplacesRecordsAndAppendsChildren) {
  const NodeId p{1}, a{2}, b{3};
  CodeNav nav;
  nav.record(a, "old", "x::old", node_kind::FUNCTION, p);
  CodeNav incoming;
  incoming.record(b, "b", "x::b", node_kind::FUNCTION, p);
  incoming.record(a, "new", "x::new", node_kind::CLASS, p);
  nav.merge(std::move(incoming));
  ASSERT_TRUE(nav.name(a) && nav.qname(a) && nav.name(b) && nav.children(p));
  EXPECT_EQ(*nav.name(a), "new");
  EXPECT_EQ(*nav.qname(a), "x::new");
  EXPECT_EQ(nav.kind(a), node_kind::CLASS);
  EXPECT_EQ(*nav.name(b), "b");
  EXPECT_EQ(*nav.children(p), (Ids{a, b, a}));

  // Merging into an empty nav must give the same content as the source. The merge is handed a
  // temporary copy, so nav itself is not moved from.
  CodeNav empty;
  const CodeNav copy = nav;
  empty.merge(CodeNav(nav));
  EXPECT_EQ(empty, copy);
}

// Ids spread over the whole 64-bit range and ids that differ in their low bits only, past several
// growths of the index; ids never given stay absent, and the entries are visited in the order given.
TEST(CodeNav, FindsEveryEntryPastGrowthAndVisitsThemInTheOrderGiven) {
  Ids ids;
  // Even i are used as they are, and odd i are multiplied with wraparound at 64 bits, so small and
  // widely spread ids alternate. The size check below needs all of them to be distinct.
  for (std::uint64_t i = 0; i < 3000; ++i) ids.push_back(NodeId{i % 2 == 0 ? i : i * 0x9E3779B97F4A7C15ull});
  ids.push_back(NodeId{~0ull});
  CodeNav nav;
  // The first id, 0, is the parent of every node, itself included. So no entry appears beyond the
  // ids given, and the visiting order stays that of the list.
  for (NodeId id : ids) nav.record(id, std::to_string(id.value), "m", node_kind::FUNCTION, ids.front());
  ASSERT_EQ(nav.size(), ids.size());
  for (NodeId id : ids) {
    ASSERT_NE(nav.name(id), nullptr) << id.value;
    EXPECT_EQ(*nav.name(id), std::to_string(id.value));
  }
  EXPECT_EQ(nav.find(NodeId{3001}), nullptr);
  // This id is even, while a product of two odd numbers is odd even after wrapping, so the loop
  // above cannot have made it.
  EXPECT_EQ(nav.find(NodeId{0x8000000000000000ull}), nullptr);
  EXPECT_EQ(nav.children(ids.front())->size(), ids.size());

  Ids visited;
  for (const auto& [id, entry] : nav) visited.push_back(id);
  EXPECT_EQ(visited, ids);

  CodeNav reversed;
  // Entries are copied in the opposite order, whole and without record, so no child is appended a
  // second time. The comparison below then shows that equality does not depend on the order of
  // entries.
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) reversed.entry(*id) = *nav.find(*id);
  EXPECT_EQ(reversed, nav);
  reversed.entry(ids[1]).set_kind(node_kind::CLASS);
  EXPECT_NE(reversed, nav);
  // Making room for far more entries must neither lose one nor change the count.
  reversed.reserve(100000);
  EXPECT_EQ(reversed.kind(ids[1]), node_kind::CLASS);
  EXPECT_EQ(reversed.size(), ids.size());
}

// A nav shrunk with its first or last block part full, or every block full, keeps its entries, and
// the entries and children added after it land behind them and are found.
TEST(CodeNav, ShrunkKeepsItsEntriesAndTakesMore) {
  for (const std::uint64_t count : {1u, 5u, 16u, 17u, 40u}) {
    // The child ids stay below 60 (40 + 20), so the parent's id never meets one of them.
    const NodeId parent{1000};
    CodeNav nav;
    for (std::uint64_t i = 0; i < count; ++i) {
      nav.record(NodeId{i}, "f", "m.f" + std::to_string(i), node_kind::FUNCTION, parent);
    }
    const CodeNav before = nav;
    nav.shrink_to_fit();
    EXPECT_EQ(nav, before) << count;
    for (std::uint64_t i = count; i < count + 20; ++i) nav.record(NodeId{i}, "g", "m.g", node_kind::METHOD, parent);
    Ids children;
    for (std::uint64_t i = 0; i < count + 20; ++i) children.push_back(NodeId{i});
    Ids visited;
    for (const auto& [id, entry] : nav) visited.push_back(id);
    Ids expected = children;
    expected.insert(expected.begin() + 1, parent);  // the parent's entry comes with the first child's
    EXPECT_EQ(visited, expected) << count;
    ASSERT_NE(nav.children(parent), nullptr);
    EXPECT_EQ(*nav.children(parent), children) << count;
    // Looks at the last entry from before the shrink and the last one added after it; for a count
    // of 5 these are ids 4 and 24.
    EXPECT_EQ(*nav.qname(NodeId{count - 1}), "m.f" + std::to_string(count - 1));
    EXPECT_EQ(nav.kind(NodeId{count + 19}), node_kind::METHOD);
  }
}

// Writing to an entry directly does only what is asked: appending c to p's list makes no entry for
// c and gives c no parent. Keeping both directions in step is what record adds.
TEST(NavEntry, EachPartIsPresentOnItsOwn) {
  const NodeId p{1}, c{2};
  CodeNav nav;
  nav.entry(p).children_list().push_back(c);
  const NavEntry* parent = nav.find(p);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->name(), nullptr);
  EXPECT_EQ(parent->qname(), nullptr);
  EXPECT_EQ(parent->kind(), std::nullopt);
  EXPECT_EQ(parent->parent(), std::nullopt);
  ASSERT_NE(parent->children(), nullptr);
  EXPECT_EQ(*parent->children(), (Ids{c}));
  EXPECT_EQ(nav.find(c), nullptr);
  EXPECT_EQ(nav.size(), 1u);

  NavEntry& child = nav.entry(c);
  child.set_name("c");
  child.set_qname("m::c");
  child.set_parent(p);
  EXPECT_EQ(nav.kind(c), std::nullopt);
  ASSERT_TRUE(nav.name(c) && nav.qname(c));
  EXPECT_EQ(*nav.name(c), "c");
  EXPECT_EQ(*nav.qname(c), "m::c");
  EXPECT_EQ(nav.parent(c), p);
  EXPECT_EQ(nav.children(c), nullptr);
}

// A part that is there with its default value is not the part missing; erasing a kind leaves no trace.
TEST(NavEntry, EqualityTellsAPresentDefaultFromAMissingPart) {
  const NavEntry empty;
  NavEntry blank_name, blank_qname, kind_zero, parent_zero, no_children;
  blank_name.set_name("");
  blank_qname.set_qname("");
  kind_zero.set_kind(0);
  parent_zero.set_parent(NodeId{0});
  // The call alone makes an empty list present; the returned reference is not needed.
  no_children.children_list();
  const NavEntry present[] = {blank_name, blank_qname, kind_zero, parent_zero, no_children};
  for (std::size_t i = 0; i < std::size(present); ++i) {
    EXPECT_FALSE(present[i] == empty) << i;
    // Each entry has one part set to its default, so the entries must also differ from one
    // another. The five give ten pairs, which would catch a zero kind being taken for a zero
    // parent.
    for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(present[i] == present[j]) << i << " " << j;
  }
}

// Fills all five parts; the qname follows from the name, so "new" comes with "m::new".
NavEntry entry_with_every_part(const std::string& name, NodeKindId kind, NodeId parent, const Ids& children) {
  NavEntry entry;
  entry.set_name(name);
  entry.set_qname("m::" + name);
  entry.set_kind(kind);
  entry.set_parent(parent);
  entry.children_list() = children;
  return entry;
}

// Children are joined without dropping repeats: 5, 6 followed by 7, 5 gives 5, 6, 7, 5.
TEST(NavEntry, MergeReplacesThePartsGivenAndAppendsChildren) {
  const NodeId c1{5}, c2{6}, c3{7};
  NavEntry into = entry_with_every_part("old", node_kind::FUNCTION, NodeId{1}, {c1, c2});
  into.merge(entry_with_every_part("new", node_kind::CLASS, NodeId{2}, {c3, c1}));
  ASSERT_TRUE(into.name() && into.qname() && into.children());
  EXPECT_EQ(*into.name(), "new");
  EXPECT_EQ(*into.qname(), "m::new");
  EXPECT_EQ(into.kind(), node_kind::CLASS);
  EXPECT_EQ(into.parent(), NodeId{2});
  EXPECT_EQ(*into.children(), (Ids{c1, c2, c3, c1}));

  // Parts the merged entry lacks stay as they were.
  NavEntry only_children;
  only_children.children_list() = {c2};
  into.merge(std::move(only_children));
  ASSERT_TRUE(into.name() && into.qname() && into.children());
  EXPECT_EQ(*into.name(), "new");
  EXPECT_EQ(*into.qname(), "m::new");
  EXPECT_EQ(into.kind(), node_kind::CLASS);
  EXPECT_EQ(into.parent(), NodeId{2});
  EXPECT_EQ(*into.children(), (Ids{c1, c2, c3, c1, c2}));

  // A list, even an empty one, arrives in an entry that had none.
  NavEntry named;
  named.set_name("n");
  NavEntry listed;
  listed.children_list() = {c3, c2};
  named.merge(std::move(listed));
  ASSERT_TRUE(named.name() && named.children());
  EXPECT_EQ(*named.name(), "n");
  EXPECT_EQ(*named.children(), (Ids{c3, c2}));
  NavEntry bare, empty_list;
  empty_list.children_list();
  bare.merge(std::move(empty_list));
  ASSERT_NE(bare.children(), nullptr);
  EXPECT_TRUE(bare.children()->empty());
}

// For the two shapes with a receiver the name is the second argument. Each name is a different
// letter, so returning a receiver by mistake would spoil "abcde".
TEST(FileParse, QualifierNameOfEveryShape) {
  const CallQualifier shapes[] = {Bare{"a"}, SelfMethod{"b"}, SuperMethod{"c"}, Attribute{"x", "d"},
                                  ComplexReceiver{"f()", "e"}};
  std::string names;
  for (const CallQualifier& q : shapes) names += qualifier_name(q);
  EXPECT_EQ(names, "abcde");
}

// A receiver and its name share one string: each reads back whole, whatever its length or bytes.
TEST(FileParse, TwoNameShapesKeepBothNames) {
  using namespace std::string_literals;
  // The s suffix keeps zero bytes inside the strings; a plain literal would end at the first one.
  const std::pair<std::string, std::string> pairs[] = {
      {"", ""}, {"os.path", "join"}, {"", "f"}, {"x", ""},
      {"a receiver of many more bytes than fit inline", "name"}, {"nul\0here"s, "\0"s}, {"\u00e9t\u00e9", "\u20ac"},
  };
  for (const auto& [first, second] : pairs) {
    const Attribute attribute(first, second);
    EXPECT_EQ(attribute.base(), first);
    EXPECT_EQ(attribute.name(), second);
    const ComplexReceiver complex(first, second);
    EXPECT_EQ(complex.receiver(), first);
    EXPECT_EQ(complex.name(), second);
  }
  // The split belongs to what is compared.
  EXPECT_NE(Attribute("a", "bc"), Attribute("ab", "c"));
  // The same names split at the same place are equal. The unequal pair above joins to "abc" on
  // both sides, so only the split tells its two values apart.
  EXPECT_EQ(Attribute("a", "bc"), Attribute("a", "bc"));
}

}  // namespace
}  // namespace quarn_code_domain
