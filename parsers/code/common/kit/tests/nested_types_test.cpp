/*
 * Runs walk_nested_types over small Python sources and checks the nodes, edges and callbacks that
 * come out. PythonTypes answers the walker's questions about the grammar and writes each callback
 * into a list that the test owns. The walk helper parses the source, adds the module before the
 * types below it, then finishes the File into the FileParse under test. One test covers order and
 * scope, the other the nesting limit.
 */
#include "parsers/code/common/kit/nested_types.h"

#include <gtest/gtest.h>

#include <string>

#include "parsers/code/common/kit/testing.h"

namespace quarn_kit {
namespace {

using namespace quarn_kit::testing;

// Python classes and their methods, as a front end would describe them, noting each callback.
struct PythonTypes {
  File& f;
  Lines& noted;
  // Must stay ahead of the symbols and fields below: their initialisers call v, and members
  // initialise in declaration order.
  Vocabulary v{Grammar::Python};
  TSSymbol class_definition = v.symbol("class_definition");
  TSSymbol function_definition = v.symbol("function_definition");
  TSFieldId name = v.field("name");
  TSFieldId body_field = v.field("body");

  TSFieldId name_field() const { return name; }
  bool is_method(TSNode node) const { return is(node, function_definition); }
  quarn_core::NodeKindId type_kind(TSNode) const { return node_kind::CLASS; }
  TSNode body(TSNode type) const { return field(type, body_field); }
  bool is_member(TSNode node) const { return is(node, class_definition) || is_method(node); }
  void type_defined(TSNode node, NodeId) { noted.push_back("type " + std::string(f.text(field(node, name)))); }
  void method_defined(TSNode node, NodeId) { noted.push_back("method " + std::string(f.text(field(node, name)))); }
};

FileParse walk(std::string_view source, Lines& noted) {
  const FileInput input{source, "m.py", "m", "", kRepo, Grammar::Python};
  auto tree = parse_tree(input);
  EXPECT_TRUE(tree.ok());
  // EXPECT_TRUE records a failure but carries on, so this return keeps a failed result from being
  // dereferenced.
  if (!tree.ok()) return {};
  File f(input);
  f.add_module(tree->root());
  // Hands over the first top-level statement alone, so a test source needs its outermost class
  // there.
  walk_nested_types(f, ts_node_named_child(tree->root(), 0), tree->root(), PythonTypes{f, noted});
  return std::move(f).finish();
}

TEST(KitNestedTypes, TypesAndMethodsInSourceOrderEachInItsScope) {
  Lines noted;
  const FileParse p = walk(
      "class A:\n"
      "  def f(self): pass\n"
      "  class B:\n"
      "    def g(self): pass\n"
      "  x = 1\n"
      "  def h(self): pass\n",
      noted);
  EXPECT_EQ(node_lines(p),
            (Lines{"CLASS m::A", "METHOD m::A::f", "CLASS m::A::B", "METHOD m::A::B::g", "METHOD m::A::h"}));
  EXPECT_EQ(edge_lines(p), (Lines{"DEFINES m -> m::A", "DEFINES m::A -> m::A::f", "DEFINES m::A -> m::A::B",
                                  "DEFINES m::A::B -> m::A::B::g", "DEFINES m::A -> m::A::h"}));
  // Method h follows B yet belongs to A, so the scope must return to A after B; x = 1 leaves no
  // entry.
  EXPECT_EQ(noted, (Lines{"type A", "method f", "type B", "method g", "method h"}));
}

TEST(KitNestedTypes, NothingInsideTypesNestedTooDeep) {
  std::string source;
  const int depth = kMaxDefinitionNesting + 3;
  // Two more spaces per level put each class in the body of the one before.
  for (int level = 0; level < depth; ++level) source += std::string(2 * level, ' ') + "class C:\n";
  // Python needs a statement in the innermost body.
  source += std::string(2 * depth, ' ') + "pass\n";
  Lines noted;
  const FileParse p = walk(source, noted);
  // The outermost type and those inside the first kMaxDefinitionNesting scopes.
  EXPECT_EQ(qnames_of_kind(p, node_kind::CLASS).size(), std::size_t{kMaxDefinitionNesting + 1});
  EXPECT_EQ(invariant_breaks(p), Lines{});
}

}  // namespace
}  // namespace quarn_kit
