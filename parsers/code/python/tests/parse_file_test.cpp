/*
 * Runs the Python front end over short source texts and compares the nodes, edges, cells, calls,
 * imports and references it returns with expected lines of text. The texts go through parse(),
 * which fixes the repository and the module name, so expected names start with pkg::app unless
 * they belong to routes, endpoints or data entities. The lists are compared in order, and many of
 * them pin the walk order, in which later statements and later children come first. A change to
 * the traversal therefore fails tests here even when the same things are still found.
 */
#include "parsers/code/python/parse_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/testing.h"
#include "parsers/code/common/kit/testing.h"

namespace {

using namespace quarn_kit::testing;

// The module name stays pkg::app whatever path is passed; the path only shows up in cells that
// name the file.
FileParse parse(std::string_view source, std::string_view path = "pkg/app.py") {
  return parsed(quarn_parser_python::parse_file(source, path, "pkg::app", kRepo));
}

// The references and imports, each from this file's module.
Lines refs(const FileParse& p) { return ref_lines_from(p, "pkg::app"); }
Lines imports(const FileParse& p) { return import_lines_from(p, "pkg::app"); }

// ---------------------------------------------------------------------------------------------
// Module, cells and constants

TEST(PythonModuleTest, DocstringsComeFromTheFirstStatementOnly) {
  struct Case {
    const char* source;
    const char* doc;  // null: no DOC cell
  };
  // The r and f prefixes are not part of the docstring, and the second line of a longer one keeps
  // its indentation as written.
  const Case cases[] = {
      {"\"\"\"Tools.\n  More.\"\"\"\nx = 1\n", "Tools.\n  More."},
      {"r'raw'\n", "raw"},
      {"''\n", ""},
      {"# header\n'late'\n", nullptr},  // a comment first: no docstring
      {"x = 1\n'late'\n", nullptr},
      {"f'x'\n", "x"},
  };
  for (const Case& c : cases) {
    const FileParse p = parse(c.source);
    // The module is the first node of a parse, ahead of what it declares; other tests here index
    // p.nodes on the same footing.
    const quarn_core::CellText* doc = cell_text(p.nodes[0], cell_type::DOC);
    if (c.doc == nullptr) {
      EXPECT_EQ(doc, nullptr) << c.source;
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences the pointer.
      ASSERT_NE(doc, nullptr) << c.source;
      EXPECT_EQ(*doc, c.doc) << c.source;
    }
  }
}

TEST(PythonModuleTest, UpperCaseModuleAssignmentsAreConstants) {
  // Only four names qualify. `__all__` and `Max` hold lower-case letters, `_` has no letter at
  // all, `X: int` assigns nothing, `A, B` is not a single name, and INNER sits inside an if. Of
  // the chained `X2 = Y2 = 5` only the first target counts.
  const FileParse p = parse(
      "MAX_SIZE = 10\n_PRIVATE = 1\nV2 = 2\n__all__ = []\nMax = 3\n_ = 4\nX: int\nA, B = 1, 2\n"
      "X2 = Y2 = 5\nif True:\n    INNER = 1\n");
  EXPECT_EQ(node_lines(p), (Lines{"STATE_VAR pkg::app::MAX_SIZE", "STATE_VAR pkg::app::_PRIVATE",
                                  "STATE_VAR pkg::app::V2", "STATE_VAR pkg::app::X2"}));
  EXPECT_EQ(edge_lines(p, edge_category::DEFINES).size(), 4u);
  const auto* v2 = find_node(p, node_kind::STATE_VAR, "pkg::app::V2");
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(*cell_text(*v2, cell_type::CODE), "V2 = 2");
  // POSITION counts lines from 0: V2 stands on the third line of the source and gets 2. Endpoint
  // hits, tested further down, count from 1.
  EXPECT_EQ(*cell_text(*v2, cell_type::POSITION), R"({"file":"pkg/app.py","start_line":2,"end_line":2})");
  EXPECT_EQ(cell_text(*v2, cell_type::DOC), nullptr);
  EXPECT_EQ(p.nav.parent(v2->id), id_of(node_kind::MODULE, "pkg::app"));
}

TEST(PythonModuleTest, CellTextsAreValidJsonForHostilePaths) {
  // The path holds a quote, a backslash, a control byte and a newline, each of which would break
  // the JSON if it were written into a cell unescaped.
  const FileParse p = parse("class A:\n    x = 1\n", "we\"ird\\dir/\x01\n.py");
  for (const auto& n : p.nodes) {
    for (const auto& c : n.cells) {
      // Cells with another payload type give null here and are skipped. For the JSON ones, reading
      // the path back unchanged shows that escaping loses nothing.
      if (const auto* json = std::get_if<quarn_core::JsonPayload>(&c.payload)) {
        const auto parsed = quarn_core::parse_json(json->text);
        ASSERT_TRUE(parsed.ok()) << json->text;
        EXPECT_EQ(parsed->find("file")->text, "we\"ird\\dir/\x01\n.py");
      }
    }
  }
}

TEST(PythonModuleTest, TextThatIsNotUtf8ReadsAsEmpty) {
  // C3 A9 is one two-byte character, so names outside ASCII pass through whole.
  const FileParse valid = parse("def caf\xC3\xA9():\n    pass\n");
  EXPECT_EQ(node_lines(valid), (Lines{"FUNCTION pkg::app::caf\xC3\xA9"}));
  // One bad byte empties the texts that hold it and no others.
  const FileParse invalid = parse("s = '\xFF'\ndef ok():\n    pass\n");
  // The module's CODE spans the whole file and so includes the FF byte, while the text of ok()
  // does not. node_lines leaves the module out, which is why the function is the only line below
  // yet sits at p.nodes[1].
  EXPECT_EQ(*cell_text(invalid.nodes[0], cell_type::CODE), "");
  ASSERT_EQ(node_lines(invalid), (Lines{"FUNCTION pkg::app::ok"}));
  EXPECT_EQ(*cell_text(invalid.nodes[1], cell_type::CODE), "def ok():\n    pass");
}

TEST(PythonModuleTest, BrokenAndHostileInputStillParses) {
  const std::string deep_parens = std::string(20000, '(') + std::string(20000, ')');
  std::string deep_defs;
  // Each def is indented one space more than the one before, so f1 is the body of f0, f2 the body
  // of f1, and so on for 300 levels.
  for (int i = 0; i < 300; ++i) deep_defs += std::string(i, ' ') + "def f" + std::to_string(i) + "():\n";
  deep_defs += std::string(300, ' ') + "pass\n";
  // Functions nest into nodes down to the nesting cap: f0 holds f1 ... down to f16.
  Lines nested;
  std::string qname = "pkg::app";
  // qname keeps growing across the loop: the first line is pkg::app::f0, the second
  // pkg::app::f0::f1. That makes 17 names, f0 to f16; the functions from f17 on give no node.
  // Raising or lowering the nesting cap means changing the 16 here.
  for (int i = 0; i <= 16; ++i) nested.push_back("FUNCTION " + (qname += "::f" + std::to_string(i)));
  nested.push_back("FUNCTION pkg::app::after");
  // Each hostile text is followed by a plain function: the front end gets past the hostile part.
  const std::string after = "def after():\n    pass\n";
  struct Case {
    std::string source;
    Lines nodes;
  };
  const Case cases[] = {
      {"def (:\n  class\n" + after, {"FUNCTION pkg::app::after"}},  // syntax errors are skipped
      // Invalid UTF-8 reads as empty text: a function without a name is no node.
      {"x = '\xff\xfe'\ndef \xff():\n  pass\n" + after, {"FUNCTION pkg::app::after"}},
      {"x = " + deep_parens + "\n" + after, {"FUNCTION pkg::app::after"}},
      {"s = '" + std::string(100000, 'a') + "\n" + after, {"FUNCTION pkg::app::after"}},  // unclosed quote
      {deep_defs + after, nested},
  };
  for (const Case& c : cases) {
    // The failure message shows only the first 40 bytes, since some of these sources run to tens
    // of thousands.
    EXPECT_EQ(node_lines(parse(c.source)), c.nodes) << c.source.substr(0, 40);
  }
}

TEST(PythonModuleTest, LongChainsAndDeepPatternNestsStayLinear) {
  constexpr int kDepth = 100000;
  // The 127 letters fill bytes 0 to 126 and the two-byte character takes 127 and 128. A cut after
  // 128 bytes would keep its first half and leave invalid UTF-8.
  std::string chain = std::string(127, 'a') + "\xC3\xA9";  // a name whose last character straddles byte 128
  std::string patterns = "urls = ";
  for (int i = 0; i < kDepth; ++i) {
    chain += ".f()";
    patterns += "path(";
  }
  patterns += "'a/'" + std::string(kDepth, ')');
  // The clock starts once the texts are built, and it measures this thread's CPU time, so a busy
  // machine does not use up the limit.
  const std::uint64_t start = quarn_core::testing::thread_cpu_ns();

  // Each call's receiver is the chain before it: kept to a bounded prefix, cut between characters.
  const FileParse chained = parse(chain + ".g()\n");
  // 100000 calls of f plus the final g.
  ASSERT_EQ(chained.calls.size(), kDepth + 1u);
  EXPECT_LE(longest_complex_receiver(chained), 128u);
  // The outermost call comes first; its receiver is cut before the two-byte character.
  EXPECT_EQ(qualifier_text(chained.calls[0].qualifier), "Complex(" + std::string(127, 'a') + ",g)");

  // Every nested pattern finds the one literal inside it.
  const FileParse nested = parse(patterns + "\n");
  // The module plus one route node per nested path(). All of them carry the same name, and repeats
  // are not merged in the node list.
  ASSERT_EQ(nested.nodes.size(), kDepth + 1u);
  EXPECT_EQ(qname_of(nested, nested.nodes.back().id), "ANY a/");
  // The limit is loose on purpose and only has to catch quadratic work: reading the full receiver
  // of each call would mean 100000 times about 200000 bytes on average, some 20 billion.
  EXPECT_LT(std::chrono::nanoseconds(quarn_core::testing::thread_cpu_ns() - start), std::chrono::seconds(20));
}

// ---------------------------------------------------------------------------------------------
// Classes, methods, functions

TEST(PythonDeclarationTest, ClassesMethodsAndAttributesInOrder) {
  const FileParse p = parse(R"(
@dataclass
class User(Base):
    """A user."""
    __slots__ = ()
    name: str = ""
    _cache = {}

    def save(self):
        self.save()
        self.__dict__
        self.__hidden = 1

    @property
    def email(self):
        return self._cache

    @email.setter
    def email(self, value):
        self._email = value

    class Inner:
        pass

if True:
    class Hidden:
        pass
)");
  // `__slots__` and `__dict__` give no attribute, while `__hidden`, without the closing
  // underscores, does. `self.save()` makes save an attribute besides being a method. The getter
  // and the setter of email are two nodes under one identity. Inner, a class within a class, gives
  // no node, but Hidden in the module-level if does.
  EXPECT_EQ(node_lines(p), (Lines{
                          "CLASS pkg::app::User",
                          "ATTRIBUTE pkg::app::User::name",
                          "ATTRIBUTE pkg::app::User::_cache",
                          "METHOD pkg::app::User::save",
                          "ATTRIBUTE pkg::app::User::__hidden",  // walk order: last statement first
                          "ATTRIBUTE pkg::app::User::save",
                          "METHOD pkg::app::User::email",
                          "METHOD pkg::app::User::email",
                          "ATTRIBUTE pkg::app::User::_email",
                          "CLASS pkg::app::Hidden",
                      }));
  const NodeId user = id_of(node_kind::CLASS, "pkg::app::User");
  const NodeId email = id_of(node_kind::METHOD, "pkg::app::User::email");
  // One entry stands for both email methods because they share an id; the children list checked
  // next keeps the two apart.
  EXPECT_EQ(p.properties, (quarn_code_domain::NodeSet{email}));
  const std::vector<NodeId>* children = p.nav.children(user);
  ASSERT_NE(children, nullptr);
  EXPECT_EQ(std::count(children->begin(), children->end(), email), 2);
  EXPECT_EQ(*cell_text(*find_node(p, node_kind::CLASS, "pkg::app::User"), cell_type::DOC), "A user.");
  const auto* attribute = find_node(p, node_kind::ATTRIBUTE, "pkg::app::User::name");
  EXPECT_EQ(attribute->confidence, Confidence::Weak);
  // An attribute carries a single cell, a POSITION that names the file but no lines.
  ASSERT_EQ(attribute->cells.size(), 1u);
  EXPECT_EQ(*cell_text(*attribute, cell_type::POSITION), R"({"file":"pkg/app.py"})");
  EXPECT_EQ(edge_lines(p, edge_category::HAS_ATTRIBUTE).front(),
            "HAS_ATTRIBUTE pkg::app::User -> pkg::app::User::name");
  // The decorator gives no reference, `str` is on the noise list, and `{}` is not a call, which
  // leaves the base class alone.
  EXPECT_EQ(refs(p), (Lines{"INHERITS_FROM pkg::app::User Bare(Base)"}));
  // The self call resolves to the method, not to the attribute of the same name.
  EXPECT_EQ(edge_lines(p, edge_category::CALLS), (Lines{"CALLS pkg::app::User::save -> pkg::app::User::save"}));
}

TEST(PythonDeclarationTest, DefinitionsInModuleLevelIfAndTryStatementsAreTheModules) {
  // Four definitions or values here must not turn up: LIMIT, an assignment in a branch; looped, in
  // a while; trace, in an if inside a class; and the import in the else branch.
  const FileParse p = parse(R"(
if sys.platform == "win32":
    def spawn():
        """Starts it."""
        start()
elif POSIX:
    if FORK:
        class Forker:
            def run(self):
                pass
else:
    def spawn():
        pass
    setup()
    import posix
try:
    from fast import dumps
except ImportError:
    @cache
    def dumps(value):
        pass
else:
    def loads():
        pass
finally:
    LIMIT = 3
while True:
    def looped():
        pass
class K:
    if DEBUG:
        def trace(self):
            pass
)");
  // A definition kept in two branches is found in both, under one identity.
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION pkg::app::spawn", "CLASS pkg::app::Forker", "METHOD pkg::app::Forker::run",
                                  "FUNCTION pkg::app::spawn", "FUNCTION pkg::app::dumps", "FUNCTION pkg::app::loads",
                                  "CLASS pkg::app::K"}));
  // Index 1 is the first spawn, the one with the docstring, since index 0 is the module.
  EXPECT_EQ(*cell_text(p.nodes[1], cell_type::DOC), "Starts it.");
  EXPECT_EQ(p.nav.parent(id_of(node_kind::FUNCTION, "pkg::app::dumps")), id_of(node_kind::MODULE, "pkg::app"));
  // Only the definitions are read: the branches' other statements stay as they were.
  EXPECT_TRUE(p.imports.empty());
  // `setup()` stands directly in a branch and is not listed, while `start()` belongs to the body
  // of spawn and is.
  EXPECT_EQ(call_lines(p), (Lines{"pkg::app::spawn Bare(start)"}));
}

