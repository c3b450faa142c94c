/*
 * Exercises the front-end kit in two ways: through a small Go front end built on it, and piece by
 * piece. In the example, parse_example defines a FUNCTION node for each top-level function,
 * collects the calls in its body under that node's id, and then scans the raw text for routes. Its
 * tests read the finished parse through the testing helpers. The later tests cover vocabulary
 * lookups, the nested visit, imports, the check that lets a subtree be skipped, scopes, receiver
 * text, and the invariant checker itself. They use real Go or Python grammars, so the expected
 * values depend on how those grammars shape their trees.
 */
#include "parsers/code/common/kit/front_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/common/kit/testing.h"

namespace quarn_kit {
namespace {

namespace cell_type = quarn_code_domain::cell_type;
namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;
using namespace quarn_kit::testing;

// ---- a small front end written on the kit, as a real one is ----
// Go functions become FUNCTION nodes, the calls in their bodies call sites (closures not entered),
// and every `HandleFunc("<path>", <handler>)` in the text a Medium route handled by that name.
// Only a usage example: its rules are not those of the Go front end (parsers/code/go).

struct Syntax {
  TSSymbol function_declaration, call_expression, func_literal, identifier, selector_expression;
  TSFieldId name, body, function, operand, field;

  // The grammar names are looked up on the first call and shared by later ones; initialising a
  // local static is thread-safe.
  static const Syntax& get() {
    static const Syntax s = [] {
      Vocabulary v(Grammar::Go);
      // The values are matched to the members by position, so this list has to keep the order in
      // which Syntax declares them: five symbols, then five fields.
      return Syntax{v.symbol("function_declaration"), v.symbol("call_expression"), v.symbol("func_literal"),
                    v.symbol("identifier"), v.symbol("selector_expression"), v.field("name"), v.field("body"),
                    v.field("function"), v.field("operand"), v.field("field")};
    }();
    return s;
  }
};

void collect_calls(File& f, TSNode body, NodeId caller) {
  const Syntax& syn = Syntax::get();
  // Listing func_literal here is what keeps the calls inside a closure out of the enclosing
  // function's call sites.
  walk_call_sites(body, TypeSet{syn.func_literal}, [&](TSNode node) {
    if (!is(node, syn.call_expression)) return;
    const TSNode callee = field(node, syn.function);
    // A callee that is neither a plain name nor a selector, such as a closure called on the spot,
    // leaves no call site.
    if (is(callee, syn.identifier)) {
      f.add_call(caller, Bare{std::string(f.text(callee))});
    } else if (is(callee, syn.selector_expression)) {
      f.add_call(caller, Attribute{std::string(f.text(field(callee, syn.operand))),
                                   std::string(f.text(field(callee, syn.field)))});
    }
  });
}

// Works on the text rather than the tree. For HandleFunc("/users", listUsers), open stands at the
// slash and close at the quote after users; the handler is what lies between the next comma and
// the next closing parenthesis, trimmed to listUsers.
void scan_routes(File& f) {
  constexpr std::string_view kMarker = "HandleFunc(\"";
  const std::string_view text = f.source();
  quarn_scan::for_each_occurrence(text, kMarker, [&](std::size_t at) {
    const std::size_t open = at + kMarker.size();
    const std::size_t close = text.find('"', open);
    // An unterminated path has no end to cut at, so this occurrence is skipped.
    if (close == std::string_view::npos) return;
    const std::size_t comma = text.find(',', close);
    const std::size_t paren = text.find(')', close);
    // A parenthesis before the comma means the call closed after its path, and the comma belongs
    // to later text: HandleFunc("/a"), x has no handler to read.
    if (comma == std::string_view::npos || paren == std::string_view::npos || paren < comma) return;
    const auto route = f.add_route("ANY", text.substr(open, close - open), Confidence::Medium);
    // add_route may refuse the path, as it does for the full URL in the first test; there is then
    // no route to attach a handler to.
    if (!route) return;
    f.add_handler_ref(*route, Bare{std::string(quarn_core::trim_ws(text.substr(comma + 1, paren - comma - 1)))});
  });
}

EntryResult parse_example(const FileInput& input) {
  return parse_with(input, [](File& f, TSNode root) {
    const Syntax& syn = Syntax::get();
    for (TSNode top : quarn_ts::named_children(root)) {
      if (!is(top, syn.function_declaration)) continue;
      const std::string_view name = f.text(field(top, syn.name));
      // The function has to be defined before its body is walked, because its id is the caller of
      // the call sites found there.
      const NodeId fn = f.define(top, node_kind::FUNCTION, name,
                                 quarn_code_domain::join_qname(f.module_qname(), name), f.module_id());
      collect_calls(f, field(top, syn.body), fn);
    }
    // Runs after the loop, so the ROUTE nodes follow the FUNCTION nodes in the order the tests
    // expect.
    scan_routes(f);
  });
}

FileParse parse(std::string_view source, std::string_view module_qname = "svc::main") {
  return parsed(parse_example(FileInput{source, "svc/main.go", module_qname, "", kRepo, Grammar::Go}));
}

// Follows one source through the whole example. It holds a documented function and a plain one, a
// route and a client URL on the same line, a closure, and a call nested in another call's
// arguments.
TEST(KitExample, DefinitionsCallsAndRoutes) {
  const FileParse p = parse(
      "package main\n"
      "// Serve starts the server.\n"
      "func Serve() {\n"
      "\tmux.HandleFunc(\"/users\", listUsers); mux.HandleFunc(\"https://api.example.com/u\", proxy)\n"
      "\tgo func() { hidden() }()\n"
      "\tlog.Print(format(x))\n"
      "}\n"
      "func listUsers() {}\n");
  // A client's URL makes no route, whatever call it stands in.
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION svc::main::Serve", "FUNCTION svc::main::listUsers", "ROUTE ANY /users"}));
  EXPECT_EQ(qnames_of_kind(p, node_kind::FUNCTION),
            (Lines{"svc::main::Serve", "svc::main::listUsers"}));
  // The route has no DEFINES edge; it is tied to its handler by the unresolved reference checked
  // below.
  EXPECT_EQ(edge_lines(p), (Lines{"DEFINES svc::main -> svc::main::Serve", "DEFINES svc::main -> svc::main::listUsers"}));
  // Later statements first, a call before the calls in its arguments; the closure is not entered.
  EXPECT_EQ(call_lines(p), (Lines{"svc::main::Serve Attr(log,Print)", "svc::main::Serve Bare(format)",
                                  "svc::main::Serve Attr(mux,HandleFunc)", "svc::main::Serve Attr(mux,HandleFunc)"}));
  EXPECT_EQ(ref_lines(p), (Lines{"HANDLED_BY ANY /users Bare(listUsers)"}));
  EXPECT_EQ(p.unresolved[0].from_module, id_of(node_kind::MODULE, "svc::main"));

  const quarn_core::Node* serve = find_node(p, id_of(node_kind::FUNCTION, "svc::main::Serve"));
  ASSERT_NE(serve, nullptr);
  // Stops the test on a wrong count. The doc comment makes the difference between these three
  // cells and the two of listUsers.
  ASSERT_EQ(serve->cells.size(), 3u);
  // Rows count from 0: func Serve stands on the third line of the source, and its closing brace on
  // the seventh.
  EXPECT_EQ(*cell_text(*serve, cell_type::POSITION), R"({"file":"svc/main.go","start_line":2,"end_line":6})");
  EXPECT_EQ(*cell_text(*serve, cell_type::DOC), "Serve starts the server.");
  EXPECT_EQ(p.nav.parent(serve->id), id_of(node_kind::MODULE, "svc::main"));
  EXPECT_EQ(find_node(p, id_of(node_kind::FUNCTION, "svc::main::listUsers"))->cells.size(), 2u);

  const quarn_core::Node* route = find_node(p, id_of(node_kind::ROUTE, "ANY /users"));
  ASSERT_NE(route, nullptr);
  ASSERT_EQ(route->cells.size(), 1u);
  EXPECT_EQ(route->cells[0].kind, cell_type::ROUTE_METHOD);
  EXPECT_EQ(*route->cells[0].payload_text(), "ANY");
  EXPECT_EQ(route->confidence, Confidence::Medium);
  ASSERT_NE(p.nav.name(route->id), nullptr);
  EXPECT_EQ(*p.nav.name(route->id), "ANY /users");
  EXPECT_FALSE(p.nav.parent(route->id).has_value());
  EXPECT_TRUE(p.properties.empty());
}

// Even an empty source gives a MODULE node. Its short name is the part after the last separator,
// or the whole name when there is none, and an empty module name is accepted too.
TEST(KitExample, ModuleNodeComesFirstAndNamesItsLastSegment) {
  struct Case {
    const char* module_qname;
    const char* name;
  };
  for (const Case c : {Case{"a::b::c", "c"}, Case{"abc", "abc"}, Case{"", ""}}) {
    const FileParse p = parse("", c.module_qname);
    ASSERT_EQ(p.nodes.size(), 1u) << c.module_qname;
    const quarn_core::Node& module = p.nodes[0];
    EXPECT_EQ(module.id, id_of(node_kind::MODULE, c.module_qname));
    ASSERT_EQ(module.cells.size(), 2u);
    EXPECT_EQ(*cell_text(module, cell_type::CODE), "");
    EXPECT_EQ(*cell_text(module, cell_type::POSITION), R"({"file":"svc/main.go","start_line":0,"end_line":0})");
    const quarn_code_domain::NavEntry* entry = p.nav.find(module.id);
    // Asserted rather than expected, because the lines below dereference the entry.
    ASSERT_NE(entry, nullptr) << c.module_qname;
    ASSERT_NE(entry->name(), nullptr);
    ASSERT_NE(entry->qname(), nullptr);
    EXPECT_EQ(*entry->name(), c.name);
    EXPECT_EQ(*entry->qname(), c.module_qname);
    EXPECT_TRUE(p.edges.empty() && p.calls.empty() && p.unresolved.empty() && p.imports.empty());
  }
}

// The byte 0xFF cannot occur in UTF-8. It empties the code text of A, which contains it, while B
// keeps its own; the broken last line costs neither definition.
TEST(KitExample, TextsThatAreNotUtf8ReadAsEmptyAndNothingFails) {
  const FileParse p = parse("package main\nfunc A() { s := \"\xFF\" }\nfunc B() {}\n{{{ broken\n");
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION svc::main::A", "FUNCTION svc::main::B"}));
  EXPECT_EQ(*cell_text(p.nodes[0], cell_type::CODE), "");
  EXPECT_EQ(*cell_text(*find_node(p, id_of(node_kind::FUNCTION, "svc::main::A")), cell_type::CODE), "");
  EXPECT_EQ(*cell_text(*find_node(p, id_of(node_kind::FUNCTION, "svc::main::B")), cell_type::CODE), "func B() {}");
}

// ---- the pieces on their own ----

TEST(KitVocabulary, NamesTheGrammarLacksAreReported) {
  // A name the grammar lacks gives 0 instead of failing, and is kept in the order of lookup. The
  // Python grammar calls its functions function_definition; function_declaration is the name the
  // Go example uses.
  Vocabulary v(Grammar::Python);
  EXPECT_NE(v.symbol("function_definition"), 0);
  EXPECT_NE(v.keyword("def"), 0);
  EXPECT_NE(v.field("body"), 0);
  EXPECT_EQ(v.symbol("function_declaration"), 0);
  EXPECT_EQ(v.field("no_such_field"), 0);
  EXPECT_EQ(v.unknown(), (std::vector<std::string>{"function_declaration", "no_such_field"}));
}

TEST(KitVisitNested, RecursiveOrderOnAnExplicitStack) {
  // Item n has children 2n+1 and 2n+2 below 15: a recursive pre-order visit gives this order.
  std::vector<int> order;
  // The returned children are visited first to last, each with its whole subtree before the next:
  // after 1 come 3, 7 and 8, and only then 4.
  visit_nested(0, [&](int n) {
    order.push_back(n);
    return n < 7 ? std::vector<int>{2 * n + 1, 2 * n + 2} : std::vector<int>{};
  });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 7, 8, 4, 9, 10, 2, 5, 11, 12, 6, 13, 14}));

  int depth = 0;  // a chain far deeper than any call stack would allow
  // Each item has a single child, so the visit goes one level deeper a million times; a version
  // calling itself would need a frame for each.
  visit_nested(0, [&](int n) {
    depth = n;
    return n < 1'000'000 ? std::vector<int>{n + 1} : std::vector<int>{};
  });
  EXPECT_EQ(depth, 1'000'000);
}

