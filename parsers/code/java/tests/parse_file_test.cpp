/*
 * Runs whole Java and Kotlin snippets through parse_file and compares the resulting nodes, edges,
 * references, imports and calls with literal lists, so one snippet exercises the tree walk, the
 * annotation routes and the raw text scan together. Results are flattened into text lines, and
 * most comparisons are exact lists: order and repeats count as much as content. Ids are recomputed
 * in the tests from a node's kind and qualified name, so a change to how names are built breaks
 * expectations throughout. Several snippets mix cases that must be recorded with near misses that
 * must not, so a missing line in an expected list is usually deliberate.
 */
#include "parsers/code/java/parse_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/json.h"
#include "parsers/code/common/kit/testing.h"

namespace {

using namespace quarn_kit::testing;

// The module name stays shop::App whatever path is given, which is why the expected names below
// start with it. Tests that need another module, such as the Kotlin ones, call parse_file
// themselves.
FileParse parse(std::string_view source, std::string_view path = "shop/App.java") {
  return parsed(quarn_parser_java::parse_file(source, path, "shop::App", kRepo));
}

// The references and imports, each from this file's module.
Lines refs(const FileParse& p) { return ref_lines_from(p, "shop::App"); }
// Both filters take the module name that parse passes in; a change to one has to be made in the
// other.
Lines imports(const FileParse& p) { return import_lines_from(p, "shop::App"); }

// ---------------------------------------------------------------------------------------------
// File walk, declarations and imports

TEST(JavaDeclarationTest, TypesMethodsAndConstructorsNestInSourceOrder) {
  // The raw string starts on the package line, so that line is row 0. Adding or removing a line
  // above the class shifts the rows expected in its position cell.
  const FileParse p = parse(R"(package shop;

/** The outer type. */
@Deprecated
public class Outer extends Base implements Runnable {
    class Inner {
        void m() {}
    }
    void a(int x) {}
    void a(String s) {}
    Outer() {}
}
interface Api {
    void fetch();
    int LIMIT = compute();
}
enum Color {
    RED, GREEN;
    void shade() {}
}
record Point(int x, int y) {
    int sum() { return x + y; }
}
@interface Marker {
    String value();
}
)");
  // What is left out matters too: LIMIT has no written static final, and enum constants, record
  // components and the annotation type Marker give no node. The module node is not part of these
  // lines.
  EXPECT_EQ(node_lines(p),
            (Lines{"CLASS shop::App::Outer", "CLASS shop::App::Outer::Inner", "METHOD shop::App::Outer::Inner::m",
                   "METHOD shop::App::Outer::a", "METHOD shop::App::Outer::a", "METHOD shop::App::Outer::Outer",
                   "INTERFACE shop::App::Api", "METHOD shop::App::Api::fetch", "ENUM shop::App::Color",
                   "METHOD shop::App::Color::shade", "CLASS shop::App::Point", "METHOD shop::App::Point::sum"}));
  // Each declaration hangs from its nearest enclosing type, or from the module when it is top
  // level. Nested types come right after their container and before its later members.
  EXPECT_EQ(edge_lines(p),
            (Lines{"DEFINES shop::App -> shop::App::Outer", "DEFINES shop::App::Outer -> shop::App::Outer::Inner",
                   "DEFINES shop::App::Outer::Inner -> shop::App::Outer::Inner::m",
                   "DEFINES shop::App::Outer -> shop::App::Outer::a", "DEFINES shop::App::Outer -> shop::App::Outer::a",
                   "DEFINES shop::App::Outer -> shop::App::Outer::Outer", "DEFINES shop::App -> shop::App::Api",
                   "DEFINES shop::App::Api -> shop::App::Api::fetch", "DEFINES shop::App -> shop::App::Color",
                   "DEFINES shop::App::Color -> shop::App::Color::shade", "DEFINES shop::App -> shop::App::Point", "DEFINES shop::App::Point -> shop::App::Point::sum"}));
  // Overloads share one identity, recorded twice under their class.
  const NodeId outer = id_of(node_kind::CLASS, "shop::App::Outer");
  // The id is built from kind and qualified name without parameter types, so a(int) and a(String)
  // have the same one.
  const NodeId a = id_of(node_kind::METHOD, "shop::App::Outer::a");
  ASSERT_NE(p.nav.children(outer), nullptr);
  // The navigation keeps one child entry per declaration, so a is listed twice between Inner and
  // the constructor.
  EXPECT_EQ(*p.nav.children(outer), (std::vector<NodeId>{id_of(node_kind::CLASS, "shop::App::Outer::Inner"), a, a,
                                                            id_of(node_kind::METHOD, "shop::App::Outer::Outer")}));
  ASSERT_NE(p.nav.name(a), nullptr);
  EXPECT_EQ(*p.nav.name(a), "a");
  EXPECT_EQ(p.nav.parent(outer), id_of(node_kind::MODULE, "shop::App"));

  // The comment above the annotations documents the class; the class spans rows 3 to 11.
  const quarn_core::Node* outer_node = find_node(p, node_kind::CLASS, "shop::App::Outer");
  ASSERT_NE(outer_node, nullptr);
  EXPECT_EQ(*cell_text(*outer_node, cell_type::DOC), "The outer type.");
  // Rows count from zero: package is 0, the doc comment 2, @Deprecated 3 and the closing brace 11.
  // The span starts at the annotation, not at the doc comment or the class keyword.
  EXPECT_EQ(*cell_text(*outer_node, cell_type::POSITION), R"({"file":"shop/App.java","start_line":3,"end_line":11})");
  EXPECT_TRUE(cell_text(*outer_node, cell_type::CODE)->view().starts_with("@Deprecated\npublic class Outer"));
  const quarn_core::Node* m = find_node(p, node_kind::METHOD, "shop::App::Outer::Inner::m");
  EXPECT_EQ(*cell_text(*m, cell_type::CODE), "void m() {}");
  // A method without a comment has no DOC cell at all, rather than an empty one.
  EXPECT_EQ(cell_text(*m, cell_type::DOC), nullptr);
}

// An enum body holds its constants first and other members after the semicolon, and both parts
// have to be walked correctly. The apply method inside ADD's own body must not show up as a member
// of Op.
TEST(JavaDeclarationTest, AnEnumsMembersAfterItsConstantsAreItsOwn) {
  // DEFAULT is kept because it is static final with a call as its value; sym is final but not
  // static, so it gives no node.
  const FileParse p = parse(R"(enum Op {
    ADD("+") { int apply(int a, int b) { return a + b; } },
    SUB("-");
    private final String sym;
    /** Makes one. */
    Op(String s) { this.sym = s; }
    static final Op DEFAULT = make();
    public String symbol() { return format(sym); }
    enum Inner { A; void f() {} }
}
)");
  // The bodies of single constants stay unread, as an anonymous class's do.
  EXPECT_EQ(node_lines(p), (Lines{"ENUM shop::App::Op", "METHOD shop::App::Op::Op", "STATE_VAR shop::App::Op::DEFAULT",
                                  "METHOD shop::App::Op::symbol", "ENUM shop::App::Op::Inner",
                                  "METHOD shop::App::Op::Inner::f"}));
  EXPECT_EQ(*cell_text(*find_node(p, node_kind::METHOD, "shop::App::Op::Op"), cell_type::DOC), "Makes one.");
  EXPECT_EQ(p.nav.parent(id_of(node_kind::METHOD, "shop::App::Op::symbol")), id_of(node_kind::ENUM, "shop::App::Op"));
}

