/*
 * Runs the Swift front end on small sources and compares what it reports (nodes, edges, calls,
 * endpoints, routes) with expected lines of text, in which the order counts as well as the
 * content. Tests of parsed input go through parse and read the resulting FileParse with the kit's
 * helpers. Two tests leave the parse out: scanned_routes runs the raw-text route scan alone, and
 * for random texts its answer is held against routes_read_one_by_one, a slow reading of the same
 * rule.
 */
#include "parsers/code/swift/parse_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "parsers/code/common/kit/testing.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/swift/front_end.h"

namespace {

using namespace quarn_kit::testing;

// An ellipsis in UTF-8 inside ${}, found in an endpoint's path in place of an interpolated value:
// the literal "/api/items/\(id)" gives /api/items/ followed by this text.
constexpr std::string_view kPlaceholder = "${\xE2\x80\xA6}";

// The module name is fixed and not derived from the path, so a test can pass an odd path and still
// expect names under App::Models.
FileParse parse(std::string_view source, std::string_view path = "App/Models.swift") {
  return parsed(quarn_parser_swift::parse_file(source, path, "App::Models", kRepo));
}

// The imports, each from this file's module.
Lines imports(const FileParse& p) { return import_lines_from(p, "App::Models"); }

// ---------------------------------------------------------------------------------------------
// Declarations and imports

TEST(SwiftDeclarationTest, TypesMethodsFunctionsAndImports) {
  // The literal starts with the first import, so that import is row 0 and struct Point is row 5,
  // the number the POSITION check expects.
  const FileParse p = parse(R"swift(import Foundation
import struct Foundation.Date
@testable import MyApp

/// A point in the plane.
struct Point { func length() -> Double { sqrt(x*x) } }
enum E {}
actor A {}
protocol P { func f() }
class C {
  init() { setup() }
  class Inner { func g() {} }
  func h() {}
}
extension C { func k() {} }
func top() { helper() }
let x = 1
)swift");
  // An actor is recorded as a CLASS and a protocol as an INTERFACE. The extension gives a second
  // CLASS node under the name of C. The protocol's f, which has no body, the init and the constant
  // x give no node.
  EXPECT_EQ(node_lines(p),
            (Lines{"STRUCT App::Models::Point", "METHOD App::Models::Point::length", "ENUM App::Models::E",
                   "CLASS App::Models::A", "INTERFACE App::Models::P", "CLASS App::Models::C",
                   "CLASS App::Models::C::Inner", "METHOD App::Models::C::Inner::g", "METHOD App::Models::C::h",
                   "CLASS App::Models::C", "METHOD App::Models::C::k", "FUNCTION App::Models::top"}));
  // Every node above has one DEFINES edge from its container, in the same order, so C is the
  // target of two: one for the class and one for the extension.
  EXPECT_EQ(edge_lines(p),
            (Lines{"DEFINES App::Models -> App::Models::Point",
                   "DEFINES App::Models::Point -> App::Models::Point::length", "DEFINES App::Models -> App::Models::E",
                   "DEFINES App::Models -> App::Models::A", "DEFINES App::Models -> App::Models::P",
                   "DEFINES App::Models -> App::Models::C", "DEFINES App::Models::C -> App::Models::C::Inner",
                   "DEFINES App::Models::C::Inner -> App::Models::C::Inner::g",
                   "DEFINES App::Models::C -> App::Models::C::h", "DEFINES App::Models -> App::Models::C",
                   "DEFINES App::Models::C -> App::Models::C::k", "DEFINES App::Models -> App::Models::top"}));
  // The attribute of a testable import is no part of the module's name.
  EXPECT_EQ(imports(p), (Lines{"module Foundation", "module struct Foundation.Date", "module MyApp"}));
  // An initializer gives no node and none of its calls.
  EXPECT_EQ(call_lines(p), (Lines{"App::Models::Point::length Bare(sqrt)", "App::Models::top Bare(helper)"}));

  const quarn_core::Node* point = find_node(p, id_of(node_kind::STRUCT, "App::Models::Point"));
  // ASSERT ends the test here, because the lines below dereference the pointer.
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(*cell_text(*point, cell_type::DOC), "A point in the plane.");
  // Rows in a POSITION cell count from 0, unlike the line and column of the ENDPOINT_HIT cell
  // checked further down, which count from 1.
  EXPECT_EQ(*cell_text(*point, cell_type::POSITION), R"({"file":"App/Models.swift","start_line":5,"end_line":5})");
  const NodeId g = id_of(node_kind::METHOD, "App::Models::C::Inner::g");
  ASSERT_NE(p.nav.name(g), nullptr);
  EXPECT_EQ(*p.nav.name(g), "g");
  // The parent is the innermost type: Inner, not the C around it.
  EXPECT_EQ(p.nav.parent(g), id_of(node_kind::CLASS, "App::Models::C::Inner"));
  EXPECT_TRUE(p.unresolved.empty() && p.properties.empty());
}

// "KIND qname start-end" of every node after the MODULE node, with the rows of its POSITION cell
// (from 0).
Lines spans(const FileParse& p) {
  Lines out = node_lines(p);
  // node_lines leaves out the MODULE node, which p.nodes holds first, so the line of p.nodes[i] is
  // out[i - 1]. If the two fell out of step, a span would land on another node's line.
  for (std::size_t i = 1; i < p.nodes.size(); ++i) {
    const quarn_core::CellText* position = cell_text(p.nodes[i], cell_type::POSITION);
    // A node whose POSITION cell is absent or unreadable keeps its line without a span, so the
    // comparison in the test shows the gap.
    const auto json = quarn_core::parse_json(position == nullptr ? "" : std::string(*position));
    if (!json.ok()) continue;
    const quarn_core::JsonValue* start = json->find("start_line");
    const quarn_core::JsonValue* end = json->find("end_line");
    if (start != nullptr && end != nullptr) out[i - 1] += " " + start->text + "-" + end->text;
  }
  return out;
}

// Compiler-control lines in a type's body break the grammar's reading of the type; the file is read
// again without them, each definition spanning its own lines.
TEST(SwiftDeclarationTest, CompilerControlInTypeBodies) {
  struct Case {
    std::string_view name;
    std::string_view source;
    Lines expected;
  };
  // The checks after the loop pick cases[0] and cases[1] by index, so a new case belongs after
  // these two. Rows count from the first line of each source: in the first case the #if block
  // fills rows 3 to 5, yet the structure still ends on row 6 and after stands on row 7.
  const Case cases[] = {
      {"#if in a structure", R"swift(public struct DeviceState {
  public var idiom: Int
  func describe() -> String { "x" }
  #if DEBUG
  public static let phone = Self(idiom: 1)
  #endif
}
func after() {}
)swift",
       {"STRUCT App::Models::DeviceState 0-6", "METHOD App::Models::DeviceState::describe 2-2",
        "FUNCTION App::Models::after 7-7"}},
      {"empty #if in a class and an extension, nested types", R"swift(class Host {
  #if os(macOS)
  #endif
  enum Mode { case a }
  func run() { go() }
}
extension Host {
  #if canImport(UIKit) && !os(watchOS) // iOS only
  struct Inner { func f() {} }
  #elseif os(macOS)
  struct Other {}
  #else
  #endif
}
)swift",
       {"CLASS App::Models::Host 0-5", "ENUM App::Models::Host::Mode 3-3", "METHOD App::Models::Host::run 4-4",
        "CLASS App::Models::Host 6-13", "STRUCT App::Models::Host::Inner 8-8",
        "METHOD App::Models::Host::Inner::f 8-8", "STRUCT App::Models::Host::Other 10-10"}},
      {"#warning and #error in bodies", R"swift(class A {
  #warning("see // later")
  func f() {}
}
enum E {
  case a
  #error("unsupported")
  func g() {}
}
)swift",
       {"CLASS App::Models::A 0-3", "METHOD App::Models::A::f 2-2", "ENUM App::Models::E 4-8",
        "METHOD App::Models::E::g 7-7"}},
      // Read together, the branches name two superclasses: the first branch alone is read.
      {"branches that only parse apart", R"swift(final class View:
#if os(iOS)
  UIView
#else
  NSView
#endif
{
  #if DEBUG
  func debug() {}
  #endif
  func draw() {}
}
)swift",
       {"CLASS App::Models::View 0-11", "METHOD App::Models::View::debug 8-8", "METHOD App::Models::View::draw 10-10"}},
      {"names in backticks", R"swift(struct Suite {
  @Test func `adds two numbers`() { check() }
  @Test func `reads "quoted" text, doesn't fail`() {}
  func `default`() {}
}
)swift",
       {"STRUCT App::Models::Suite 0-4", "METHOD App::Models::Suite::`adds two numbers` 1-1",
        "METHOD App::Models::Suite::`reads \"quoted\" text, doesn't fail` 2-2", "METHOD App::Models::Suite::`default` 3-3"}},
      // An error the lines leave behind stands inside a declaration, which keeps its place.
      {"with an error deeper down", R"swift(struct Runner {
  #if DEBUG
  #endif
  func run<R>(isolation: isolated (any Actor)? = #isolation, _ body: () async -> R) async -> R { await body() }
  func stop() {}
}
)swift",
       {"STRUCT App::Models::Runner 0-5", "METHOD App::Models::Runner::run 3-3", "METHOD App::Models::Runner::stop 4-4"}},
  };
  for (const Case& c : cases) {
    const FileParse p = parse(c.source);
    // EXPECT lets the remaining cases run after a failure, and the name tells which one failed.
    EXPECT_EQ(spans(p), c.expected) << c.name;
    EXPECT_TRUE(invariant_breaks(p).empty()) << c.name;
  }
  // Texts are the file's own, directives included.
  const FileParse p = parse(cases[0].source);
  const quarn_core::Node& state = expect_node(p, node_kind::STRUCT, "App::Models::DeviceState");
  EXPECT_TRUE(std::string_view(*cell_text(state, cell_type::CODE)).find("#if DEBUG") != std::string_view::npos);
  // An empty #if stands above run in this case; the call in its body is still found and still
  // belongs to run.
  EXPECT_EQ(call_lines(parse(cases[1].source)), (Lines{"App::Models::Host::run Bare(go)"}));
}

