/*
 * Runs the four entries on short sources and compares the records they give, written out as lines
 * of text, with expected lists. The helpers at the top fix the module name and repository, so that
 * a test can compute the id of a node from its kind and qualified name alone. The tests go from
 * top-level declarations, imports and calls to HTTP endpoints, classes and the framework entries,
 * and end with broken or very large input. Expected lists are in the order of the records, and
 * call and endpoint lists mostly run backwards, because the call walk takes later siblings first.
 */
#include "parsers/code/typescript/parse_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "parsers/code/common/kit/testing.h"

namespace {

using quarn_kit::EntryResult;
using quarn_kit::FileInput;
using namespace quarn_kit::testing;
using quarn_ts::Grammar;

// Passed as the module name whatever the path is, so the Vue tests expect names under web::app as
// well.
constexpr std::string_view kModule = "web::app";

using Entry = EntryResult (*)(const FileInput&);

// The four entries share one signature, which lets a test pass the entry itself as an argument and
// compare entries on the same text.
FileParse parse_with(Entry entry, std::string_view source, std::string_view path, Grammar grammar) {
  return parsed(entry(FileInput{source, path, kModule, "", kRepo, grammar}));
}

// The grammar is handed over explicitly and is not derived from the path: a source with JSX needs
// Grammar::Tsx here even when the path ends in .tsx.
FileParse parse(std::string_view source, std::string_view path = "web/app.ts", Grammar grammar = Grammar::TypeScript) {
  return parse_with(quarn_parser_typescript::parse_file, source, path, grammar);
}

std::string cell(const FileParse& p, quarn_core::NodeKindId kind, std::string_view qname, std::uint32_t type) {
  const quarn_core::CellText* text = cell_text(expect_node(p, kind, qname), type);
  return text != nullptr ? std::string(*text) : "<none>";
}

// The expected text of a POSITION cell, compared byte for byte, so the order of the keys counts.
// Its rows start at 0, while the "line" of an endpoint's cell starts at 1: a function on the
// fourth line of a file has start_line 3.
std::string position(std::string_view path, int start, int end) {
  return "{\"file\":\"" + std::string(path) + "\",\"start_line\":" + std::to_string(start) +
         ",\"end_line\":" + std::to_string(end) + "}";
}

// "ENDPOINT_HIT text | confidence" of every ENDPOINT node entry, in order.
Lines endpoint_lines(const FileParse& p) {
  // Picks the nodes by their cell and not by their kind, and takes the confidence from the node
  // itself, so that a test sees both it and the one written inside the cell.
  Lines out;
  for (const auto& n : p.nodes) {
    if (const quarn_core::CellText* hit = cell_text(n, cell_type::ENDPOINT_HIT)) {
      out.push_back(*hit + " | " + std::string(quarn_core::confidence_text(n.confidence)));
    }
  }
  return out;
}

// The qnames of the ENDPOINT nodes, in order.
Lines endpoint_qnames(const FileParse& p) {
  // Goes through the node entries, so an identity recorded twice is listed twice.
  Lines out;
  for (const auto& n : p.nodes) {
    if (p.nav.kind(n.id) == node_kind::ENDPOINT) out.push_back(qname_of(p, n.id));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Entry and top-level declarations

TEST(TypeScriptModuleTest, TopLevelFunctionsAndInterfaces) {
  // The source mixes declarations that get a node with ones that do not: a variable holding a
  // number, an enum, a type alias, a namespace with the function inside it, an ambient function
  // and a destructuring pattern leave no trace in the lists below. The name `a` is declared twice,
  // at the top and at the end, to show that both declarations are recorded.
  const FileParse p = parse(
      "function a() {}\n"
      "// Exported like any other.\n"
      "export function b() { return c(); }\n"
      "const c = () => a();\n"
      "var d = function () {}, notFn = 1;\n"
      "let e = 1;\n"
      "interface I { x: number }\n"
      "export interface J {}\n"
      "enum E { A }\n"
      "type T = string;\n"
      "namespace N { function hidden() {} }\n"
      "abstract class Abs { m() {} }\n"
      "function* gen() {}\n"
      "declare function amb(): void;\n"
      "const [x, y] = [() => 1, () => 2];\n"
      "function a() { b(); }\n");
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION web::app::a", "FUNCTION web::app::b", "FUNCTION web::app::c",
                                  "FUNCTION web::app::d", "INTERFACE web::app::I", "INTERFACE web::app::J",
                                  "CLASS web::app::Abs", "METHOD web::app::Abs::m", "FUNCTION web::app::gen",
                                  "FUNCTION web::app::a"}));
  // One edge per node entry, the repeated `a` included. The method hangs on its class and not on
  // the module.
  EXPECT_EQ(edge_lines(p, edge_category::DEFINES),
            (Lines{"DEFINES web::app -> web::app::a", "DEFINES web::app -> web::app::b",
                   "DEFINES web::app -> web::app::c", "DEFINES web::app -> web::app::d",
                   "DEFINES web::app -> web::app::I", "DEFINES web::app -> web::app::J",
                   "DEFINES web::app -> web::app::Abs", "DEFINES web::app::Abs -> web::app::Abs::m",
                   "DEFINES web::app -> web::app::gen", "DEFINES web::app -> web::app::a"}));
  // Every call here names a top-level function of the file, one declared further down included.
  EXPECT_EQ(edge_lines(p, edge_category::CALLS),
            (Lines{"CALLS web::app::b -> web::app::c", "CALLS web::app::c -> web::app::a",
                   "CALLS web::app::a -> web::app::b"}));
  // A call resolved within the file becomes an edge and leaves no call record behind.
  EXPECT_TRUE(p.calls.empty());

