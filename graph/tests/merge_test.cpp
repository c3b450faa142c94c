/*
 * Checks how the parses of single files become one graph, and how names and enclosing scopes are
 * then looked up in it. Parses are written by hand or grown with FileBuilder, merge_parses joins
 * them in the order given, and build_symbol_table then fills the symbols that the merge leaves
 * empty. GlobalNames is built from those symbols, so it comes last in that chain. The walks to an
 * enclosing scope need none of this and read a CodeNav directly.
 */
#include "graph/merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "graph/tests/fixture.h"

namespace quarn_graph::testing {
namespace {

using quarn_core::Cell;

// Node x turns up three times across two files. The first sighting fixes its place and confidence,
// and later ones only add cells: the second one's repo 7 and Strong confidence leave no trace,
// while its cell "b" is kept.
TEST(MergeParsesTest, OneNodePerIdWithFirstConfidenceAndAllCells) {
  const NodeId x = id_of(kind::FUNCTION, "m::x");
  const NodeId y = id_of(kind::FUNCTION, "m::y");
  const NodeId m = id_of(kind::MODULE, "m");
  FileParse first;
  first.nodes = {Node{x, kRepo, Confidence::Medium, {Cell::text(1, "a")}}};
  first.edges = {Edge{m, x, category::DEFINES, Confidence::Strong}};
  first.calls = {CallSite{x, Bare{"f"}}};
  first.properties = {x};
  FileParse second;
  // y leads the second file, but x already has its place from the first, so the merged order is x,
  // y: first appearance over the whole file list.
  second.nodes = {Node{y, kRepo, Confidence::Strong, {}},
                  Node{x, RepoId{7}, Confidence::Strong, {Cell::text(1, "b")}},
                  Node{x, kRepo, Confidence::Weak, {Cell::text(2, "c")}}};
  second.edges = first.edges;
  second.calls = {CallSite{y, Bare{"g"}}};
  second.properties = {y};

  const MergedParses merged = merge_parses(kRepo, {first, second});

  ASSERT_EQ(merged.graph.nodes.size(), 2u);
  const Node& merged_x = merged.graph.nodes[0];
  EXPECT_EQ(merged_x.id, x);
  EXPECT_EQ(merged_x.repo, kRepo);
  EXPECT_EQ(merged_x.confidence, Confidence::Medium);
  EXPECT_EQ(merged_x.cells, (std::vector<Cell>{Cell::text(1, "a"), Cell::text(1, "b"), Cell::text(2, "c")}));
  EXPECT_EQ(merged.graph.nodes[1].id, y);
  EXPECT_EQ(merged.graph.edges.size(), 2u);  // never deduplicated
  EXPECT_EQ(merged.calls, (std::vector<CallSite>{CallSite{x, Bare{"f"}}, CallSite{y, Bare{"g"}}}));
  EXPECT_EQ(merged.graph.properties, (NodeSet{x, y}));
  // Call sites come back beside the graph, in merged.calls, and the symbol table stays empty, so a
  // caller who needs names has to run build_symbol_table afterwards.
  EXPECT_TRUE(merged.graph.calls.empty());
  EXPECT_EQ(merged.graph.symbols, SymbolTable{});
}

TEST(MergeParsesTest, LaterFileWinsNavigationAndChildrenListsConcatenate) {
  FileBuilder a;
  const NodeId pa = a.module("pa");
  const NodeId x = a.node(kind::CLASS, "x", pa);
  FileBuilder b;
  const NodeId pb = b.module("pb");
  // Recording with a parent also appends the node to that parent's children list, so this call
  // both moves x under pb and lists it there. c then moves it back under pa.
  b.parse.nav.record(x, "renamed", "x", kind::CLASS, pb);
  FileBuilder c;
  c.parse.nav.record(x, "renamed", "x", kind::CLASS, pa);

  const MergedParses merged = merge_parses(kRepo, {a.parse, b.parse, c.parse});
  const CodeNav& nav = merged.graph.nav;

  ASSERT_NE(nav.name(x), nullptr);
  EXPECT_EQ(*nav.name(x), "renamed");
  EXPECT_EQ(nav.parent(x), pa);
  ASSERT_NE(nav.children(pa), nullptr);
  // Joining the lists drops neither repeats nor stale entries: pa gets x from a and again from c,
  // and pb keeps x although x's parent is pa by now. Code that reads a children list must not
  // assume that a child occurs once or points back to that parent.
  EXPECT_EQ(*nav.children(pa), (std::vector<NodeId>{x, x}));
  ASSERT_NE(nav.children(pb), nullptr);
  EXPECT_EQ(*nav.children(pb), (std::vector<NodeId>{x}));
}

// Call sites read as one sequence however they were gathered: empty lists add nothing, and equality
// ignores where one list ends.
TEST(CallSitesTest, ListsReadAsOneSequence) {
  const NodeId f = id_of(kind::FUNCTION, "m::f");
  const std::vector<CallSite> sites = {CallSite{f, Bare{"a"}}, CallSite{f, Bare{"b"}}, CallSite{f, Bare{"c"}},
                                       CallSite{f, Bare{"d"}}};
  CallSites gathered;
  gathered.append({sites[0], sites[1]});
  gathered.append({});
  gathered.append({sites[2]});
  gathered.push_back(sites[3]);

  EXPECT_EQ(gathered.size(), 4u);
  EXPECT_EQ(std::vector<CallSite>(gathered.begin(), gathered.end()), sites);
  EXPECT_EQ(gathered, CallSites(sites));
  EXPECT_NE(gathered, (CallSites{sites[0], sites[1], sites[2]}));
  // The same four sites with the last two swapped: equality has to respect order, not just size
  // and content.
  EXPECT_NE(gathered, (CallSites{sites[0], sites[1], sites[3], sites[2]}));
  // Taking the lists out shows how the sites were stored: the two non-empty appends made a list
  // each, the empty one made none, and push_back extended the last, which gives {a, b} and {c, d}.
  // The object must then read as an empty sequence.
  const std::vector<CallSites::List> lists = std::move(gathered).take_lists();
  EXPECT_EQ(lists, (std::vector<CallSites::List>{{sites[0], sites[1]}, {sites[2], sites[3]}}));
  EXPECT_TRUE(gathered.empty());
  EXPECT_EQ(gathered.begin(), gathered.end());
}

// Without files the repository can only come from the argument, so the result equals a default
// Quarn with just its repo set.
TEST(MergeParsesTest, NoFilesGiveAnEmptyGraphOfTheRepository) {
  const MergedParses merged = merge_parses(kRepo, {});
  Quarn empty;
  empty.repo = kRepo;
  EXPECT_EQ(merged.graph, empty);
  EXPECT_TRUE(merged.imports.empty() && merged.calls.empty() && merged.refs.empty());
}

// The symbol table as readable text: owner qname -> {name -> member qname}.
using Table = std::map<std::string, std::map<std::string, std::string>>;
Table readable(const Quarn& graph, const NodeMap<NameMap>& maps) {
  Table out;
  for (const auto& [owner, members] : maps) {
    // Indexing creates the row even when the owner has no members. That keeps an owner with an
    // empty map apart from one without an entry, a difference the class_methods check depends on.
    auto& row = out[qname_of(graph, owner)];
    for (const auto& [name, id] : members) row[name] = qname_of(graph, id);
  }
  return out;
}

TEST(SymbolTableTest, ModulesMembersAndMethods) {
  FileBuilder f;
  const NodeId pkg = f.node(kind::PACKAGE, "pkg");
  const NodeId util = f.node(kind::MODULE, "pkg::util", pkg);
  f.node(kind::FUNCTION, "pkg::util::run", util);
  f.node(kind::STATE_VAR, "pkg::util::LIMIT", util);
  const NodeId worker = f.node(kind::CLASS, "pkg::util::Worker", util);
  f.node(kind::METHOD, "pkg::util::Worker::run", worker);
  f.node(kind::ATTRIBUTE, "pkg::util::Worker::state", worker);
  // A second method with its own qname and id but again the name "run", so both claim the same key
  // in Worker's map.
  f.parse.nav.record(id_of(kind::METHOD, "pkg::util::Worker::run2"), "run", "pkg::util::Worker::run2",
                     kind::METHOD, worker);
  const NodeId record = f.node(kind::CLASS, "pkg::util::Record", util);
  f.node(kind::ATTRIBUTE, "pkg::util::Record::field", record);
  f.node(kind::STRUCT, "pkg::util::Empty", util);
  const NodeId fn = f.node(kind::FUNCTION, "pkg::util::outer", util);
  f.node(kind::FUNCTION, "pkg::util::outer::inner", fn);
  // A children list alone must not make an owner. The id was made with the MODULE kind, but the
  // entry carries no kind, so ghost appears in neither modules nor module_members.
  f.parse.nav.entry(id_of(kind::MODULE, "ghost")).children_list().push_back(fn);  // no kind entry

  Quarn graph = merge_parses(kRepo, {f.parse}).graph;
  build_symbol_table(graph);

  EXPECT_EQ(graph.symbols.modules, (NameMap{{"pkg::util", util}}));  // packages are no modules
  EXPECT_EQ(readable(graph, graph.symbols.module_members),
            (Table{{"pkg", {{"util", "pkg::util"}}},
                   {"pkg::util",
                    {{"run", "pkg::util::run"},
                     {"LIMIT", "pkg::util::LIMIT"},
                     {"Worker", "pkg::util::Worker"},
                     {"Record", "pkg::util::Record"},
                     {"Empty", "pkg::util::Empty"},
                     {"outer", "pkg::util::outer"}}}}));
  // The later of two methods named run wins; a class with fields only has an empty map; a struct
  // without children has no entry.
  EXPECT_EQ(readable(graph, graph.symbols.class_methods),
            (Table{{"pkg::util::Worker", {{"run", "pkg::util::Worker::run2"}}}, {"pkg::util::Record", {}}}));
  EXPECT_TRUE(graph.symbols.import_bindings.empty());
}

// A code declaration beats a marker in either order, a later marker replaces an earlier one, and
// nodes for things the file reaches are no members even when nothing else has their name. For
// "useAuth" the sequence hook, component, config key therefore ends at the component.
TEST(SymbolTableTest, FrameworkMarkerNeverDisplacesACodeDeclaration) {
  FileBuilder f;
  const NodeId m = f.module("app");
  f.node(kind::FUNCTION, "app::login", m);
  f.node(kind::ROUTE, "app::login#route", m);
  // The qname suffix keeps the two nodes apart, and the plain name set here makes both compete for
  // the key "login".
  f.parse.nav.entry(id_of(kind::ROUTE, "app::login#route")).set_name("login");
  f.node(kind::SERVICE, "app::Billing", m);  // marker first, declaration after: the declaration
  f.node(kind::CLASS, "app::Billing#class", m);
  f.parse.nav.entry(id_of(kind::CLASS, "app::Billing#class")).set_name("Billing");
  f.node(kind::HOOK, "app::useAuth", m);  // markers alone still count as members
  f.node(kind::COMPONENT, "app::useAuth#component", m);
  f.parse.nav.entry(id_of(kind::COMPONENT, "app::useAuth#component")).set_name("useAuth");
  // ... but no node naming what the file reaches (a table, a key, an event) does.
  f.node(kind::CONFIG_KEY, "app::useAuth#config", m);
  f.parse.nav.entry(id_of(kind::CONFIG_KEY, "app::useAuth#config")).set_name("useAuth");
  f.node(kind::DATA_ENTITY, "app::object", m);
  f.node(kind::EVENT_HANDLER, "app::error", m);

  Quarn graph = merge_parses(kRepo, {f.parse}).graph;
  build_symbol_table(graph);

  const NameMap& members = graph.symbols.module_members.at(m);
  EXPECT_EQ(members.at("login"), id_of(kind::FUNCTION, "app::login"));
  EXPECT_EQ(members.at("Billing"), id_of(kind::CLASS, "app::Billing#class"));
  EXPECT_EQ(members.at("useAuth"), id_of(kind::COMPONENT, "app::useAuth#component"));
  EXPECT_FALSE(members.contains("object"));
  EXPECT_FALSE(members.contains("error"));
}

// C: `static inline enum wbt_flags wbt_flags(struct request *rq)` beside the header's enum, read after it;
// Go: a method of another file's type, declared after a function of its name.
TEST(SymbolTableTest, AFunctionHidesAStructEnumOrMethodOfItsName) {
  // wbt_flags has the function first and rq_wb has it last, and the function wins both times, so
  // kind decides here and not position.
  FileBuilder f;
  const NodeId m = f.module("blk_wbt");
  f.node(kind::FUNCTION, "blk_wbt::wbt_flags", m);
  f.node(kind::ENUM, "blk_wbt::wbt_flags", m);
  f.node(kind::STRUCT, "blk_wbt::rq_wb", m);
  f.node(kind::FUNCTION, "blk_wbt::rq_wb", m);
  f.node(kind::FUNCTION, "blk_wbt::Rebound", m);  // any other kind still replaces a function
  f.node(kind::CLASS, "blk_wbt::Rebound", m);
  f.node(kind::FUNCTION, "blk_wbt::flush", m);
  // The qname runs through Queue but the parent is the module, so the method lands among the
  // module's members and meets the function under the name "flush".
  f.node(kind::METHOD, "blk_wbt::Queue::flush", m);

  Quarn graph = merge_parses(kRepo, {f.parse}).graph;
  build_symbol_table(graph);

  const NameMap& members = graph.symbols.module_members.at(m);
  EXPECT_EQ(members.at("wbt_flags"), id_of(kind::FUNCTION, "blk_wbt::wbt_flags"));
  EXPECT_EQ(members.at("rq_wb"), id_of(kind::FUNCTION, "blk_wbt::rq_wb"));
  EXPECT_EQ(members.at("Rebound"), id_of(kind::CLASS, "blk_wbt::Rebound"));
  EXPECT_EQ(members.at("flush"), id_of(kind::FUNCTION, "blk_wbt::flush"));
}

TEST(SymbolTableTest, ModuleQnameOfTwoIdsKeepsTheLowerIdWhateverTheOrder) {
  FileBuilder f;
  const NodeId one = f.module("dup");
  const NodeId two = NodeId::from_parts("code", RepoId{1}, kind::MODULE, "dup");
  f.parse.nav.record(two, "dup", "dup", kind::MODULE);
  Quarn graph = merge_parses(kRepo, {f.parse}).graph;
  build_symbol_table(graph);
  // The test does not know which id is lower, hence std::min. Choosing by id instead of by arrival
  // keeps the table independent of the order in which modules are visited.
  EXPECT_EQ(graph.symbols.modules.at("dup"), std::min(one, two));
}

// The module walk counts the node it starts from, while the package and class walks begin at its
// parent. Nodes of other kinds are passed over: from method m the package walk goes through S and
// mod to inner.
TEST(EnclosingTest, WalksUpTheParentChain) {
  FileBuilder f;
  const NodeId outer = f.node(kind::PACKAGE, "outer");
  const NodeId inner = f.node(kind::PACKAGE, "outer::inner", outer);
  const NodeId module = f.node(kind::MODULE, "outer::inner::mod", inner);
  const NodeId strukt = f.node(kind::STRUCT, "outer::inner::mod::S", module);
  const NodeId method = f.node(kind::METHOD, "outer::inner::mod::S::m", strukt);
  const NodeId loose = f.node(kind::FUNCTION, "loose");
  const CodeNav& nav = f.parse.nav;

  EXPECT_EQ(enclosing_module(nav, module), module);
  EXPECT_EQ(enclosing_module(nav, method), module);
  EXPECT_EQ(enclosing_module(nav, loose), std::nullopt);
  EXPECT_EQ(enclosing_module(nav, id_of(kind::FUNCTION, "unknown")), std::nullopt);
  EXPECT_EQ(enclosing_package(nav, inner), outer);
  EXPECT_EQ(enclosing_package(nav, method), inner);
  EXPECT_EQ(enclosing_package(nav, outer), std::nullopt);
  EXPECT_EQ(enclosing_class_or_struct(nav, method), strukt);
  EXPECT_EQ(enclosing_class_or_struct(nav, strukt), std::nullopt);  // the node itself never counts
}

TEST(EnclosingTest, ParentCyclesEndTheWalk) {
  for (const int length : {1, 2, 200}) {
    CodeNav nav;
    std::vector<NodeId> ring;
    for (int i = 0; i < length; ++i) ring.push_back(id_of(kind::FUNCTION, "f" + std::to_string(i)));
    // Each node's parent is the next on the ring and the last one's is the first, so length 1 is a
    // node that is its own parent.
    for (int i = 0; i < length; ++i) nav.record(ring[i], "f", "f", kind::FUNCTION, ring[(i + 1) % length]);
    const NodeId tail = id_of(kind::METHOD, "tail");
    // The tail hangs outside the ring, so a walk from it never meets its starting node again.
    // Comparing with the start alone would loop forever.
    nav.record(tail, "tail", "tail", kind::METHOD, ring[0]);
    EXPECT_EQ(enclosing_module(nav, tail), std::nullopt) << length;
    EXPECT_EQ(enclosing_package(nav, tail), std::nullopt) << length;
    EXPECT_EQ(enclosing_class_or_struct(nav, tail), std::nullopt) << length;
    // This is the ring node farthest from the tail: at length 200 the walk needs 200 steps to
    // reach it, so it must not give up after a small fixed number.
    nav.entry(ring[length - 1]).set_kind(kind::MODULE);  // a module on the ring is still found
    EXPECT_EQ(enclosing_module(nav, tail), ring[length - 1]) << length;
  }
}

TEST(EnclosingTest, SharedIndexAnswersAsOneOffWalksInAnyOrder) {
  // module <- class <- method <- nested function, a package above the module, and a ring of two
  // classes below a struct's method that leads back into the ring.
  CodeNav nav;
  std::vector<NodeId> ids;
  const auto add = [&](NodeKindId k, std::string qname, std::optional<NodeId> parent) {
    ids.push_back(id_of(k, qname));
    nav.record(ids.back(), qname, qname, k, parent);
    return ids.back();
  };
  const NodeId pkg = add(kind::PACKAGE, "p", std::nullopt);
  const NodeId mod = add(kind::MODULE, "p::m", pkg);
  const NodeId cls = add(kind::CLASS, "p::m::C", mod);
  const NodeId method = add(kind::METHOD, "p::m::C::f", cls);
  add(kind::FUNCTION, "p::m::C::f::g", method);
  const NodeId ring_a = add(kind::CLASS, "ring_a", std::nullopt);
  const NodeId ring_b = add(kind::FUNCTION, "ring_b", ring_a);
  // ring_a was recorded before ring_b existed, so it is recorded again with its parent to close
  // the ring. Going through add would put its id into ids twice.
  nav.record(ring_a, "ring_a", "ring_a", kind::CLASS, ring_b);
  add(kind::METHOD, "ring_b::h", ring_b);
  // In the plain chain, ancestors are asked first in one pass and last in the other, because
  // answers reused between questions could go wrong in only one order. Each pass gets a fresh
  // index.
  for (const bool reversed : {false, true}) {
    EnclosingIndex shared(nav);
    std::vector<NodeId> order = ids;
    if (reversed) std::reverse(order.begin(), order.end());
    for (NodeId id : order) {
      EXPECT_EQ(shared.module(id), enclosing_module(nav, id));
      EXPECT_EQ(shared.package(id), enclosing_package(nav, id));
      EXPECT_EQ(shared.class_or_struct(id), enclosing_class_or_struct(nav, id));
    }
  }
  EXPECT_EQ(enclosing_class_or_struct(nav, id_of(kind::FUNCTION, "p::m::C::f::g")), cls);
  EXPECT_EQ(enclosing_package(nav, id_of(kind::FUNCTION, "p::m::C::f::g")), pkg);
  // The parent ring_b is a function and is passed over, so the class above it is the answer.
  EXPECT_EQ(enclosing_class_or_struct(nav, id_of(kind::METHOD, "ring_b::h")), ring_a);
  EXPECT_EQ(enclosing_class_or_struct(nav, ring_a), ring_a);  // its parent's parent is itself
}

// Modules and functions are counted by distinct node, but methods by the classes that list them.
TEST(GlobalNamesTest, UniqueMeansExactlyOneDistinctNode) {
  FileBuilder f;
  const NodeId a_util = f.module("a::util");
  f.module("b::util");
  const NodeId solo = f.module("solo");
  const NodeId c_tool = f.module("c::tool");
  f.node(kind::FUNCTION, "a::util::dup", a_util);
  f.node(kind::FUNCTION, "b::util::dup", id_of(kind::MODULE, "b::util"));
  const NodeId shared = f.node(kind::FUNCTION, "a::util::shared", a_util);
  f.parse.nav.entry(solo).children_list().push_back(shared);  // one node listed under two owners
  const NodeId k1 = f.node(kind::CLASS, "a::util::K1", a_util);
  const NodeId k2 = f.node(kind::CLASS, "a::util::K2", a_util);
  const NodeId handle = f.node(kind::METHOD, "a::util::K1::handle", k1);
  f.node(kind::METHOD, "a::util::K1::twice", k1);
  // Only K2's children list changes and the method's parent stays K1. The symbol table follows
  // children lists, so both classes end up with "twice".
  f.parse.nav.entry(k2).children_list().push_back(id_of(kind::METHOD, "a::util::K1::twice"));
  Quarn graph = merge_parses(kRepo, {f.parse}).graph;
  build_symbol_table(graph);
  const GlobalNames names(graph.symbols);

  EXPECT_EQ(names.unique_global_module("util"), std::nullopt);
  EXPECT_EQ(names.unique_global_module("tool"), c_tool);
  EXPECT_EQ(names.unique_global_module("solo"), solo);
  // Modules are looked up by the last part of their qname, so the full qname finds nothing
  // although that module exists.
  EXPECT_EQ(names.unique_global_module("c::tool"), std::nullopt);
  EXPECT_EQ(names.unique_global_function("dup"), std::nullopt);
  EXPECT_EQ(names.unique_global_function("shared"), shared);
  // The function lookup covers other module members too, here a class.
  EXPECT_EQ(names.unique_global_function("K1"), k1);
  EXPECT_EQ(names.unique_global_function("missing"), std::nullopt);
  EXPECT_EQ(names.unique_class_method("handle"), handle);
  EXPECT_EQ(names.unique_class_method("twice"), std::nullopt);  // two classes, even with one node
}

}  // namespace
}  // namespace quarn_graph::testing