// Defaults written with macros, and diagnostics outside types, leave every declaration in place: the
// grammar knows the common macros, and reads a default it does not know (#isolation,
// #_sourceLocation) as an error inside the parameter list alone.
TEST(SwiftDeclarationTest, MacroDefaultsAndDiagnostics) {
  // The #warning line is row 0. The method with spans rows 5 to 8 because its parameters are
  // spread over several lines, and last on row 9 shows that the unknown default before it did not
  // swallow the rest of the structure. The #Preview block gives no node, and its ContentView() no
  // call.
  const FileParse p = parse(R"swift(#warning("todo")
func log(_ m: String, file: StaticString = #file, id: String = #fileID, line: UInt = #line) {}
struct S {
  func m(path: StaticString = #filePath, fn: String = #function) {}
  func expect(_ ok: Bool, at: SourceLocation = #_sourceLocation) {}
  func with<R>(
    isolation: isolated (any Actor)? = #isolation,
    column: UInt = #column
  ) async -> R { body() }
  func last() {}
}
#Preview { ContentView() }
func after() {}
)swift");
  EXPECT_EQ(spans(p),
            (Lines{"FUNCTION App::Models::log 1-1", "STRUCT App::Models::S 2-10", "METHOD App::Models::S::m 3-3",
                   "METHOD App::Models::S::expect 4-4", "METHOD App::Models::S::with 5-8",
                   "METHOD App::Models::S::last 9-9", "FUNCTION App::Models::after 12-12"}));
  EXPECT_EQ(call_lines(p), (Lines{"App::Models::S::with Bare(body)"}));
}

// ---------------------------------------------------------------------------------------------
// Calls

TEST(SwiftCallTest, CallSitesLastFirstWithTheirReceivers) {
  // Two calls must not be reported: process($0), which sits in a closure, and hidden(), which sits
  // in a local function.
  const FileParse p = parse(R"swift(class V {
  func run() {
    self.reload()
    api.fetch()
    a.b.c()
    items.forEach { process($0) }
    super.viewDidLoad()
    URLSession.shared.dataTask(with: u)
    func local() { hidden() }
    make()(1)
    outer(inner())
  }
}
)swift");
  // Statements come out from last to first, and an outer call precedes the calls inside it: outer
  // before inner, make()(1) before make. The receiver decides the form: none gives Bare, self
  // gives Self, a single name gives Attr, and super, a dotted path or another call gives Complex
  // with the receiver's text. The callee of make()(1) is itself a call, so the name after the
  // comma is empty.
  EXPECT_EQ(call_lines(p), (Lines{"App::Models::V::run Bare(outer)", "App::Models::V::run Bare(inner)",
                                  "App::Models::V::run Complex(make(),)", "App::Models::V::run Bare(make)",
                                  "App::Models::V::run Complex(URLSession.shared,dataTask)",
                                  "App::Models::V::run Complex(super,viewDidLoad)",
                                  "App::Models::V::run Attr(items,forEach)", "App::Models::V::run Complex(a.b,c)",
                                  "App::Models::V::run Attr(api,fetch)", "App::Models::V::run Self(reload)"}));
}

// ---------------------------------------------------------------------------------------------
// HTTP client endpoints

TEST(SwiftEndpointTest, UrlsBuiltFromLiteralsAreCalledEndpoints) {
  // The host and the query of a full URL are dropped. A method is uppercased, so post gives POST;
  // CONNECT is not taken up and the default GET stands; of the two assignments in update the later
  // one, DELETE, wins. In one, a literal that begins with an interpolation, a variable and a
  // multi-line literal give nothing, and the escape in "/esc\t/x" vanishes from the path.
  const FileParse p = parse(R"swift(func list() {
  let url = URL(string: "https://api.example.com/api/items?limit=5")!
  URLSession.shared.dataTask(with: url)
}
func create() {
  var request = URLRequest(url: URL(string: "https://api.example.com/api/items")!)
  request.httpMethod = "post"
}
func connect() {
  var request = URLRequest(url: URL(string: "/api/items")!)
  request.httpMethod = "CONNECT"
}
func update() {
  request.httpMethod = "PUT"
  request.httpMethod = "DELETE"
  _ = URL(string: "/api/things")
}
func one(id: Int) {
  _ = URL(string: "/api/items/\(id)")
  _ = URL(string: "\(base)/api/items")
  _ = URL(string: address)
  _ = URL(string: """
  /multi
  """)
  _ = URL(fileURLWithPath: "/esc\t/x")
}
func twice() {
  _ = URL(string: "/api/items")
  _ = URL(string: "/api/items")
  items.map { URL(string: "/in/closure") }
  func local() { _ = URL(string: "/in/local") }
}
)swift");
  const std::string interpolated = "endpoint:GET:/api/items/" + std::string(kPlaceholder);
  // One node stands for each pair of method and path, in the order first met, so the repeats of
  // GET /api/items in connect and twice add none. A URL in a closure counts; one in a local
  // function does not.
  EXPECT_EQ(qnames_of_kind(p, node_kind::ENDPOINT),
            (Lines{"endpoint:GET:/api/items", "endpoint:POST:/api/items", "endpoint:DELETE:/api/things",
                   "endpoint:GET:/esc/x", interpolated, "endpoint:GET:/in/closure"}));
  // Edges are not merged as nodes are: the two equal URLs in twice give two equal edges. Within a
  // function they run from the last call to the first, which puts /esc/x before the interpolated
  // path.
  EXPECT_EQ(edge_lines(p, edge_category::CALLS),
            (Lines{"CALLS App::Models::list -> endpoint:GET:/api/items",
                   "CALLS App::Models::create -> endpoint:POST:/api/items",
                   "CALLS App::Models::connect -> endpoint:GET:/api/items",
                   "CALLS App::Models::update -> endpoint:DELETE:/api/things",
                   "CALLS App::Models::one -> endpoint:GET:/esc/x", "CALLS App::Models::one -> " + interpolated,
                   "CALLS App::Models::twice -> endpoint:GET:/in/closure",
                   "CALLS App::Models::twice -> endpoint:GET:/api/items",
                   "CALLS App::Models::twice -> endpoint:GET:/api/items"}));
  // A plain literal with the default method is sure; a method from an assignment or an
  // interpolation is not.
  std::vector<Confidence> confidences;
  // Keeps the order of p.edges, so the nine values line up with the CALLS lines above. The third,
  // for connect, is Strong because the method it assigns was not used.
  for (const auto& e : p.edges) {
    if (e.category == edge_category::CALLS) confidences.push_back(e.confidence);
  }
  EXPECT_EQ(confidences, (std::vector<Confidence>{Confidence::Strong, Confidence::Medium, Confidence::Strong,
                                                  Confidence::Medium, Confidence::Strong, Confidence::Medium,
                                                  Confidence::Strong, Confidence::Strong, Confidence::Strong}));
  const quarn_core::Node* items = find_node(p, id_of(node_kind::ENDPOINT, "endpoint:GET:/api/items"));
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(*cell_text(*items, cell_type::ENDPOINT_HIT),
            R"({"method":"GET","path":"/api/items","file":"App/Models.swift","line":2,"col":13,"confidence":"strong"})");
  ASSERT_NE(p.nav.name(items->id), nullptr);
  EXPECT_EQ(*p.nav.name(items->id), "GET /api/items");
}

// ---------------------------------------------------------------------------------------------
// Routes

TEST(SwiftRouteTest, RoutingCallsInRawText) {
  // The scan reads text and not syntax, so the commented-out delete counts. In the put call the
  // parenthesis inside "a(b" is not counted, and the literal of the nested f("c") joins the path
  // as /a(b/c. In the patch line the first escaped quote opens a literal that runs to the end of
  // the Swift string and takes the closing parenthesis with it, so that list does not close there.
  const FileParse p = parse(R"swift(func routes(_ app: Application) throws {
  app.get("users", ":id") { req in "x" }
  app.get("users", ":id") { req in "y" }
  router.post("/login", handler: login)
  client.get()
  cache.get(key)
  req.client.get("http://httpbin.org/status/201")
  app.get("api", "v1", use: handler)
  // app.delete("gone") { req in }
  app.put("a(b", f("c"))	{ req in }
  let s = "x.patch(\"p\", use: h)"
  NotificationCenter.default.post(name: Notification.Name(rawValue: "Reload"), object: ["url": url])
  if let value = try store.get("key", as: String.self) { print(value) }
  app.head("h")
  { req in }
  app.options("o", misuse: h, "use: x")
}
)swift");
  // A ":id" segment keeps its colon: it is a path parameter. A client's URL is no route, and neither
  // is a call that names no handler: a notification posted, a value read, a closure on a line of its
  // own, a label that only ends in "use:" or a literal that holds one.
  EXPECT_EQ(qnames_of_kind(p, node_kind::ROUTE),
            (Lines{"GET /users/:id", "GET /api/v1", "POST /login", "PUT /a(b/c", "DELETE /gone"}));
  const quarn_core::Node* route = find_node(p, id_of(node_kind::ROUTE, "GET /users/:id"));
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->confidence, Confidence::Medium);
  // One cell means that a route carries no position; the last check adds that it has no parent
  // either, although the calls stand inside a function.
  ASSERT_EQ(route->cells.size(), 1u);
  EXPECT_EQ(*cell_text(*route, cell_type::ROUTE_METHOD), "GET");
  ASSERT_NE(p.nav.name(route->id), nullptr);
  EXPECT_EQ(*p.nav.name(route->id), "GET /users/:id");
  EXPECT_FALSE(p.nav.parent(route->id).has_value());
}