TEST(PythonDeclarationTest, ACommentAfterThePropertyDecoratorKeepsItAProperty) {
  // The comment follows on the decorator's own line. Were it taken as part of the expression, the
  // text would no longer be just `property`.
  const FileParse p = parse("class A:\n    @property  # cached\n    def name(self):\n        pass\n");
  EXPECT_EQ(p.properties, (quarn_code_domain::NodeSet{id_of(node_kind::METHOD, "pkg::app::A::name")}));
}

TEST(PythonDeclarationTest, NestedFunctionsBelongToTheirOuterFunction) {
  const FileParse p = parse(R"(
def outer():
    def inner():
        helper()
    @wrap
    def decorated():
        pass
    if x:
        def skipped():
            pass
    inner()

def helper():
    pass
)");
  // Functions nested directly in outer are found, the decorated one included, but skipped() sits
  // under an if inside a function and gives no node. Only module-level if and try statements are
  // opened up for definitions.
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION pkg::app::outer", "FUNCTION pkg::app::outer::inner",
                                  "FUNCTION pkg::app::outer::decorated", "FUNCTION pkg::app::helper"}));
  EXPECT_EQ(edge_lines(p, edge_category::DEFINES),
            (Lines{"DEFINES pkg::app -> pkg::app::outer", "DEFINES pkg::app::outer -> pkg::app::outer::inner",
                   "DEFINES pkg::app::outer -> pkg::app::outer::decorated", "DEFINES pkg::app -> pkg::app::helper"}));
  // Only top-level functions resolve by plain name; the nested one is left to the builder.
  EXPECT_EQ(edge_lines(p, edge_category::CALLS), (Lines{"CALLS pkg::app::outer::inner -> pkg::app::helper"}));
  // The call to helper() is gone from this list because it already became a CALLS edge; what
  // remains is what could not be resolved within the file.
  EXPECT_EQ(call_lines(p), (Lines{"pkg::app::outer Bare(inner)"}));
}