// Paths are kept as written, relative ones included. The records are read through recorded(),
// while the File is still open.
TEST(KitFile, ModuleImportsComeFromTheFilesModule) {
  File f(FileInput{"", "svc/main.go", "svc::main", "", kRepo, Grammar::Go});
  f.add_module_import("net/http");
  f.add_module_import("./local");
  EXPECT_EQ(import_lines(f.recorded()), (Lines{"module net/http", "module ./local"}));
  for (const auto& i : f.recorded().imports) EXPECT_EQ(i.from_module, "svc::main");
}

// In (a) the only parenthesis is the subtree's first byte and does not count, so the answer is
// false. In f(a) it is the second byte, and ((c), h(d)) has more after its first, so both may hold
// a call.
TEST(KitMayHold, OnlyTheBytesPastASubtreesFirstCount) {
  // Go calls: a call's parenthesis follows its callee, so neither an argument list nor an
  // expression in parentheses holds a call unless one opens inside it.
  const std::string source = "package p\nvar x = f(a) + (b) + g((c), h(d))\n";
  const FileInput input{source, "p.go", "p", {}, kRepo, Grammar::Go};
  auto tree = parse_tree(input);
  ASSERT_TRUE(tree.ok());
  auto openings = quarn_scan::OccurrenceIndex::of_any_byte(source, "(");
  const auto node_of = [&](std::string_view text) {
    // Takes the first place the text occurs and the smallest named node covering it, so (a) gives
    // the argument list of f and (b) the parenthesised operand.
    const auto at = static_cast<std::uint32_t>(source.find(text));
    return ts_node_named_descendant_for_byte_range(tree->root(), at, at + static_cast<std::uint32_t>(text.size()));
  };
  for (const auto& [text, holds] : std::vector<std::pair<std::string_view, bool>>{
           {"f(a)", true}, {"(a)", false}, {"(b)", false}, {"((c), h(d))", true}, {"(c)", false}}) {
    EXPECT_EQ(may_hold(node_of(text), openings), holds) << text;
  }
  EXPECT_TRUE(may_hold(tree->root(), openings));
}