// ---------------------------------------------------------------------------------------------
// Hostile input

// The routes the raw-text scan finds in `text`, without parsing it.
Lines scanned_routes(std::string_view text) {
  quarn_parser_swift::SwiftFile f(
      quarn_kit::FileInput{text, "App/Models.swift", "App::Models", {}, kRepo, quarn_ts::Grammar::Swift});
  // node_lines leaves the MODULE node out, so the lines returned are those of the routes alone.
  f.add_module(std::vector<quarn_core::Cell>{});
  quarn_parser_swift::scan_routes(f);
  return node_lines(std::move(f).finish());
}

// No time is asserted: a quadratic scan shows as a run that hardly ends. The first text has 100000
// openings of 6 bytes, and reading from each one to the end would take about 30 billion steps.
TEST(SwiftHostileTest, RouteScanOverUnclosedCallsStaysLinear) {
  constexpr int kCount = 100000;
  std::string unclosed, quoted, escaped, nested;
  for (int i = 0; i < kCount; ++i) {
    // The first three texts hold no closing parenthesis, so none of their lists ends, however the
    // quotes pair up.
    unclosed += "a.get(";
    quoted += "a.get(\"";
    escaped += "a.get(\"\\\"";
    nested += "a.get(\"s\", ";
  }
  // The parentheses match every opening, and the closure behind them gives the outermost call its
  // handler. An inner call is followed by another parenthesis, so it has no handler of its own.
  nested += std::string(kCount, ')') + " { req in }";
  EXPECT_EQ(scanned_routes(unclosed), Lines{});
  EXPECT_EQ(scanned_routes(quoted), Lines{});
  EXPECT_EQ(scanned_routes(escaped), Lines{});
  // The outermost call holds every literal; the calls inside it are not searched again.
  std::string all = "ROUTE GET /s";
  // The start value already holds one segment, hence the count from 1.
  for (int i = 1; i < kCount; ++i) all += "/s";
  EXPECT_EQ(scanned_routes(nested), Lines{all});
  // Unclosed calls before a closed one do not hide it.
  EXPECT_EQ(scanned_routes(unclosed + "\nb.get(\"/ok\", use: ok)"), (Lines{"ROUTE GET /ok"}));
}