TEST(PythonDeclarationTest, TestFunctionsReferenceWhatTheyCall) {
  // The second login() adds nothing, and `client.get_user()` is no plain name. A bare `test_`
  // counts as a test, but `test` without the underscore does not, nor does a method of a test
  // class.
  const FileParse p = parse(R"(
def test_login():
    login()
    make_user()
    login()
    client.get_user()

def test_():
    check()

def test():
    nothing()

class TestX:
    def test_method(self):
        ignored()
)");
  Lines tests;
  for (const auto& line : refs(p)) {
    if (line.starts_with("TESTS")) tests.push_back(line);
  }
  EXPECT_EQ(tests, (Lines{"TESTS pkg::app::test_login Bare(login)", "TESTS pkg::app::test_login Bare(make_user)",
                          "TESTS pkg::app::test_ Bare(check)"}));
}

// ---------------------------------------------------------------------------------------------
// Calls, HTTP clients, data access

TEST(PythonCallTest, CallShapesAndInFileResolution) {
  const FileParse p = parse(R"(
class Base:
    def save(self):
        pass

class Mixin:
    pass

class Model(Mixin, Base):
    def save(self):
        super().save()
        self.other()
        obj.method()
        a.b.c()
        items[0]()
        later()
        Model()

def later():
    pass
)");
  // `super().save()` goes through the bases in order: Mixin has no save, so Base::save is the
  // target. `later()` resolves although it is defined further down.
  EXPECT_EQ(edge_lines(p, edge_category::CALLS),
            (Lines{"CALLS pkg::app::Model::save -> pkg::app::later", "CALLS pkg::app::Model::save -> pkg::app::Base::save"}));
  // These stay unresolved: `self.other()` matches no method, and `Model()` names a class rather
  // than a function. The inner `super()` is listed as a call of its own, while `items[0]()` has no
  // name to record and is left out.
  EXPECT_EQ(call_lines(p), (Lines{"pkg::app::Model::save Bare(Model)", "pkg::app::Model::save Complex(a.b,c)",
                                  "pkg::app::Model::save Attr(obj,method)", "pkg::app::Model::save Self(other)",
                                  "pkg::app::Model::save Bare(super)"}));
}