// Neither source contains an opening parenthesis, so the second answer is true because of the
// syntax error alone: the bytes of a broken subtree do not prove that no call stands in it.
TEST(KitMayHold, ASubtreeErrorRecoveryTouchedMayHoldAnything) {
  for (const auto& [source, holds] : std::vector<std::pair<std::string, bool>>{
           {"package p\nvar x = a + b\n", false},
           {"package p\nvar x = a +\n", true},  // broken: an operand is missing
       }) {
    const FileInput input{source, "p.go", "p", {}, kRepo, Grammar::Go};
    auto tree = parse_tree(input);
    ASSERT_TRUE(tree.ok());
    auto openings = quarn_scan::OccurrenceIndex::of_any_byte(source, "(");
    EXPECT_EQ(may_hold(tree->root(), openings), holds) << source;
  }
}

// One struct node serves for all the definitions here; the qualified names come from the scopes
// and the names passed in, not from the source.
TEST(KitScopes, DefinitionsInNestedScopes) {
  const FileInput input{"type A struct{}", "a.go", "svc::a", {}, kRepo, Grammar::Go};
  auto tree = parse_tree(input);
  ASSERT_TRUE(tree.ok());
  File f(input);
  f.add_module(tree->root());
  Scopes scopes(f);
  EXPECT_EQ(scopes.qname(Scopes::kFile), "svc::a");
  EXPECT_EQ(scopes.id(Scopes::kFile), f.module_id());
  EXPECT_TRUE(scopes.visits_inside(Scopes::kFile));

  // A chain of scopes, each defined inside the one before: inside the 16th, definitions are still
  // visited; inside the 17th, not.
  const TSNode node = ts_node_named_child(tree->root(), 0);
  std::size_t scope = Scopes::kFile;
  // Goes one level past the limit, so that both sides of it are checked.
  for (int depth = 1; depth <= kMaxDefinitionNesting + 1; ++depth) {
    const NodeId id = scopes.define(ScopedNode{node, tree->root(), TSNode{}, scope}, node_kind::CLASS, "S");
    scope = scopes.enter(scope, "S", id);
    EXPECT_EQ(scopes.visits_inside(scope), depth <= kMaxDefinitionNesting) << depth;
  }
  // Index 1 is the second scope entered, so its name carries two S segments after the module's.
  EXPECT_EQ(scopes.qname(1), "svc::a::S::S");
  EXPECT_EQ(scopes.id(1), id_of(node_kind::CLASS, "svc::a::S::S"));
  const FileParse p = std::move(f).finish();
  EXPECT_EQ(edge_lines(p).front(), "DEFINES svc::a -> svc::a::S");
  EXPECT_EQ(edge_lines(p)[1], "DEFINES svc::a::S -> svc::a::S::S");
  const std::string* inner_name = p.nav.name(id_of(node_kind::CLASS, "svc::a::S::S"));
  ASSERT_NE(inner_name, nullptr);
  EXPECT_EQ(*inner_name, "S");
  // The code text is that of the node passed to define, even though the definition was named S and
  // not A.
  EXPECT_EQ(*cell_text(p.nodes[1], cell_type::CODE), "type A struct{}");

  // Another edge category; a scope beside another is as deep as it.
  File g(input);
  g.add_module(tree->root());
  Scopes beside(g);
  const NodeId t = beside.define(ScopedNode{node, tree->root(), TSNode{}, Scopes::kFile}, node_kind::PACKAGE, "T",
                                 edge_category::CONTAINS);
  EXPECT_TRUE(beside.visits_inside(beside.enter(Scopes::kFile, "T", t)));
  EXPECT_EQ(edge_lines(std::move(g).finish()), Lines{"CONTAINS svc::a -> svc::a::T"});
}