// The route scan as its rule reads, one call at a time: each argument list read from its own start.
Lines routes_read_one_by_one(std::string_view text) {
  // The order of this table matters: routes come out method by method, GET first, and not in the
  // order of the text, and the comparison with scanned_routes includes that order.
  const std::pair<std::string_view, std::string_view> calls[] = {
      {".get(", "GET"},       {".post(", "POST"}, {".put(", "PUT"},         {".patch(", "PATCH"},
      {".delete(", "DELETE"}, {".head(", "HEAD"}, {".options(", "OPTIONS"},
  };
  Lines out;
  // A route is reported once, at the first call that gives it.
  std::set<std::string> seen;
  for (const auto& [opening, method] : calls) {
    std::size_t at = text.find(opening);
    while (at != std::string_view::npos) {
      const std::size_t start = at + opening.size();
      std::vector<std::string> literals;
      // Because of the leading blank no label can match at index 0, which keeps code[k - 1] in
      // labelled inside the string.
      std::string code = " ";  // outside the literals, each literal read as a blank
      std::size_t i = start;
      // Counts the parenthesis that ends opening, so depth reaches 0 at the one that closes the
      // list, and i then stands one past it.
      int depth = 1;
      for (; i < text.size() && depth > 0; ++i) {
        code += text[i];
        if (text[i] == '"') {
          code += ' ';
          std::string literal;
          // An escaped byte is kept with its backslash and cannot end the literal. If the literal
          // never closes, i runs off the end of the text with depth still above 0, and the call is
          // dropped below.
          for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) literal += text[i++];
            literal += text[i];
          }
          literals.push_back(literal);
        } else if (text[i] == '(') {
          ++depth;
        } else if (text[i] == ')') {
          --depth;
        }
      }
      // The list never closed, or it is empty: for .get() the closing parenthesis is at i - 1,
      // which equals start. The search resumes at start and not at i, since a call further inside
      // the stretch just read may still be complete.
      if (depth > 0 || i - 1 == start) {
        at = text.find(opening, start);
        continue;
      }
      // A label counts only where no identifier byte precedes it: in misuse: the match on use:
      // follows an s and is passed over for the next one.
      const auto labelled = [&code](std::string_view label) {
        for (std::size_t k = code.find(label); k != std::string::npos; k = code.find(label, k + 1)) {
          if (!quarn_scan::is_ident_byte(code[k - 1])) return true;
        }
        return false;
      };
      // A brace on the list's line whose line holds the word "in" within its next 200 bytes.
      bool closure = false;
      // Only blanks and tabs are skipped, so a brace on the next line is not taken as this call's
      // closure.
      const std::size_t brace = text.find_first_not_of(" \t", i);
      if (brace != std::string_view::npos && text[brace] == '{') {
        std::string head(text.substr(brace + 1, 200));
        // The added blanks make head[k - 1] and head[k + 2] exist for a match at either end. The
        // word in "req in" counts, the letters in "index" do not.
        head = " " + head.substr(0, head.find('\n')) + " ";
        for (std::size_t k = head.find("in"); k != std::string::npos && !closure; k = head.find("in", k + 1)) {
          closure = !quarn_scan::is_ident_byte(head[k - 1]) && !quarn_scan::is_ident_byte(head[k + 2]);
        }
      }
      const bool handler = labelled("use:") || labelled("handler:") || closure;
      std::string joined;
      // The literals users and :id join to users/:id, and the missing slash is put in front below:
      // GET /users/:id. A text such as /login keeps its own slash.
      for (std::size_t k = 0; k < literals.size(); ++k) joined += (k ? "/" : "") + literals[k];
      // The check for an empty text also guards the read of joined[0].
      if (handler && !joined.empty()) {
        const std::string route = std::string(method) + (joined[0] == '/' ? " " : " /") + joined;
        if (seen.insert(route).second) out.push_back("ROUTE " + route);
      }
      // A closed list is skipped whole, so calls of the same method nested in it give no route of
      // their own; the pass for another method still finds its calls there.
      at = text.find(opening, i);
    }
  }
  return out;
}

