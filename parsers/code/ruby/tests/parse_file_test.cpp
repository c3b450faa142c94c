/*
 * Checks what the Ruby front end reads from one source text: definitions, imports, call sites and
 * record queries. The tests run short Ruby snippets through the local parse helper and compare the
 * resulting FileParse with expected lines, so the order of nodes, edges and calls is part of what
 * is pinned down. Node ids are rebuilt from kind and qualified name to look up cells, names and
 * parents. The last test feeds very deep, very long and malformed input, where finishing at all
 * matters as much as the result.
 */
#include "parsers/code/ruby/parse_file.h"

#include <gtest/gtest.h>

#include <string>

#include "parsers/code/common/kit/testing.h"

namespace quarn_parser_ruby {
namespace {

using namespace quarn_kit::testing;

// The qualified name app::user is fixed whatever path is given, so it prefixes the definitions in
// every expectation below; the path shows up in POSITION cells.
FileParse parse(std::string_view source, std::string_view path = "app/user.rb") {
  return parsed(parse_file({source, path, "app::user", "", kRepo, quarn_ts::Grammar::Ruby}));
}

// Definitions are read from the file's top level and from module, class and `class << self`
// bodies. Conditional, inside an if, and in_block, inside a do block, are in the source but must
// be missing from the expected nodes.
TEST(RubyDefinitions, ClassesModulesAndMethodsInTheirBodies) {
  const FileParse p = parse(
      "def tidy; end\n"
      "module Billing\n"
      "  class Invoice < Base\n"
      "    # Sums the lines.\n"
      "    def total; end\n"
      "    def self.build; end\n"
      "    class << self\n"
      "      def create; end\n"
      "    end\n"
      "  end\n"
      "  def helper; end\n"
      "end\n"
      "class Admin::User; end\n"
      "class ::Arel::Join; end\n"
      "if ready\n"
      "  class Conditional; end\n"
      "end\n"
      "items.each do\n"
      "  def in_block; end\n"
      "end\n");
  // A def directly in the file is a FUNCTION, while one in a class or module is a METHOD. The
  // leading :: of ::Arel::Join is dropped, so it is still named under app::user.
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION app::user::tidy", "PACKAGE app::user::Billing",
                                  "CLASS app::user::Billing::Invoice", "METHOD app::user::Billing::Invoice::total",
                                  "METHOD app::user::Billing::Invoice::build",
                                  "METHOD app::user::Billing::Invoice::create", "METHOD app::user::Billing::helper",
                                  "CLASS app::user::Admin::User", "CLASS app::user::Arel::Join"}));
  // A module hangs on its container by CONTAINS, classes and methods by DEFINES. Admin::User hangs
  // directly on the file: no node is made for the Admin part of its name.
  EXPECT_EQ(edge_lines(p), (Lines{"DEFINES app::user -> app::user::tidy", "CONTAINS app::user -> app::user::Billing",
                                  "DEFINES app::user::Billing -> app::user::Billing::Invoice",
                                  "DEFINES app::user::Billing::Invoice -> app::user::Billing::Invoice::total",
                                  "DEFINES app::user::Billing::Invoice -> app::user::Billing::Invoice::build",
                                  "DEFINES app::user::Billing::Invoice -> app::user::Billing::Invoice::create",
                                  "DEFINES app::user::Billing -> app::user::Billing::helper",
                                  "DEFINES app::user -> app::user::Admin::User",
                                  "DEFINES app::user -> app::user::Arel::Join"}));
  // An id follows from kind and qualified name together, so a wrong kind here would look up a
  // different node.
  const NodeId admin_user = id_of(node_kind::CLASS, "app::user::Admin::User");
  ASSERT_NE(p.nav.name(admin_user), nullptr);
  // The short name keeps the whole written path, not just its last part.
  EXPECT_EQ(*p.nav.name(admin_user), "Admin::User");
  EXPECT_EQ(p.nav.parent(id_of(node_kind::METHOD, "app::user::Billing::Invoice::build")),
            id_of(node_kind::CLASS, "app::user::Billing::Invoice"));

  const quarn_core::Node* total = find_node(p, id_of(node_kind::METHOD, "app::user::Billing::Invoice::total"));
  ASSERT_NE(total, nullptr);
  // The count is asserted along with the three cells read below, so an extra cell would fail too.
  ASSERT_EQ(total->cells.size(), 3u);
  EXPECT_EQ(*cell_text(*total, cell_type::CODE), "def total; end");
  // Lines count from 0 and the comment above is left out: `def total` stands on the fifth line of
  // the source, hence 4 for both start and end.
  EXPECT_EQ(*cell_text(*total, cell_type::POSITION), R"({"file":"app/user.rb","start_line":4,"end_line":4})");
  EXPECT_EQ(*cell_text(*total, cell_type::DOC), "Sums the lines.");
  // Without a comment above it, tidy has no DOC cell, which leaves CODE and POSITION.
  EXPECT_EQ(find_node(p, id_of(node_kind::FUNCTION, "app::user::tidy"))->cells.size(), 2u);
  EXPECT_TRUE(p.properties.empty());
}

