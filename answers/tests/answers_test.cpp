/*
 * Builds small code graphs in memory and checks what the query functions answer about them, from
 * locating a node to coverage notes, along with the JSON written for the answers. A test fills one
 * or more GraphBuilder values, nodes first because edges need their identities, and merged_of
 * turns them into a MergedGraph. Edges between graphs are appended to cross_edges after that step.
 * Queries then run on the merged graph, and their rows are compared with values worked out by
 * hand. Order matters throughout: of graphs, of edges and of position cells, since several results
 * depend on which comes first or last.
 */
#include "answers/answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "answers/answers_json.h"
#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/json.h"
#include "engine/language_registry.h"

namespace quarn_answers {

// Failures print records in their JSON form.
void PrintTo(const BlastAnswer& row, std::ostream* out) { *out << to_json(std::span(&row, 1)); }
// GoogleTest finds PrintTo through argument-dependent lookup, which does not search an unnamed
// namespace. These overloads therefore stand in quarn_answers itself; moved into the unnamed
// namespace below, they would no longer be picked up. A single row is viewed as a span of length
// one, so it prints as a one-element JSON array.
void PrintTo(const LocatedNode& row, std::ostream* out) { *out << to_json(std::span(&row, 1)); }
void PrintTo(const TraceHop& row, std::ostream* out) { *out << to_json(std::span(&row, 1)); }
void PrintTo(const CoverageNote& row, std::ostream* out) { *out << to_json(std::span(&row, 1)); }

namespace {

namespace kind = quarn_code_domain::node_kind;
namespace category = quarn_code_domain::edge_category;
using quarn_core::BytesPayload;
using quarn_core::Cell;
using quarn_core::Confidence;
using quarn_core::Edge;
using quarn_core::JsonValue;
using quarn_core::Node;
using quarn_core::NodeKindId;
using quarn_core::RepoId;
using quarn_engine::coverage_caveats;
using quarn_engine::coverage_language_of;
using quarn_graph::Quarn;

// GraphBuilder's default repository. Graphs that share it count as one service in the trace tests,
// even when they are separate graphs.
constexpr RepoId kRepo{7};
// Serves where a test needs a second repository, such as the cross_service checks.
constexpr RepoId kOtherRepo{8};

// Builds a JSON position cell; position("a.py", 3) holds start_line 3 and end_line 5. The default
// of -2 marks an end line that was not given, so -2 itself cannot be requested. The file name is
// pasted in without escaping, so it must hold no quote or backslash; cases that need those go
// through position_text.
Cell position(const std::string& file, int start_line, int end_line = -2) {
  if (end_line == -2) end_line = start_line + 2;
  return Cell::json(quarn_code_domain::cell_type::POSITION, R"({"file":")" + file + R"(","start_line":)" +
                                                                std::to_string(start_line) + R"(,"end_line":)" +
                                                                std::to_string(end_line) + "}");
}

// Stores the text as it is in a cell of the same type, which lets a test supply broken JSON, odd
// number forms or a format that is not JSON.
Cell position_text(std::string text) {
  return Cell::text(quarn_code_domain::cell_type::POSITION, std::move(text));
}

// One graph, filled node by node and edge by edge. The simple name is the qname's last segment
// unless given.
struct GraphBuilder {
  // Left open to the tests, which write to its nodes and nav directly when they need a state that
  // node() cannot produce, such as a record without a node.
  Quarn graph;

  // The repository has to be set before the first node, because node() uses it for both the
  // identity and the stored Node.
  explicit GraphBuilder(RepoId repo = kRepo) { graph.repo = repo; }