TEST(SwiftHostileTest, RouteScanReadsEachCallAsItsRuleDoes) {
  // Random texts of calls, parentheses, quotes and backslashes: every list read in the one pass ends
  // where reading it alone ends.
  const std::string_view pieces[] = {".get(", ".post(", "(", ")", "\"", "\\", "a", "/b", ":id", ", ", "use: h", " {", " in", "\n"};
  // The fixed seed makes each run test the same texts, so a failure can be repeated.
  std::uint32_t state = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int k = 0; k < 40; ++k) {
      // Unsigned arithmetic wraps around, as the generator needs. The index is taken from the
      // upper bits because the low bits of such a generator repeat after a few steps.
      state = state * 1103515245u + 12345u;
      text += pieces[(state >> 16) % std::size(pieces)];
    }
    // Forty pieces keep each text short enough for the slow reading. ASSERT stops at the first
    // difference and prints the text.
    ASSERT_EQ(scanned_routes(text), routes_read_one_by_one(text)) << text;
  }
}

TEST(SwiftHostileTest, DeepAndBrokenInputStaysBounded) {
  // A walk that called itself once per level would need 100000 stack frames here.
  constexpr int kDepth = 100000;
  std::string deep_blocks = "func f() {\n";
  for (int i = 0; i < kDepth; ++i) deep_blocks += "do {\n";
  deep_blocks += "g()\n";
  for (int i = 0; i < kDepth; ++i) deep_blocks += "}\n";
  deep_blocks += "}\n";
  // URL calls nested in one another all find the one literal at the bottom.
  std::string nested_urls = "func f() {\n";
  for (int i = 0; i < kDepth; ++i) nested_urls += "URL(string:\n";
  nested_urls += "\"/x\"";
  for (int i = 0; i < kDepth; ++i) nested_urls += ")\n";
  nested_urls += "}\n";
  // The byte FF occurs in no valid UTF-8 text; the function ok behind it shows that reading goes
  // on.
  const std::string invalid = "func f() {\n  _ = URL(string: \"/\xFF\")\n}\nfunc ok() {}\n";
  for (const std::string& source : {deep_blocks, nested_urls, std::string("class { func ("), invalid}) {
    ASSERT_FALSE(parse(source).nodes.empty());
  }
  EXPECT_EQ(call_lines(parse(deep_blocks)), (Lines{"App::Models::f Bare(g)"}));
  const FileParse urls = parse(nested_urls);
  EXPECT_EQ(qnames_of_kind(urls, node_kind::ENDPOINT), (Lines{"endpoint:GET:/x"}));
  // Each nested call keeps its own edge to the single endpoint.
  EXPECT_EQ(edge_lines(urls, edge_category::CALLS).size(), static_cast<std::size_t>(kDepth));
  // A literal that is not UTF-8 reads as empty: no path.
  const FileParse bad = parse(invalid);
  EXPECT_EQ(node_lines(bad), (Lines{"FUNCTION App::Models::f", "FUNCTION App::Models::ok"}));
}