  // A function held by a variable has the cells of the function alone.
  EXPECT_EQ(cell(p, node_kind::FUNCTION, "web::app::c", cell_type::CODE), "() => a()");
  // Row 3 is the fourth line, where `const c` stands.
  EXPECT_EQ(cell(p, node_kind::FUNCTION, "web::app::c", cell_type::POSITION), position("web/app.ts", 3, 3));
  EXPECT_EQ(cell(p, node_kind::FUNCTION, "web::app::b", cell_type::DOC), "Exported like any other.");
  // The text starts at `function`: the declaration inside the export statement is the node,
  // without the `export` before it. The documentation is still found, although the comment stands
  // above the export statement.
  EXPECT_EQ(cell(p, node_kind::FUNCTION, "web::app::b", cell_type::CODE), "function b() { return c(); }");
  EXPECT_EQ(cell(p, node_kind::INTERFACE, "web::app::I", cell_type::CODE), "interface I { x: number }");
  // The export statement adds no level of its own: an exported interface is a direct child of the
  // module.
  EXPECT_EQ(p.nav.parent(id_of(node_kind::INTERFACE, "web::app::J")), id_of(node_kind::MODULE, kModule));
  const NodeId d = id_of(node_kind::FUNCTION, "web::app::d");
  ASSERT_NE(p.nav.name(d), nullptr);
  EXPECT_EQ(*p.nav.name(d), "d");
}

// Only an exported `const` can become a STATE_VAR, and a bare literal must be documented or long
// enough to earn it. The two long strings fix the unit of that length: both hold 32 bytes between
// their quotes, but the accented one has only 16 characters and gets no node, so characters are
// counted and not bytes.
TEST(TypeScriptModuleTest, ExportedConstantsWorthANode) {
  const FileParse p = parse(
      "export const N = 3;\n"
      "/** The answer. */\n"
      "export const DOC_N = 42;\n"
      "export const SHORT = 'short';\n"
      "export const LONG = 'abcdefghijklmnopqrstuvwxyz-01234';\n"  // 32 characters
      "export const ACCENTS = '\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
      "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9';\n"  // 16 characters, 32 bytes
      "export let OBJ_LET = { a: 1 };\n"
      "export const OBJ = { a: 1 };\n"
      "export const F = () => 1;\n"
      "export const NEG = -1, FLAG = true;\n"
      "export var V = [1];\n"
      "const PRIVATE = { b: 2 };\n");
  // N, SHORT and FLAG are short literals without documentation, and OBJ_LET, V and PRIVATE are not
  // exported constants. NEG stays because `-1` is a minus sign applied to a number, not a number
  // literal. F holds a function and is recorded as one.
  EXPECT_EQ(node_lines(p), (Lines{"STATE_VAR web::app::DOC_N", "STATE_VAR web::app::LONG", "STATE_VAR web::app::OBJ",
                                  "FUNCTION web::app::F", "STATE_VAR web::app::NEG"}));
  EXPECT_EQ(cell(p, node_kind::STATE_VAR, "web::app::DOC_N", cell_type::DOC), "The answer.");
  // The text is the single declarator, without `export const`, so two constants of one statement
  // would not share their text.
  EXPECT_EQ(cell(p, node_kind::STATE_VAR, "web::app::DOC_N", cell_type::CODE), "DOC_N = 42");
  // The comment is on row 1 and the constant on row 2: the position leaves the documentation out.
  EXPECT_EQ(cell(p, node_kind::STATE_VAR, "web::app::DOC_N", cell_type::POSITION), position("web/app.ts", 2, 2));
  EXPECT_EQ(cell(p, node_kind::STATE_VAR, "web::app::LONG", cell_type::CODE),
            "LONG = 'abcdefghijklmnopqrstuvwxyz-01234'");
  EXPECT_EQ(cell(p, node_kind::STATE_VAR, "web::app::OBJ", cell_type::DOC), "<none>");
  EXPECT_EQ(p.nav.parent(id_of(node_kind::STATE_VAR, "web::app::NEG")), id_of(node_kind::MODULE, kModule));
}

// A call made by the module itself is recorded only when it stands in an expression statement
// directly below the root. The one under `if` and the one that initializes `v` appear in neither
// list below.
TEST(TypeScriptModuleTest, OnlyTopLevelExpressionStatementsGiveModuleCalls) {
  const FileParse p = parse(
      "setup();\n"
      "if (ready) { hidden(); }\n"
      "const v = alsoHidden();\n"
      "app.listen(port);\n"
      "function setup() {}\n");
  // `setup` is declared on the last line, after its call, and is still found, because calls are
  // resolved once the whole file has been walked.
  EXPECT_EQ(edge_lines(p, edge_category::CALLS), (Lines{"CALLS web::app -> web::app::setup"}));
  EXPECT_EQ(call_lines(p), (Lines{"web::app Attr(app,listen)"}));
}

// An id follows from the kind and the qualified name, so the second declaration of `f` has the id
// of the first but keeps an entry and cells of its own. The three nodes are the module and the two
// functions. The call gives one edge, not one per declaration.
TEST(TypeScriptModuleTest, RepeatedFunctionNamesShareOneIdentity) {
  const FileParse p = parse("function f() {}\nfunction f() {}\nf();\n");
  ASSERT_EQ(p.nodes.size(), 3u);
  EXPECT_EQ(p.nodes[1].id, p.nodes[2].id);
  EXPECT_EQ(*cell_text(p.nodes[2], cell_type::POSITION), position("web/app.ts", 1, 1));
  EXPECT_EQ(edge_lines(p, edge_category::CALLS), (Lines{"CALLS web::app -> web::app::f"}));
}

// ---------------------------------------------------------------------------------------------
// Imports