  // Writes to two places: graph.nodes gets the cells, graph.nav gets the names and the kind. The
  // identity comes from repository, kind and qname, not from the simple name or the cells. The
  // returned id is what edge() and the expected rows refer to.
  NodeId node(NodeKindId node_kind, const std::string& qname, std::vector<Cell> cells = {},
              std::optional<std::string> name = std::nullopt) {
    const NodeId id = NodeId::from_parts("code", graph.repo, node_kind, qname);
    graph.nodes.push_back(Node{id, graph.repo, Confidence::Strong, std::move(cells)});
    if (!name) {
      // Cuts after the last separator: in "b::C::h" it is found at 4, so the name is "h".
      // "route:/orders" has a single colon and stays whole.
      const std::size_t at = qname.rfind("::");
      name = at == std::string::npos ? qname : qname.substr(at + 2);
    }
    graph.nav.record(id, *name, qname, node_kind);
    return id;
  }
  // Neither end is checked against the graph, so a test can point an edge at an identity that no
  // node has. The order of calls is the order in which the edges are stored, and some tests depend
  // on it.
  void edge(NodeId from, NodeId to, std::uint32_t edge_category) {
    graph.edges.push_back(Edge{from, to, edge_category, Confidence::Strong});
  }
};

// Keeps the builders' order, which decides lookups when two graphs know the same identity. The
// vector is taken by value, and a braced list such as {a, b} copies its elements, so moving the
// graphs out here leaves the caller's builders intact. cross_edges stays empty.
MergedGraph merged_of(std::vector<GraphBuilder> builders) {
  MergedGraph merged;
  for (GraphBuilder& builder : builders) merged.graphs.push_back(std::move(builder.graph));
  return merged;
}

// Parses with the strict reader and fails the test when the text is not JSON.
JsonValue parsed(const std::string& text) {
  // Many callers drop the returned value and use this only as a check that to_json wrote valid
  // JSON.
  auto value = quarn_core::parse_json(text);
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so cannot be
  // used in a function that returns one. After a failure the caller goes on with an empty
  // JsonValue.
  EXPECT_TRUE(value.ok()) << text;
  return value ? *value : JsonValue{};
}

// Keeps the order in which the parsed object holds its members, so comparing the result checks the
// key order as well as the key set.
std::vector<std::string> keys_of(const JsonValue& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.object) keys.push_back(key);
  return keys;
}

// Works for any row type with a qname member; here it is used with BlastAnswer and LocatedNode.
template <class Row>
std::vector<std::string> qnames_of(const std::vector<Row>& rows) {
  std::vector<std::string> qnames;
  for (const Row& row : rows) qnames.push_back(row.qname);
  return qnames;
}

// ---- locating nodes --------------------------------------------------------------------------------

TEST(LocateNodeTest, UnknownIdentityGetsThePlaceholder) {
  // The graph holds one real node, so the placeholder below comes from a failed lookup and not
  // from an empty graph; the last check covers the empty graph.
  GraphBuilder builder;
  builder.node(kind::FUNCTION, "a::f", {position("a.py", 3)});
  const MergedGraph merged = merged_of({builder});
  const NodeLocation location = locate_node(merged, NodeId{42});
  EXPECT_EQ(location, (NodeLocation{"", "(unknown:42)", "UNKNOWN", std::nullopt, std::nullopt}));
  EXPECT_EQ(locate_node(MergedGraph{}, NodeId{42}).qname, "(unknown:42)");
}

// The last position cell that can be read decides file and line together. A later cell that parses
// replaces both, even with nothing, while one that does not parse leaves the earlier result
// standing.
TEST(LocateNodeTest, PositionCells) {
  // Has the position type but a byte payload. Read as JSON, its "{}" would clear file and line, so
  // the last case would notice if it were counted.
  const Cell bytes{quarn_code_domain::cell_type::POSITION, BytesPayload{{'{', '}'}}};
  // The reverse of the cell above: its text would pass as a position, but its type is CODE. If it
  // were read, the last case would give code.py and 1.
  const Cell code = Cell::text(quarn_code_domain::cell_type::CODE, R"({"file":"code.py","start_line":1})");
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    std::optional<std::string> file;
    std::optional<std::int64_t> line;
  };
  // The line must be written as a plain integer that fits in 64 signed bits: 4.0 and 4e0 equal 4
  // yet give no line, and 9223372036854775808 is one more than the largest value. A bad line does
  // not discard the file, nor a bad file the line. Zero and negative rows are passed on unchanged.
  const Case cases[] = {
      {"first line", {position("a.py", 0)}, "a.py", 0},
      {"text form that is no JSON", {position_text("main.tf:3-9")}, std::nullopt, std::nullopt},
      {"two parses merged: the second decides", {position("a.py", 3), position("b.py", 9)}, "b.py", 9},
      {"an unreadable later cell is passed over", {position("a.py", 3), position_text("{")}, "a.py", 3},
      {"a readable later cell without members clears both", {position("a.py", 3), position_text("[1]")},
       std::nullopt, std::nullopt},
      {"fractional row", {position_text(R"({"file":"a.py","start_line":4.0})")}, "a.py", std::nullopt},
      {"exponent row", {position_text(R"({"file":"a.py","start_line":4e0})")}, "a.py", std::nullopt},
      {"negative row", {position_text(R"({"file":"a.py","start_line":-1})")}, "a.py", -1},
      {"row past 64 bits", {position_text(R"({"file":"a.py","start_line":9223372036854775808})")}, "a.py",
       std::nullopt},
      {"no file still gives the line", {position_text(R"({"start_line":5})")}, std::nullopt, 5},
      {"file that is no string", {position_text(R"({"file":3,"start_line":5})")}, std::nullopt, 5},
      {"white space around the value", {position_text(" {\"file\":\"w.py\",\"start_line\":2}\n")}, "w.py", 2},
      {"escaped backslash decoded", {position_text(R"({"file":"a\\b.py","start_line":1})")}, "a\\b.py", 1},
      {"byte payloads and other cells are not positions", {position("a.py", 3), bytes, code}, "a.py", 3},
  };
  // Name, qname and kind come from the navigation record, so they must be the same in each case,
  // whatever the cells hold.
  for (const Case& c : cases) {
    GraphBuilder builder;
    const NodeId id = builder.node(kind::FUNCTION, "m::f", c.cells);
    const NodeLocation location = locate_node(merged_of({builder}), id);
    EXPECT_EQ(location.file, c.file) << c.what;
    EXPECT_EQ(location.line, c.line) << c.what;
    EXPECT_EQ(location.qname, "m::f") << c.what;
    EXPECT_EQ(location.name, "f") << c.what;
    EXPECT_EQ(location.kind, "FUNCTION") << c.what;
  }
}

// Once a graph has a navigation record for the identity, later graphs are not consulted, not even
// for a position the first one lacks.
TEST(LocateNodeTest, FirstGraphWithNavigationDecides) {
  GraphBuilder first;
  GraphBuilder second;
  const NodeId id = second.node(kind::CLASS, "m::C", {position("m.py", 4)});
  // Adds a record but no Node to the first graph, with a name and kind that differ from the second
  // graph's. The expected location takes these and has no file or line, although the second graph
  // holds m.py and 4.
  first.graph.nav.record(id, "Other", "m::Other", kind::STRUCT);
  const NodeLocation location = locate_node(merged_of({first, second}), id);
  EXPECT_EQ(location, (NodeLocation{"Other", "m::Other", "STRUCT", std::nullopt, std::nullopt}));

  // Only a qname recorded: no name, unknown kind; the first node of the identity gives the position.
  GraphBuilder sparse;
  // Chosen by hand because node() would record a name and a kind along with the qname.
  const NodeId bare{99};
  sparse.graph.nav.entry(bare).set_qname("x::bare");
  sparse.graph.nodes.push_back(Node{bare, kRepo, Confidence::Strong, {position("x.py", 1)}});
  sparse.graph.nodes.push_back(Node{bare, kRepo, Confidence::Strong, {position("y.py", 2)}});
  EXPECT_EQ(locate_node(merged_of({sparse}), bare), (NodeLocation{"", "x::bare", "UNKNOWN", "x.py", 1}));
}