// A static final field is kept if it has a doc comment or its value is not a plain literal. A and
// B differ only in the comment, so B alone is kept.
TEST(JavaDeclarationTest, StaticFinalFieldsAreConstantsUnlessUndocumentedLiterals) {
  const FileParse p = parse(R"(class K {
    static final int A = 10;
    /** Documented. */
    static final int B = 10;
    static final Duration C = Duration.ofSeconds(5);
    private final int d = compute();
    static final String E = "x", F = make();
    public static final int G;
    static int H = make();
    final static String I = "s" + "t";
    static final boolean J = true, K = false;
    static final char L = 'c';
    static final double M = 1.5;
    static final Object N = null;
}
)");
  EXPECT_EQ(qnames_of_kind(p, node_kind::STATE_VAR),
            (Lines{"shop::App::K::B", "shop::App::K::C", "shop::App::K::F", "shop::App::K::G", "shop::App::K::I"}));
  const quarn_core::Node* b = find_node(p, node_kind::STATE_VAR, "shop::App::K::B");
  EXPECT_EQ(*cell_text(*b, cell_type::DOC), "Documented.");
  // Declarators of one declaration share its cells.
  const quarn_core::Node* f = find_node(p, node_kind::STATE_VAR, "shop::App::K::F");
  // The rule is applied to each declarator: E is a literal and gets no node, yet its text still
  // appears in F's cell because the whole declaration is stored.
  EXPECT_EQ(*cell_text(*f, cell_type::CODE), "static final String E = \"x\", F = make();");
  EXPECT_EQ(p.nav.parent(f->id), id_of(node_kind::CLASS, "shop::App::K"));
  EXPECT_EQ(edge_lines(p, edge_category::DEFINES).back(), "DEFINES shop::App::K -> shop::App::K::I");
}