TEST(PythonCallTest, HttpClientCallsBecomeEndpoints) {
  struct Case {
    const char* call;
    const char* endpoint;  // "METHOD path confidence", or null for none
  };
  // Scheme, host, port and query are cut from a full URL. A filled-in part of an f-string becomes
  // a placeholder and lowers the confidence to medium. `request` takes its verb from the first
  // argument, trimmed and in any case. The null cases fail on the receiver, on an unknown verb, or
  // on a path that is not a single positional literal starting with a slash or a full URL.
  const Case cases[] = {
      {"requests.get('https://api.example.com:8080/users?id=1')", "GET /users strong"},
      {"httpx.post(f'/users/{uid}/orders')", "POST /users/${\xE2\x80\xA6}/orders medium"},
      {"self._client.post('/a')", "POST /a strong"},
      {"self.http_session.delete('/b')", "DELETE /b strong"},
      {"APIClient.PUT('/c')", "PUT /c strong"},
      {"api.request('post', '/d')", "POST /d strong"},
      {"api.request(' Patch ', '/e')", "PATCH /e strong"},
      {"requests.get(  # the users\n        '/users')", "GET /users strong"},
      {"self.response.get('/x')", nullptr},
      {"requests.Session().get('/x')", nullptr},
      {"api.request('post')", nullptr},
      {"api.request(verb, '/x')", nullptr},
      {"api.request('fetch', '/x')", nullptr},
      {"requests.get(url='/x')", nullptr},
      {"requests.get(base + '/x')", nullptr},
      {"requests.get('/a' '/b')", nullptr},
      {"requests.get('relative/x')", nullptr},
      {"requests.fetch('/x')", nullptr},
  };
  for (const Case& c : cases) {
    const FileParse p = parse(std::string("def f():\n    ") + c.call + "\n");
    Lines found;
    for (const auto& n : p.nodes) {
      if (p.nav.kind(n.id) != node_kind::ENDPOINT) continue;
      const auto hit = quarn_core::parse_json(*n.cells.at(0).payload_text());
      ASSERT_TRUE(hit.ok());
      found.push_back(hit->find("method")->text + " " + hit->find("path")->text + " " +
                      hit->find("confidence")->text);
      EXPECT_EQ(hit->find("line")->text, "2");
      EXPECT_EQ(hit->find("col")->text, "5");
      // 21 is the length of the prefix itself: 6 for `CALLS `, 11 for the function's name and 4
      // for the arrow with its spaces.
      EXPECT_EQ(edge_lines(p, edge_category::CALLS).front().substr(0, 21), "CALLS pkg::app::f -> ");
    }
    EXPECT_EQ(found, c.endpoint ? Lines{c.endpoint} : Lines{}) << c.call;
  }
}