// The batch form must return one location per requested identity, in request order, equal to what
// the single lookup gives.
TEST(LocateNodeTest, ManyAtOnceMatchOneByOne) {
  GraphBuilder a;
  GraphBuilder b(kOtherRepo);
  const NodeId f = a.node(kind::FUNCTION, "a::f", {position("a.py", 1)});
  const NodeId g = b.node(kind::FUNCTION, "b::g", {position("b.py", 2)});
  const NodeId h = b.node(kind::METHOD, "b::C::h");
  const MergedGraph merged = merged_of({a, b});
  // Mixes both graphs out of order, with an identity that neither holds, a node without a
  // position, and g twice. Dropping the repeat or the unknown would shift the later results
  // against their identities.
  const std::vector<NodeId> ids = {g, NodeId{5}, f, h, g};
  const std::vector<NodeLocation> together = locate_nodes(merged, ids);
  // Fatal, because the loop below indexes the result by positions in ids.
  ASSERT_EQ(together.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(together[i], locate_node(merged, ids[i])) << i;
}

// ---- JSON forms ------------------------------------------------------------------------------------

TEST(AnswersJsonTest, LocatedNodeIsCompactWithKeysInOrder) {
  const std::vector<LocatedNode> rows = {{7, "a::b", "b", "FUNCTION", 0.0, "a.py", 0},
                                         {42, "(unknown:42)", "", "UNKNOWN", 2.0, std::nullopt, std::nullopt}};
  // Whole-number scores keep their ".0", and missing file and line are written as null rather than
  // left out. The second literal needs the x delimiter: its text contains a closing parenthesis
  // followed by a quote, which would end a plain raw string early.
  EXPECT_EQ(to_json(rows),
            R"([{"id":7,"qname":"a::b","name":"b","kind":"FUNCTION","score":0.0,"file":"a.py","line":0},)"
            R"x({"id":42,"qname":"(unknown:42)","name":"","kind":"UNKNOWN","score":2.0,"file":null,"line":null}])x");
  EXPECT_EQ(to_json(std::vector<LocatedNode>{}), "[]");
  EXPECT_EQ(to_json(std::vector<TraceHop>{}), "[]");
}

// Writes rows, parses them again and compares the values, so escaping and number precision are
// tested without fixing the exact text.
TEST(AnswersJsonTest, EveryRecordReadsBackWithItsValues) {
  // Gathers what a JSON string has to escape, namely a quote, a backslash, a newline, a tab and
  // the control byte 1, and ends in a two-byte UTF-8 letter that must survive. The hex escape \x01
  // stops at the "t", which is not a hex digit.
  const std::string awkward = "q\"u\\o\n\t\x01te\xc3\xa9";
  // The largest 64-bit value. A double holds integers exactly only up to 2^53, so the id is
  // compared below through its text and not its number.
  const std::uint64_t big_id = std::numeric_limits<std::uint64_t>::max();
  // The scores cover three hard cases: a large power of ten, a NaN, which JSON cannot express, and
  // 0.1 + 0.2, which reads back equal only if enough digits are written.
  const std::vector<BlastAnswer> blast = {
      {big_id, awkward, "n", "CLASS", "CALLS", 2, 1e16, true, "dir\\f.py", -1},
      {1, "q", "n", "CLASS", "USES", 1, std::nan(""), false, std::nullopt, std::nullopt},
      {2, "q", "n", "CLASS", "USES", 1, 0.1 + 0.2, false, std::nullopt, std::nullopt}};
  const std::vector<TraceHop> hops = {{3, "HTTP_CALLS", true, awkward, "to", "ROUTE", std::nullopt, 12}};
  const std::vector<CoverageNote> notes = {{"*", "CALLS", "calls <x> & \"y\"", "grep", 17}};

  const JsonValue blast_json = parsed(to_json(blast));
  ASSERT_EQ(blast_json.array.size(), 3u);
  const JsonValue& first = blast_json.array[0];
  EXPECT_EQ(keys_of(first), (std::vector<std::string>{"id", "qname", "name", "kind", "reason", "depth", "score",
                                                       "live", "file", "line"}));
  EXPECT_EQ(first.find("id")->text, "18446744073709551615");
  EXPECT_EQ(first.find("qname")->text, awkward);
  EXPECT_EQ(first.find("score")->number, 1e16);
  EXPECT_TRUE(first.find("live")->boolean);
  EXPECT_EQ(first.find("file")->text, "dir\\f.py");
  EXPECT_EQ(first.find("line")->text, "-1");
  // NaN is written as null, so a reader has to accept a score that is not a number.
  EXPECT_TRUE(blast_json.array[1].find("score")->is_null());
  EXPECT_TRUE(blast_json.array[1].find("file")->is_null());
  EXPECT_EQ(blast_json.array[2].find("score")->number, 0.1 + 0.2);

  const JsonValue hop_json = parsed(to_json(hops));
  // The array is first accessed with at(), which throws on an empty array instead of reading past
  // its end.
  EXPECT_EQ(keys_of(hop_json.array.at(0)), (std::vector<std::string>{"depth", "mechanism", "cross_service",
                                                                       "from_qname", "to_qname", "to_kind",
                                                                       "to_file", "to_line"}));
  EXPECT_EQ(hop_json.array[0].find("from_qname")->text, awkward);
  EXPECT_TRUE(hop_json.array[0].find("to_file")->is_null());

  const JsonValue note_json = parsed(to_json(notes));
  EXPECT_EQ(keys_of(note_json.array.at(0)),
            (std::vector<std::string>{"language", "edge_category", "note", "verify", "edges_found"}));
  EXPECT_EQ(note_json.array[0].find("note")->text, "calls <x> & \"y\"");
  EXPECT_EQ(note_json.array[0].find("edges_found")->text, "17");
}

// ---- entry points ----------------------------------------------------------------------------------

TEST(EntrypointReachableTest, EntryRules) {
  struct Case {
    NodeKindId node_kind;
    const char* name;
    bool entry;
  };
  // For functions and methods the name decides: exactly "main", or a start of "test" or "Test", so
  // "testing_util" counts while "mytest" and "Main" do not. Routes, gRPC services, WebSocket and
  // event handlers, CLI commands and components are entries whatever their name. Classes,
  // endpoints and modules are not, even when named "main" or "test".
  const Case cases[] = {
      {kind::FUNCTION, "main", true},       {kind::METHOD, "testing_util", true},
      {kind::FUNCTION, "TestSuite", true},  {kind::FUNCTION, "test", true},
      {kind::FUNCTION, "Test", true},       {kind::FUNCTION, "mytest", false},
      {kind::FUNCTION, "Main", false},      {kind::CLASS, "main", false},
      {kind::ROUTE, "GET /x", true},        {kind::GRPC_SERVICE, "Svc", true},
      {kind::WS_HANDLER, "ws", true},       {kind::EVENT_HANDLER, "on", true},
      {kind::CLI_COMMAND, "run", true},     {kind::COMPONENT, "App", true},
      {kind::ENDPOINT, "main", false},      {kind::MODULE, "test", false},
  };
  for (const Case& c : cases) {
    GraphBuilder builder;
    const NodeId id = builder.node(c.node_kind, std::string("m::") + c.name);
    EXPECT_EQ(entrypoint_reachable(merged_of({builder})).contains(id), c.entry) << c.name;
  }

  // A function whose navigation record lacks a name is no entry.
  GraphBuilder nameless;
  // Built by hand because node() always records a simple name. The qname ends in "main", yet the
  // name is not derived from it.
  const NodeId id = NodeId{3};
  nameless.graph.nodes.push_back(Node{id, kRepo, Confidence::Strong, {}});
  nameless.graph.nav.entry(id).set_qname("m::main");
  nameless.graph.nav.entry(id).set_kind(kind::FUNCTION);
  EXPECT_TRUE(entrypoint_reachable(merged_of({nameless})).empty());
}

// From the route, the walk takes HANDLED_BY to handler, CALLS to helper and then the cross edges.
// No function here has an entry name, so what is live comes from the two routes.
TEST(EntrypointReachableTest, LivenessFollowsCarryingEdgesForward) {
  GraphBuilder a;
  GraphBuilder b;
  const NodeId route = a.node(kind::ROUTE, "route:/x");
  const NodeId handler = a.node(kind::FUNCTION, "app::handle");
  const NodeId helper = a.node(kind::FUNCTION, "app::helper");
  const NodeId caller = a.node(kind::FUNCTION, "app::caller");
  const NodeId contained = a.node(kind::CLASS, "app::Box");
  const NodeId imported = a.node(kind::MODULE, "lib");
  const NodeId across = b.node(kind::FUNCTION, "other::far");
  const NodeId lonely_route = b.node(kind::ROUTE, "route:/lonely");
  a.edge(route, handler, category::HANDLED_BY);
  a.edge(handler, helper, category::CALLS);
  a.edge(caller, handler, category::CALLS);  // into the live part only
  a.edge(handler, contained, category::CONTAINS);
  a.edge(handler, imported, category::IMPORTS);
  MergedGraph merged = merged_of({a, b});
  // Crosses from one graph to the other, so it shows that cross_edges are followed like a graph's
  // own edges.
  merged.cross_edges.push_back(Edge{helper, across, category::USES, Confidence::Medium});
  // No graph has a node for 1234, but the end of a carrying edge is still counted as live.
  merged.cross_edges.push_back(Edge{helper, NodeId{1234}, category::CALLS, Confidence::Medium});

  const quarn_code_domain::NodeSet live = entrypoint_reachable(merged);
  // Compares the whole set, so it also proves that the imported module stays out and that a route
  // with no edges is live by itself.
  EXPECT_EQ(live, (quarn_code_domain::NodeSet{route, handler, helper, across, lonely_route, NodeId{1234}}));
  EXPECT_FALSE(live.contains(caller));
  EXPECT_FALSE(live.contains(contained));
}

// ---- blast radius by name --------------------------------------------------------------------------

struct BlastFixture : ::testing::Test {
  GraphBuilder builder;
  // Identities are kept as members so that tests can name nodes in their expected rows; SetUp
  // fills them in.
  NodeId seed, live_callee, dead_a, dead_b, dead_c, route, shadow, via_contains;
  MergedGraph merged;

  // GoogleTest runs this before each test on a new fixture object, so changes to merged in one
  // test cannot reach another.
  void SetUp() override {
    route = builder.node(kind::ROUTE, "route:/orders");
    seed = builder.node(kind::FUNCTION, "svc::save", {position("svc.py", 10)});
    live_callee = builder.node(kind::FUNCTION, "svc::write", {position("svc.py", 20)});
    dead_a = builder.node(kind::FUNCTION, "svc::audit_a");
    dead_b = builder.node(kind::FUNCTION, "svc::audit_b");
    dead_c = builder.node(kind::FUNCTION, "svc::audit_c");
    shadow = builder.node(kind::CLASS, "other::save_holder", {}, "svc::save");  // simple name = the qname
    via_contains = builder.node(kind::CLASS, "svc::Inner");
    // The route makes seed live, and through it live_callee. The three audit functions only point
    // towards seed, so they are in its radius but no entry reaches them.
    builder.edge(route, seed, category::HANDLED_BY);
    builder.edge(seed, live_callee, category::CALLS);
    builder.edge(dead_a, seed, category::CALLS);
    builder.edge(dead_b, seed, category::USES);
    builder.edge(dead_c, dead_b, category::CALLS);
    // Takes part in the scores, where it adds 1 to seed's total edge weight of 18, but is not
    // followed when rows are collected.
    builder.edge(seed, via_contains, category::CONTAINS);
    merged = merged_of({builder});
  }
};

// Scores are those of activation from the seed over the edges both ways (CALLS 5, HANDLED_BY 4,
// USES 3, CONTAINS 1; alpha 0.5), solved by hand: with s the seed's score, write and audit_a get
// 5s/36, the route s/9, audit_b 8s/81 and audit_c 5s/162, and s = 108/167.
TEST_F(BlastFixture, RowsCarryLocationReasonDepthAndLiveness) {
  auto rows = blast_radius_by_qname(merged, "svc::save", "both", 4, std::nullopt, false);
  ASSERT_TRUE(rows.ok()) << rows.error();
  // Mirrors BlastAnswer but keeps the id as a NodeId, which the tie-break below compares directly.
  struct Row {
    NodeId id;
    const char* qname;
    const char* name;
    const char* kind;
    const char* reason;
    std::uint64_t depth;
    double score;
    bool live;
    std::optional<std::string> file;
    std::optional<std::int64_t> line;
  };
  // Listed by falling score, about 0.090 twice, then 0.072, 0.064 and 0.020. For instance, write
  // gets 5/36 of 108/167, which is 15/167. The reason is the category of the edge that reached the
  // row, so audit_c, two steps away by way of audit_b, has CALLS and not USES.
  std::vector<Row> expected = {
      {live_callee, "svc::write", "write", "FUNCTION", "CALLS", 1, 15.0 / 167, true, "svc.py", 20},
      {dead_a, "svc::audit_a", "audit_a", "FUNCTION", "CALLS", 1, 15.0 / 167, false, std::nullopt, std::nullopt},
      {route, "route:/orders", "route:/orders", "ROUTE", "HANDLED_BY", 1, 12.0 / 167, true, std::nullopt,
       std::nullopt},
      {dead_b, "svc::audit_b", "audit_b", "FUNCTION", "USES", 1, 32.0 / 501, false, std::nullopt, std::nullopt},
      {dead_c, "svc::audit_c", "audit_c", "FUNCTION", "CALLS", 2, 10.0 / 501, false, std::nullopt, std::nullopt},
  };
  // Equal scores rank by identity; never the seed, nor Inner (reached only over CONTAINS).
  if (expected[1].id < expected[0].id) std::swap(expected[0], expected[1]);
  // Fatal, since the loop reads the answer at each expected index.
  ASSERT_EQ(rows->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const BlastAnswer& row = (*rows)[i];
    const Row& want = expected[i];
    EXPECT_EQ(row.id, want.id.value) << want.qname;
    EXPECT_EQ(row.qname, want.qname);
    EXPECT_EQ(row.name, want.name) << want.qname;
    EXPECT_EQ(row.kind, want.kind) << want.qname;
    EXPECT_EQ(row.reason, want.reason) << want.qname;
    EXPECT_EQ(row.depth, want.depth) << want.qname;
    // The hand-solved fractions are exact while the computed score is a floating-point
    // approximation. The closest two different scores are about 0.008 apart, so this tolerance
    // cannot confuse two ranks.
    EXPECT_NEAR(row.score, want.score, 1e-5) << want.qname;
    EXPECT_EQ(row.live, want.live) << want.qname;
    EXPECT_EQ(row.file, want.file) << want.qname;
    EXPECT_EQ(row.line, want.line) << want.qname;
  }
}

// Covers how the start text is resolved, and the order in which bad arguments are reported.
TEST_F(BlastFixture, NameLookupAndErrors) {
  // The text is a qname of one node and the simple name of another: the qname wins.
  auto by_qname = blast_radius_by_qname(merged, "svc::save", "forward", 1, std::nullopt, false);
  // The node whose simple name is "svc::save" has no edges, so choosing it would give an empty
  // list instead of svc::write.
  ASSERT_TRUE(by_qname.ok());
  EXPECT_EQ(qnames_of(*by_qname), std::vector<std::string>{"svc::write"});
  // A simple name alone also resolves.
  auto by_name = blast_radius_by_qname(merged, "write", "backward", 1, std::nullopt, false);
  ASSERT_TRUE(by_name.ok());
  EXPECT_EQ(qnames_of(*by_name), std::vector<std::string>{"svc::save"});

  auto unknown = blast_radius_by_qname(merged, "nope", "sideways", 1, std::nullopt, false);
  // Both the name and the direction are wrong here, and the message is about the name, so the name
  // is checked first.
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "no node with qname/name `nope`");
  // Directions are matched with their case: "Forward" is refused.
  auto capital = blast_radius_by_qname(merged, "svc::save", "Forward", 1, std::nullopt, false);
  ASSERT_FALSE(capital.ok());
  EXPECT_EQ(capital.error(), "direction must be forward|backward|both, got `Forward`");

  auto no_depth = blast_radius_by_qname(merged, "svc::save", "both", 0, std::nullopt, false);
  // A depth of zero is a valid request with no rows, not an error.
  ASSERT_TRUE(no_depth.ok());
  EXPECT_TRUE(no_depth->empty());
}

