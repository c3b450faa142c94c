/*
 * Checks how calls and references written as names become edges. The tests build a small graph
 * with FileBuilder, merge it and fill its symbol table, then hand sites to resolve_calls or
 * references to resolve_refs. What resolves is expected as an edge; in the tests that inspect the
 * leftovers, the rest is expected back in graph.calls or graph.unresolved. Resolving changes the
 * graph, so the table-driven tests give each row a new graph or a copy. GlobalNames is made from
 * the symbol table and so has to come after it.
 */
#include "graph/resolve.h"

#include <gtest/gtest.h>

#include "graph/merge.h"
#include "graph/tests/fixture.h"

namespace quarn_graph::testing {
namespace {

// The graph of the file `f` builds, with its symbol table.
Quarn graph_of(const FileBuilder& f) {
  // Merging comes first because the symbol table is built from the merged graph.
  Quarn graph = merge_parses(kRepo, {f.parse}).graph;
  build_symbol_table(graph);
  return graph;
}

// app::main imports from lib; pkg::mod sits in package pkg; Lone is a class outside every module.
Quarn make_world() {
  // Names are repeated on purpose. "send" is a method of both Svc and Client while "handle"
  // belongs to Client alone, and Dup is declared in both lib and other. That gives the tests one
  // unique and one ambiguous name for methods as well as for types.
  FileBuilder f;
  const NodeId main = f.module("app::main");
  f.node(kind::FUNCTION, "app::main::helper", main);
  f.node(kind::FUNCTION, "app::main::shadow", main);
  f.node(kind::FUNCTION, "app::main::caller", main);
  const NodeId svc = f.node(kind::CLASS, "app::main::Svc", main);
  f.node(kind::METHOD, "app::main::Svc::start", svc);
  f.node(kind::METHOD, "app::main::Svc::send", svc);
  const NodeId pkg = f.node(kind::PACKAGE, "pkg");
  const NodeId pkg_mod = f.node(kind::MODULE, "pkg::mod", pkg);
  // The parent is the package, not pkg::mod, so this function is reached from pkg::mod::f only by
  // a lookup that goes on to the package.
  f.node(kind::FUNCTION, "pkg::shared", pkg);
  f.node(kind::FUNCTION, "pkg::mod::f", pkg_mod);
  const NodeId lib = f.module("lib");
  f.node(kind::FUNCTION, "lib::tool", lib);
  f.node(kind::CLASS, "lib::Base", lib);
  f.node(kind::INTERFACE, "lib::Dup", lib);
  const NodeId client = f.node(kind::CLASS, "lib::Client", lib);
  f.node(kind::METHOD, "lib::Client::send", client);
  f.node(kind::METHOD, "lib::Client::handle", client);
  const NodeId other = f.module("other");
  f.node(kind::INTERFACE, "other::Dup", other);
  // Module and function have the same last segment, so a binding to the module can be meant as the
  // function inside it.
  const NodeId poll_fn = f.module("fut::poll_fn");
  f.node(kind::FUNCTION, "fut::poll_fn::poll_fn", poll_fn);
  const NodeId lone = f.node(kind::CLASS, "Lone");
  f.node(kind::METHOD, "Lone::run", lone);

  Quarn graph = graph_of(f);
  // The bindings are entered by hand and for app::main alone; a lookup from pkg::mod sees none of
  // them.
  NameMap& bindings = graph.symbols.import_bindings[main];
  bindings["lib"] = lib;
  bindings["Client"] = client;
  // app::main also has its own function "shadow". Binding the name to lib::tool makes the two
  // possible answers differ, which shows which one is taken first.
  bindings["shadow"] = id_of(kind::FUNCTION, "lib::tool");
  bindings["fn_bound"] = id_of(kind::FUNCTION, "lib::tool");
  bindings["pkg"] = pkg;
  bindings["poll_fn"] = poll_fn;
  // No function is called "aliased", so this binding can lead to the function only through the
  // module's own name.
  bindings["aliased"] = poll_fn;
  return graph;
}

struct CallCase {
  const char* label;
  NodeId caller;
  CallQualifier qualifier;
  std::string target;  // qname of the callee; empty when the call stays unresolved
};

// A bare name is looked up in the import bindings, then among the members of the caller's module,
// then in its package. If it is bound to a module, a function of the name used comes first, then
// one of the module's own name, then the module itself: "poll_fn" stops at the first, "aliased" at
// the second, "lib" at the third. An attribute needs a base bound to a module or class, so
// "helper", a mere member, leads nowhere.
TEST(ResolveCallsTest, EachQualifierFindsItsTarget) {
  const NodeId main = id_of(kind::MODULE, "app::main");
  const NodeId caller = id_of(kind::FUNCTION, "app::main::caller");
  const NodeId start = id_of(kind::METHOD, "app::main::Svc::start");
  const CallCase cases[] = {
      {"binding before member", caller, Bare{"shadow"}, "lib::tool"},
      {"member of the module", caller, Bare{"helper"}, "app::main::helper"},
      {"the module itself calls", main, Bare{"helper"}, "app::main::helper"},
      {"member of the package", id_of(kind::FUNCTION, "pkg::mod::f"), Bare{"shared"}, "pkg::shared"},
      {"unknown bare name", caller, Bare{"nowhere"}, ""},
      {"a bound module's function of the name", caller, Bare{"poll_fn"}, "fut::poll_fn::poll_fn"},
      {"a bound module's function of its own name", caller, Bare{"aliased"}, "fut::poll_fn::poll_fn"},
      {"a bound module without either", caller, Bare{"lib"}, "lib"},
      {"method of the own class", start, SelfMethod{"send"}, "app::main::Svc::send"},
      {"self outside a class", caller, SelfMethod{"send"}, ""},
      {"no module above the caller", id_of(kind::METHOD, "Lone::run"), SelfMethod{"run"}, ""},
      {"attribute of a bound module", caller, Attribute{"lib", "tool"}, "lib::tool"},
      {"attribute of a bound class", caller, Attribute{"Client", "send"}, "lib::Client::send"},
      {"attribute of a bound function", caller, Attribute{"fn_bound", "x"}, ""},
      {"attribute of a bound package", caller, Attribute{"pkg", "shared"}, ""},
      {"attribute of an unbound base", caller, Attribute{"helper", "x"}, ""},
      {"super", start, SuperMethod{"start"}, ""},
      {"complex receiver", caller, ComplexReceiver{"a().b", "tool"}, ""},
  };
  for (const CallCase& c : cases) {
    // resolve_calls adds to the graph it is given. With a shared graph, the edges and leftover
    // calls of earlier rows would break the counts below.
    Quarn graph = make_world();
    const CallSite site{c.caller, c.qualifier};
    resolve_calls(graph, {site});
    if (c.target.empty()) {
      EXPECT_TRUE(graph.edges.empty()) << c.label;
      // A site without a target is kept unchanged, so its caller and qualifier are still there
      // afterwards.
      EXPECT_EQ(graph.calls, std::vector<CallSite>{site}) << c.label;
    } else {
      ASSERT_EQ(graph.edges.size(), 1u) << c.label;
      // The target is copied from the edge itself, so this comparison covers the caller, category
      // and confidence. The target is checked by qname two lines further down. The ASSERT above
      // has to come first, since edges[0] is read here.
      const Edge expected{c.caller, graph.edges[0].to, category::CALLS, Confidence::Strong};
      EXPECT_EQ(graph.edges[0], expected) << c.label;
      EXPECT_EQ(qname_of(graph, graph.edges[0].to), c.target) << c.label;
      EXPECT_TRUE(graph.calls.empty()) << c.label;
    }
  }
}

// Of the four sites the two "helper" calls give two equal edges, which are not merged into one,
// and "x" and "y" stay behind in that order.
TEST(ResolveCallsTest, EverySiteGivesOneEdgeOrOneCopyInOrder) {
  Quarn graph = make_world();
  const NodeId caller = id_of(kind::FUNCTION, "app::main::caller");
  const std::vector<CallSite> sites = {
      {caller, Bare{"helper"}}, {caller, Bare{"x"}}, {caller, Bare{"helper"}}, {caller, Bare{"y"}}};
  resolve_calls(graph, sites);
  EXPECT_EQ(edges_of(graph, category::CALLS),
            (std::vector<std::string>{"app::main::caller -> app::main::helper", "app::main::caller -> app::main::helper"}));
  EXPECT_EQ(graph.calls, (std::vector<CallSite>{sites[1], sites[3]}));
  // "helper" resolves again, and "y" and "x" are added behind the earlier "x" and "y", giving x,
  // y, y, x.
  resolve_calls(graph, {sites[3], sites[0], sites[1]});  // appended after the ones left before
  EXPECT_EQ(graph.calls, (std::vector<CallSite>{sites[1], sites[3], sites[3], sites[1]}));
}

struct RefCase {
  const char* label;
  const char* from_module;
  CallQualifier qualifier;
  std::uint32_t category;
  std::string target;  // empty when the reference stays unresolved
};

// A bare reference tries the bindings and the module's members, and some categories then accept a
// name declared once in the graph. Base, unbound in app::main, is found for INHERITS_FROM and
// INJECTS but not for USES. The kind must fit as well: the function tool can be a handler but not
// a base. HANDLED_BY also accepts a method name that a single class has, so router.handle finds
// Client's method while router.send, present in two classes, stays open. Unlike a call, a
// reference does not go on to the package.
TEST(ResolveRefsTest, EachQualifierAndCategoryFindsItsTarget) {
  const RefCase cases[] = {
      {"bound name", "app::main", Bare{"Client"}, category::USES, "lib::Client"},
      {"member of the module", "app::main", Bare{"helper"}, category::RETURNS_TYPE, "app::main::helper"},
      {"unique in the graph, inheritance", "app::main", Bare{"Base"}, category::INHERITS_FROM, "lib::Base"},
      {"unique in the graph, injection", "app::main", Bare{"Base"}, category::INJECTS, "lib::Base"},
      {"unique in the graph, plain use", "app::main", Bare{"Base"}, category::USES, ""},
      // Python's class Terminal(str), where only locale.py declares a function str
      {"unique in the graph, a function is no base", "app::main", Bare{"tool"}, category::INHERITS_FROM, ""},
      {"unique in the graph, a handler function", "app::main", Bare{"tool"}, category::HANDLED_BY, "lib::tool"},
      // Python's self.sock = socket.socket(...)
      {"bound to a module, its member of the name", "app::main", Bare{"poll_fn"}, category::USES,
       "fut::poll_fn::poll_fn"},
      {"bound to a module without one", "app::main", Bare{"lib"}, category::USES, "lib"},
      {"two declarations of a name", "app::main", Bare{"Dup"}, category::IMPLEMENTS, ""},
      {"no package step", "pkg::mod", Bare{"shared"}, category::USES, ""},
      {"attribute of a bound module", "app::main", Attribute{"lib", "tool"}, category::USES, "lib::tool"},
      {"attribute of a bound class", "app::main", Attribute{"Client", "handle"}, category::HANDLED_BY,
       "lib::Client::handle"},
      {"handler method unique over classes", "app::main", Attribute{"router", "handle"}, category::HANDLED_BY,
       "lib::Client::handle"},
      {"handler method in two classes", "app::main", Attribute{"router", "send"}, category::HANDLED_BY, ""},
      {"method name alone for another category", "app::main", Attribute{"router", "handle"}, category::USES, ""},
      {"self", "app::main", SelfMethod{"send"}, category::USES, ""},
      {"super", "app::main", SuperMethod{"send"}, category::HANDLED_BY, ""},
      {"complex receiver", "app::main", ComplexReceiver{"a.b", "tool"}, category::USES, ""},
  };
  for (const RefCase& c : cases) {
    Quarn graph = make_world();
    // The names are taken from this row's own graph and must be ready before resolve_refs runs.
    const GlobalNames names(graph.symbols);
    // The reference starts in lib; the module named by the front end decides where names are looked up.
    const UnresolvedRef ref{id_of(kind::FUNCTION, "lib::tool"), id_of(kind::MODULE, c.from_module), c.qualifier,
                            c.category};
    resolve_refs(graph, {ref}, names);
    if (c.target.empty()) {
      EXPECT_TRUE(graph.edges.empty()) << c.label;
      // The whole reference is kept, including its module and category, not just the name.
      EXPECT_EQ(graph.unresolved, std::vector<UnresolvedRef>{ref}) << c.label;
    } else {
      ASSERT_EQ(graph.edges.size(), 1u) << c.label;
      const Edge expected{ref.from, graph.edges[0].to, c.category, Confidence::Strong};
      EXPECT_EQ(graph.edges[0], expected) << c.label;
      EXPECT_EQ(qname_of(graph, graph.edges[0].to), c.target) << c.label;
      EXPECT_TRUE(graph.unresolved.empty()) << c.label;
    }
  }
}

// Resolved against `world`, the reference `ref` makes one edge, which ends at `target`; none when
// `target` is empty.
void expect_resolved_to(Quarn world, const UnresolvedRef& ref, const std::string& target, const char* label) {
  // `world` is a copy, so the new edge does not reach the caller's graph and one world can serve
  // many rows. The names are built from the copy, the same graph that is then resolved.
  const GlobalNames names(world.symbols);
  resolve_refs(world, {ref}, names);
  if (target.empty()) {
    EXPECT_TRUE(world.edges.empty()) << label;
    return;
  }
  // A failed ASSERT returns from this helper only, so the calling test goes on with its next row.
  ASSERT_EQ(world.edges.size(), 1u) << label;
  EXPECT_EQ(qname_of(world, world.edges[0].to), target) << label;
}

// Inside a type, a name its declaration or an enclosing one gives a nested type means that type before
// any declaration the graph holds once (java.util.regex.Pattern's nodes extend Pattern.Node, not the
// one top-level interface Node of the library); a type's own nested types are no bases of it, and a
// handler names no type.
TEST(ResolveRefsTest, ANameOfANestedTypeMeansItInsideItsOwner) {
  // Three types are called Node: lib::Node at the top level and one nested in each of Pattern and
  // Other. The nested ones do not make the name ambiguous, since lib::Node is still expected where
  // no nested type applies.
  FileBuilder f;
  const NodeId lib = f.module("lib");
  f.node(kind::INTERFACE, "lib::Node", lib);
  const NodeId pat = f.module("pat");
  const NodeId pattern = f.node(kind::CLASS, "pat::Pattern", pat);
  f.node(kind::CLASS, "pat::Pattern::Node", pattern);
  const NodeId property = f.node(kind::CLASS, "pat::Pattern::CharProperty", pattern);
  // A constructor has the name of its class, which gives the rows a starting point that is a
  // method instead of a type.
  f.node(kind::METHOD, "pat::Pattern::CharProperty::CharProperty", property);
  f.node(kind::CLASS, "pat::Pattern::CharProperty::Inner", property);
  const NodeId other = f.node(kind::CLASS, "pat::Other", pat);
  f.node(kind::CLASS, "pat::Other::Node", other);
  const Quarn world = graph_of(f);

  struct Case {
    const char* label;
    NodeKindId from_kind;
    const char* from;
    std::uint32_t category;
    std::string target;  // empty when the reference stays unresolved
  };
  // The search goes outwards through the owners. Inner has no Node, nor has CharProperty, but
  // Pattern has. Starting at Pattern::Node, that step finds the type itself, which cannot be its
  // own base, so the search falls back to lib::Node. Other skips its own nested Node as a base but
  // accepts it as an injected dependency. USES finds nothing because the module pat has no direct
  // member Node, and HANDLED_BY passes over the nested types to lib::Node.
  const Case cases[] = {
      {"a sibling", kind::CLASS, "pat::Pattern::CharProperty", category::INHERITS_FROM, "pat::Pattern::Node"},
      {"a type two levels out", kind::CLASS, "pat::Pattern::CharProperty::Inner", category::IMPLEMENTS,
       "pat::Pattern::Node"},
      {"from a method", kind::METHOD, "pat::Pattern::CharProperty::CharProperty", category::INJECTS,
       "pat::Pattern::Node"},
      {"the type names itself", kind::CLASS, "pat::Pattern::Node", category::INHERITS_FROM, "lib::Node"},
      {"a type of its own is no base of it", kind::CLASS, "pat::Other", category::INHERITS_FROM, "lib::Node"},
      {"a type of its own, injected", kind::CLASS, "pat::Other", category::INJECTS, "pat::Other::Node"},
      {"a category resolved in the module only", kind::CLASS, "pat::Pattern::CharProperty", category::USES, ""},
      {"a handler names a function", kind::CLASS, "pat::Pattern::CharProperty", category::HANDLED_BY, "lib::Node"},
  };
  for (const Case& c : cases) {
    // Name and module are the same in each row; only the starting node and the category vary.
    expect_resolved_to(world, UnresolvedRef{id_of(c.from_kind, c.from), pat, Bare{"Node"}, c.category}, c.target,
                       c.label);
  }
}

// A base of a type's own name is another type of that name, in another package or of another arity,
// never the type itself; what else the name means still counts.
TEST(ResolveRefsTest, NoTypeIsItsOwnBase) {
  // FtpClient is a direct member of its module, so an ordinary lookup of that name from inside the
  // class leads back to the class.
  FileBuilder f;
  const NodeId impl = f.module("impl");
  f.node(kind::CLASS, "impl::FtpClient", impl);
  f.node(kind::CLASS, "impl::Holder", impl);
  const Quarn world = graph_of(f);
  const NodeId ftp = id_of(kind::CLASS, "impl::FtpClient");
  expect_resolved_to(world, UnresolvedRef{ftp, impl, Bare{"FtpClient"}, category::INHERITS_FROM}, "", "a base");
  expect_resolved_to(world, UnresolvedRef{ftp, impl, Bare{"FtpClient"}, category::IMPLEMENTS}, "", "an interface");
  // The ban covers bases only: a class may take another object of its own type, so the edge from
  // FtpClient to itself is expected here.
  expect_resolved_to(world, UnresolvedRef{ftp, impl, Bare{"FtpClient"}, category::INJECTS}, "impl::FtpClient",
                     "an injected dependency of its own type");
  // Holder is found in the same module by the same category, which shows that the empty results
  // above come from the self-reference and not from a failed lookup.
  expect_resolved_to(world, UnresolvedRef{ftp, impl, Bare{"Holder"}, category::INHERITS_FROM}, "impl::Holder",
                     "another type");
}

// C#'s TimeoutController(DelayType delayType, PlayerLoopTiming timing): a controller by its name, whose
// constructor takes enums.
TEST(ResolveRefsTest, AnEnumIsNoInjectedDependency) {
  // All three types are members of the module tasks, so each name can be found there. What differs
  // between the checks is the kind of the target and the category.
  FileBuilder f;
  const NodeId tasks = f.module("tasks");
  const NodeId controller = f.node(kind::CLASS, "tasks::TimeoutController", tasks);
  f.node(kind::ENUM, "tasks::DelayType", tasks);
  f.node(kind::INTERFACE, "tasks::ITimer", tasks);
  const Quarn world = graph_of(f);
  expect_resolved_to(world, UnresolvedRef{controller, tasks, Bare{"DelayType"}, category::INJECTS}, "", "an enum");
  expect_resolved_to(world, UnresolvedRef{controller, tasks, Bare{"ITimer"}, category::INJECTS}, "tasks::ITimer",
                     "an interface");
  // The same enum resolves for USES, so it is INJECTS that turns it down, not the lookup of the
  // name.
  expect_resolved_to(world, UnresolvedRef{controller, tasks, Bare{"DelayType"}, category::USES}, "tasks::DelayType",
                     "an enum used");
}

// A base named through its owner (`implements Huffman.Writer`) is the owner's member, never the one
// top-level type of the simple name (java.io.Writer).
TEST(ResolveRefsTest, ATypeNamedThroughItsOwnerIsTheOwnersMember) {
  // Writer exists three times: io::Writer at the top level, one inside Huffman and one inside
  // QuickHuffman. Picking the wrong rule would therefore give a different target, not an empty
  // one.
  FileBuilder f;
  const NodeId io = f.module("io");
  f.node(kind::CLASS, "io::Writer", io);
  const NodeId hp = f.module("hp");
  const NodeId huffman = f.node(kind::INTERFACE, "hp::Huffman", hp);
  f.node(kind::INTERFACE, "hp::Huffman::Writer", huffman);
  f.node(kind::CLASS, "hp::Codec", hp);
  const NodeId quick = f.module("quick");
  const NodeId outer = f.node(kind::CLASS, "quick::QuickHuffman", quick);
  f.node(kind::CLASS, "quick::QuickHuffman::Writer", outer);
  const Quarn world = graph_of(f);

  struct Case {
    const char* label;
    Attribute named;
    std::uint32_t category;
    std::string target;  // empty when the reference stays unresolved
  };
  // The owner is looked up first and the member inside it. Codec has no Writer and Missing does
  // not exist, and both stay unresolved instead of falling back to io::Writer. For USES the owner
  // would have to be known in the module quick, which neither declares nor imports Huffman.
  const Case cases[] = {
      {"the owner's member", Attribute{"Huffman", "Writer"}, category::IMPLEMENTS, "hp::Huffman::Writer"},
      {"injected", Attribute{"Huffman", "Writer"}, category::INJECTS, "hp::Huffman::Writer"},
      {"an owner without it", Attribute{"Codec", "Writer"}, category::IMPLEMENTS, ""},
      {"an owner the graph lacks", Attribute{"Missing", "Writer"}, category::INHERITS_FROM, ""},
      {"a category resolved in the module only", Attribute{"Huffman", "Writer"}, category::USES, ""},
  };
  // The referring type is itself called Writer and sits in another owner, so a lookup by the
  // simple name alone would meet the type itself before Huffman's member.
  const NodeId writer = id_of(kind::CLASS, "quick::QuickHuffman::Writer");
  for (const Case& c : cases) {
    expect_resolved_to(world, UnresolvedRef{writer, quick, c.named, c.category}, c.target, c.label);
  }
}

}  // namespace
}  // namespace quarn_graph::testing