TEST(TypeScriptImportTest, EachFormGivesItsRecords) {
  // The last three lines give no record: an import through `require` and the two re-exports. A
  // type-only import reads like any other, and a statement that binds a default name along with
  // others gives one record per name, in the order written.
  const FileParse p = parse(
      "import './side-effect';\n"
      "import Def, { a, b as c } from \"./mod\";\n"
      "import * as ns from '../ns';\n"
      "import type { T } from './types';\n"
      "import Only, * as all from 'pkg/sub';\n"
      "import x = require('cjs');\n"
      "export { q } from './re';\n"
      "export * from './star';\n");
  EXPECT_EQ(import_lines(p), (Lines{"module ./side-effect", "from ./mod import default as Def", "from ./mod import a",
                                    "from ./mod import b as c", "module ../ns as ns", "from ./types import T",
                                    "from pkg/sub import default as Only", "module pkg/sub as all"}));
  for (const auto& i : p.imports) EXPECT_EQ(i.from_module, kModule);
  for (const auto& i : p.imports) {
    if (const auto* s = std::get_if<quarn_code_domain::SymbolImport>(&i.target)) {
      // Relative paths keep their dots in the specifier, as in `../ns`, so the level stays 0 in
      // this language.
      EXPECT_EQ(s->level, 0u);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Calls

TEST(TypeScriptCallTest, QualifiersByCalleeShape) {
  // Eleven statements give eight records. An indexed callee, a callee in parentheses, a dynamic
  // import and a `new` expression give none, while `make().then()` holds two calls. A tagged
  // template counts as a call of its tag. A receiver that is neither `this` nor a single name is
  // kept as text in a Complex qualifier.
  const FileParse p = parse(
      "function run() {\n"
      "  plain();\n"
      "  this.own();\n"
      "  obj.method();\n"
      "  a.b.chained();\n"
      "  super.base();\n"
      "  make().then();\n"
      "  table[0]();\n"
      "  (fn)();\n"
      "  import('./lazy');\n"
      "  new Thing();\n"
      "  tag`x`;\n"
      "}\n");
  // Later statements first, as the work list hands them out.
  EXPECT_EQ(call_lines(p), (Lines{"web::app::run Bare(tag)", "web::app::run Complex(make(),then)", "web::app::run Bare(make)",
                                  "web::app::run Complex(super,base)", "web::app::run Complex(a.b,chained)",
                                  "web::app::run Attr(obj,method)", "web::app::run Self(own)",
                                  "web::app::run Bare(plain)"}));
}

// Arrow functions and function expressions are entered and their calls go to `outer`. The nested
// function declaration, the method of the object literal and the class expression are skipped, so
// none of the hidden calls shows up, neither under `outer` nor under a caller of their own.
TEST(TypeScriptCallTest, CallbacksBelongToTheEnclosingFunctionNestedDefinitionsToNobody) {
  const FileParse p = parse(
      "function outer() {\n"
      "  first();\n"
      "  items.forEach((x) => inner(x));\n"
      "  function nested() { hidden1(); }\n"
      "  const o = { m() { hidden2(); } };\n"
      "  const K = class { run() { hidden3(); } };\n"
      "  last(function () { alsoInner(); });\n"
      "}\n");
  // The last statement comes first, but within one statement a call comes before those in its
  // arguments: `last` before `alsoInner`, `forEach` before `inner`.
  EXPECT_EQ(call_lines(p), (Lines{"web::app::outer Bare(last)", "web::app::outer Bare(alsoInner)",
                                  "web::app::outer Attr(items,forEach)", "web::app::outer Bare(inner)",
                                  "web::app::outer Bare(first)"}));
}

// `this.sum()` becomes an edge only in a method whose own class has a `sum`. In `loose` there is
// no class to look in, and `missing` names no method of Cart, so both stay as call records, which
// keep the Self qualifier.
TEST(TypeScriptCallTest, ThisCallsResolveOnlyInsideTheirClass) {
  const FileParse p = parse(
      "class Cart {\n"
      "  total() { return this.sum() + this.missing(); }\n"
      "  sum() { return 0; }\n"
      "}\n"
      "function loose() { this.sum(); }\n");
  EXPECT_EQ(edge_lines(p, edge_category::CALLS), (Lines{"CALLS web::app::Cart::total -> web::app::Cart::sum"}));
  EXPECT_EQ(call_lines(p), (Lines{"web::app::Cart::total Self(missing)", "web::app::loose Self(sum)"}));
}

// ---------------------------------------------------------------------------------------------
// HTTP client endpoints

struct ClientCase {
  const char* source;   // the body of a function `load`; `api` is imported, `local` is not
  const char* qname;    // the ENDPOINT qname; "" when none
  Confidence confidence;
};

// The confidence tells how much of the request was read from the text. A literal path with a known
// method is Strong. A template with a substitution, or fetch options that do not show a literal
// method, lowers it to Medium, and both together to Weak. With a client verb, a path that is no
// string itself is Weak: a literal inside a nested call is still used, anything else gives
// `<unresolved>`.
TEST(TypeScriptEndpointTest, ClientCallsByShape) {
  // The three bytes E2 80 A6 are the character "…", which stands for a substitution in a path.
  // Scheme, host, port, query and fragment are cut, so an absolute URL and a bare path name the
  // same endpoint. The rows with an empty name are calls that must not count: a receiver that is
  // not imported, a verb in capitals, a method that is no verb, `this` itself or a longer chain as
  // the receiver, and a call without arguments.
  const ClientCase cases[] = {
      {"fetch('/users')", "endpoint:GET:/users", Confidence::Strong},
      {"fetch(`/plain`)", "endpoint:GET:/plain", Confidence::Strong},
      {"fetch(`${base}/users`)", "endpoint:GET:${\xE2\x80\xA6}/users", Confidence::Medium},
      {"fetch(`https://${host}/api/x?y=1`)", "endpoint:GET:/api/x", Confidence::Medium},
      {"fetch('https://api.example.com:8080/v1/items?page=2#top')", "endpoint:GET:/v1/items", Confidence::Strong},
      {"fetch('/a', { method: 'post' })", "endpoint:POST:/a", Confidence::Strong},
      {"fetch('/a', { 'method': \"put\", headers })", "endpoint:PUT:/a", Confidence::Strong},
      {"fetch(`${u}`, { method: 'delete' })", "endpoint:DELETE:${\xE2\x80\xA6}", Confidence::Medium},
      {"fetch('/a', { headers: {} })", "endpoint:GET:/a", Confidence::Medium},
      {"fetch('/a', opts)", "endpoint:GET:/a", Confidence::Medium},
      {"fetch('/a', { method: verb })", "endpoint:GET:/a", Confidence::Medium},
      {"fetch(`${u}`, opts)", "endpoint:GET:${\xE2\x80\xA6}", Confidence::Weak},
      {"fetch(/* the list */ '/list')", "endpoint:GET:/list", Confidence::Strong},
      {"fetch()", "", Confidence::Strong},
      {"api.get('/x')", "endpoint:GET:/x", Confidence::Strong},
      {"api.delete(`/x/${id}`)", "endpoint:DELETE:/x/${\xE2\x80\xA6}", Confidence::Medium},
      {"api.get(id)", "endpoint:GET:<unresolved>", Confidence::Weak},
      {"api.post(url('/items', id))", "endpoint:POST:/items", Confidence::Weak},
      {"api.post(url(id))", "endpoint:POST:<unresolved>", Confidence::Weak},
      {"api.put(base + '/x')", "endpoint:PUT:<unresolved>", Confidence::Weak},
      {"this.http.patch('/p', body)", "endpoint:PATCH:/p", Confidence::Strong},
      // A text with white space is no URL: a web framework's settings getter.
      {"this.app.get('trust proxy fn')", "", Confidence::Strong},
      {"api.get(`query parser ${x}`)", "", Confidence::Strong},
      {"fetch('see the docs')", "", Confidence::Strong},
      {"local.get('/x')", "", Confidence::Strong},
      {"api.GET('/x')", "", Confidence::Strong},
      {"api.request('/x')", "", Confidence::Strong},
      {"this.get('/x')", "", Confidence::Strong},
      {"api.client.get('/x')", "", Confidence::Strong},
      {"api.get()", "", Confidence::Strong},
  };
  for (const ClientCase& c : cases) {
    // The import is repeated for each row because it is what makes `api` a client; `local` is left
    // without one on purpose.
    const FileParse p = parse("import { api } from './api';\nfunction load() {\n  " + std::string(c.source) + ";\n}\n");
    const Lines qnames = endpoint_qnames(p);
    // The row's confidence is not read in this branch, so its value there has no meaning.
    if (std::string_view(c.qname).empty()) {
      EXPECT_TRUE(qnames.empty()) << c.source;
      continue;
    }
    // Has to stop the test on a mismatch: the lines below look the node up by this name and use
    // the result without a null check.
    ASSERT_EQ(qnames, Lines{c.qname}) << c.source;
    const NodeId endpoint = id_of(node_kind::ENDPOINT, c.qname);
    EXPECT_EQ(find_node(p, endpoint)->confidence, c.confidence) << c.source;
    // Endpoints are pushed after the walk and the call resolution, so with a single candidate its
    // edge is the last one of the file.
    const quarn_core::Edge& calls = p.edges.back();
    EXPECT_EQ(calls.from, id_of(node_kind::FUNCTION, "web::app::load")) << c.source;
    EXPECT_EQ(calls.to, endpoint) << c.source;
    EXPECT_EQ(calls.category, edge_category::CALLS) << c.source;
    EXPECT_EQ(calls.confidence, c.confidence) << c.source;
  }
}

// What counts is the local name an import binds: `h`, not the exported name `http` it stands for.
// That is why `http.get('/e')` gives nothing, though the word occurs in an import.
TEST(TypeScriptEndpointTest, ImportedClientNamesOfEveryForm) {
  const FileParse p = parse(
      "import axios from 'axios';\n"
      "import { http as h } from './http';\n"
      "import * as client from './client';\n"
      "import { ky } from 'ky';\n"
      "function load() {\n"
      "  axios.get('/a'); h.post('/b'); client.put('/c'); ky.head('/d'); http.get('/e');\n"
      "}\n");
  // The five calls share one line and are still listed from last to first, since the order follows
  // the statements and not the lines.
  EXPECT_EQ(endpoint_qnames(p),
            (Lines{"endpoint:HEAD:/d", "endpoint:PUT:/c", "endpoint:POST:/b", "endpoint:GET:/a"}));
}

// The two calls differ only in their quotes and their place. They share the identity built from
// method and path, but each needs an entry of its own, because line and column are part of the
// cell. Four blanks before the second `fetch` make its column 5, counted from 1.
TEST(TypeScriptEndpointTest, EachCallGetsItsOwnEntryAndCell) {
  const FileParse p = parse(
      "export function load() {\n"
      "  fetch('/users');\n"
      "    fetch(\"/users\");\n"
      "}\n");
  // One node entry per call, later call first; one navigation record for the shared identity.
  EXPECT_EQ(endpoint_lines(p),
            (Lines{R"({"method":"GET","path":"/users","file":"web/app.ts","line":3,"col":5,"confidence":"strong"} | strong)",
                   R"({"method":"GET","path":"/users","file":"web/app.ts","line":2,"col":3,"confidence":"strong"} | strong)"}));
  const NodeId endpoint = id_of(node_kind::ENDPOINT, "endpoint:GET:/users");
  // The display name joins method and path with a blank, unlike the qualified name, which uses
  // colons.
  ASSERT_NE(p.nav.name(endpoint), nullptr);
  EXPECT_EQ(*p.nav.name(endpoint), "GET /users");
  // An endpoint is not owned by the module that calls it, so there is no parent to navigate to.
  EXPECT_FALSE(p.nav.parent(endpoint).has_value());
  // Two equal edges, one per call: repeated calls are not merged here.
  EXPECT_EQ(edge_lines(p, edge_category::CALLS),
            (Lines{"CALLS web::app::load -> endpoint:GET:/users", "CALLS web::app::load -> endpoint:GET:/users"}));
  // Being an endpoint does not use the call up: `fetch` is still reported as a plain call that the
  // file itself could not resolve.
  EXPECT_EQ(call_lines(p), (Lines{"web::app::load Bare(fetch)", "web::app::load Bare(fetch)"}));
}

// The file path and the URL both carry characters that JSON must escape: a quote, a backslash, a
// newline or tab and control bytes. A cell built by plain concatenation would break on them.
TEST(TypeScriptEndpointTest, CellTextsAreValidJsonForHostileText) {
  const std::string path = "we\"ird\\dir/\x01\n.ts";
  const FileParse p = parse("fetch(`/a\"b\\\\c\t\x02`);\n", path);
  ASSERT_EQ(endpoint_lines(p).size(), 1u);
  for (const auto& n : p.nodes) {
    for (const auto& c : n.cells) {
      // Only JSON cells are parsed; cells with other payloads, such as source text, are passed
      // over.
      if (const auto* json = std::get_if<quarn_core::JsonPayload>(&c.payload)) {
        const auto parsed = quarn_core::parse_json(json->text);
        ASSERT_TRUE(parsed.ok()) << json->text;
        // Compared after parsing, so the escapes must lead back to the very bytes of the path and
        // not merely form valid JSON.
        EXPECT_EQ(parsed->find("file")->text, path);
      }
    }
  }
  EXPECT_EQ(endpoint_lines(p)[0],
            "{\"method\":\"GET\",\"path\":\"/a\\\"bc\\t\\u0002\",\"file\":\"we\\\"ird\\\\dir/\\u0001\\n.ts\","
            "\"line\":1,\"col\":1,\"confidence\":\"strong\"} | strong");
}

// ---------------------------------------------------------------------------------------------
// Classes

TEST(TypeScriptClassTest, MethodsHeritageAndInjection) {
  // Widget puts the cases side by side. Of its constructor parameters, `name` has a built-in type
  // and `plain` has no type, so neither is an injection. The others give the bare type name:
  // `Store<State>` becomes Store and `a.Q` becomes Q. Heritage is reduced in the same way, from
  // `ns.Repo<User>` to Repo.
  const FileParse p = parse(
      "interface Shape {}\n"
      "class Local {}\n"
      "@Component({ selector: 'x' })\n"
      "export class Widget extends Local implements Shape, ns.Repo<User> {\n"
      "  constructor(private svc: UserService, name: string, opt?: Store<State>, plain, @Inject(T) q: a.Q) {}\n"
      "  get value() { return this.compute(); }\n"
      "  set value(v) {}\n"
      "  compute() { return 1; }\n"
      "  field = () => hidden();\n"
      "  static [Symbol.iterator]() {}\n"
      "}\n"
      "class Other extends Base<T> {}\n");
  // Getter and setter give two METHOD entries with one name. A computed name keeps its brackets,
  // and the field holding an arrow function gives no entry.
  EXPECT_EQ(node_lines(p),
            (Lines{"INTERFACE web::app::Shape", "CLASS web::app::Local", "CLASS web::app::Widget",
                   "METHOD web::app::Widget::constructor", "METHOD web::app::Widget::value",
                   "METHOD web::app::Widget::value", "METHOD web::app::Widget::compute",
                   "METHOD web::app::Widget::[Symbol.iterator]", "CLASS web::app::Other"}));
  const NodeId widget = id_of(node_kind::CLASS, "web::app::Widget");
  const NodeId other = id_of(node_kind::CLASS, "web::app::Other");
  // The targets are named as if they were declared in this module. Repo and Base are not declared
  // in the file, yet their edges are there, and the Weak confidence marks that the place is
  // assumed.
  const std::vector<quarn_core::Edge> heritage{
      {widget, id_of(node_kind::CLASS, "web::app::Local"), edge_category::INHERITS_FROM, Confidence::Weak},
      {widget, id_of(node_kind::INTERFACE, "web::app::Shape"), edge_category::IMPLEMENTS, Confidence::Weak},
      {widget, id_of(node_kind::INTERFACE, "web::app::Repo"), edge_category::IMPLEMENTS, Confidence::Weak},
      {other, id_of(node_kind::CLASS, "web::app::Base"), edge_category::INHERITS_FROM, Confidence::Weak},
  };
  std::vector<quarn_core::Edge> found;
  for (const auto& e : p.edges) {
    if (e.category == edge_category::INHERITS_FROM || e.category == edge_category::IMPLEMENTS) found.push_back(e);
  }
  // Whole edges are compared, confidence included, which a list of edge lines might not show.
  EXPECT_EQ(found, heritage);
  // Injected types stay references by name, as an import may bring them from anywhere; the next
  // loop checks that they carry the module they were written in.
  EXPECT_EQ(ref_lines(p), (Lines{"INJECTS web::app::Widget Bare(UserService)", "INJECTS web::app::Widget Bare(Store)",
                                 "INJECTS web::app::Widget Bare(Q)"}));
  for (const auto& r : p.unresolved) EXPECT_EQ(r.from_module, id_of(node_kind::MODULE, kModule));
  // Only the getter's `this.compute()` is a call here. The constructor, the setter and the
  // computed method have empty bodies.
  EXPECT_EQ(edge_lines(p, edge_category::CALLS),
            (Lines{"CALLS web::app::Widget::value -> web::app::Widget::compute"}));
  EXPECT_TRUE(p.calls.empty());  // the arrow function in a field is no method

  EXPECT_EQ(cell(p, node_kind::METHOD, "web::app::Widget::compute", cell_type::CODE), "compute() { return 1; }");
  // Row 7 is the eighth line, counting the decorator's line as one of its own.
  EXPECT_EQ(cell(p, node_kind::METHOD, "web::app::Widget::compute", cell_type::POSITION), position("web/app.ts", 7, 7));
  EXPECT_EQ(p.nav.parent(id_of(node_kind::METHOD, "web::app::Widget::compute")), widget);
  ASSERT_NE(p.nav.children(widget), nullptr);
  // Constructor, getter, setter, `compute` and the computed method. Children are counted per
  // entry, so the shared id of getter and setter counts twice.
  EXPECT_EQ(p.nav.children(widget)->size(), 5u);  // the getter and the setter both
}

// The decorator may stand before `export`, as on Api, or on the class itself, as on Fmt, where
// `ng.Pipe` is recognized by its last name. `Sealed` is not an injecting decorator. NoCtor has
// one, but its only typed parameter belongs to an ordinary method, and constructor parameters
// alone are injected.
TEST(TypeScriptClassTest, InjectionNeedsAnInjectingDecoratorOnTheClassOrItsExport) {
  const FileParse p = parse(
      "@Injectable()\n"
      "export class Api { constructor(http: HttpClient) {} }\n"
      "@ng.Pipe class Fmt { constructor(l: Locale) {} }\n"
      "@Sealed class Plain { constructor(x: Dep) {} }\n"
      "@Component({}) class NoCtor { run(x: Dep) {} }\n");
  EXPECT_EQ(ref_lines(p), (Lines{"INJECTS web::app::Api Bare(HttpClient)", "INJECTS web::app::Fmt Bare(Locale)"}));
}

// An abstract class reads as the class without `abstract`, a generator function as the function
// without its star: same nodes, documentation, edges, references and calls, in either dialect.
struct PlainFormCase {
  const char* name;
  std::string source;
  // The same program with the special keyword or star taken out. Names and order must match
  // `source`, because the two results are compared line by line.
  std::string plain;
  Lines nodes;
};

// Code cells are left out of the comparison between the two forms, as the texts differ by design;
// the checks after the loop cover them. The abstract signature `o()` becomes a plain signature
// without a body, and neither form gives it a METHOD.
TEST(TypeScriptClassTest, AbstractClassesAndGeneratorFunctionsReadAsTheirPlainForms) {
  const std::vector<PlainFormCase> cases = {
      {"abstract class: methods, heritage, this calls; its abstract signature gives nothing",
       "abstract class A extends B implements I { m() { this.n(); } n() { f(); } abstract o(): void; }\n",
       "class A extends B implements I { m() { this.n(); } n() { f(); } o(): void; }\n",
       {"CLASS web::app::A", "METHOD web::app::A::m", "METHOD web::app::A::n"}},
      {"exported and documented, injected through the export's decorator",
       "/** Talks to the server. */\n@Injectable()\nexport abstract class Api { constructor(h: Http) {} }\n",
       "/** Talks to the server. */\n@Injectable()\nexport class Api { constructor(h: Http) {} }\n",
       {"CLASS web::app::Api", "METHOD web::app::Api::constructor"}},
      {"injected through its own decorator",
       "@Component({}) abstract class View { constructor(s: Store) {} }\n",
       "@Component({}) class View { constructor(s: Store) {} }\n",
       {"CLASS web::app::View", "METHOD web::app::View::constructor"}},
      {"default export", "export default abstract class D { run() {} }\n", "export default class D { run() {} }\n",
       {"CLASS web::app::D", "METHOD web::app::D::run"}},
      {"generators, exported and default, calling each other",
       "function* g() { yield f(); }\nexport function* h() { yield* g(); }\nexport default function* k() { h(); }\n",
       "function g() { return f(); }\nexport function h() { return g(); }\nexport default function k() { h(); }\n",
       {"FUNCTION web::app::g", "FUNCTION web::app::h", "FUNCTION web::app::k"}},
      {"nested in a function: no node, and their calls are not the function's",
       "function outer() { a(); function* inner() { hidden1(); } abstract class Z { m() { hidden2(); } } }\n",
       "function outer() { a(); function inner() { hidden1(); } class Z { m() { hidden2(); } } }\n",
       {"FUNCTION web::app::outer"}},
  };
  // Run in both dialects because node types are numbered separately in each: a lookup wrong in one
  // table would not show in the other.
  for (Grammar grammar : {Grammar::TypeScript, Grammar::Tsx}) {
    for (const PlainFormCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (grammar == Grammar::Tsx ? " (tsx)" : " (typescript)"));
      const FileParse p = parse(c.source, "web/app.ts", grammar);
      const FileParse plain = parse(c.plain, "web/app.ts", grammar);
      // Checked against the written list before the two forms are compared, so that two results
      // that are both empty cannot pass as equal.
      EXPECT_EQ(node_lines(p), c.nodes);
      EXPECT_EQ(node_lines(p), node_lines(plain));
      EXPECT_EQ(edge_lines(p), edge_lines(plain));
      EXPECT_EQ(ref_lines(p), ref_lines(plain));
      EXPECT_EQ(call_lines(p), call_lines(plain));
      for (const auto& n : plain.nodes) {
        // The lookup by id works across the two results since an id does not depend on the source
        // text, only on kind and name.
        const quarn_core::Node* same = find_node(p, n.id);
        ASSERT_NE(same, nullptr);
        const quarn_core::CellText* doc = cell_text(n, cell_type::DOC);
        const quarn_core::CellText* same_doc = cell_text(*same, cell_type::DOC);
        // Both sides must have a documentation cell or neither; stopping here keeps the comparison
        // below from reading through a null pointer.
        ASSERT_EQ(doc == nullptr, same_doc == nullptr) << qname_of(p, n.id);
        if (doc != nullptr) {
          EXPECT_EQ(*same_doc, *doc);
        }
      }
      EXPECT_TRUE(invariant_breaks(p).empty());
    }
  }
  // The cells are the declaration's own, keyword included.
  const FileParse p = parse("export abstract class A {\n  m() {}\n}\nfunction* g() {}\n");
  // `export` is dropped but `abstract` stays, because it belongs to the class declaration and not
  // to the statement around it.
  EXPECT_EQ(cell(p, node_kind::CLASS, "web::app::A", cell_type::CODE), "abstract class A {\n  m() {}\n}");
  EXPECT_EQ(cell(p, node_kind::CLASS, "web::app::A", cell_type::POSITION), position("web/app.ts", 0, 2));
  EXPECT_EQ(cell(p, node_kind::FUNCTION, "web::app::g", cell_type::CODE), "function* g() {}");
  EXPECT_EQ(p.nav.parent(id_of(node_kind::METHOD, "web::app::A::m")), id_of(node_kind::CLASS, "web::app::A"));
}

// ---------------------------------------------------------------------------------------------
// Dialects and the Vue, React and Angular entries

TEST(TypeScriptEntryTest, JsxFilesReadWithTheTsxDialect) {
  // The typescript dialect has no JSX, so this text needs the tsx one. The event handler is an
  // arrow function, and its call to `save` belongs to App like any other callback's.
  const std::string source =
      "import { api } from './api';\n"
      "export function App() {\n"
      "  return <div onClick={() => save()}>{api.get('/items')}</div>;\n"
      "}\n";
  const FileParse p = parse(source, "web/App.tsx", Grammar::Tsx);
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION web::app::App", "ENDPOINT endpoint:GET:/items"}));
  // The element's content comes after its attributes, so `api.get` is reported before `save`.
  EXPECT_EQ(call_lines(p), (Lines{"web::app::App Attr(api,get)", "web::app::App Bare(save)"}));
}

// The whole results are compared and not just a few lists, so any step added to one of these
// entries alone would fail here. The source has a decorator, an injection and a client call, which
// gives the comparison something to differ in.
TEST(TypeScriptEntryTest, ReactAndAngularGiveTheTypeScriptResult) {
  const std::string source =
      "import { Injectable } from '@angular/core';\n"
      "@Injectable()\nexport class S { constructor(h: Http) {} load() { return this.h.get('/s'); } }\n";
  for (Grammar grammar : {Grammar::TypeScript, Grammar::Tsx}) {
    const FileParse ts = parse(source, "web/s.ts", grammar);
    EXPECT_EQ(parse_with(quarn_parser_react::parse_file, source, "web/s.ts", grammar), ts);
    EXPECT_EQ(parse_with(quarn_parser_angular::parse_file, source, "web/s.ts", grammar), ts);
  }
}

// The template above the script moves the code down by three rows, so a position counted from the
// start of the script would be off in each check below. The second script block and the style
// block must leave no trace.
TEST(VueEntryTest, ScriptBlockPositionsCountFromTheFileStart) {
  const std::string vue =
      "<template>\n"                              // row 0
      "  <div>{{ total }}</div>\n"                // 1
      "</template>\n"                             // 2
      "<script lang=\"ts\">import { api } from './api';\n"  // 3: code right after the tag
      "/** Loads it. */\n"                         // 4
      "export function load() {\n"                 // 5
      "  return api.get('/totals');\n"             // 6
      "}\n"                                        // 7
      "</script>\n"
      "<script setup>\nfunction second() {}\n</script>\n"
      "<style>.a { color: red }</style>\n";
  const FileParse p = parse_with(quarn_parser_vue::parse_file, vue, "web/Cart.vue", Grammar::TypeScript);
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION web::app::load", "ENDPOINT endpoint:GET:/totals"}));
  EXPECT_EQ(import_lines(p), (Lines{"from ./api import api"}));
  // POSITION rows start at 0 and match the row numbers noted in the source above.
  EXPECT_EQ(cell(p, node_kind::FUNCTION, "web::app::load", cell_type::POSITION), position("web/Cart.vue", 5, 7));
  EXPECT_EQ(cell(p, node_kind::FUNCTION, "web::app::load", cell_type::DOC), "Loads it.");
  EXPECT_EQ(endpoint_lines(p),
            (Lines{R"({"method":"GET","path":"/totals","file":"web/Cart.vue","line":7,"col":10,"confidence":"strong"} | strong)"}));
  // The module holds the script alone; on the tag's line it starts after the tag.
  EXPECT_EQ(*cell_text(p.nodes[0], cell_type::CODE),
            "import { api } from './api';\n/** Loads it. */\nexport function load() {\n  return api.get('/totals');\n}\n");
  // The script's text ends with the newline before the closing tag, so the module's end lies at
  // the very start of row 8, where that tag stands.
  EXPECT_EQ(*cell_text(p.nodes[0], cell_type::POSITION), position("web/Cart.vue", 3, 8));
}

// Each text fails a different step of the search for the block: no opening tag, no closing tag,
// and no ">" to end the opening one. The fallback must then hand over the text unchanged, which
// the module's CODE cell shows.
TEST(VueEntryTest, WithoutACompleteScriptBlockTheWholeFileIsRead) {
  const char* cases[] = {
      "function whole() {}\n",                          // no script tag at all
      "<script>\nfunction whole() {}\n",               // never closed
      "<script\nfunction whole() {}\n",                 // the tag never ends: no ">" anywhere
  };
  for (const char* source : cases) {
    const FileParse p = parse_with(quarn_parser_vue::parse_file, source, "web/X.vue", Grammar::TypeScript);
    EXPECT_EQ(*cell_text(p.nodes[0], cell_type::CODE), source) << source;
  }
  // Declarations are checked for the text without a tag only. In the other two the tag itself is a
  // syntax error, and what is recovered around it is not fixed by this test.
  const FileParse plain = parse_with(quarn_parser_vue::parse_file, cases[0], "web/X.vue", Grammar::TypeScript);
  EXPECT_EQ(node_lines(plain), (Lines{"FUNCTION web::app::whole"}));
}

// Attribute values are not parsed: the first ">" after the tag's start counts, here the one at
// byte 17, inside the quotes. The block therefore begins at byte 18, with the rest of the
// attribute, and the test fixes that behaviour.
TEST(VueEntryTest, AGreaterThanSignInTheTagEndsItEarly) {
  const std::string vue = "<script data-x=\"a>b\">\nfunction f() {}\n</script>\n";
  const FileParse p = parse_with(quarn_parser_vue::parse_file, vue, "web/X.vue", Grammar::TypeScript);
  EXPECT_TRUE(cell_text(p.nodes[0], cell_type::CODE)->view().starts_with("b\">"));
}

// ---------------------------------------------------------------------------------------------
// Hostile input

// "KIND qname POSITION" of every node after the MODULE node.
Lines nodes_with_positions(const FileParse& p) {
  // The lines leave the MODULE node out while `p.nodes` has it at 0, so node i belongs to line i -
  // 1.
  Lines out = node_lines(p);
  for (std::size_t i = 1; i < p.nodes.size(); ++i) {
    const quarn_core::CellText* cell = cell_text(p.nodes[i], cell_type::POSITION);
    out[i - 1] += " " + (cell != nullptr ? std::string(*cell) : "<none>");
  }
  return out;
}

// An object type of overloads, each a generic call signature on its own line: the grammar reads the
// `<` after a type as that type's type arguments, and its error recovery took every declaration of
// the file. The file is read again with the signatures set apart, each definition on its own lines.
TEST(TypeScriptRecoveryTest, GenericCallSignaturesOnLinesOfTheirOwn) {
  // Only the second signature needs a separator. The line before the first one ends in `{`, which
  // cannot end a member, so it is left alone. The second follows a documentation comment, and the
  // blank just before its `<` becomes a ';' in the text that is parsed again. One byte replaces
  // another, so the rows expected below are those of the source as written.
  const std::string overloads =
      "export const dual: {\n"
      "  <A>(self: A, that: A): A & B\n"
      "  /** Data last. */\n"
      "  <A extends (x: A) => A>(self: A): A\n"
      "} = function(arity, body) {\n"
      "  return body\n"
      "}\n";
  // The expected rows tell more than the names would: `dual` is placed at rows 4 to 6, where the
  // function it holds stands, and not at row 0, where its type begins. In the case with type
  // parameters spread over lines, the second `<` stands alone on its line and follows a line
  // ending in `B`, so it is the one set apart.
  const struct {
    const char* name;
    std::string source;
    Grammar grammar;
    Lines expected;
  } cases[] = {
      {"declarations after the overloads",
       overloads + "export function after(x: number): number {\n  return dual(x)\n}\n"
                   "export class Later {\n  run(): number {\n    return after(1)\n  }\n}\n",
       Grammar::TypeScript,
       {"FUNCTION web::app::dual " + position("web/app.ts", 4, 6),
        "FUNCTION web::app::after " + position("web/app.ts", 7, 9),
        "CLASS web::app::Later " + position("web/app.ts", 10, 14),
        "METHOD web::app::Later::run " + position("web/app.ts", 11, 13)}},
      {"the tsx dialect", overloads + "export function View() {\n  return <div>{dual(1)}</div>\n}\n", Grammar::Tsx,
       {"FUNCTION web::app::dual " + position("web/app.ts", 4, 6),
        "FUNCTION web::app::View " + position("web/app.ts", 7, 9)}},
      {"type parameters spread over lines",
       "export const asCache: {\n  <\n    A extends Base\n  >(self: A): A & B\n  <\n    A extends Base\n"
       "  >(self: A, n: number): A\n} = function(self, n) {\n  return self\n}\nexport function after() {}\n",
       Grammar::TypeScript,
       {"FUNCTION web::app::asCache " + position("web/app.ts", 7, 9),
        "FUNCTION web::app::after " + position("web/app.ts", 10, 10)}},
      // A generic arrow function passed as an argument is left as it is: the line before it ends in a
      // comma. The error elsewhere keeps the file's first reading.
      {"a generic argument beside an error",
       "export const both = dual(\n  2,\n  <A>(self: A): A => self\n)\nfunction broken( {\n", Grammar::TypeScript,
       {"STATE_VAR web::app::both " + position("web/app.ts", 0, 3)}},
  };
  for (const auto& c : cases) {
    const FileParse p = parse(c.source, "web/app.ts", c.grammar);
    EXPECT_EQ(nodes_with_positions(p), c.expected) << c.name;
    EXPECT_EQ(invariant_breaks(p), Lines{}) << c.name;
  }
}

// Nesting of 100000 levels is meant to exhaust the stack of a walk that calls itself once per
// level. The other texts have bytes that are not valid UTF-8, or a string or template that is
// never closed. Nothing is asked of the records except that the module is there, since what error
// recovery keeps is up to the grammar.
TEST(TypeScriptHostileTest, BrokenAndDeepInputStillParses) {
  constexpr int kDepth = 100000;
  const std::string cases[] = {
      "function (:\n  class {\n",
      "const s = '\xff\xfe';\nfunction \xff() {}\nexport const X = '\xff';\n",
      "x = " + std::string(kDepth, '[') + std::string(kDepth, ']') + ";\n",
      "function f() {" + std::string(kDepth, '{') + "g()" + std::string(kDepth, '}') + "}\n",
      "const s = `" + std::string(100000, 'a') + "\n",
      "fetch('" + std::string(100000, 'a') + "\n",
  };
  for (const std::string& source : cases) {
    const FileParse p = parse(source);
    EXPECT_FALSE(p.nodes.empty());
  }
  // Valid code this time: one arrow function returning the next, 100000 deep, with a call at the
  // bottom. Callbacks belong to the enclosing caller, so `inner` must still come out as a call of
  // the module.
  std::string arrows = "run(";
  for (int i = 0; i < kDepth; ++i) arrows += "() => ";
  arrows += "inner());\n";
  const FileParse p = parse(arrows);
  EXPECT_EQ(call_lines(p), (Lines{"web::app Bare(run)", "web::app Bare(inner)"}));
}

// Both inputs are cheap only when work is not repeated per level. With 100000 levels, a walk down
// the rest of the chain from each of them would take about five billion steps. No time is checked:
// such a regression shows as a test that hardly ends.
TEST(TypeScriptHostileTest, LongChainsAndNestedClientCallsStayLinear) {
  constexpr int kDepth = 100000;
  std::string chain = std::string(127, 'a') + "\xC3\xA9";  // a name whose last character straddles byte 128
  for (int i = 0; i < kDepth; ++i) chain += ".f()";
  const FileParse chained = parse(chain + ".g();\n");
  // One record per `.f()` and one for the final `.g()`, which is the outermost call and so comes
  // first.
  ASSERT_EQ(chained.calls.size(), kDepth + 1u);
  // The receiver's text is cut to at most 128 bytes. The accented letter takes bytes 127 and 128
  // counting from 0, so a cut after 128 bytes would split it; the text stops before it, at 127.
  EXPECT_EQ(qualifier_text(chained.calls[0].qualifier), "Complex(" + std::string(127, 'a') + ",g)");

  // Each client call's URL is a client call holding the one literal: every level finds it.
  std::string nested = "import { api } from './api';\n";
  for (int i = 0; i < kDepth; ++i) nested += "api.get(";
  nested += "'/deep'" + std::string(kDepth, ')') + ";\n";
  const FileParse p = parse(nested);
  const Lines qnames = endpoint_qnames(p);
  // One endpoint per level, outermost first. They share the path because the search for the first
  // literal goes down through the nested calls, and FirstStringSearch remembers its answer per
  // subtree.
  ASSERT_EQ(qnames.size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(qnames.front(), "endpoint:GET:/deep");
  EXPECT_EQ(qnames.back(), "endpoint:GET:/deep");
}

// Functions are children of the root and methods children of a class body, so the lookup of the
// comment above is tried under both kinds of parent.
TEST(TypeScriptHostileTest, LongListsOfDocumentedDefinitionsStayLinear) {
  // The comment above each definition is found without counting from the first of its siblings.
  constexpr int kCount = 100000;
  std::string source;
  for (int i = 0; i < kCount; ++i) source += "// f" + std::to_string(i) + "\nexport function f" + std::to_string(i) + "() {}\n";
  source += "class C {\n";
  for (int i = 0; i < kCount; ++i) source += "  /** m" + std::to_string(i) + " */\n  m" + std::to_string(i) + "() {}\n";
  source += "}\n";
  const FileParse p = parse(source);
  // The functions, the methods, the class and the module: 200002 entries.
  ASSERT_EQ(p.nodes.size(), 2u * kCount + 2);
  const std::string last = std::to_string(kCount - 1);
  // The last definition has the most siblings before it, and its own number in the comment shows
  // that the text is not taken from a neighbour.
  EXPECT_EQ(cell(p, node_kind::FUNCTION, "web::app::f" + last, cell_type::DOC), "f" + last);
  EXPECT_EQ(cell(p, node_kind::METHOD, "web::app::C::m" + last, cell_type::DOC), "m" + last);
}

}  // namespace