// The last two arguments are the row limit, where nullopt means no limit, and whether to keep live
// rows only.
TEST_F(BlastFixture, LiveFilterRunsBeforeTheCut) {
  auto all = blast_radius_by_qname(merged, "svc::save", "both", 4, std::nullopt, false);
  auto live = blast_radius_by_qname(merged, "svc::save", "both", 4, std::nullopt, true);
  auto live_two = blast_radius_by_qname(merged, "svc::save", "both", 4, 2, true);
  auto first_two = blast_radius_by_qname(merged, "svc::save", "both", 4, 2, false);
  // A limit of zero means no rows; it does not stand for "no limit".
  auto none = blast_radius_by_qname(merged, "svc::save", "both", 4, 0, false);
  // Checks all five results at once, before any of them is dereferenced.
  ASSERT_TRUE(all.ok() && live.ok() && live_two.ok() && first_two.ok() && none.ok());
  std::vector<BlastAnswer> expected_live;
  for (const BlastAnswer& row : *all) {
    if (row.live) expected_live.push_back(row);
  }
  // These are svc::write and the route. The route ranks third behind the dead audit_a, so with a
  // limit of two it survives only if dead rows are removed first.
  EXPECT_EQ(expected_live.size(), 2u);
  EXPECT_EQ(*live, expected_live);
  EXPECT_EQ(*live_two, expected_live);
  EXPECT_EQ(*first_two, std::vector<BlastAnswer>(all->begin(), all->begin() + 2));
  // The two best rows hold a dead one, so cutting before filtering would lose a live row.
  EXPECT_FALSE((*first_two)[0].live && (*first_two)[1].live);
  EXPECT_TRUE(none->empty());
  parsed(to_json(*all));
}