// The last segment becomes the imported symbol and the rest its module, with dots turned into
// double colons. A wildcard import names just the module, static or not.
TEST(JavaDeclarationTest, ImportsNameModulesWithDoubleColons) {
  const FileParse p = parse(
      "import java.util.List;\n"
      "import static org.junit.Assert.assertEquals;\n"
      "import shop.model.*;\n"
      "import static java.lang.Math.*;\n"
      "import Single;\n"
      "import\tjava.io.File;\n"
      "import  static\n  a.b.C.d ;\n"
      "class A {}\n");
  // Single has no module part and gives no import. The last two entries show that tabs, repeated
  // spaces and line breaks between the words do not change the result.
  EXPECT_EQ(imports(p),
            (Lines{"from java::util import List", "from org::junit::Assert import assertEquals", "module shop::model",
                   "module java::lang::Math", "from java::io import File", "from a::b::C import d"}));
  // Wildcard imports hold another alternative of the variant, so get_if returns null for them and
  // the loop passes over them.
  for (const auto& i : p.imports) {
    if (const auto* s = std::get_if<quarn_code_domain::SymbolImport>(&i.target)) {
      EXPECT_EQ(s->level, 0u);
      EXPECT_FALSE(s->alias.has_value());
    }
  }
}

// Recursion on the nesting depth could exhaust the stack on these inputs, and repeated scanning
// could make them very slow. For the malformed ones it is enough that parsing returns with at
// least one node.
TEST(JavaDeclarationTest, HostileInputStillParses) {
  const std::string deep_parens = std::string(100000, '(') + "1" + std::string(100000, ')');
  std::string deep_blocks = "class A { void m() {";
  // The call sits below 100000 nested blocks, so finding it later proves that the walk reaches the
  // bottom instead of giving up at some depth.
  for (int i = 0; i < 100000; ++i) deep_blocks += "{";
  deep_blocks += "f();";
  deep_blocks += std::string(100000, '}') + "} }";
  std::string many_constants = "class A { static final Object ";
  // Every value is a call, so the literal rule would drop none of the thousand names c0 to c999;
  // only the limit on names per declaration can reduce them.
  for (int i = 0; i < 1000; ++i) many_constants += (i ? ", c" : "c") + std::to_string(i) + " = f()";
  many_constants += "; }";
  const std::string cases[] = {
      "class A { void m() { int x = " + deep_parens + "; } }",
      deep_blocks,
      "class { void (",                                          // syntax errors are passed over
      "class A { void m() { s = \"" + std::string(100000, 'a'),  // unclosed quote
      "get(\"" + std::string(100000, '\\'),                      // unclosed route path of escapes
      many_constants,
  };
  for (const std::string& source : cases) {
    const FileParse p = parse(source);
    ASSERT_FALSE(p.nodes.empty());
  }
  // The calls of the deep block are found; a declaration of many names gives a bounded number.
  EXPECT_EQ(call_lines(parse(deep_blocks)), (Lines{"shop::App::A::m Self(f)"}));
  // Of the 1000 eligible declarators, 16 become nodes. This number has to move together with the
  // parser's limit.
  EXPECT_EQ(qnames_of_kind(parse(many_constants), node_kind::STATE_VAR).size(), 16u);
}

TEST(JavaDeclarationTest, TextThatIsNotUtf8ReadsAsEmpty) {
  // The byte FF lies in a field of A and FE in a route path of B. Both fall within the module's
  // text, but neither lies within the method ok.
  const FileParse p =
      parse("class A {\n  String s = \"\xFF\";\n  void ok() {}\n}\nclass B { void m() { get(\"/\xFE\") {} } }\n");
  // The first node is the module, whose text spans the bad bytes and so reads as empty. A smaller
  // node that does not contain them keeps its own text.
  EXPECT_EQ(*cell_text(p.nodes[0], cell_type::CODE), "");
  EXPECT_EQ(*cell_text(*find_node(p, node_kind::METHOD, "shop::App::A::ok"), cell_type::CODE), "void ok() {}");
  // A route path that is not UTF-8 would make a qualified name that is not text either.
  EXPECT_EQ(qnames_of_kind(p, node_kind::ROUTE), Lines{});
}