TEST(PythonCallTest, RepeatedEndpointIsOneNodeWithOneEdgePerCall) {
  const FileParse p = parse("def f():\n    requests.get('/u')\n    requests.get('/u')\n    requests.post('/u')\n");
  // The POST comes first because the walk takes the last statement first.
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION pkg::app::f", "ENDPOINT endpoint:POST:/u", "ENDPOINT endpoint:GET:/u"}));
  EXPECT_EQ(edge_lines(p, edge_category::CALLS),
            (Lines{"CALLS pkg::app::f -> endpoint:POST:/u", "CALLS pkg::app::f -> endpoint:GET:/u",
                   "CALLS pkg::app::f -> endpoint:GET:/u"}));
  // The call is also left for the builder.
  EXPECT_EQ(call_lines(p).size(), 3u);
}

TEST(PythonCallTest, QueriesOfTableClassesAccessTheirTable) {
  // The schema is dropped, so `auth.users` is the entity users. `select` is an SQL keyword and
  // gives no entity, and Imported has no class in this file from which a table name could be read.
  const FileParse p = parse(R"(
class User(Base):
    __tablename__ = "auth.users"

@register
class Empty:
    __tablename__ = ''

class Reserved:
    __tablename__ = "select"

def load():
    session.query(User).all()
    session.query(User)
    db.query(Empty)
    db.query(Reserved)
    db.query(Imported)

def count():
    return session.query(User).count()

def commented():
    session.query(  # every user
        User)

session.query(User)
)");
  const NodeId users = id_of(node_kind::DATA_ENTITY, "data_entity:sql:users");
  Lines access;
  for (const auto& e : p.edges) {
    if (e.category != edge_category::ACCESSES_DATA) continue;
    EXPECT_EQ(e.to, users);
    EXPECT_EQ(e.confidence, Confidence::Medium);
    access.push_back(qname_of(p, e.from));
  }
  // load() queries User twice but has one edge, so accesses are recorded once per function and
  // table. The query outside any function is charged to the module.
  EXPECT_EQ(access, (Lines{"pkg::app::load", "pkg::app::count", "pkg::app::commented", "pkg::app"}));
  EXPECT_EQ(find_node(p, node_kind::DATA_ENTITY, "data_entity:sql:users"), nullptr);  // no node of its own
}