// Liveness must be judged over the whole merged graph. Going forward one step from seed does not
// visit route or middle, yet they are what makes target live.
TEST(BlastLivenessTest, HitsAreLiveThroughNodesOutsideTheRadius) {
  GraphBuilder builder;
  const NodeId seed = builder.node(kind::FUNCTION, "m::seed");
  const NodeId route = builder.node(kind::ROUTE, "route:/far");
  const NodeId middle = builder.node(kind::FUNCTION, "m::middle");
  const NodeId target = builder.node(kind::FUNCTION, "m::target");
  const NodeId test_case = builder.node(kind::FUNCTION, "m::test_case");  // an entry by its name
  const NodeId dead = builder.node(kind::FUNCTION, "m::dead");
  builder.edge(route, middle, category::HANDLED_BY);
  builder.edge(middle, target, category::CALLS);
  builder.edge(seed, target, category::CALLS);
  builder.edge(seed, test_case, category::CALLS);
  builder.edge(seed, dead, category::CALLS);
  const MergedGraph merged = merged_of({builder});

  auto rows = blast_radius_by_qname(merged, "m::seed", "forward", 1, std::nullopt, false);
  ASSERT_TRUE(rows.ok());
  // The separate reachability query serves as the reference: the live flag of each row has to
  // agree with it.
  const quarn_code_domain::NodeSet live = entrypoint_reachable(merged);
  std::vector<std::pair<std::string, bool>> seen;
  for (const BlastAnswer& row : *rows) {
    seen.emplace_back(row.qname, row.live);
    EXPECT_EQ(row.live, live.contains(NodeId{row.id})) << row.qname;
  }
  // test_case and dead have the same links and so tie on score, which leaves their order to their
  // identities. Sorting by qname keeps the expected list independent of those.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                      {"m::dead", false}, {"m::target", true}, {"m::test_case", true}}));
}