TEST(RubyDefinitions, ClassMethodsReadAlikeInEitherSpelling) {
  // A `class << self` body gives its methods, and calls, as `def self.` gives them.
  const FileParse self_dot = parse(
      "class Repo\n"
      "  # Finds one.\n"
      "  def self.find(id)\n"
      "    User.find(id)\n"
      "  end\n"
      "  attr_reader :cache\n"
      "end\n");
  const FileParse self_class = parse(
      "class Repo\n"
      "  class << self\n"
      "    # Finds one.\n"
      "    def find(id)\n"
      "      User.find(id)\n"
      "    end\n"
      "    attr_reader :cache\n"
      "  end\n"
      "end\n");
  EXPECT_EQ(node_lines(self_class), (Lines{"CLASS app::user::Repo", "METHOD app::user::Repo::find",
                                           "DATA_ENTITY data_entity:sql:User"}));
  // Comparing the two results directly, besides the literal list, makes a change that affects one
  // spelling alone fail here. The lines hold kinds and names, not source text, which differs
  // between the two.
  EXPECT_EQ(node_lines(self_class), node_lines(self_dot));
  EXPECT_EQ(edge_lines(self_class), edge_lines(self_dot));
  // The attr_reader call belongs to the class in both spellings, even when written inside the
  // `class << self` body.
  EXPECT_EQ(call_lines(self_class),
            (Lines{"app::user::Repo::find Attr(User,find)", "app::user::Repo Bare(attr_reader)"}));
  EXPECT_EQ(call_lines(self_class), call_lines(self_dot));
  const NodeId find = id_of(node_kind::METHOD, "app::user::Repo::find");
  // The singleton body leaves no trace of its own in the tree: the method's parent is the class
  // itself.
  EXPECT_EQ(self_class.nav.parent(find), id_of(node_kind::CLASS, "app::user::Repo"));
  EXPECT_EQ(*cell_text(*find_node(self_class, find), cell_type::DOC), "Finds one.");
  EXPECT_TRUE(invariant_breaks(self_class).empty());
}

// A def passed as a direct argument to a call in a class, module or file body is read as if it
// stood there alone. The call need not be a visibility keyword: `memoize def e; end` gives A::e
// just as `private def a; end` gives A::a.
TEST(RubyDefinitions, MethodsOfSelfClassBodiesAndOfCallArguments) {
  struct Case {
    const char* source;
    Lines nodes;
  };
  const Case cases[] = {
      {"module M\n  class << self\n    def a; end\n    def self.b; end\n  end\nend\n",
       {"PACKAGE app::user::M", "METHOD app::user::M::a", "METHOD app::user::M::b"}},
      {"class << self\n  def a; end\nend\n", {"FUNCTION app::user::a"}},
      // Only the owner's own singleton class, and only its methods: not another object's, nor what
      // its conditionals, blocks, classes and own singleton class hold.
      {"class A\n  class << other\n    def a; end\n  end\nend\n", {"CLASS app::user::A"}},
      {"class A\n  class << self\n    if x\n      def a; end\n    end\n    included do\n      def b; end\n"
       "    end\n    class Inner; end\n    class << self\n      def c; end\n    end\n  end\nend\n",
       {"CLASS app::user::A"}},
      {"class A\n  private def a; end\n  protected def b(x) = x\n  public(def c; end)\n"
       "  private_class_method def self.d; end\n  memoize def e; end\nend\n",
       {"CLASS app::user::A", "METHOD app::user::A::a", "METHOD app::user::A::b", "METHOD app::user::A::c",
        "METHOD app::user::A::d", "METHOD app::user::A::e"}},
      {"module M\n  module_function def a; end\n  class << self\n    private def b; end\n  end\nend\n",
       {"PACKAGE app::user::M", "METHOD app::user::M::a", "METHOD app::user::M::b"}},
      {"private def a; end\n", {"FUNCTION app::user::a"}},
      // A definition inside another argument, or by a call that is no statement of a body, stays unread.
      {"class A\n  private(foo(def a; end))\n  included do\n    private def b; end\n  end\n"
       "  def c\n    private def d; end\n  end\nend\n",
       {"CLASS app::user::A", "METHOD app::user::A::c"}},
  };
  // The source is printed on failure because the cases share this one line.
  for (const Case& c : cases) EXPECT_EQ(node_lines(parse(c.source)), c.nodes) << c.source;
}

