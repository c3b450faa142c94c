/*
 * Runs short Dart sources through the whole front end and compares the nodes, edges, imports and
 * cells that come out. Results are flattened into ordered lists of text lines, so a change in the
 * order of emission fails a test just as a lost node does. All sources are parsed under the same
 * path and module name, which the expected qualified names and POSITION cells repeat. The last
 * group uses very large or malformed input, where repeated scanning or recursion by depth would
 * show.
 */
#include "parsers/code/dart/parse_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "parsers/code/common/kit/testing.h"
#include "parsers/code/dart/front_end.h"

namespace {

using namespace quarn_kit::testing;

FileParse parse(std::string_view source, std::string_view module_qname = "lib::app") {
  return parsed(quarn_parser_dart::parse_file(source, "lib/app.dart", module_qname, kRepo));
}

// A missing cell reads as "(none)", so a comparison fails with a readable difference instead of
// dereferencing null, and absence stays distinct from a cell that holds empty text.
std::string cell_or_none(const quarn_core::Node& n, std::uint32_t type) {
  const quarn_core::CellText* text = cell_text(n, type);
  return text == nullptr ? "(none)" : std::string(*text);
}

// ---------------------------------------------------------------------------------------------
// Declarations

TEST(DartDeclarations, ClassesMethodsEnumsAndFunctions) {
  // Mixes declarations that give a node with ones that do not. The field, the constructors, the
  // factory, the getter, the setter, the operator, the bodiless method, whatever is nested in
  // main, the mixin, the extension, the typedef and the plain variable must all be absent from the
  // lists below. The method called `get` must be present, which separates a method's name from the
  // getter keyword.
  const FileParse p = parse(
      "/// A user of the shop.\n"
      "class User {\n"
      "  final String name;\n"
      "  User(this.name);\n"
      "  User.guest() : name = 'guest';\n"
      "  factory User.from(Map m) => User(m['n']);\n"
      "  /// Says hello.\n"
      "  @override\n"
      "  String greet(int times) {\n"
      "    return name;\n"
      "  }\n"
      "  int get size => 1;\n"
      "  set size(int v) {}\n"
      "  bool operator ==(Object o) => false;\n"
      "  Future<void> get(String p) async {}\n"
      "  void abstractLike();\n"
      "}\n"
      "enum Color { red, green }\n"
      "void main() {\n"
      "  class Inner {}\n"
      "  void nested() {}\n"
      "}\n"
      "p.Resp typed() => null;\n"
      "mixin M {}\n"
      "extension E on String {}\n"
      "typedef F = void Function();\n"
      "var counter = 0;\n");
  EXPECT_EQ(node_lines(p), (Lines{"CLASS lib::app::User", "METHOD lib::app::User::greet",
                                  "METHOD lib::app::User::get", "ENUM lib::app::Color", "FUNCTION lib::app::main",
                                  "FUNCTION lib::app::typed"}));
  // Each DEFINES edge starts at the direct owner: the class for a method, the module for a class,
  // an enum or a function.
  EXPECT_EQ(edge_lines(p), (Lines{"DEFINES lib::app -> lib::app::User", "DEFINES lib::app::User -> lib::app::User::greet",
                                  "DEFINES lib::app::User -> lib::app::User::get", "DEFINES lib::app -> lib::app::Color",
                                  "DEFINES lib::app -> lib::app::main", "DEFINES lib::app -> lib::app::typed"}));
  EXPECT_TRUE(p.calls.empty() && p.unresolved.empty());

  const auto& user = expect_node(p, node_kind::CLASS, "lib::app::User");
  EXPECT_EQ(cell_or_none(user, cell_type::DOC), "A user of the shop.");
  // Rows count from 0 and the end row is included. The comment is row 0, the class opens on row 1
  // and its closing brace is on row 16.
  EXPECT_EQ(cell_or_none(user, cell_type::POSITION), R"({"file":"lib/app.dart","start_line":1,"end_line":16})");

  // A method's cells cover its signature and its body; its comment leads it over the annotation.
  const auto& greet = expect_node(p, node_kind::METHOD, "lib::app::User::greet");
  EXPECT_EQ(cell_or_none(greet, cell_type::CODE), "String greet(int times) {\n    return name;\n  }");
  EXPECT_EQ(cell_or_none(greet, cell_type::POSITION), R"({"file":"lib/app.dart","start_line":8,"end_line":10})");
  EXPECT_EQ(cell_or_none(greet, cell_type::DOC), "Says hello.");
  EXPECT_EQ(p.nav.parent(greet.id), user.id);
  ASSERT_NE(p.nav.name(greet.id), nullptr);
  EXPECT_EQ(*p.nav.name(greet.id), "greet");

  // A function's cells cover its signature alone.
  const auto& main_fn = expect_node(p, node_kind::FUNCTION, "lib::app::main");
  EXPECT_EQ(cell_or_none(main_fn, cell_type::CODE), "void main()");
  // Two cells instead of three: with no comment above main there is no DOC cell at all, not an
  // empty one.
  EXPECT_EQ(main_fn.cells.size(), 2u);
}

// Enums with members, whole or cut short: the enum is read, and nothing of its body comes out as a
// file-level declaration.
TEST(DartDeclarations, EnumsWithMembersKeepTheirNodeAndNoneOfTheirBody) {
  // One source and the complete list of nodes it must give, in source order.
  struct Case {
    std::string_view source;
    Lines nodes;
  };
  // Where a declaration follows the enum, it shows that skipping the body stops at the right
  // brace: stopping early would let members out as functions, and stopping late would lose what
  // comes next.
  const Case cases[] = {
      {"enum E { a, b; void em() {} }\nenum P { x }\nclass C { void m() {} }\n",
       {"ENUM lib::app::E", "ENUM lib::app::P", "CLASS lib::app::C", "METHOD lib::app::C::m"}},
      {"enum E { a(1), b(2); final int v; const E(this.v); }\n", {"ENUM lib::app::E"}},
      // A member whose signature recovery misreads would be a function named after its return type.
      {"enum E { a, b; void em() {} int get g => 1; static E f() => a; }\nvoid after() {}\n",
       {"ENUM lib::app::E", "FUNCTION lib::app::after"}},
      {"enum E implements I { a; void em() {} }\nclass K {}\n", {"ENUM lib::app::E", "CLASS lib::app::K"}},
      {"enum E<T> with M { a<int>(), b; void em() {} }\n", {"ENUM lib::app::E"}},
      {"@immutable\nenum E { a; void em() {} }\nenum F { b; void fm() {} }\nvoid top() {}\n",
       {"ENUM lib::app::E", "ENUM lib::app::F", "FUNCTION lib::app::top"}},
      // Recovery takes the brace in the string for the end of the body, and the last one is left over.
      {"enum E { a; void em() { print(\"}\"); } void en() {} }\nvoid top() {}\n",
       {"ENUM lib::app::E", "FUNCTION lib::app::top"}},
      {"enum E { a, b; void em() {}\n", {"ENUM lib::app::E"}},
      {"enum E { a; }\nvoid top() {}\n", {"ENUM lib::app::E", "FUNCTION lib::app::top"}},
      {"enum E { a, b // trailing\n}\nvoid top() {}\n", {"ENUM lib::app::E", "FUNCTION lib::app::top"}},
      {"enum E { a, b, /* c */ }\n", {"ENUM lib::app::E"}},
      // Mixins and extensions are not read, nor their members.
      {"mixin M { void mm() {} }\nextension X on String { void f() {} }\n", {}},
  };
  // The source is added to the failure message because nothing else tells the cases of this loop
  // apart.
  for (const Case& c : cases) EXPECT_EQ(node_lines(parse(c.source)), c.nodes) << c.source;
}

TEST(DartDeclarations, AnEnumWithMembersCoversItsWholeBody) {
  const FileParse p = parse(
      "/// Colours.\n"
      "enum E {\n"
      "  a, b;\n"
      "  void em() {}\n"
      "}\n"
      "void top() {}\n");
  EXPECT_EQ(edge_lines(p), (Lines{"DEFINES lib::app -> lib::app::E", "DEFINES lib::app -> lib::app::top"}));
  const auto& e = expect_node(p, node_kind::ENUM, "lib::app::E");
  // The text must reach the brace that closes the body, past the members, and not end at the last
  // enum value.
  EXPECT_EQ(cell_or_none(e, cell_type::CODE), "enum E {\n  a, b;\n  void em() {}\n}");
  EXPECT_EQ(cell_or_none(e, cell_type::POSITION), R"({"file":"lib/app.dart","start_line":1,"end_line":4})");
  EXPECT_EQ(cell_or_none(e, cell_type::DOC), "Colours.");
  // Ids can be computed from a kind and a qualified name, so the module's id is rebuilt here
  // without looking up its node.
  EXPECT_EQ(p.nav.parent(e.id), id_of(node_kind::MODULE, "lib::app"));
}

// "KIND qname start-end" of every node but the MODULE, in the rows of its POSITION cell.
Lines spans(const FileParse& p) {
  Lines out;
  for (const auto& n : p.nodes) {
    if (kind_of(p, n.id) == "MODULE") continue;
    // The cell is dereferenced unchecked, so sources given to this helper must hold no client call
    // and no route: ENDPOINT and ROUTE nodes carry a single cell of another type and have no
    // POSITION.
    const auto position = quarn_core::parse_json(*cell_text(n, cell_type::POSITION));
    // The row numbers are used as the JSON text has them, without conversion to integers.
    out.push_back(kind_of(p, n.id) + " " + qname_of(p, n.id) + " " + position->find("start_line")->text + "-" +
                  position->find("end_line")->text);
  }
  return out;
}

// Dart 3 class modifiers once lost the class and every declaration after it in the file.
TEST(DartDeclarations, ClassModifiersKeepTheClassAndWhatFollows) {
  const FileParse p = parse(
      "final class Coordinate extends Base {\n"
      "  final double x;\n"
      "  Coordinate(this.x);\n"
      "  double norm() => x;\n"
      "}\n"
      "class After {}\n"
      "void main() {}\n"
      "enum Color { red, green }\n");
  // The class starts on row 0, where its modifier stands. The three declarations after it are
  // listed too, because a misread modifier could cost them as well as the class.
  EXPECT_EQ(spans(p), (Lines{"CLASS lib::app::Coordinate 0-4", "METHOD lib::app::Coordinate::norm 3-3",
                             "CLASS lib::app::After 5-5", "FUNCTION lib::app::main 6-6", "ENUM lib::app::Color 7-7"}));
  // "?" is printed for an end of an edge that has no node in this file: Base is named here but
  // never declared.
  EXPECT_EQ(edge_lines(p, edge_category::INHERITS_FROM), (Lines{"INHERITS_FROM lib::app::Coordinate -> ?"}));

  // `mixin` counts here because `class` follows it: a mixin class is a class and gives a node,
  // while a bare mixin gives none.
  for (std::string_view modifiers : {"base", "sealed", "interface", "abstract interface", "abstract base",
                                     "abstract final", "mixin", "base mixin", "abstract mixin"}) {
    // The class text stays the same and only the modifiers change, so a failure points at the
    // modifiers. After shows that reading resumes behind the class.
    const std::string source = std::string(modifiers) + " class A implements I {\n  void m() {}\n}\nclass After {}\n";
    EXPECT_EQ(node_lines(parse(source)), (Lines{"CLASS lib::app::A", "METHOD lib::app::A::m", "CLASS lib::app::After"}))
        << modifiers;
  }
}

// A sealed hierarchy whose bodies use records, patterns and switch expressions.
TEST(DartDeclarations, Dart3BodiesKeepTheirMethods) {
  const FileParse p = parse(
      "sealed class Shape {}\n"
      "final class Square extends Shape {\n"
      "  final double side;\n"
      "  Square(this.side);\n"
      "  (double, double) size() => (side, side);\n"
      "}\n"
      "String describe(Shape s) => switch (s) {\n"
      "      Square(side: final d) when d > 1 => 'big',\n"
      "      Square() => 'square',\n"
      "    };\n"
      "base mixin Tracking { void track() {} }\n"
      "class Counter with Tracking {\n"
      "  void count() {\n"
      "    final (a, b) = (1, 2);\n"
      "    if (json case {'n': int n}) print(n);\n"
      "  }\n"
      "}\n");
  // describe covers row 6 alone, though its switch runs on to row 9, because a function's cells
  // hold only its signature. The mixin on row 10 gives nothing, nor does its method. count spans
  // rows 12 to 15, as a method's cells include the body.
  EXPECT_EQ(spans(p), (Lines{"CLASS lib::app::Shape 0-0", "CLASS lib::app::Square 1-5",
                             "METHOD lib::app::Square::size 4-4", "FUNCTION lib::app::describe 6-6",
                             "CLASS lib::app::Counter 11-16", "METHOD lib::app::Counter::count 12-15"}));
}

// Extension types (Dart 3.3) give no node, as extensions do, and the declarations after them are read.
TEST(DartDeclarations, ExtensionTypesLeaveWhatFollowsThem) {
  const FileParse p = parse(
      "extension type UserId(int value) {\n"
      "  UserId next() => UserId(value + 1);\n"
      "}\n"
      "extension type const Meters._(double v) implements double {}\n"
      "class Account { String label() => ''; }\n"
      "UserId firstId() => UserId(1);\n");
  // next() must not appear, either as a method or as a stray function. Rows 4 and 5 prove that
  // both forms of extension type, with a body spread over lines and with an empty one, are passed
  // over completely.
  EXPECT_EQ(spans(p), (Lines{"CLASS lib::app::Account 4-4", "METHOD lib::app::Account::label 4-4",
                             "FUNCTION lib::app::firstId 5-5"}));
}

// The grammar reads the annotations before a class or an enum into its node: the node's cells still
// begin at its own text, and its documentation is the comment above the annotations.
TEST(DartDeclarations, AnnotationsStayOutOfAClassesCells) {
  const FileParse p = parse(
      "/// A point.\n"
      "@immutable\n"
      "@JsonSerializable()\n"
      "final class Point {}\n"
      "@freezed\n"
      "// ignore: x\n"
      "enum Mode { on, off }\n");
  const auto& point = expect_node(p, node_kind::CLASS, "lib::app::Point");
  EXPECT_EQ(cell_or_none(point, cell_type::CODE), "final class Point {}");
  // The comment and the two annotations take rows 0 to 2, so the class's own text begins on row 3.
  EXPECT_EQ(cell_or_none(point, cell_type::POSITION), R"({"file":"lib/app.dart","start_line":3,"end_line":3})");
  EXPECT_EQ(cell_or_none(point, cell_type::DOC), "A point.");
  // With no comment above the annotations, one between them and the declaration documents it.
  const auto& mode = expect_node(p, node_kind::ENUM, "lib::app::Mode");
  EXPECT_EQ(cell_or_none(mode, cell_type::CODE), "enum Mode { on, off }");
  EXPECT_EQ(cell_or_none(mode, cell_type::DOC), "ignore: x");
}

TEST(DartDeclarations, HeritageEdgesAreWeakAndPointAtTheFilesClasses) {
  const FileParse p = parse(
      "class A extends B<T> with M, N implements I {}\n"
      "class C with M {}\n"
      "class D extends p.Base<X> implements q.Face<Y>, J {}\n");
  // Mixins count as IMPLEMENTS, just like interfaces: A gets one INHERITS_FROM for B, then one
  // IMPLEMENTS each for M, N and I. A class with a mixin and no superclass, such as C, gets no
  // INHERITS_FROM.
  EXPECT_EQ(edge_lines(p), (Lines{"DEFINES lib::app -> lib::app::A", "INHERITS_FROM lib::app::A -> ?",
                                  "IMPLEMENTS lib::app::A -> ?", "IMPLEMENTS lib::app::A -> ?",
                                  "IMPLEMENTS lib::app::A -> ?", "DEFINES lib::app -> lib::app::C",
                                  "IMPLEMENTS lib::app::C -> ?", "DEFINES lib::app -> lib::app::D",
                                  "INHERITS_FROM lib::app::D -> ?", "IMPLEMENTS lib::app::D -> ?",
                                  "IMPLEMENTS lib::app::D -> ?"}));
  // The eight heritage targets in clause order: four for A, one for C and three for D. Import
  // prefixes and type arguments are dropped, so `p.Base<X>` becomes Base.
  const std::vector<std::string> targets = {"B", "M", "N", "I", "M", "Base", "Face", "J"};
  std::vector<std::string> seen;
  for (const auto& e : p.edges) {
    if (e.category == edge_category::DEFINES) continue;
    EXPECT_EQ(e.confidence, Confidence::Weak);
    for (const std::string& t : targets) {
      // The target id is that of a class with this name in the module of the file, whether or not
      // such a class is declared; B, for one, is not.
      if (e.to == id_of(node_kind::CLASS, "lib::app::" + t)) {
        seen.push_back(t);
        // M is listed twice, for A and for C. Without this break each edge to M would be recorded
        // twice and the lists would differ.
        break;
      }
    }
  }
  // An edge that matches no name adds nothing to `seen`, so a wrong target shows up here as a
  // missing entry.
  EXPECT_EQ(seen, targets);
}

TEST(DartDeclarations, ConstantsNeedDocumentationOrAComputedValue) {
  const FileParse p = parse(
      "const int plain = 1;\n"
      "/// The retry limit.\n"
      "const int limit = 3;\n"
      "const a = 'x', b = compute();\n"
      "final flag = true, nothing = null, hex = 0x1F, ratio = 1.5, neg = -1;\n"
      "// Tuned by hand.\n"
      "final timeout = 30;\n");
  // A bare literal without a comment is dropped, which removes plain, a, flag, nothing, hex and
  // ratio. limit and timeout are literals too but have comments. b is kept for its call, and neg
  // because -1 is a minus applied to a literal, not a literal. In a list of several constants each
  // is judged by itself: a goes and b stays.
  EXPECT_EQ(node_lines(p), (Lines{"STATE_VAR lib::app::limit", "STATE_VAR lib::app::b", "STATE_VAR lib::app::neg",
                                  "STATE_VAR lib::app::timeout"}));
  const auto& limit = expect_node(p, node_kind::STATE_VAR, "lib::app::limit");
  ASSERT_EQ(limit.cells.size(), 3u);
  EXPECT_EQ(limit.cells[0].kind, cell_type::CODE);
  // The text begins at the constant's name, so `const int` is not part of it.
  EXPECT_EQ(*limit.cells[0].payload_text(), "limit = 3");
  EXPECT_EQ(limit.cells[2].kind, cell_type::DOC);
  EXPECT_EQ(*limit.cells[2].payload_text(), "The retry limit.");
  EXPECT_EQ(cell_or_none(expect_node(p, node_kind::STATE_VAR, "lib::app::timeout"), cell_type::DOC), "Tuned by hand.");
  // b was kept for its value and not for a comment, so it has no DOC cell.
  EXPECT_EQ(expect_node(p, node_kind::STATE_VAR, "lib::app::b").cells.size(), 2u);
  EXPECT_EQ(edge_lines(p)[0], "DEFINES lib::app -> lib::app::limit");
}

TEST(DartDeclarations, ImportsKeepTheirClausesAndExportsAreNone) {
  const FileParse p = parse(
      "import 'package:dio/dio.dart';\n"
      "import \"models/user.dart\" as m;\n"
      "import 'src/a.dart' show A;\n"
      "export 'src/b.dart';\n");
  // The module text starts after the opening quote and runs to the end of the directive without
  // its semicolon. The closing quote is dropped only when it comes last, which is why the second
  // and third lines still contain one before their clause. The export adds no entry.
  EXPECT_EQ(import_lines(p), (Lines{"module package:dio/dio.dart", "module models/user.dart\" as m",
                                    "module src/a.dart' show A"}));
  for (const auto& i : p.imports) {
    EXPECT_EQ(i.from_module, "lib::app");
  }
}

// ---------------------------------------------------------------------------------------------
// HTTP client endpoints

// "METHOD path" of every ENDPOINT node, in order.
Lines endpoint_lines(const FileParse& p) {
  Lines out;
  for (const auto& n : p.nodes) {
    if (kind_of(p, n.id) != "ENDPOINT") continue;
    const std::string* name = p.nav.name(n.id);
    EXPECT_NE(name, nullptr);
    // EXPECT_NE records the failure but does not stop the function, so a null name still has to be
    // handled here.
    out.push_back(name != nullptr ? *name : "?");
  }
  return out;
}

TEST(DartEndpoints, ClientCallsInMemberBodies) {
  // These calls must leave no trace: `request`, which names no verb, a path without a leading
  // slash, a variable as argument, a call through `this`, one inside a closure and one in a
  // top-level function. In the put call the two adjacent literals join, the escape is left out and
  // `$x` becomes an interpolation mark, giving /a/b${…}.
  const FileParse p = parse(
      "class UserApi {\n"
      "  final Dio _dio;\n"
      "  UserApi(this._dio) { _dio.get('/warmup'); }\n"
      "  Future<User> fetch(int id) async {\n"
      "    final r = await _dio.get('/users/$id');\n"
      "    await http.post(\"/users/${id}/touch\");\n"
      "    return r;\n"
      "  }\n"
      "  int get count => apiClient.head('/count');\n"
      "  Future<void> save() async {\n"
      "    await _dio.get('/users/$id');\n"
      "    await _dio.request('/raw');\n"
      "    await _dio.get('relative');\n"
      "    await _dio.get(url);\n"
      "    await this._dio.get('/through-this');\n"
      "    items.forEach((i) { _dio.delete('/in-closure'); });\n"
      "    await _dio.put('/a' '/b\\n$x');\n"
      "    await _dio.get('/users/$id');\n"
      "  }\n"
      "}\n"
      "void top() { dio.get('/top-level'); }\n");
  // The body's later statements come first, as the walk takes them.
  EXPECT_EQ(node_lines(p), (Lines{"CLASS lib::app::UserApi", "ENDPOINT endpoint:GET:/warmup",
                                  "METHOD lib::app::UserApi::fetch", "ENDPOINT endpoint:POST:/users/${\u2026}/touch",
                                  "ENDPOINT endpoint:GET:/users/${\u2026}", "ENDPOINT endpoint:HEAD:/count",
                                  "METHOD lib::app::UserApi::save", "ENDPOINT endpoint:PUT:/a/b${\u2026}",
                                  "FUNCTION lib::app::top"}));
  // The constructor and the getter make no node: their calls belong to the class. The same call
  // twice gives one node and a CALLS edge per call.
  EXPECT_EQ(edge_lines(p, edge_category::CALLS),
            (Lines{"CALLS lib::app::UserApi -> endpoint:GET:/warmup",
                   "CALLS lib::app::UserApi::fetch -> endpoint:POST:/users/${\u2026}/touch",
                   "CALLS lib::app::UserApi::fetch -> endpoint:GET:/users/${\u2026}",
                   "CALLS lib::app::UserApi -> endpoint:HEAD:/count",
                   "CALLS lib::app::UserApi::save -> endpoint:GET:/users/${\u2026}",
                   "CALLS lib::app::UserApi::save -> endpoint:PUT:/a/b${\u2026}",
                   "CALLS lib::app::UserApi::save -> endpoint:GET:/users/${\u2026}"}));
  // A client call is read straight from the code and is Strong, unlike the heritage edges, whose
  // targets are only assumed.
  for (const auto& e : p.edges) {
    if (e.category == edge_category::CALLS) {
      EXPECT_EQ(e.confidence, Confidence::Strong);
    }
  }
  // The node keeps the first call met: line 5, column 15, where the awaited call starts.
  const auto& users = expect_node(p, node_kind::ENDPOINT, "endpoint:GET:/users/${\u2026}");
  ASSERT_EQ(users.cells.size(), 1u);
  // Line and column count from 1 here, while POSITION rows count from 0: the call is on row 4, and
  // 14 characters precede its `await`.
  EXPECT_EQ(*cell_text(users, cell_type::ENDPOINT_HIT),
            "{\"method\":\"GET\",\"path\":\"/users/${\u2026}\",\"file\":\"lib/app.dart\",\"line\":5,\"col\":15,"
            "\"confidence\":\"strong\"}");
  ASSERT_NE(p.nav.name(users.id), nullptr);
  EXPECT_EQ(*p.nav.name(users.id), "GET /users/${\u2026}");
  EXPECT_TRUE(p.calls.empty() && p.unresolved.empty());
}

TEST(DartEndpoints, ControlCharactersInAPathStayValidJson) {
  // The tab and the byte 0x01 stand raw in the Dart source and are not Dart escapes, so they
  // remain part of the path. JSON forbids raw control characters inside strings, so the cell has
  // to escape them.
  const FileParse p = parse("class A { void f() { dio.get('/a\tb\x01'); } }\n");
  const auto& hit = expect_node(p, node_kind::ENDPOINT, "endpoint:GET:/a\tb\x01");
  const auto json = quarn_core::parse_json(*cell_text(hit, cell_type::ENDPOINT_HIT));
  // ASSERT leaves the test before the next line could read a result that failed to parse.
  ASSERT_TRUE(json.ok()) << json.error();
  EXPECT_EQ(json->find("path")->text, "/a\tb\x01");
}

TEST(DartEndpoints, ClientReceiverNames) {
  const struct {
    std::string_view name;
    // "studio" is a client because "dio" may occur anywhere in the name, while "http" must be the
    // whole name, so "https" is not one. "USERAPI" matches once lowered, and "___" is empty once
    // its underscores are removed.
    bool client;
  } cases[] = {{"dio", true},       {"_dio", true},       {"myDio", true},   {"studio", true},
               {"http", true},      {"__http", true},     {"httpClient", true}, {"apiClient", true},
               {"client", true},    {"api", true},        {"userApi", true}, {"USERAPI", true},
               {"https", false},    {"router", false},    {"app", false},    {"", false},
               {"___", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(quarn_parser_dart::is_http_client_receiver(c.name), c.client) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Routes

// "KIND qname" of the ROUTE nodes, in order, each checked for its one cell and Medium confidence.
Lines route_lines(const FileParse& p) {
  Lines out;
  for (const auto& n : p.nodes) {
    if (kind_of(p, n.id) != "ROUTE") continue;
    out.push_back(qname_of(p, n.id));
    EXPECT_EQ(n.confidence, Confidence::Medium);
    EXPECT_EQ(n.cells.size(), 1u);
    const std::string* name = p.nav.name(n.id);
    EXPECT_NE(name, nullptr);
    if (name != nullptr) {
      EXPECT_EQ(*name, qname_of(p, n.id));
    }
    // A route has no owner: neither the module nor the enclosing function becomes its parent.
    EXPECT_FALSE(p.nav.parent(n.id).has_value());
  }
  return out;
}

TEST(DartRoutes, GoRoutesThenVerbRegistrationsOncePerMethodAndPath) {
  // In `..put ('/spaced', h)` the space keeps the text ".put(" from occurring, so no route
  // results. The other cascades have no name before their dot; that empty receiver is not an HTTP
  // client, so they count. The relative path fails for a verb, whereas GoRoute accepts "details"
  // without a slash.
  const FileParse p = parse(
      "final router = GoRouter(routes: [\n"
      "  GoRoute(path: '/home', builder: (c, s) => Home()),\n"
      "  GoRoute(\n"
      "    builder: b,\n"
      "    path : \"details\"),\n"
      "]);\n"
      "void serve(Router app) {\n"
      "  app.post('/users', create);\n"
      "  app.get('/users', list);\n"
      "  app.get('/users', again);\n"
      "  app\n"
      "    ..get('/cascade', h)\n"
      "    ..delete('/cascade', h)\n"
      "    ..put ('/spaced', h);\n"
      "  dio.get('/client-call');\n"
      "  app.get('relative', h);\n"
      "  // app.options('/in-a-comment', h);\n"
      "}\n");
  // GoRoutes lead, then the verbs in the order of the method table, not of the source: both GET
  // routes precede POST /users, although post is written first. The second get of /users adds
  // nothing.
  EXPECT_EQ(route_lines(p), (Lines{"ANY /home", "ANY details", "GET /users", "GET /cascade", "POST /users",
                                   "DELETE /cascade", "OPTIONS /in-a-comment"}));
  const auto& home = expect_node(p, node_kind::ROUTE, "ANY /home");
  EXPECT_EQ(*cell_text(home, cell_type::ROUTE_METHOD), "ANY");
  // Routes are tied to nothing.
  for (const auto& e : p.edges) {
    EXPECT_NE(e.to, home.id);
  }
}

TEST(DartRoutes, AGoRouteTakesTheFirstUsablePathAfterIt) {
  // "path" without a colon, an empty path and a path of 257 bytes are passed over; a path found
  // after one declaration may be that of a later one.
  const std::string long_path = "/" + std::string(256, 'x');
  // The second path is exactly 256 bytes, the longest accepted: the search window of 257 bytes
  // still reaches its closing quote. In the 257-byte path that quote lies one byte beyond the
  // window.
  const FileParse p = parse("GoRoute(name: 'x', pathPrefix: p, path: '', path: '" + long_path +
                            "');\nGoRoute(path: '/" + std::string(255, 'y') + "');\n");
  // The first GoRoute runs past its own arguments and takes the second one's path. The second asks
  // from that same position, is given the remembered answer, and its ANY route is then dropped as
  // already seen.
  EXPECT_EQ(route_lines(p), (Lines{"ANY /" + std::string(255, 'y')}));
}

TEST(DartRoutes, BrokenPathsGiveNoRoute) {
  // Each source fails a check of quoted_route_path: no closing quote, an empty path, invalid UTF-8
  // (0xFF never occurs in it, and 0xC3 needs a byte after it), or text that is not one literal of
  // its line. In the markers list the quote after `path: ` ends a string, so the candidate would
  // be the comma and space between two strings.
  for (std::string_view source : {"app.get('/never-closed, h);\n", "app.get('', h);\n", "GoRoute(path: \"/open);\n",
                                  "app.get('/\xFF', h);\n", "GoRoute(path: '/x\xC3');\n",
                                  // A path is one string literal of its line: a marker written inside
                                  // a string is followed by the quote that ends that string.
                                  "final markers = [\"GoRoute(path: \", \"app.get(\", \"/x\"];\n",
                                  "GoRoute(path: '/a\nb');\n"}) {
    EXPECT_EQ(route_lines(parse(source)), Lines{}) << source;
  }
}

// ---------------------------------------------------------------------------------------------
// Hostile input

TEST(DartHostile, DeeplyNestedClientCallsAreWalkedWithoutRecursion) {
  // Deep enough that a walk using one stack frame per level could exhaust the stack.
  constexpr int kDepth = 100'000;
  std::string source = "class A { void f() { ";
  for (int i = 0; i < kDepth; ++i) source += "dio.get(";
  source += "'/deep'";
  source.append(kDepth, ')');
  source += "; } }\n";
  const FileParse p = parse(source);
  // Every level's first string is the innermost one.
  EXPECT_EQ(endpoint_lines(p), (Lines{"GET /deep"}));
  EXPECT_EQ(edge_lines(p, edge_category::CALLS).size(), static_cast<std::size_t>(kDepth));
}

TEST(DartHostile, DeepNestingAndUnclosedTextStayLinear) {
  constexpr int kCount = 100'000;
  std::string nested = "class A { void f() { x = ";
  nested.append(kCount, '(');
  nested += "1";
  nested.append(kCount, ')');
  nested += "; } }\n";
  EXPECT_EQ(node_lines(parse(nested)), (Lines{"CLASS lib::app::A", "METHOD lib::app::A::f"}));

  // In a comment, so that only the text scans meet it: every declaration's search for its path,
  // and every open quote, would cover the rest of the text again if they were not bounded.
  std::string scans = "/*";
  // No "path" below has a colon, so the first declaration's search examines them all and fails. It
  // then marks the whole text as searched, and the remaining 99,999 searches end at once.
  for (int i = 0; i < kCount; ++i) scans += "GoRoute(";
  for (int i = 0; i < kCount; ++i) scans += "path x ";
  // Between one quote and the next lies only `.get(   `, which does not start with a slash and so
  // cannot be a route.
  for (int i = 0; i < kCount; ++i) scans += ".get(   '";
  scans += "*/\n";
  EXPECT_EQ(route_lines(parse(scans)), Lines{});
}

TEST(DartHostile, ManyTopLevelDeclarationsFindTheirCommentsInLinearTime) {
  constexpr int kCount = 100'000;
  std::string source;
  for (int i = 0; i < kCount; ++i) source += "/// Doc.\nvoid f() {}\n";
  const FileParse p = parse(source);
  // One node per function and one for the MODULE. Functions of the same name are not merged.
  ASSERT_EQ(p.nodes.size(), kCount + 1u);
  // The last function is checked because the most text lies before it when its comment is looked
  // up.
  EXPECT_EQ(cell_or_none(p.nodes.back(), cell_type::DOC), "Doc.");
}

TEST(DartHostile, BracesLeftOpenOrClosedTwiceStayLinear) {
  // Recovery from each broken enum is slow work for the parser itself: more would exceed its budget.
  constexpr int kEnums = 10'000;
  std::string enums;
  for (int i = 0; i < kEnums; ++i) enums += "enum E { a; void em() {} }\n";
  // As with functions, enums of the same name each keep their node.
  EXPECT_EQ(parse(enums).nodes.size(), kEnums + 1u);

  constexpr int kBraces = 100'000;
  std::string open = "enum E { a; ";
  open.append(kBraces, '{');
  open += "\nvoid top() {}\n";
  // The open braces are never closed, so the enum's body runs to the end of the text and top()
  // counts as part of it.
  EXPECT_EQ(node_lines(parse(open)), (Lines{"ENUM lib::app::E"}));

  std::string closed = "enum E { a; void em() {} }";
  closed.append(kBraces, '}');
  closed += "\nvoid f() {}\n";
  // What recovery makes of the surplus braces is left open: only the enum, which comes before
  // them, is required.
  const Lines read = node_lines(parse(closed));
  // front() on an empty vector is undefined behaviour, so the test has to stop here if nothing was
  // read.
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(read.front(), "ENUM lib::app::E");
}

TEST(DartHostile, InvalidUtf8ReadsAsEmptyText) {
  // The invalid bytes stand in the comment and in B's name, outside class A, so A's text and its
  // client call must come through unharmed.
  const FileParse p = parse("/// \xFF doc\nclass A { void f() { dio.get('/ok'); } }\nclass B\xFF {}\n");
  const auto& a = expect_node(p, node_kind::CLASS, "lib::app::A");
  EXPECT_EQ(cell_or_none(a, cell_type::CODE), "class A { void f() { dio.get('/ok'); } }");
  // The first node is the MODULE. Its text includes the invalid bytes, so the entire cell is empty
  // instead of being cut or repaired.
  EXPECT_EQ(*cell_text(p.nodes[0], cell_type::CODE), "");
  EXPECT_EQ(endpoint_lines(p), (Lines{"GET /ok"}));
}

}  // namespace