// ---- cross-stack trace -----------------------------------------------------------------------------

TEST(CrossStackTraceTest, BreadthFirstFirstEdgeWins) {
  GraphBuilder builder;
  const NodeId start = builder.node(kind::FUNCTION, "ui::submit", {position("ui.ts", 1)});
  const NodeId call = builder.node(kind::ENDPOINT, "endpoint:POST:/orders", {position("ui.ts", 4)});
  const NodeId helper = builder.node(kind::FUNCTION, "ui::format");
  const NodeId route = builder.node(kind::ROUTE, "route:/orders", {position("api.py", 7)});
  const NodeId handler = builder.node(kind::FUNCTION, "api::create");
  const NodeId module = builder.node(kind::MODULE, "api");
  builder.edge(start, call, category::CALLS);
  // IMPORTS is not followed by the trace, so the module is missing from the expected hops.
  builder.edge(start, module, category::IMPORTS);
  builder.edge(start, helper, category::USES);
  builder.edge(helper, route, category::USES);  // `call` leaves the queue first: its HTTP_CALLS edge wins
  builder.edge(call, route, category::HTTP_CALLS);
  builder.edge(route, handler, category::HANDLED_BY);
  builder.edge(handler, start, category::CALLS);  // back to the start: never reported
  builder.edge(route, call, category::CALLS);     // cycle: call is visited already
  const MergedGraph merged = merged_of({builder});

  auto hops = cross_stack_trace(merged, "ui::submit", 6);
  ASSERT_TRUE(hops.ok()) << hops.error();
  // File and line belong to the node a hop arrives at, not to the one it leaves. Both edges into
  // the route are found at depth 2, but a node is reported once, with the edge that reached it
  // first.
  const std::vector<TraceHop> expected = {
      {1, "CALLS", false, "ui::submit", "endpoint:POST:/orders", "ENDPOINT", "ui.ts", 4},
      {1, "USES", false, "ui::submit", "ui::format", "FUNCTION", std::nullopt, std::nullopt},
      {2, "HTTP_CALLS", false, "endpoint:POST:/orders", "route:/orders", "ROUTE", "api.py", 7},
      {3, "HANDLED_BY", false, "route:/orders", "api::create", "FUNCTION", std::nullopt, std::nullopt},
  };
  EXPECT_EQ(*hops, expected);

  // Starts from the simple name and stops after one level, which leaves the first two hops of the
  // full trace.
  auto one = cross_stack_trace(merged, "submit", 1);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(*one, std::vector<TraceHop>(expected.begin(), expected.begin() + 2));
  // As with the blast radius, a depth of zero succeeds with an empty answer.
  auto zero = cross_stack_trace(merged, "ui::submit", 0);
  ASSERT_TRUE(zero.ok());
  EXPECT_TRUE(zero->empty());

  auto missing = cross_stack_trace(merged, "ui::nothing", 6);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "no node with qname/name `ui::nothing`");
  parsed(to_json(*hops));
}

// A hop is cross-service when the repositories of its two ends differ. Being stored in cross_edges
// or in another graph is not enough by itself.
TEST(CrossStackTraceTest, CrossServiceByRepository) {
  GraphBuilder web;
  GraphBuilder api(kOtherRepo);
  GraphBuilder web_docs;  // a second graph of the first repository
  const NodeId start = web.node(kind::FUNCTION, "web::load");
  const NodeId endpoint = web.node(kind::ENDPOINT, "endpoint:GET:/items");
  const NodeId route = api.node(kind::ROUTE, "route:/items");
  const NodeId handler = api.node(kind::FUNCTION, "api::items");
  const NodeId section = web_docs.node(kind::DOC_SECTION, "docs::items");
  web.edge(start, endpoint, category::CALLS);
  api.edge(route, handler, category::HANDLED_BY);
  MergedGraph merged = merged_of({web, api, web_docs});
  merged.cross_edges.push_back(Edge{endpoint, route, category::HTTP_CALLS, Confidence::Medium});
  merged.cross_edges.push_back(Edge{handler, section, category::DOCUMENTS, Confidence::Weak});
  // Leads to an identity without a node, and the next edge goes on from there to another one. The
  // trace continues through unknown nodes instead of stopping.
  merged.cross_edges.push_back(Edge{section, NodeId{77}, category::DOCUMENTS, Confidence::Weak});
  merged.cross_edges.push_back(Edge{NodeId{77}, NodeId{78}, category::CALLS, Confidence::Weak});

  auto hops = cross_stack_trace(merged, "web::load", 10);
  ASSERT_TRUE(hops.ok());
  std::vector<std::pair<std::string, bool>> seen;
  for (const TraceHop& hop : *hops) seen.emplace_back(hop.to_qname, hop.cross_service);
  // endpoint to route goes from repository 7 to 8, and items to its docs from 8 back to 7. A known
  // node and an unknown one count as different, but 77 and 78 are both unknown and so count as the
  // same.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"endpoint:GET:/items", false},
                                                              {"route:/items", true},
                                                              {"api::items", false},
                                                              {"docs::items", true},
                                                              {"(unknown:77)", true},
                                                              {"(unknown:78)", false}}));
  EXPECT_EQ(hops->at(4).to_kind, "UNKNOWN");
  EXPECT_EQ(hops->at(5).from_qname, "(unknown:77)");

  // A node held by graphs of two repositories belongs to the later graph's.
  GraphBuilder first;
  GraphBuilder second(kOtherRepo);
  const NodeId shared = first.node(kind::PACKAGE_DEP, "package:npm:left-pad");
  // Adds the same identity to the second graph by hand, because node() on that builder would
  // derive a different one from its repository.
  second.graph.nodes.push_back(Node{shared, kOtherRepo, Confidence::Strong, {}});
  const NodeId user = first.node(kind::FUNCTION, "a::use");
  const NodeId other_user = second.node(kind::FUNCTION, "b::use");
  first.edge(user, shared, category::DEPENDS_ON);
  second.edge(other_user, shared, category::DEPENDS_ON);
  const MergedGraph shared_merged = merged_of({first, second});
  // The shared package counts as repository 8, so the hop from a::use in 7 crosses and the one
  // from b::use in 8 does not. If the first graph won, both results would be reversed.
  for (const auto& [start_name, crosses] : {std::pair{"a::use", true}, std::pair{"b::use", false}}) {
    auto shared_hops = cross_stack_trace(shared_merged, start_name, 1);
    ASSERT_TRUE(shared_hops.ok());
    ASSERT_EQ(shared_hops->size(), 1u);
    EXPECT_EQ(shared_hops->front().cross_service, crosses) << start_name;
  }

  // One repository: an unknown end still differs from a node's repository.
  GraphBuilder single;
  const NodeId alone = single.node(kind::FUNCTION, "m::f");
  // Nothing in the graph has identity 5. The flag has to be set even though only one repository
  // exists, so a shortcut for single-repository graphs would break this.
  single.edge(alone, NodeId{5}, category::CALLS);
  auto single_hops = cross_stack_trace(merged_of({single}), "m::f", 3);
  ASSERT_TRUE(single_hops.ok());
  ASSERT_EQ(single_hops->size(), 1u);
  EXPECT_TRUE(single_hops->front().cross_service);
}