TEST(PythonCallTest, CallsAreCollectedOnlyFromCodeThatRuns) {
  const FileParse p = parse(R"(
@decorate(arg())
def f():
    g(lambda: h())
    def nested():
        inner_call()

class C:
    value = build()
    @cached(size())
    def m(self):
        pass

top_level()
if flag:
    hidden()
)");
  // Calls in decorators, in the class body and in the module-level if are all absent. A call
  // inside a lambda is credited to the function around it, whereas one inside a nested def belongs
  // to that def.
  EXPECT_EQ(call_lines(p), (Lines{"pkg::app::f Bare(g)", "pkg::app::f Bare(h)", "pkg::app::f::nested Bare(inner_call)",
                                  "pkg::app Bare(top_level)"}));
}

// The call walk passes over subtrees without an opening parenthesis (and, in a method, without
// `self`): a call or a self attribute anywhere deeper is still found, in walk order.
TEST(PythonCallTest, CallsAndSelfAttributesAreFoundHoweverDeeplyNested) {
  const FileParse p = parse(R"(
class C:
    def m(self):
        x = {"k": [a for a in items(1)]}[0]
        y = f"{fmt(x)}" if x else (((z)))(1)
        return self.data[self.index] + key(value=inner(2))
)");
  // The statements come out last to first, but an outer call still precedes those in its
  // arguments, as key before inner. `(((z)))(1)` is not listed, its callee being a parenthesized
  // expression and not a name.
  EXPECT_EQ(call_lines(p), (Lines{"pkg::app::C::m Bare(key)", "pkg::app::C::m Bare(inner)", "pkg::app::C::m Bare(fmt)",
                                  "pkg::app::C::m Bare(items)"}));
  EXPECT_EQ(edge_lines(p, edge_category::HAS_ATTRIBUTE),
            (Lines{"HAS_ATTRIBUTE pkg::app::C -> pkg::app::C::index", "HAS_ATTRIBUTE pkg::app::C -> pkg::app::C::data"}));
  // Around a syntax error every child of the nodes holding it is looked at.
  const FileParse broken = parse("def f():\n    b(1)\n    x = c(2\n    d(e(3))\n    g(4)\n");
  // The unclosed `c(2` is not reported itself, but the calls after it are, and so is b before it.
  EXPECT_EQ(call_lines(broken),
            (Lines{"pkg::app::f Bare(g)", "pkg::app::f Bare(d)", "pkg::app::f Bare(e)", "pkg::app::f Bare(b)"}));
}