// Kotlin routes come from the raw text scan, so the module and its routes are what is checked.
// Both calls are block routes: after the closing quote come a parenthesis, white space and an
// opening brace.
TEST(JavaDeclarationTest, KotlinFilesGetTheirModuleAndRawTextRoutes) {
  auto result = quarn_parser_java::parse_file(R"(package shop

fun Application.module() {
    routing {
        get("/health") { call.respondText("ok") }
        post("/orders") {
            call.respond(HttpStatusCode.Created)
        }
    }
}
)",
                                              "shop/Routes.kt", "shop::Routes", kRepo);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->nodes[0].id, id_of(node_kind::MODULE, "shop::Routes"));
  EXPECT_EQ(qnames_of_kind(*result, node_kind::ROUTE), (Lines{"GET /health", "POST /orders"}));
}

// The Java grammar reads `enum class Color` as an enum named class and `override fun f()` as a method
// named fun; the same names in a Java file are names.
TEST(JavaDeclarationTest, AKotlinKeywordNamesNoDeclaration) {
  // One source is parsed under two paths, so the file extension is what makes the difference
  // between the two results.
  const char* source = R"(class B {
    override fun f() { }
    void fun() { }
    fun g() { }
}
enum class Color { RED, GREEN }
)";
  auto kotlin = quarn_parser_java::parse_file(source, "shop/B.kt", "shop::B", kRepo);
  ASSERT_TRUE(kotlin.ok());
  // In fun g() the Java grammar takes fun as the return type and g as the name, so g survives. The
  // two methods that it names fun are dropped.
  EXPECT_EQ(qnames_of_kind(*kotlin, node_kind::METHOD), (Lines{"shop::B::B::g"}));
  EXPECT_EQ(qnames_of_kind(*kotlin, node_kind::ENUM), Lines{});
  auto java = quarn_parser_java::parse_file(source, "shop/B.java", "shop::B", kRepo);
  ASSERT_TRUE(java.ok());
  const Lines java_methods = qnames_of_kind(*java, node_kind::METHOD);
  // Only the presence of fun is checked, since the other names read from this mixed source are
  // beside the point.
  EXPECT_NE(std::find(java_methods.begin(), java_methods.end(), "shop::B::B::fun"), java_methods.end());
}

// ---------------------------------------------------------------------------------------------
// Routes

TEST(JavaRouteTest, MappingAnnotationsOnMethodsAndTheTypeHeader) {
  // PutMappings must not match the PutMapping marker, because annotation names are compared whole.
  // The same rule keeps the PathVariable parameter from being read as a Path annotation.
  const FileParse p = parse(R"(@RestController
@RequestMapping("/api")
class Users {
    @GetMapping("/users/{id}")
    User one(@PathVariable("id") String id) { return null; }
    @PostMapping(value = "/users", produces = "application/json")
    void add() {}
    @DeleteMapping({"/a", "/b"})
    void del() {}
    @GetMapping("")
    void root() {}
    @RequestMapping(value = "/x", method = RequestMethod.POST)
    void x() {}
    @PutMappings("/no")
    void notMapped() {}
}
)");
  // The class path is not joined to the method paths, and the class reads only its own header.
  EXPECT_EQ(node_lines(p),
            (Lines{"CLASS shop::App::Users", "METHOD shop::App::Users::one", "ROUTE GET /users/{id}",
                   "METHOD shop::App::Users::add", "ROUTE POST /users", "METHOD shop::App::Users::del",
                   "ROUTE DELETE /a", "METHOD shop::App::Users::root", "ROUTE GET ", "METHOD shop::App::Users::x",
                   "ROUTE ANY /x", "METHOD shop::App::Users::notMapped", "ROUTE ANY /api"}));
  // Only the first quoted text counts, so {"/a", "/b"} gives /a alone. RequestMapping is ANY even
  // with method = POST beside it, since its verb comes from the marker table. The empty path
  // leaves GET with a trailing space in the name.
  EXPECT_EQ(
      edge_lines(p, edge_category::HANDLED_BY),
      (Lines{"HANDLED_BY GET /users/{id} -> shop::App::Users::one", "HANDLED_BY POST /users -> shop::App::Users::add",
             "HANDLED_BY DELETE /a -> shop::App::Users::del", "HANDLED_BY GET  -> shop::App::Users::root",
             "HANDLED_BY ANY /x -> shop::App::Users::x", "HANDLED_BY ANY /api -> shop::App::Users"}));
  const quarn_core::Node* route = find_node(p, node_kind::ROUTE, "GET /users/{id}");
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->confidence, Confidence::Strong);
  // The verb is the only cell; the path is found just in the qualified name.
  ASSERT_EQ(route->cells.size(), 1u);
  EXPECT_EQ(*cell_text(*route, cell_type::ROUTE_METHOD), "GET");
  ASSERT_NE(p.nav.name(route->id), nullptr);
  EXPECT_EQ(*p.nav.name(route->id), "GET /users/{id}");
  // A route is not a child of its handler or module. The HANDLED_BY edge is the link between them.
  EXPECT_FALSE(p.nav.parent(route->id).has_value());
}

