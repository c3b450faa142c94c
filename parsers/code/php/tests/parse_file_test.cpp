/*
 * Checks what the PHP parser reads out of one source text: nodes, edges, imports, calls and
 * unresolved references. The tests hand PHP text to parse, which runs the parser under a fixed
 * path and repository, and then compare the result, mostly flattened to one string per entry, with
 * an expected list. Those lists are in exact order, so a changed walk order fails here just as a
 * lost entry does. The module name src::Invoice comes from the caller and not from the PHP text,
 * which is why a class Invoice appears as src::Invoice::Invoice. The last tests use very deep,
 * very long or badly encoded input.
 */
#include "parsers/code/php/parse_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/code/common/kit/testing.h"

namespace {

using namespace quarn_kit::testing;

// Callers pass temporary strings and read the result after these are gone, so a FileParse must not
// point into source. The path stays src/Invoice.php whatever module name is given.
FileParse parse(std::string_view source, std::string_view module_qname = "src::Invoice") {
  return parsed(quarn_parser_php::parse_file(source, "src/Invoice.php", module_qname, kRepo));
}

// "from_module: import" of every import.
Lines scoped_imports(const FileParse& p) {
  Lines out;
  // Lines and imports are paired by index, which needs import_lines to give one line per import in
  // the order of p.imports. An import of X\Y inside namespace Shop\Billing becomes "Shop::Billing:
  // from X import Y".
  const Lines lines = import_lines(p);
  for (std::size_t i = 0; i < lines.size(); ++i) out.push_back(p.imports[i].from_module + ": " + lines[i]);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Declarations

TEST(PhpDeclarations, InlineTextAloneIsTheModule) {
  // Without an opening PHP tag the whole text is inline HTML, so nothing but the module node can
  // come of it.
  const FileParse p = parse("<html><body>Hello</body></html>\n");
  ASSERT_EQ(p.nodes.size(), 1u);
  EXPECT_EQ(p.nodes[0].id, id_of(node_kind::MODULE, "src::Invoice"));
  ASSERT_NE(p.nav.name(p.nodes[0].id), nullptr);
  EXPECT_EQ(*p.nav.name(p.nodes[0].id), "Invoice");
  EXPECT_EQ(*cell_text(p.nodes[0], cell_type::POSITION), R"({"file":"src/Invoice.php","start_line":0,"end_line":1})");
  EXPECT_TRUE(p.edges.empty() && p.imports.empty() && p.calls.empty() && p.unresolved.empty() &&
              p.properties.empty());
}

TEST(PhpDeclarations, AnUnbracedNamespaceLeavesItsDeclarationsInTheFile) {
  // The input mixes declarations that give nodes with ones that do not. An abstract method in a
  // final class is an error to PHP itself, but it parses, and the parser reads syntax only.
  const FileParse p = parse(
      "<?php\n"
      "namespace Shop\\Billing;\n"
      "/** A bill. */\n"
      "#[Entity]\n"
      "final class Invoice extends Base implements Payable {\n"
      "    public $total;\n"
      "    const RATE = 1;\n"
      "    /** Sums it up. */\n"
      "    public function total(): int { return 0; }\n"
      "    abstract protected function tax();\n"
      "}\n"
      "interface Payable { function pay(); }\n"
      "enum Status: string { case Open = 'open'; }\n"
      "trait Audited { function audit() {} }\n"
      "function helper() {}\n"
      "const LIMIT = 3;\n"
      "$x = new class { function hidden() {} };\n");
  // No node comes from the property, the two constants, the interface's pay, the enum case, or the
  // anonymous class and its method. The trait is listed as a CLASS.
  EXPECT_EQ(node_lines(p), (Lines{"PACKAGE Shop::Billing", "CLASS src::Invoice::Invoice",
                                  "METHOD src::Invoice::Invoice::total", "METHOD src::Invoice::Invoice::tax",
                                  "INTERFACE src::Invoice::Payable", "ENUM src::Invoice::Status",
                                  "CLASS src::Invoice::Audited", "METHOD src::Invoice::Audited::audit",
                                  "FUNCTION src::Invoice::helper"}));
  // The package is contained in the module and stays empty. What follows the namespace statement
  // is defined by the module, so its qualified names start with src::Invoice and not with
  // Shop::Billing.
  EXPECT_EQ(edge_lines(p), (Lines{"CONTAINS src::Invoice -> Shop::Billing", "DEFINES src::Invoice -> src::Invoice::Invoice",
                                  "DEFINES src::Invoice::Invoice -> src::Invoice::Invoice::total",
                                  "DEFINES src::Invoice::Invoice -> src::Invoice::Invoice::tax",
                                  "DEFINES src::Invoice -> src::Invoice::Payable",
                                  "DEFINES src::Invoice -> src::Invoice::Status",
                                  "DEFINES src::Invoice -> src::Invoice::Audited",
                                  "DEFINES src::Invoice::Audited -> src::Invoice::Audited::audit",
                                  "DEFINES src::Invoice -> src::Invoice::helper"}));
  const NodeId package = id_of(node_kind::PACKAGE, "Shop::Billing");
  ASSERT_NE(p.nav.name(package), nullptr);
  EXPECT_EQ(*p.nav.name(package), "Billing");

  // A comment above a declaration's attributes documents it; CODE holds the attributes too.
  const quarn_core::Node* invoice = find_node(p, id_of(node_kind::CLASS, "src::Invoice::Invoice"));
  // The checks below dereference the node, so a missing one has to stop the test here.
  ASSERT_NE(invoice, nullptr);
  EXPECT_EQ(*cell_text(*invoice, cell_type::DOC), "A bill.");
  EXPECT_TRUE(cell_text(*invoice, cell_type::CODE)->view().starts_with("#[Entity]\nfinal class Invoice"));
  EXPECT_EQ(*cell_text(*invoice, cell_type::POSITION), R"({"file":"src/Invoice.php","start_line":3,"end_line":10})");
  const quarn_core::Node* total = find_node(p, id_of(node_kind::METHOD, "src::Invoice::Invoice::total"));
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(*cell_text(*total, cell_type::DOC), "Sums it up.");
  EXPECT_EQ(p.nav.parent(total->id), invoice->id);
  // tax has no comment above it and so no DOC cell, which leaves two cells.
  EXPECT_EQ(find_node(p, id_of(node_kind::METHOD, "src::Invoice::Invoice::tax"))->cells.size(), 2u);
  EXPECT_TRUE(p.unresolved.empty());  // base classes and interfaces are not read
}

TEST(PhpDeclarations, BracedNamespacesScopeTheirDeclarationsAndImports) {
  // Three cases stand side by side: a named namespace, an unnamed one, and one nested in another.
  // PHP rejects nested namespaces, but they still parse and so must give a defined result.
  const FileParse p = parse(
      "<?php\n"
      "use Top\\Level;\n"
      "namespace Shop\\Billing {\n"
      "    use X\\Y;\n"
      "    class C { function f() {} }\n"
      "    function g() {}\n"
      "}\n"
      "namespace {\n"
      "    class Hidden {}\n"
      "    use Hidden\\Too;\n"
      "}\n"
      "namespace A { namespace B { class D {} } }\n");
  // Hidden is absent because the unnamed namespace gives no nodes. The nested package is called B,
  // not A::B, and its class B::D: a braced namespace starts qualified names afresh from its own
  // name.
  EXPECT_EQ(node_lines(p), (Lines{"PACKAGE Shop::Billing", "CLASS Shop::Billing::C", "METHOD Shop::Billing::C::f",
                                  "FUNCTION Shop::Billing::g", "PACKAGE A", "PACKAGE B", "CLASS B::D"}));
  // Nesting is kept in the edges instead of the names: A contains B, though B's name does not
  // mention A.
  EXPECT_EQ(edge_lines(p), (Lines{"CONTAINS src::Invoice -> Shop::Billing", "DEFINES Shop::Billing -> Shop::Billing::C",
                                  "DEFINES Shop::Billing::C -> Shop::Billing::C::f",
                                  "DEFINES Shop::Billing -> Shop::Billing::g", "CONTAINS src::Invoice -> A",
                                  "CONTAINS A -> B", "DEFINES B -> B::D"}));
  // The import above the namespaces belongs to the module and the one inside the braces to its
  // package. The one in the unnamed namespace is dropped with the rest of that block.
  EXPECT_EQ(scoped_imports(p), (Lines{"src::Invoice: from Top import Level", "Shop::Billing: from X import Y"}));
}

TEST(PhpDeclarations, TraitsAreReadAsClasses) {
  // The trait has what a class may have: a doc comment, a property, a routed method and a method
  // without a body. The use inside Cart takes in a trait and gives no node.
  const FileParse p = parse(
      "<?php\n"
      "namespace Shop {\n"
      "    /** Keeps a log. */\n"
      "    trait Logs {\n"
      "        public $lines = [];\n"
      "        #[Route('/log')]\n"
      "        public function log() { $this->write(); Fmt::line(); }\n"
      "        abstract function write();\n"
      "    }\n"
      "    class Cart { use Logs; function add() { $this->log(); } }\n"
      "}\n"
      "function boot() { trait Local { function hid() { inTrait(); } } start(); }\n");
  // The route comes again from the trait, as a class's does.
  EXPECT_EQ(node_lines(p), (Lines{"PACKAGE Shop", "CLASS Shop::Logs", "METHOD Shop::Logs::log", "ROUTE ANY /log",
                                  "METHOD Shop::Logs::write", "ROUTE ANY /log", "CLASS Shop::Cart",
                                  "METHOD Shop::Cart::add", "FUNCTION src::Invoice::boot"}));
  const NodeId logs = id_of(node_kind::CLASS, "Shop::Logs");
  const quarn_core::Node* trait = find_node(p, logs);
  ASSERT_NE(trait, nullptr);
  EXPECT_EQ(*cell_text(*trait, cell_type::DOC), "Keeps a log.");
  // CODE starts at the trait keyword, as the comment above it goes to DOC.
  EXPECT_TRUE(cell_text(*trait, cell_type::CODE)->view().starts_with("trait Logs {"));
  EXPECT_EQ(p.nav.parent(id_of(node_kind::METHOD, "Shop::Logs::log")), logs);
  EXPECT_EQ(p.nav.parent(logs), id_of(node_kind::PACKAGE, "Shop"));
  // A trait declared in a body gives no node, and its calls are not the body's.
  EXPECT_EQ(call_lines(p), (Lines{"Shop::Logs::log Attr(Fmt,line)", "Shop::Logs::log Self(write)",
                                  "Shop::Cart::add Self(log)", "src::Invoice::boot Bare(start)"}));
}

TEST(PhpDeclarations, UseDeclarationsAreSplitAtTheirLastBackslash) {
  // Only the last backslash splits: what stands before it is the module, with the other
  // backslashes turned into "::", and the rest is the name, kept as written. So a braced group
  // stays one import named "{A, B}", the word function stays in the module part, and a leading
  // backslash leaves an empty first segment, as in "::Foo".
  const struct {
    const char* source;
    const char* import;
  } cases[] = {
      {"use Shop\\Models\\User;", "from Shop::Models import User"},
      {"use Foo;", "module Foo"},
      {"use Foo\\Bar as Baz;", "from Foo import Bar as Baz"},  // no alias: it stays in the name
      {"use Shop\\{A, B};", "from Shop import {A, B}"},
      {"use function Foo\\bar;", "from function Foo import bar"},
      {"use \\Foo\\Bar;", "from ::Foo import Bar"},
  };
  for (const auto& c : cases) {
    const FileParse p = parse(std::string("<?php\n") + c.source + "\n");
    EXPECT_EQ(import_lines(p), Lines{c.import}) << c.source;
  }
  // The import line reads the same whether Baz is stored as an alias or within the name, so the
  // fields themselves are checked.
  const FileParse aliased = parse("<?php\nuse Foo\\Bar as Baz;\n");
  const auto& symbol = std::get<quarn_code_domain::SymbolImport>(aliased.imports.at(0).target);
  EXPECT_EQ(symbol.name, "Bar as Baz");
  EXPECT_FALSE(symbol.alias.has_value());
}

// ---------------------------------------------------------------------------------------------
// Calls

TEST(PhpCalls, ShapesAndWalkOrder) {
  // Covers the receiver shapes, calls nested in arguments, and calls inside closures and arrow
  // functions.
  const FileParse p = parse(
      "<?php\n"
      "class Repo {\n"
      "    function save() {\n"
      "        $this->validate();\n"
      "        parent::boot();\n"
      "        $a->b()->c();\n"
      "        \\strlen($x);\n"
      "        $fn();\n"
      "        new Foo(bar());\n"
      "        $a?->b(baz());\n"
      "        $f = function () { inClosure(); };\n"
      "        $g = fn() => inArrow();\n"
      "    }\n"
      "}\n"
      "function top() { Log::info(format()); }\n"
      "top();\n");
  // The walk takes the last pushed node first, so statements come out from last to first, while an
  // outer call precedes the calls in its receiver and arguments: c comes before $a->b, and info
  // before format. No record comes from new Foo, the ?-> call, the closure's body or the call
  // outside any function, yet bar and baz are found as arguments and inArrow counts for save.
  EXPECT_EQ(call_lines(p), (Lines{"src::Invoice::Repo::save Bare(inArrow)", "src::Invoice::Repo::save Bare(baz)",
                                  "src::Invoice::Repo::save Bare(bar)", "src::Invoice::Repo::save Bare($fn)",
                                  "src::Invoice::Repo::save Bare(\\strlen)",
                                  "src::Invoice::Repo::save Attr($a->b(),c)",
                                  "src::Invoice::Repo::save Attr($a,b)", "src::Invoice::Repo::save Attr(parent,boot)",
                                  "src::Invoice::Repo::save Self(validate)", "src::Invoice::top Attr(Log,info)",
                                  "src::Invoice::top Bare(format)"}));
}

TEST(PhpCalls, LongReceiverTextsAreCut) {
  // Each call of a chain has the calls before it as its receiver: the texts are cut so that a
  // long chain costs linear space.
  std::string chain = "<?php\nfunction f() { $q";
  // Each link adds 9 bytes, so uncut receivers would add up to about 1.8 GB over the 20,000 calls.
  for (int i = 0; i < 20'000; ++i) chain += "->where()";
  chain += "; }\n";
  const FileParse p = parse(chain);
  ASSERT_EQ(p.calls.size(), 20'000u);
  for (const auto& call : p.calls) {
    const auto& attribute = std::get<quarn_code_domain::Attribute>(call.qualifier);
    ASSERT_LE(attribute.base().size(), 128u);
    ASSERT_EQ(attribute.name(), "where");
  }
  // The outermost call is recorded first, so the last record is the innermost one, whose receiver
  // is the bare variable.
  EXPECT_EQ(std::get<quarn_code_domain::Attribute>(p.calls.back().qualifier).base(), "$q");
}

// ---------------------------------------------------------------------------------------------
// Hostile input

TEST(PhpHostile, DeepNestingIsWalkedWithoutRecursion) {
  // Deep enough that a walk using a stack frame or more per level would risk running out of stack.
  constexpr int kDepth = 100'000;
  std::string calls = "<?php\nfunction f() { ";
  for (int i = 0; i < kDepth; ++i) calls += "g(";
  calls.append(kDepth, ')');
  calls += "; }\n";
  EXPECT_EQ(parse(calls).calls.size(), static_cast<std::size_t>(kDepth));
}

TEST(PhpHostile, InvalidUtf8ReadsAsEmptyText) {
  // The byte FF occurs nowhere in UTF-8, and C3 opens a two-byte character that the space after it
  // does not complete.
  const FileParse p = parse("<?php\nclass A { function f() { g(\"\xFF\"); } }\nclass B\xC3 {}\nfunction ok() {}\n");
  // Each text is judged by its own bytes. The module spans both bad bytes and class A the first,
  // so their CODE is empty, while ok below lies clear of them and keeps its text.
  EXPECT_EQ(*cell_text(p.nodes[0], cell_type::CODE), "");
  EXPECT_EQ(*cell_text(*find_node(p, id_of(node_kind::CLASS, "src::Invoice::A")), cell_type::CODE), "");
  EXPECT_EQ(*cell_text(*find_node(p, id_of(node_kind::FUNCTION, "src::Invoice::ok")), cell_type::CODE),
            "function ok() {}");
  // The name g is readable, so the call is recorded although its argument is not valid text.
  EXPECT_EQ(call_lines(p), (Lines{"src::Invoice::A::f Bare(g)"}));
}

}  // namespace