// ---------------------------------------------------------------------------------------------
// Routes

TEST(PythonRouteTest, DecoratorRoutes) {
  struct Case {
    const char* decorator;
    Lines routes;
  };
  // The path is the first quoted literal after the parenthesis, wherever it stands, which is how
  // `path="/users"` is found behind another keyword. With `'''/x'''` the second quote closes the
  // first, so the content is empty and rejected. In `@app.get ('/x')` the callee text keeps its
  // trailing space, and `GET ` with a space is no method.
  const Case cases[] = {
      {"@app.get('/items/{item_id}')", {"GET /items/{item_id}"}},
      {"@router.post(response_model=X, path=\"/users\")", {"POST /users"}},
      {"@app.GET('/up')", {"GET /up"}},
      {"@bp.route('/r')", {"GET /r"}},
      {"@bp.route('/r', methods=['post', \"PUT\"])", {"POST /r", "PUT /r"}},
      {"@bp.route('/r', methods=['fetch'])", {"GET /r"}},
      {"@bp.route('/r', methods=(\"POST\",))", {"POST /r"}},
      {"@bp.route('/r', methods={'PUT'})", {"PUT /r"}},
      {"@bp.route('/r', methods=('get', 'delete'))", {"GET /r", "DELETE /r"}},
      {"@app.get(PATH)", {}},
      {"@app.get('''/x''')", {}},
      {"@app.get ('/x')", {}},
      {"@app.get", {}},
      {"@app.get  # like app.get('/x')", {}},  // a comment is not part of the decorator
      {"@app.fetch('/x')", {}},
      {"@app.get('')", {}},
  };
  for (const Case& c : cases) {
    const FileParse p = parse(std::string(c.decorator) + "\ndef handler():\n    pass\n");
    Lines routes;
    for (const auto& n : p.nodes) {
      if (p.nav.kind(n.id) != node_kind::ROUTE) continue;
      routes.push_back(qname_of(p, n.id));
      ASSERT_NE(p.nav.name(n.id), nullptr);
      EXPECT_EQ(*p.nav.name(n.id), qname_of(p, n.id));
      EXPECT_EQ(n.confidence, Confidence::Strong);
      ASSERT_EQ(n.cells.size(), 1u);
      EXPECT_EQ(n.cells[0].kind, cell_type::ROUTE_METHOD);
      // The cell holds the method alone. With the space added it must equal the start of the
      // route's name: for `GET /r` that is the first four characters.
      EXPECT_EQ(*n.cells[0].payload_text() + " ", qname_of(p, n.id).substr(0, n.cells[0].payload_text()->size() + 1));
    }
    EXPECT_EQ(routes, c.routes) << c.decorator;
    // One edge per route, so the decorator listing POST and PUT gives two, both to the same
    // handler.
    EXPECT_EQ(edge_lines(p, edge_category::HANDLED_BY).size(), c.routes.size()) << c.decorator;
  }
}

TEST(PythonRouteTest, MethodRoutesAreHandledByTheMethod) {
  const FileParse p = parse("class V:\n    @api.delete('/v/<id>')\n    def remove(self):\n        pass\n");
  EXPECT_EQ(edge_lines(p, edge_category::HANDLED_BY), (Lines{"HANDLED_BY DELETE /v/<id> -> pkg::app::V::remove"}));
}

TEST(PythonRouteTest, UrlPatternRoutesAtModuleLevel) {
  // With a dotted callee only a name ending in `.path` is accepted, so `urls.re_path` is left out,
  // as is `path(name)` for want of a literal. The raw prefix does no harm because the search
  // starts from the quote itself. Patterns inside the function routes() do not count.
  const FileParse p = parse(R"(
urlpatterns = [
    path('users/<int:pk>/', views.user),
    re_path(r'^api/$', include([url('nested/', v)])),
    urls.path("dotted/", v),
    urls.re_path("skipped/", v),
    path(name),
]
def routes():
    return [path('inner/', v)]
)");
  Lines routes;
  for (const auto& n : p.nodes) {
    if (p.nav.kind(n.id) != node_kind::ROUTE) continue;
    EXPECT_EQ(n.confidence, Confidence::Medium);
    routes.push_back(qname_of(p, n.id));
  }
  // Walk order: the last pattern of the list first.
  EXPECT_EQ(routes, (Lines{"ANY dotted/", "ANY ^api/$", "ANY nested/", "ANY users/<int:pk>/"}));
  // The views named in the patterns are not linked: these routes have no handler edge.
  EXPECT_TRUE(edge_lines(p, edge_category::HANDLED_BY).empty());
}