// Two annotation styles are covered: a path annotation whose verb stands in a separate annotation,
// and short verb annotations that carry the path themselves.
TEST(JavaRouteTest, PathAndShortVerbAnnotations) {
  struct Case {
    const char* source;
    Lines handled;
  };
  // In the first source, create has a verb but no path annotation, so it gets no route. The class
  // path is ANY because only the class's own header is searched for a verb. In the second, HEAD
  // comes before OPTIONS although it is written after it: routes follow the order of the marker
  // table, not of the text.
  const Case cases[] = {
      {R"(@Path("/users")
public class UserResource {
    @GET
    @Path("/{id}")
    public User get(@PathParam("id") String id) { return null; }
    @POST
    public void create() {}
    @DELETE @Path("/{id}") void drop() {}
})",
       {"HANDLED_BY GET /{id} -> shop::App::UserResource::get",
        "HANDLED_BY DELETE /{id} -> shop::App::UserResource::drop",
        "HANDLED_BY ANY /users -> shop::App::UserResource"}},
      {R"(@Controller("/hello")
class Hello {
    @Get("/")
    String index() { return "hi"; }
    @Post(value = "/send") void send() {}
    @Options("/o") @Head("/h") void meta() {}
})",
       {"HANDLED_BY GET / -> shop::App::Hello::index", "HANDLED_BY POST /send -> shop::App::Hello::send",
        "HANDLED_BY HEAD /h -> shop::App::Hello::meta", "HANDLED_BY OPTIONS /o -> shop::App::Hello::meta",
        "HANDLED_BY ANY /hello -> shop::App::Hello"}},
      // A method without a body serves its route like any other.
      {R"(interface Client {
    @GetMapping("/p")
    String fetch();
})",
       {"HANDLED_BY GET /p -> shop::App::Client::fetch"}},
      // The path is read from the annotation's own argument list only: none maps the empty path, and
      // a list without a quoted text maps none, whatever parameters and body hold.
      {R"(class Articles {
    @GetMapping
    public Article article(@PathVariable("slug") String slug) { return find(slug); }
    @PostMapping public void create() { save("article"); }
    @PutMapping() void put() { log("no"); }
    @DeleteMapping(value = PATH) void constant() { log("body"); }
    @PatchMapping ( value = Paths.of("/a"), name = "n" ) void nested() {}
})",
       {"HANDLED_BY GET  -> shop::App::Articles::article", "HANDLED_BY POST  -> shop::App::Articles::create",
        "HANDLED_BY PATCH /a -> shop::App::Articles::nested"}},
  };
  // The source is printed on failure because the cases have no names of their own.
  for (const Case& c : cases) EXPECT_EQ(edge_lines(parse(c.source), edge_category::HANDLED_BY), c.handled) << c.source;
}

// Here the text is searched without regard to syntax, so the route in a line comment is found as
// well.
TEST(JavaRouteTest, RoutingCallsInRawText) {
  // The near misses each break one condition: target ends in get but a letter precedes it, a space
  // or a single quote breaks the call opening, /args has a comma where a block is needed, relative
  // lacks the slash, and /key and /alone have no comma after the path. The unclosed /never must
  // stay last, since a missing closing quote ends the scan for that verb.
  const FileParse p = parse(R"(fun Application.module() {
    routing {
        get("/users/{id}") { }
        get("/u")
        ) {
        post("/dup") {} ; post("/dup") {}
        get("/both") { }
        // get("/comment") {}
    }
    app.get("/health", handler);
    app.get("/both", h);
    r.GET("/items", h);
    r.DELETE("/gone");
    map.get("/key");
    target("/x") {}
    get ("/a") {}
    get('/a') {}
    get("/args", x) {}
    get("relative") {}
    app.get("/alone")
    get("/never
}
)");
  // The order is by call form, then by verb, then by position: block calls first, then upper case,
  // then lower case. Repeats are dropped within one form only, so /dup appears once while /both
  // appears as a block route and again as app.get.
  EXPECT_EQ(qnames_of_kind(p, node_kind::ROUTE),
            (Lines{"GET /users/{id}", "GET /u", "GET /both", "GET /comment", "POST /dup", "GET /items", "DELETE /gone",
                   "GET /health", "GET /both"}));
  for (const auto& n : p.nodes) {
    if (p.nav.kind(n.id) == node_kind::ROUTE) {
      EXPECT_EQ(n.confidence, Confidence::Medium);
    }
  }
  // A raw text match knows no enclosing method, so these routes have no handler.
  EXPECT_EQ(edge_lines(p, edge_category::HANDLED_BY), Lines{});
}