// ---- governing documents ---------------------------------------------------------------------------

TEST(GoverningDocsTest, SourcesOfDocumentsEdgesOnceInEdgeOrder) {
  GraphBuilder code;
  GraphBuilder docs;
  const NodeId target = code.node(kind::CLASS, "billing::Invoice", {position("billing.py", 3)});
  const NodeId caller = code.node(kind::FUNCTION, "billing::make");
  const NodeId first = docs.node(kind::DOC_SECTION, "docs::invoices", {position("docs/invoices.md", 0)});
  const NodeId second = docs.node(kind::DOC_SECTION, "docs::billing");
  // Has no edges, and serves below to show that a known node without documents gives an empty
  // answer, unlike an unknown name, which gives an error.
  code.node(kind::CLASS, "billing::Plain");
  code.edge(caller, target, category::CALLS);
  docs.edge(second, target, category::DOCUMENTS);
  MergedGraph merged = merged_of({code, docs});
  // The next three edges test the collection in turn: a new document, a repeat of one already
  // found through the docs graph, and an edge that leaves the target and so names no document for
  // it.
  merged.cross_edges.push_back(Edge{first, target, category::DOCUMENTS, Confidence::Weak});
  merged.cross_edges.push_back(Edge{second, target, category::DOCUMENTS, Confidence::Weak});
  merged.cross_edges.push_back(Edge{target, first, category::DOCUMENTS, Confidence::Weak});

  auto rows = governing_docs(merged, "Invoice");
  ASSERT_TRUE(rows.ok());
  // The graphs' own edges are read before cross_edges, which puts docs::billing first. The score
  // is 0.0 because these rows are not ranked.
  const std::vector<LocatedNode> expected = {
      {second.value, "docs::billing", "billing", "DOC_SECTION", 0.0, std::nullopt, std::nullopt},
      {first.value, "docs::invoices", "invoices", "DOC_SECTION", 0.0, "docs/invoices.md", 0},
  };
  EXPECT_EQ(*rows, expected);
  parsed(to_json(*rows));

  auto none = governing_docs(merged, "billing::Plain");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  auto missing = governing_docs(merged, "Receipt");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "no node with qname/name `Receipt`");
}

// Three edges touch b::Config and one touches a::Config. Each has a different document, so the
// returned row shows which node was chosen: the quiet one would have given docs::other.
TEST(GoverningDocsTest, SharedSimpleNameUsesTheMostConnectedNode) {
  GraphBuilder builder;
  const NodeId quiet = builder.node(kind::CLASS, "a::Config");
  const NodeId busy = builder.node(kind::CLASS, "b::Config");
  const NodeId section = builder.node(kind::DOC_SECTION, "docs::config");
  const NodeId other = builder.node(kind::DOC_SECTION, "docs::other");
  builder.edge(section, busy, category::DOCUMENTS);
  builder.edge(other, busy, category::USES);
  builder.edge(other, quiet, category::DOCUMENTS);
  builder.edge(section, busy, category::CALLS);
  auto rows = governing_docs(merged_of({builder}), "Config");
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(qnames_of(*rows), std::vector<std::string>{"docs::config"});
}

// ---- located signals -------------------------------------------------------------------------------