// The wrapping call and the method split what is written: the doc comment above the call goes to
// the method, the call to `private` stays with the class, and the calls in the method's body
// belong to the method.
TEST(RubyDefinitions, MethodsOfCallArgumentsKeepTheirOwnTextTheCallsDocAndTheirCalls) {
  const FileParse p = parse(
      "class A\n"
      "  # Helps.\n"
      "  private def helper\n"
      "    run(1)\n"
      "  end\n"
      "end\n");
  EXPECT_EQ(edge_lines(p),
            (Lines{"DEFINES app::user -> app::user::A", "DEFINES app::user::A -> app::user::A::helper"}));
  EXPECT_EQ(call_lines(p), (Lines{"app::user::A Bare(private)", "app::user::A::helper Bare(run)"}));
  const quarn_core::Node& helper = expect_node(p, node_kind::METHOD, "app::user::A::helper");
  // The text starts at `def`, without `private`, and later lines keep their indentation from the
  // file.
  EXPECT_EQ(*cell_text(helper, cell_type::CODE), "def helper\n    run(1)\n  end");
  // Counted from 0: the call stands on the third line, and the method's `end` on the fifth.
  EXPECT_EQ(*cell_text(helper, cell_type::POSITION), R"({"file":"app/user.rb","start_line":2,"end_line":4})");
  EXPECT_EQ(*cell_text(helper, cell_type::DOC), "Helps.");
  EXPECT_TRUE(invariant_breaks(p).empty());
}

// The require inside the method load yields no import, nor does `load 'other'`, though both are
// call sites.
TEST(RubyImports, RequiresInWalkedBodiesOnly) {
  const FileParse p = parse(
      "require 'json'\n"
      "require_relative \"../lib/tool\"\n"
      "require 'a', 'b'\n"
      "class Loader\n"
      "  require 'yaml'\n"
      "  def load\n"
      "    require 'late'\n"
      "  end\n"
      "end\n"
      "load 'other'\n");
  // Several arguments give one import apiece, so `require 'a', 'b'` makes two imports but a single
  // call below. The relative path is kept as written, not resolved against the file.
  EXPECT_EQ(import_lines(p), (Lines{"module json", "module ../lib/tool", "module a", "module b", "module yaml"}));
  ASSERT_EQ(p.imports.size(), 5u);
  EXPECT_EQ(p.imports[0].from_module, "app::user");
  // An import is credited to the class whose body holds it rather than to the file.
  EXPECT_EQ(p.imports[4].from_module, "app::user::Loader");
  // Every require is a call site too, the one in a method included.
  EXPECT_EQ(call_lines(p), (Lines{"app::user Bare(require)", "app::user Bare(require_relative)",
                                  "app::user Bare(require)", "app::user::Loader Bare(require)",
                                  "app::user::Loader::load Bare(require)", "app::user Bare(load)"}));
}

// Bare, Self and Attr tell apart calls without a receiver, on self and on a single name. The plain
// word `save` gives no call, and the expected list has no line for `@x.save` or
// `Admin::User.find(1)`, whose receivers are neither self nor a single name.
TEST(RubyCalls, ShapesOwnersAndOrder) {
  const FileParse p = parse(
      "class Foo\n"
      "  has_many :posts\n"
      "  def save_all\n"
      "    self.save\n"
      "    user.save\n"
      "    Foo.bar\n"
      "    @x.save\n"
      "    Admin::User.find(1)\n"
      "    save\n"
      "    items.each { |i| i.touch(load(i)) }\n"
      "  end\n"
      "end\n"
      "puts x\n"
      "if y\n"
      "  hidden_call\n"
      "end\n");
  // In a method, later statements come first and a call before the calls inside it.
  EXPECT_EQ(call_lines(p), (Lines{"app::user::Foo Bare(has_many)", "app::user::Foo::save_all Attr(items,each)",
                                  "app::user::Foo::save_all Attr(i,touch)", "app::user::Foo::save_all Bare(load)",
                                  "app::user::Foo::save_all Attr(Foo,bar)", "app::user::Foo::save_all Attr(user,save)",
                                  "app::user::Foo::save_all Self(save)", "app::user Bare(puts)"}));
}