// ---------------------------------------------------------------------------------------------
// Calls and HTTP clients

TEST(JavaCallTest, CallSitesInWalkOrderWithTheirReceivers) {
  // The snippet sets calls that belong to the method against code that runs elsewhere: a lambda
  // body, a method of an anonymous class and a local class. The anonymous class's field
  // initializer does count, because it runs when the object is created.
  const FileParse p = parse(R"(class S {
    void run() {
        repo.save(x);
        log("done");
    }
    void r() {
        this.service.find();
        this.local();
        super.init();
        a.b().c();
        list.forEach(item -> hidden(item));
        new Runnable() { int n = counted(); public void run() { skipped(); } };
        class Local { void m() { local(); } }
    }
    S() { this(init()); }
}
)");
  // Within a method later statements come first, so log precedes repo.save. An explicit this is
  // treated like no receiver, whereas this.service, super and a.b() are complex ones. In the
  // constructor the argument init() is recorded but the this(...) call is not.
  EXPECT_EQ(call_lines(p),
            (Lines{"shop::App::S::run Self(log)", "shop::App::S::run Attr(repo,save)", "shop::App::S::r Self(counted)",
                   "shop::App::S::r Attr(list,forEach)", "shop::App::S::r Complex(a.b(),c)",
                   "shop::App::S::r Attr(a,b)", "shop::App::S::r Complex(super,init)", "shop::App::S::r Self(local)",
                   "shop::App::S::r Complex(this.service,find)", "shop::App::S::S Self(init)"}));
}

// Whether a call is a client call rests on its method name, a path and a verb, not on the
// receiver's type: map.put("/cache", value) therefore becomes a PUT endpoint, while "key" without
// a slash does not.
TEST(JavaCallTest, ClientCallsBecomeEndpoints) {
  const FileParse p = parse(R"(class C {
    void calls() {
        restTemplate.getForObject("/users/1", User.class);
        restTemplate.exchange("http://svc:8080/orders?x=1", HttpMethod.POST, entity, String.class);
        restTemplate.exchange("/none", entity);
        webClient.get().uri("/orders/{id}", id).retrieve();
        webClient.method(HttpMethod.DELETE).uri("/items/7");
        restTemplate.getForObject("/users/" + id, User.class);
        restTemplate.getForObject(base + "/users", User.class);
        map.put("key", value);
        map.put("/cache", value);
        restTemplate.getForObject(/* url */ "/users/1", User.class);
        client.postForEntity("/p", body, X.class);
        client.patchForObject("/q", body, X.class);
        client.headForHeaders("/h");
        client.optionsForAllow("/o");
        client.delete("/d");
        client.execute("/e", HttpMethod.PATCH, cb, ex);
        client.exchange("/f", /* HttpMethod.GET */ HttpMethod.PUT, e, X.class);
    }
}
)");
  // Later statements first; an endpoint's node comes with its first call in that order.
  EXPECT_EQ(qnames_of_kind(p, node_kind::ENDPOINT),
            (Lines{"endpoint:PUT:/f", "endpoint:PATCH:/e", "endpoint:DELETE:/d", "endpoint:OPTIONS:/o",
                   "endpoint:HEAD:/h", "endpoint:PATCH:/q", "endpoint:POST:/p", "endpoint:GET:/users/1",
                   "endpoint:PUT:/cache", "endpoint:GET:/users/${\xE2\x80\xA6}", "endpoint:DELETE:/items/7",
                   "endpoint:GET:/orders/{id}", "endpoint:POST:/orders"}));
  const Lines calls_edges = edge_lines(p, edge_category::CALLS);
  // There are 14 edges for 13 endpoints, because two statements request GET /users/1 and share one
  // node. The call without a verb, the one starting with a variable and the put of "key" add none.
  ASSERT_EQ(calls_edges.size(), 14u);
  EXPECT_EQ(calls_edges.back(), "CALLS shop::App::C::calls -> endpoint:GET:/users/1");  // the first statement

  const quarn_core::Node* post = find_node(p, node_kind::ENDPOINT, "endpoint:POST:/orders");
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(*cell_text(*post, cell_type::ENDPOINT_HIT),
            R"({"method":"POST","path":"/orders","file":"shop/App.java","line":4,"col":9,"confidence":"strong"})");
  const quarn_core::Node* joined = find_node(p, node_kind::ENDPOINT, "endpoint:GET:/users/${\xE2\x80\xA6}");
  // The concatenated id is replaced by a placeholder, so the path is only partly known and the
  // confidence drops to Medium.
  EXPECT_EQ(joined->confidence, Confidence::Medium);
  // Client calls are call sites too.
  EXPECT_EQ(p.calls.size(), 20u);
}