TEST(SwiftHostileTest, CellTextsAreValidJsonForHostilePaths) {
  // The path holds a quote, a backslash, a control byte and a line break, each of which would
  // break a cell's JSON if written unescaped.
  const FileParse p = parse("func f() { _ = URL(string: \"/a\\\"b\") }\n", "we\"ird\\dir/\x01\n.swift");
  ASSERT_EQ(qnames_of_kind(p, node_kind::ENDPOINT).size(), 1u);
  for (const auto& n : p.nodes) {
    for (const auto& c : n.cells) {
      if (const auto* json = std::get_if<quarn_core::JsonPayload>(&c.payload)) {
        ASSERT_TRUE(quarn_core::parse_json(json->text).ok()) << json->text;
      }
    }
  }
}

// A raw string whose delimiter has 128 or more '#' still ends where that delimiter closes it after an
// interpolation, so the code that follows is read as code.
TEST(SwiftHostileTest, LongRawStringDelimiterOutlastsInterpolation) {
  // 130 is above 127, the most a signed byte holds, so a delimiter length kept in one would not
  // survive.
  const std::string hashes(130, '#');
  // With this delimiter an interpolation opens with a backslash and equally many # signs, so
  // helper() is code and a call of first. If the string ran past its end, second and its call of
  // tail would be lost in it.
  const FileParse p = parse("func first() { let s = " + hashes + "\"a \\" + hashes + "(helper()) b\"" + hashes +
                            " }\nfunc second() { tail() }\n");
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION App::Models::first", "FUNCTION App::Models::second"}));
  EXPECT_EQ(call_lines(p), (Lines{"App::Models::first Bare(helper)", "App::Models::second Bare(tail)"}));
}

}  // namespace
