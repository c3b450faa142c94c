/*
 * Feeds Rust snippets to parse_file and compares the nodes, edges, imports and calls that come
 * back, mostly rendered as lines of text, with the expected ones. Every snippet goes through one
 * helper that fixes the path src/lib.rs and the module src::lib, which is why the expected node
 * names begin with src::lib. The line lists are compared in order, so they pin the order of the
 * results as well as their content. The last test uses very deep, long and malformed input.
 */
#include "parsers/code/rust/parse_file.h"

#include <gtest/gtest.h>

#include <string>

#include "parsers/code/common/kit/testing.h"

namespace quarn_parser_rust {
namespace {

using namespace quarn_kit::testing;

FileParse parse(std::string_view source) {
  return parsed(parse_file({source, "src/lib.rs", "src::lib", "", kRepo, quarn_ts::Grammar::Rust}));
}

TEST(RustItems, TypesFirstThenItemsWithImplMethodsOnTheirType) {
  // impl Foo stands before struct Foo on purpose: its method can hang on the struct only if the
  // types are recorded before the impl blocks are read.
  const FileParse p = parse(
      "impl Foo {\n"
      "    /// Makes one.\n"
      "    pub fn new() -> Self { Self::build() }\n"
      "    const X: u8 = 1;\n"
      "}\n"
      "/// A foo.\n"
      "#[derive(Debug)]\n"
      "pub struct Foo { a: u8 }\n"
      "pub enum Kind { A }\n"
      "pub trait Repo { fn get(&self); }\n"
      "struct Cache<T>(T);\n"
      "impl<T> Repo for Cache<T> { fn get(&self) {} }\n"
      "impl Display for Cache<u8> { fn fmt(&self) {} }\n"
      "impl Repo for models::User { fn get(&self) {} }\n"
      "impl Other { fn stray() {} }\n"
      "fn main() { run(); }\n"
      "mod tests { fn inner() { hidden(); } }\n"
      "const MAX: u32 = 10;\n"
      "/// The limit.\n"
      "const LIMIT: u32 = 20;\n"
      "static GLOBAL: Mutex<u8> = Mutex::new(0);\n"
      "static NAME: &str = \"x\";\n"
      "const NEG: i32 = -1;\n"
      "type Alias = u8;\n");
  // Packages come first, then the types, then the other items, with those of mod tests at the end.
  // MAX and NAME are missing because they hold a plain literal and have no doc comment; LIMIT
  // holds a literal too but is documented, and NEG's -1 is a negation, not a bare literal. The
  // constant X inside the impl makes no node.
  EXPECT_EQ(node_lines(p),
            (Lines{"PACKAGE src::lib::tests", "STRUCT src::lib::Foo", "ENUM src::lib::Kind", "INTERFACE src::lib::Repo",
                   "STRUCT src::lib::Cache", "METHOD src::lib::Foo::new", "METHOD src::lib::Cache::get",
                   "METHOD src::lib::Cache::fmt", "METHOD src::lib::models::User::get", "METHOD src::lib::Other::stray",
                   "FUNCTION src::lib::main", "STATE_VAR src::lib::LIMIT", "STATE_VAR src::lib::GLOBAL",
                   "STATE_VAR src::lib::NEG", "FUNCTION src::lib::tests::inner"}));
  // Display is not declared in this file, so its impl makes no edge. Repo is, but models::User is
  // not, so that edge starts at the module instead of a type.
  EXPECT_EQ(edge_lines(p, edge_category::IMPLEMENTS),
            (Lines{"IMPLEMENTS src::lib::Cache -> src::lib::Repo", "IMPLEMENTS src::lib -> src::lib::Repo"}));
  EXPECT_EQ(p.nav.parent(id_of(node_kind::METHOD, "src::lib::Foo::new")), id_of(node_kind::STRUCT, "src::lib::Foo"));
  EXPECT_EQ(p.nav.parent(id_of(node_kind::METHOD, "src::lib::Other::stray")), id_of(node_kind::MODULE, "src::lib"));
  // One edge for each of the 15 nodes listed above except the package.
  EXPECT_EQ(edge_lines(p, edge_category::DEFINES).size(), 14u);
  // Mutex::new(0) in GLOBAL's initialiser is not listed, since it lies in no function body.
  EXPECT_EQ(call_lines(p), (Lines{"src::lib::Foo::new Attr(Self,build)", "src::lib::main Bare(run)",
                                  "src::lib::tests::inner Bare(hidden)"}));

  EXPECT_EQ(*cell_text(*find_node(p, id_of(node_kind::METHOD, "src::lib::Foo::new")), cell_type::DOC), "Makes one.");
  const quarn_core::Node* foo = find_node(p, id_of(node_kind::STRUCT, "src::lib::Foo"));
  EXPECT_EQ(*cell_text(*foo, cell_type::DOC), "A foo.");
  // Lines count from 0: the struct is on the snippet's eighth line, so it gets 7. The derive
  // attribute above it is not part of the range, yet it does not cut the struct off from its doc
  // comment.
  EXPECT_EQ(*cell_text(*foo, cell_type::POSITION), R"({"file":"src/lib.rs","start_line":7,"end_line":7})");
  EXPECT_EQ(*cell_text(*find_node(p, id_of(node_kind::STATE_VAR, "src::lib::LIMIT")), cell_type::DOC), "The limit.");
  // Kind has no doc comment, so a DOC cell added for it would change this count.
  EXPECT_EQ(find_node(p, id_of(node_kind::ENUM, "src::lib::Kind"))->cells.size(), 2u);
}

TEST(RustItems, AnImplForAReferenceIsItsTypes) {
  const FileParse p = parse(
      "struct Client;\n"
      "trait Service { fn call(&self); }\n"
      "impl Service for &'_ Client { fn call(&self) {} }\n"
      "impl<'a> From<&'a mut Client> for &'a mut Client { fn from(c: &'a mut Client) -> Self { c } }\n");
  // The &, the lifetime and mut are all dropped from the impl's type, so both methods are named
  // after Client and not after the reference.
  EXPECT_EQ(node_lines(p), (Lines{"STRUCT src::lib::Client", "INTERFACE src::lib::Service",
                                  "METHOD src::lib::Client::call", "METHOD src::lib::Client::from"}));
  // From is not declared in the snippet, so only the Service impl makes an edge.
  EXPECT_EQ(edge_lines(p, edge_category::IMPLEMENTS), (Lines{"IMPLEMENTS src::lib::Client -> src::lib::Service"}));
  EXPECT_EQ(p.nav.parent(id_of(node_kind::METHOD, "src::lib::Client::call")), id_of(node_kind::STRUCT, "src::lib::Client"));
}

TEST(RustItems, ModBlocksAreScopesOfTheirOwn) {
  const FileParse p = parse(
      "struct Conn;\n"
      "pub mod pool {\n"
      "    use super::Conn;\n"
      "    pub struct Conn;\n"
      "    impl Conn {\n"
      "        /// Opens one.\n"
      "        pub fn open() -> Self { dial() }\n"
      "    }\n"
      "    impl Pool { fn get(&self) {} }\n"
      "    mod inner { pub fn deep() {} }\n"
      "}\n"
      "mod external;\n"
      "#[cfg(test)]\n"
      "mod tests {\n"
      "    use super::*;\n"
      "    #[test]\n"
      "    fn opens() { pool::Conn::open(); }\n"
      "}\n");
  // mod external; has no body and makes no package. The two Conn structs stay apart because the
  // block's name is part of the qualified name.
  EXPECT_EQ(node_lines(p), (Lines{"PACKAGE src::lib::pool", "PACKAGE src::lib::pool::inner", "PACKAGE src::lib::tests",
                                  "STRUCT src::lib::Conn", "STRUCT src::lib::pool::Conn",
                                  "METHOD src::lib::pool::Conn::open", "METHOD src::lib::pool::Pool::get",
                                  "FUNCTION src::lib::pool::inner::deep", "FUNCTION src::lib::tests::opens"}));
  EXPECT_EQ(edge_lines(p, edge_category::CONTAINS),
            (Lines{"CONTAINS src::lib -> src::lib::pool", "CONTAINS src::lib::pool -> src::lib::pool::inner",
                   "CONTAINS src::lib -> src::lib::tests"}));
  // An impl finds the type of its own scope, else hangs on the scope.
  EXPECT_EQ(p.nav.parent(id_of(node_kind::METHOD, "src::lib::pool::Conn::open")),
            id_of(node_kind::STRUCT, "src::lib::pool::Conn"));
  // No type Pool exists in the block, so the method keeps Pool in its name but has the package as
  // its parent.
  EXPECT_EQ(p.nav.parent(id_of(node_kind::METHOD, "src::lib::pool::Pool::get")), id_of(node_kind::PACKAGE, "src::lib::pool"));
  EXPECT_EQ(*cell_text(*find_node(p, id_of(node_kind::METHOD, "src::lib::pool::Conn::open")), cell_type::DOC), "Opens one.");
  // A path call is split at its last ::, so pool::Conn::open() has the receiver pool::Conn and the
  // name open.
  EXPECT_EQ(call_lines(p), (Lines{"src::lib::pool::Conn::open Bare(dial)", "src::lib::tests::opens Attr(pool::Conn,open)"}));
  // super:: inside a block names the file's own module: the blocks' use declarations are not imports.
  EXPECT_TRUE(p.imports.empty());

  std::string nested;
  // Ten thousand mod blocks inside one another: the parse must still return a result with the
  // file's module as its first node. How far down the blocks are followed is not checked.
  for (int i = 0; i < 10000; ++i) nested += "mod m {";
  nested += "fn f() {}" + std::string(10000, '}');
  EXPECT_EQ(parse(nested).nodes.front().id, id_of(node_kind::MODULE, "src::lib"));
}

TEST(RustItems, TheLaterOfTwoTypesOfOneNameOwnsTheImpl) {
  // Both types are named src::lib::A and differ only in kind, so the parent's kind tells which one
  // was chosen.
  const FileParse p = parse("struct A;\nenum A { X }\nimpl A { fn f() {} }\n");
  EXPECT_EQ(p.nav.parent(id_of(node_kind::METHOD, "src::lib::A::f")), id_of(node_kind::ENUM, "src::lib::A"));
}

TEST(RustImports, CrateAndSuperDeclarations) {
  const FileParse p = parse(
      "use crate::store::{Reader, Writer as W, self};\n"
      "use crate::config::Settings;\n"
      "use crate::util;\n"
      "use crate::x::Y as Z;\n"
      "use super::models::User;\n"
      "use super::views;\n"
      "use crate::{a, b::{c, d}};\n"
      "pub use crate::x::Y;\n"
      "use std::io;\n"
      "use self::x::Y;\n"
      "use ab;\n");
  // self in the group is dropped, and the last four declarations yield nothing. The crate::{...}
  // line has an empty module name, hence the two blanks after from, and its nested group is cut at
  // the comma into b::{c and d.
  EXPECT_EQ(import_lines(p),
            (Lines{"from store import Reader", "from store import Writer as W", "from config import Settings",
                   "module util", "from x import Y as Z", "from .super::models import User", "module super::views",
                   "from  import a", "from  import b::{c", "from  import d"}));
  for (const auto& i : p.imports) EXPECT_EQ(i.from_module, "src::lib");
}

TEST(RustCalls, ShapesAndOrder) {
  // Calls come back last first, and an outer call before the one in its receiver: a.b().c() gives
  // c, then b. A closure's call counts as f's own, while the arguments of println! are macro
  // tokens and give no call.
  const FileParse p = parse(
      "fn f() {\n"
      "    self.save(); Self::load(); refresh(); a.b().c(); foo::<T>(); (get)();\n"
      "    let c = || inner();\n"
      "    fn nested() { no(); }\n"
      "    println!(\"{}\", hidden());\n"
      "}\n");
  // The nested function is no node: its calls are nobody's.
  EXPECT_EQ(call_lines(p), (Lines{"src::lib::f Bare(inner)", "src::lib::f Complex((get),)",
                                  "src::lib::f Complex(foo::<T>,)", "src::lib::f Complex(a.b(),c)",
                                  "src::lib::f Attr(a,b)", "src::lib::f Bare(refresh)", "src::lib::f Attr(Self,load)",
                                  "src::lib::f Self(save)"}));
}

TEST(RustHostileInput, DeepNestingLongChainsManyItemsAndInvalidUtf8) {
  constexpr int kDepth = 100000;
  std::string nested = "fn f() { ";
  for (int i = 0; i < kDepth; ++i) nested += "g(";
  // Each of the 100000 nested g( is a call of its own, so none may be lost to the depth.
  EXPECT_EQ(parse(nested + std::string(kDepth, ')') + "; }").calls.size(), static_cast<std::size_t>(kDepth));

  std::string chain = "fn f() { a";
  // Each link's receiver is the whole chain before it. Stored in full, these texts would grow with
  // the square of the length, so the longest one must stay within 128.
  for (int i = 0; i < kDepth; ++i) chain += ".f()";
  const FileParse chained = parse(chain + "; }");
  ASSERT_EQ(chained.calls.size(), static_cast<std::size_t>(kDepth));
  EXPECT_LE(longest_complex_receiver(chained), 128u);

  std::string items;
  for (int i = 0; i < kDepth; ++i) items += "/// Doc.\nfn f() {}\n";
  const FileParse many = parse(items);
  // All the functions share one name and still make a node each; the one extra node is the module.
  // The assertion stops the test before back() is read from a wrong result.
  ASSERT_EQ(many.nodes.size(), kDepth + 1u);
  EXPECT_EQ(*cell_text(many.nodes.back(), cell_type::DOC), "Doc.");

  const FileParse broken = parse("fn f() { let s = \"\xFF\"; }\nstruct {{{ \"unclosed\n");
  // The byte FF is not valid UTF-8, and the second line is a broken struct. The function before it
  // is still found, but its CODE cell is empty; nodes[0] is the module, so nodes[1] is f.
  EXPECT_EQ(node_lines(broken), (Lines{"FUNCTION src::lib::f"}));
  EXPECT_EQ(*cell_text(broken.nodes[1], cell_type::CODE), "");
  EXPECT_TRUE(broken.properties.empty());
}

}  // namespace
}  // namespace quarn_parser_rust