// One input is a chain of 100000 receivers, the other 100000 nested arguments. Work that restarts
// at each level would grow with the square of the depth.
TEST(JavaCallTest, LongChainsStayLinear) {
  constexpr int kDepth = 100000;
  std::string uris = "class A { void m() { c.get()";
  std::string nested = "class A { void m() { ";
  for (int i = 0; i < kDepth; ++i) {
    uris += ".uri(\"/a\")";
    nested += "t.exchange(";
  }
  uris += "; } }";
  nested += "\"/a\"" + std::string(kDepth, ')') + "; } }";

  // Every uri call of the chain finds the verb at its end, and each receiver is kept short.
  const FileParse chained = parse(uris);
  EXPECT_EQ(qnames_of_kind(chained, node_kind::ENDPOINT), (Lines{"endpoint:GET:/a"}));
  // Nodes are shared but edges are not: each uri call adds its own edge to the single endpoint.
  EXPECT_EQ(edge_lines(chained, edge_category::CALLS).size(), static_cast<std::size_t>(kDepth));
  // The extra call is the get() at the start of the chain.
  ASSERT_EQ(chained.calls.size(), kDepth + 1u);
  // Storing every receiver in full would take memory quadratic in the chain's length, so the
  // recorded text has an upper bound.
  EXPECT_LE(longest_complex_receiver(chained), 128u);
  // Nested exchange calls without a verb: none is a client call.
  const FileParse deep = parse(nested);
  EXPECT_EQ(deep.calls.size(), static_cast<std::size_t>(kDepth));
  // The innermost call does have a path, but without an HTTP method argument exchange names no
  // verb and gives no endpoint.
  EXPECT_EQ(qnames_of_kind(deep, node_kind::ENDPOINT), Lines{});
}

// ---------------------------------------------------------------------------------------------
// Inheritance, injection and data access

TEST(JavaReferenceTest, HeritageAndInjection) {
  // Field injection needs an injection annotation and a plain class type: String is a value type,
  // List<Item> is generic and int is primitive, so all three are passed over. Constructor
  // parameters count only in a class with a component annotation, which Plain lacks and
  // ServiceLocator is not.
  const FileParse p = parse(R"(@Service
public class UserService extends com.acme.Base<T> implements Runnable, Comparable<UserService> {
    @Autowired private UserRepository repo;
    @Autowired(required = false) Mailer mailer;
    @Inject String name;
    @Autowired List<Item> items;
    @Autowired int count;
    @Resource javax.sql.DataSource ds;
    @AutowiredLater Clock clock;
    private final Other other;
    public UserService(UserRepository r, String s, int n, shop.Audit a) {}
}
class Plain {
    Plain(UserRepository r) {}
}
@ServiceLocator
class Unmanaged {
    Unmanaged(UserRepository r) {}
}
@Component("named")
class Named {
    Named(Clock c) {}
}
interface Api extends Base {}
)");
  // UserRepository is listed twice, once for the field and once for the constructor parameter, as
  // references are not merged. Api adds nothing, because an interface's extends clause is not read
  // as heritage here.
  EXPECT_EQ(
      refs(p),
      (Lines{"INHERITS_FROM shop::App::UserService Bare(Base)", "IMPLEMENTS shop::App::UserService Bare(Runnable)",
             "IMPLEMENTS shop::App::UserService Bare(Comparable)",
             "INJECTS shop::App::UserService Bare(UserRepository)", "INJECTS shop::App::UserService Bare(Mailer)",
             "INJECTS shop::App::UserService Bare(DataSource)", "INJECTS shop::App::UserService Bare(UserRepository)",
             "INJECTS shop::App::UserService Bare(Audit)", "INJECTS shop::App::Named Bare(Clock)"}));
}