TEST(PythonRouteTest, PatternLiteralsAreSoughtInsideTheirOwnArguments) {
  // The first quote after an inner call's parenthesis may lie outside its arguments.
  const FileParse p = parse("urls = [path(path(path(x), 'in/'), 'out/'), re_path(y), url('z/')]\n");
  Lines routes;
  for (std::size_t i = 1; i < p.nodes.size(); ++i) routes.push_back(qname_of(p, p.nodes[i].id));
  // Both the outer and the middle path() take the first quote within their own arguments, which
  // for each is `'in/'`, so it appears twice and `'out/'` not at all. `path(x)` and `re_path(y)`
  // hold no quote of their own and must not borrow the one that comes after them.
  EXPECT_EQ(routes, (Lines{"ANY z/", "ANY in/", "ANY in/"}));
}

// ---------------------------------------------------------------------------------------------
// Imports and references

TEST(PythonImportTest, ImportStatements) {
  const FileParse p = parse(R"(
import os.path as p
import a, b
from . import views
from ..core.models import User as U, Group
from x import *
from pkg.sub import (one, two as t)
def f():
    import hidden
)");
  // The star import and the import inside f() leave no line. Names from one statement are recorded
  // one by one, each with its own alias if it has one.
  EXPECT_EQ(imports(p), (Lines{"module os.path as p", "module a", "module b", "from . import views",
                               "from ..core.models import User as U", "from ..core.models import Group",
                               "from pkg.sub import one", "from pkg.sub import two as t"}));
  // Index 4 is User: the first three entries are module imports and the fourth is views. The dots
  // are kept as a level of 2, apart from the module name.
  const auto& relative = std::get<quarn_code_domain::SymbolImport>(p.imports[4].target);
  EXPECT_EQ(relative.module, "core.models");
  EXPECT_EQ(relative.level, 2u);
}

TEST(PythonReferenceTest, TypeAndInheritanceReferences) {
  struct Case {
    const char* source;
    Lines refs;
  };
  // The metaclass and `Generic[T]` are not bases. A quoted annotation such as `'Fwd'` gives no
  // reference. For a class attribute the annotation's types come before the called name, and the
  // reference starts at the attribute, not at the class. `self.__x__` is no attribute, so the call
  // assigned to it gives none either.
  const Case cases[] = {
      {"class A(models.Model, Generic[T], metaclass=M):\n    pass\n", {"INHERITS_FROM pkg::app::A Bare(Model)"}},
      {"class A(object):\n    pass\n", {"INHERITS_FROM pkg::app::A Bare(object)"}},
      {"def f(u: Optional[List[User]]):\n    pass\n", {"USES pkg::app::f Bare(User)"}},
      {"def f() -> dict[str, Order]:\n    pass\n",
       {"USES pkg::app::f Bare(Order)", "RETURNS_TYPE pkg::app::f Bare(Order)"}},
      {"def f(a: User, b: User = None, c: 'Fwd') -> None:\n    pass\n",
       {"USES pkg::app::f Bare(User)", "USES pkg::app::f Bare(User)"}},
      {"def f(a: Dict[User, User]):\n    pass\n", {"USES pkg::app::f Bare(User)"}},
      {"def f(a: Union[A, B]):\n    pass\n", {"USES pkg::app::f Bare(B)", "USES pkg::app::f Bare(A)"}},
      {"class S:\n    repository = Repository()\n    count = int(0)\n    svc: Service = factory.make()\n",
       {"USES pkg::app::S::repository Bare(Repository)", "USES pkg::app::S::svc Bare(Service)",
        "USES pkg::app::S::svc Bare(make)"}},
      {"class S:\n    repo: Repo = make()\n    repo = Other()\n",  // one attribute, both assignments' references
       {"USES pkg::app::S::repo Bare(Repo)", "USES pkg::app::S::repo Bare(make)", "USES pkg::app::S::repo Bare(Other)"}},
      {"class S:\n    def m(self, x: Item):\n        self.cache = build_cache()\n        self.__x__ = Hidden()\n",
       {"USES pkg::app::S::m Bare(Item)", "USES pkg::app::S::cache Bare(build_cache)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refs(parse(c.source)), c.refs) << c.source;
  }
}

}  // namespace