TEST(KitReceiverText, LongReceiversAreCutBetweenCharacters) {
  // Exactly 128 bytes is still within the limit and comes back whole.
  const std::string short_text(128, 'a');
  EXPECT_EQ(receiver_text(short_text), short_text);
  // A two-byte character straddles byte 128: the cut falls before it.
  const std::string long_text = std::string(127, 'a') + "\xC3\xA9" + "tail";
  EXPECT_EQ(receiver_text(long_text), std::string(127, 'a'));
}

// The receiver of a method call read in Go, with "this" taken as the self word for the test.
TEST(KitMemberCall, SelfWordPlainNameOrComplexReceiver) {
  // 203 bytes long, so the last case below has to be cut to its first 128.
  const std::string long_receiver = "f(" + std::string(200, 'a') + ")";
  // The bare this has to stand before this.y, because node_of takes the first occurrence of a
  // text.
  const std::string source = "package p\nvar _ = this + x + this.y + g(1) + " + long_receiver + "\n";
  const FileInput input{source, "p.go", "p", {}, kRepo, Grammar::Go};
  auto tree = parse_tree(input);
  ASSERT_TRUE(tree.ok());
  const File f(input);
  const TSSymbol identifier = Vocabulary(Grammar::Go).symbol("identifier");
  const auto node_of = [&](std::string_view text) {
    const auto at = static_cast<std::uint32_t>(source.find(text));
    return ts_node_named_descendant_for_byte_range(tree->root(), at, at + static_cast<std::uint32_t>(text.size()));
  };
  for (const auto& [receiver, qualifier] : std::vector<std::pair<std::string_view, std::string>>{
           {"this", "Self(m)"},
           {"x", "Attr(x,m)"},
           {"this.y", "Complex(this.y,m)"},
           {"g(1)", "Complex(g(1),m)"},
           {long_receiver, "Complex(" + long_receiver.substr(0, 128) + ",m)"}}) {
    // The member name is passed in and need not occur in the source. Only the bare word this
    // counts as self; this.y is a selector and so becomes a complex receiver.
    EXPECT_EQ(qualifier_text(member_call(f, node_of(receiver), identifier, "m", "this")), qualifier) << receiver;
  }
}

// Starts from a sound parse and then damages it in three ways, each of which has to give one line.
TEST(KitTesting, InvariantBreaksNameEachFault) {
  FileParse p = parse("func F() {}\n");
  EXPECT_EQ(invariant_breaks(p), Lines{});
  p.nodes[1].cells.push_back(Cell::json(cell_type::POSITION, "{\"file\":"));
  // The target is a real node, so only the unknown source can be reported.
  p.edges.push_back(quarn_core::Edge{NodeId{7}, p.nodes[0].id, edge_category::CALLS, Confidence::Strong});
  // Swapping last puts F, with its broken cell, in front. The lines still follow the order of the
  // checks: first node, cells, edges.
  std::swap(p.nodes[0], p.nodes[1]);
  EXPECT_EQ(invariant_breaks(p),
            (Lines{"the first node is no MODULE", "cell is no JSON: {\"file\":", "edge from 7 of no node"}));
}

}  // namespace
}  // namespace quarn_kit