TEST(ResolveSignalLocatedTest, SeedsInSignalOrderWithJointScores) {
  GraphBuilder builder;
  // Spans rows 0 to 9, so the frame lines in the trace below fall inside their functions.
  const NodeId a = builder.node(kind::FUNCTION, "app::a", {position("app/a.py", 0, 9)});
  const NodeId b = builder.node(kind::FUNCTION, "app::b", {position("app/b.py", 0, 9)});
  const NodeId c = builder.node(kind::FUNCTION, "app::c", {position("app/c.py", 0, 9)});
  const NodeId hub = builder.node(kind::FUNCTION, "app::hub");
  builder.edge(a, hub, category::CALLS);
  builder.edge(b, hub, category::CALLS);
  builder.edge(c, hub, category::CALLS);
  // Gives c a second link to the hub, which lifts its score above those of a and b and makes
  // signal order differ from score order.
  builder.edge(hub, c, category::CALLS);
  const MergedGraph merged = merged_of({builder});
  // The frames name b, a and c in that order, unlike the order in which the nodes were created, so
  // the result cannot match by accident.
  const std::string trace =
      "Traceback (most recent call last):\n"
      "  File \"app/b.py\", line 3, in b\n"
      "  File \"app/a.py\", line 2, in a\n"
      "  File \"app/c.py\", line 5, in c\n";

  // Joint activation from the three seeds over the CALLS edges both ways, solved by hand: the hub
  // scores 1/3, a and b 5/24 each, c (linked to the hub twice) 1/4.
  const std::vector<LocatedNode> rows = resolve_signal_located(merged, trace, "auto", std::nullopt);
  // The hub has the highest score of all, 1/3, but is absent because it is not named in the
  // signal: the rows are the seeds themselves.
  ASSERT_EQ(qnames_of(rows), (std::vector<std::string>{"app::b", "app::a", "app::c"}));
  EXPECT_EQ(rows[0].id, b.value);
  EXPECT_NEAR(rows[0].score, 5.0 / 24, 1e-5);
  EXPECT_NEAR(rows[1].score, 5.0 / 24, 1e-5);
  EXPECT_NEAR(rows[2].score, 1.0 / 4, 1e-5);
  EXPECT_EQ(rows[0].file, "app/b.py");
  EXPECT_EQ(rows[0].line, 0);
  EXPECT_GT(rows[2].score, rows[0].score);  // not sorted by score
  parsed(to_json(rows));

  // The limit keeps the first frame's node, although app::c has the higher score.
  EXPECT_EQ(qnames_of(resolve_signal_located(merged, trace, "stacktrace", 1)), std::vector<std::string>{"app::b"});
  // An unrecognized format name gives an empty list, as an empty signal does; this query has no
  // error result.
  EXPECT_EQ(to_json(resolve_signal_located(merged, trace, "trace", std::nullopt)), "[]");
  EXPECT_EQ(to_json(resolve_signal_located(merged, "", "auto", std::nullopt)), "[]");
}

// ---- coverage --------------------------------------------------------------------------------------

std::vector<std::string> note_keys(const std::vector<CoverageNote>& notes) {
  // Joins language and category, as in "python HANDLED_BY", so one list comparison checks which
  // notes appear and in what order.
  std::vector<std::string> keys;
  for (const CoverageNote& note : notes) keys.push_back(note.language + " " + note.edge_category);
  return keys;
}

// Languages are taken from the extension in position cells. Notes under "*" are present whatever
// the graph holds, and language notes follow them.
TEST(CoverageReportTest, LanguagesFromPositionFiles) {
  const std::vector<std::string> common = {"* CALLS", "* HTTP_CALLS"};
  struct Case {
    std::vector<Cell> cells;
    std::vector<std::string> extra;
  };
  // The extension is the text after the last dot, compared with its case, so "app.min.js" counts
  // and "Main.PY" does not. Files of one language, such as .js and .mjs, give its note once. Go,
  // Java and Rust files add nothing. A cell with a trailing comma is not valid JSON and is
  // ignored, while outer white space is accepted.
  const Case cases[] = {
      {{}, {}},
      {{position("web/app.js", 1), position("web/b.mjs", 1)}, {"typescript HTTP_CALLS"}},
      {{position("a.py", 1), position("lib/main.dart", 1)},
       {"python HTTP_CALLS", "python HANDLED_BY", "dart HTTP_CALLS"}},
      {{position("main.go", 1), position("A.java", 1), position("lib.rs", 1)}, {}},
      {{position("Main.PY", 1), position("app.Ts", 1), position_text("main.tf:3-9")}, {}},
      {{position("app.min.js", 1)}, {"typescript HTTP_CALLS"}},
      {{position_text(R"( {"file":"x.dart"} )")}, {"dart HTTP_CALLS"}},
      {{position_text(R"({"file":"x.dart",})")}, {}},
      {{position("py", 1)}, {"python HTTP_CALLS", "python HANDLED_BY"}},  // no dot: the whole text
  };
  for (const Case& c : cases) {
    GraphBuilder builder;
    // Puts all cells of a case on a single node. Each of them contributes its language here,
    // whereas locating a node lets the last readable cell decide.
    builder.node(kind::MODULE, "m", c.cells);
    std::vector<std::string> expected = common;
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(note_keys(coverage_report(merged_of({builder}), coverage_language_of, coverage_caveats)), expected)
        << expected.size();
  }
  EXPECT_EQ(note_keys(coverage_report(MergedGraph{}, coverage_language_of, coverage_caveats)), common);
}

// edges_found counts a category over all graphs plus cross_edges, whatever language the ends are
// written in.
TEST(CoverageReportTest, EdgeCountsCoverTheWholeMergedGraph) {
  GraphBuilder py;
  GraphBuilder other(kOtherRepo);
  const NodeId a = py.node(kind::FUNCTION, "a::f", {position("a.py", 1)});
  const NodeId b = other.node(kind::FUNCTION, "b::g", {position("b.go", 1)});
  // A self-edge, which counts like any other. With the call from the Go function it makes the two
  // CALLS expected below.
  py.edge(a, a, category::CALLS);
  py.edge(a, b, category::HTTP_CALLS);
  other.edge(b, a, category::CALLS);
  MergedGraph merged = merged_of({py, other});
  merged.cross_edges.push_back(Edge{a, b, category::HTTP_CALLS, Confidence::Medium});

  const std::vector<CoverageNote> notes = coverage_report(merged, coverage_language_of, coverage_caveats);
  // Two general notes and two for Python; the Go file adds none.
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0], (CoverageNote{"*", "CALLS",
                                    "calls through reflection, dynamic dispatch, or higher-order indirection are "
                                    "not resolved",
                                    "grep the callee name", 2}));
  EXPECT_EQ(notes[1].edges_found, 2u);
  EXPECT_EQ(notes[2].language, "python");
  // One HTTP_CALLS edge lies inside a graph and the other in cross_edges. They join the same two
  // nodes and are still counted separately.
  EXPECT_EQ(notes[2].edges_found, 2u);
  EXPECT_EQ(notes[3].verify, "check the @app.route decorator vs the caller path");
  // The graph has no HANDLED_BY edge; the note is still reported, with a count of zero.
  EXPECT_EQ(notes[3].edges_found, 0u);
  // The note holds angle brackets and an apostrophe, which must come back unchanged from the JSON.
  const JsonValue json = parsed(to_json(notes));
  EXPECT_EQ(json.array.at(3).find("note")->text,
            "Flask typed route converters (e.g. <int:id>) may not normalize to the client's path param");
}

}  // namespace
}  // namespace quarn_answers