// A base named through the type that declares it keeps that owner; one named through its package is
// the simple name.
TEST(JavaReferenceTest, ABaseNamedThroughItsOwnerKeepsTheOwner) {
  // The case of the owner's first letter decides: io is lower case, so java.io.Writer becomes
  // plain Writer, while Huffman and Map are kept as owners. Type arguments are cut off before the
  // name is split.
  const FileParse p = parse("class Writer extends java.io.Writer implements Huffman.Writer, Map.Entry<K, V> {}\n");
  EXPECT_EQ(refs(p), (Lines{"INHERITS_FROM shop::App::Writer Bare(Writer)",
                            "IMPLEMENTS shop::App::Writer Attr(Huffman,Writer)",
                            "IMPLEMENTS shop::App::Writer Attr(Map,Entry)"}));
}

TEST(JavaReferenceTest, EntitiesAndRepositories) {
  const FileParse p = parse(R"(/** A customer. */
@Entity
@Table(name = "users")
public class User { }
@Document class Order {}
@EntityListeners(X.class) class Audit {}
interface UserRepo extends JpaRepository<User, Long>, JpaSpecificationExecutor<User> {}
interface Plain extends CrudRepository {}
interface Nested extends Repository<Holder<Order>, Long> {}
class Impl implements org.springframework.data.repository.CrudRepository<shop.Pet, Integer> {}
)");
  // EntityListeners merely begins with the name Entity and makes Audit no entity. The name comes
  // from the class, so the table name users does not appear.
  EXPECT_EQ(node_lines(p),
            (Lines{"CLASS shop::App::User", "DATA_ENTITY User", "CLASS shop::App::Order", "DATA_ENTITY Order",
                   "CLASS shop::App::Audit", "INTERFACE shop::App::UserRepo", "INTERFACE shop::App::Plain",
                   "INTERFACE shop::App::Nested", "CLASS shop::App::Impl"}));
  const quarn_core::Node* user = find_node(p, node_kind::DATA_ENTITY, "User");
  ASSERT_NE(user, nullptr);
  ASSERT_EQ(user->cells.size(), 1u);
  EXPECT_EQ(*cell_text(*user, cell_type::CODE), "User");
  EXPECT_EQ(p.nav.parent(user->id), id_of(node_kind::CLASS, "shop::App::User"));
  // The first DEFINES edge runs from the module to the class, the second from the class to its
  // entity. The entity's qualified name is the bare User, without the module.
  EXPECT_EQ(edge_lines(p, edge_category::DEFINES)[1], "DEFINES shop::App::User -> User");

  struct Access {
    const char* from;
    const char* entity;
  };
  // UserRepo has two repository bases and so two equal edges. Nested manages Holder, the first
  // type argument without its own arguments; Holder is itself generic but no repository type, so
  // Order gets no edge. Plain has no type arguments and is absent.
  const Access expected[] = {{"shop::App::UserRepo", "User"},
                             {"shop::App::UserRepo", "User"},
                             {"shop::App::Nested", "Holder"},
                             {"shop::App::Impl", "Pet"}};
  std::vector<quarn_core::Edge> access;
  for (const auto& e : p.edges) {
    if (e.category == edge_category::ACCESSES_DATA) access.push_back(e);
  }
  ASSERT_EQ(access.size(), std::size(expected));
  for (std::size_t i = 0; i < access.size(); ++i) {
    EXPECT_EQ(qname_of(p, access[i].from), expected[i].from) << i;
    // Holder and Pet have no entity node in this result, so the target is compared by computed id
    // rather than looked up by name.
    EXPECT_EQ(access[i].to, id_of(node_kind::DATA_ENTITY, expected[i].entity)) << i;
    EXPECT_EQ(access[i].confidence, Confidence::Medium);
  }
  EXPECT_EQ(refs(p), (Lines{"IMPLEMENTS shop::App::Impl Bare(CrudRepository)"}));
}

TEST(JavaReferenceTest, CellTextsAreValidJsonForHostilePaths) {
  // The path holds a quote, a backslash, a control character and a line break, and the URL an
  // escaped quote. Each would break a JSON payload if it were written without escaping.
  const FileParse p =
      parse("class A { void m() { t.getForObject(\"/a\\\"b\", X.class); } }", "we\"ird\\dir/\x01\n.java");
  for (const auto& n : p.nodes) {
    for (const auto& c : n.cells) {
      // Plain text cells hold another payload type and need not be JSON, so they are skipped.
      if (const auto* json = std::get_if<quarn_core::JsonPayload>(&c.payload)) {
        ASSERT_TRUE(quarn_core::parse_json(json->text).ok()) << json->text;
      }
    }
  }
}

}  // namespace