// ActionController's `self.include = m.attribute_names` in `def include` calls include=, not itself.
TEST(RubyCalls, AnAssignedAttributeCallsItsSetter) {
  const FileParse p = parse(
      "class Foo\n"
      "  def include\n"
      "    self.include = names\n"
      "    user.email = other.email\n"
      "    self.count += 1\n"
      "  end\n"
      "end\n");
  // Statements come last to first, and within an assignment the right side precedes the setter:
  // other.email, then email=. `self.count += 1` is listed as the reader count, without a count=
  // call.
  EXPECT_EQ(call_lines(p), (Lines{"app::user::Foo::include Self(count)", "app::user::Foo::include Attr(other,email)",
                                  "app::user::Foo::include Attr(user,email=)",
                                  "app::user::Foo::include Self(include=)"}));
}

// Method a queries User twice but gets one access edge. Time.now, JSON.parse and User.new make no
// entity, and User.all outside a method adds no edge.
TEST(RubyCalls, RecordQueriesGiveOneEntityPerFileAndOneAccessPerMethod) {
  const FileParse p = parse(
      "class Report\n"
      "  def a\n"
      "    User.where(active: true).first\n"
      "    User.find(1)\n"
      "    Time.now\n"
      "    JSON.parse(s)\n"
      "    User.new\n"
      "  end\n"
      "  def b\n"
      "    User.find(2)\n"
      "    Order.count\n"
      "  end\n"
      "end\n"
      "User.all\n");
  // An entity follows the method that first queries it, so User comes right after a, and b adds
  // just Order.
  EXPECT_EQ(node_lines(p), (Lines{"CLASS app::user::Report", "METHOD app::user::Report::a",
                                  "DATA_ENTITY data_entity:sql:User", "METHOD app::user::Report::b",
                                  "DATA_ENTITY data_entity:sql:Order"}));
  // Order precedes User for b because later statements are visited first.
  EXPECT_EQ(edge_lines(p, edge_category::ACCESSES_DATA),
            (Lines{"ACCESSES_DATA app::user::Report::a -> data_entity:sql:User",
                   "ACCESSES_DATA app::user::Report::b -> data_entity:sql:Order",
                   "ACCESSES_DATA app::user::Report::b -> data_entity:sql:User"}));
  const NodeId user = id_of(node_kind::DATA_ENTITY, "data_entity:sql:User");
  const quarn_core::Node* entity = find_node(p, user);
  EXPECT_TRUE(entity->cells.empty());
  EXPECT_EQ(entity->confidence, Confidence::Medium);
  ASSERT_NE(p.nav.name(user), nullptr);
  EXPECT_EQ(*p.nav.name(user), "User");
  // The entity is shared by both methods, yet its parent stays the one that created it.
  EXPECT_EQ(p.nav.parent(user), id_of(node_kind::METHOD, "app::user::Report::a"));
  // Reading a constant's query as data access is less certain than a written definition, so those
  // edges carry the lower confidence.
  for (const auto& e : p.edges) {
    EXPECT_EQ(e.confidence, e.category == edge_category::ACCESSES_DATA ? Confidence::Medium : Confidence::Strong);
  }
}

TEST(RubyHostileInput, DeepNestingInvalidUtf8AndBrokenSyntax) {
  // Deep enough that a walk using a stack frame per nesting level could exhaust the stack.
  constexpr int kDepth = 100000;
  std::string blocks = "def deep\n";
  for (int i = 0; i < kDepth; ++i) blocks += "f {\n";
  blocks += std::string(kDepth, '}') + "\nend\n";
  const FileParse deep = parse(blocks);
  // Every `f {` is one call, so a walk that stopped early would give a smaller count.
  EXPECT_EQ(deep.calls.size(), static_cast<std::size_t>(kDepth));

  // A long body of documented definitions: each one's comment is found without stepping over the
  // definitions before it.
  std::string documented;
  for (int i = 0; i < kDepth; ++i) documented += "# Doc.\ndef a; end\n";
  const FileParse many = parse(documented);
  // One node per def plus the file's own: definitions with the same name are not merged.
  ASSERT_EQ(many.nodes.size(), kDepth + 1u);
  EXPECT_EQ(*cell_text(many.nodes.back(), cell_type::DOC), "Doc.");

  // A text that is not valid UTF-8 reads as empty; syntax errors only change the tree.
  const FileParse broken = parse("class A\n  def ok\n    \"\xFF\"\n  end\nend\ndef (((\n\"unclosed\n");
  // The malformed `def (((` adds no node, and the definitions before it survive.
  EXPECT_EQ(node_lines(broken), (Lines{"CLASS app::user::A", "METHOD app::user::A::ok"}));
  // The file (node 0) and the method ok (node 2) both span the bad byte, so their text is empty
  // while the nodes themselves remain.
  EXPECT_EQ(*cell_text(broken.nodes[0], cell_type::CODE), "");
  EXPECT_EQ(*cell_text(broken.nodes[2], cell_type::CODE), "");
}

}  // namespace
}  // namespace quarn_parser_ruby
