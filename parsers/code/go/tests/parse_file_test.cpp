/*
 * Checks the Go front end by parsing small Go sources held in strings and comparing the outcome
 * with expected lines of text. The parse helper hands a source to parse_file under one fixed
 * module name, and the other helpers turn the nodes, edges, imports, calls and references of the
 * result into Lines, so one comparison pins both content and order. Tables of single call
 * expressions go through parse_body, which places each call in the body of a function f. The last
 * tests feed malformed, very deep and very long sources and check that parsing still yields a
 * result and that copied text stays bounded.
 */
#include "parsers/code/go/parse_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "parsers/code/common/kit/testing.h"
#include "parsers/code/go/front_end.h"

namespace {

using namespace quarn_kit::testing;

// The module name is passed in rather than derived from the source, so the expected names below
// spell out "api::server" whatever the package clause says.
constexpr std::string_view kModule = "api::server";

// An empty go_prefix leaves import paths whole. The path matters to the tests because it is
// written into the "file" member of the position, endpoint and route cells.
FileParse parse(std::string_view source, std::string_view go_prefix = "", std::string_view path = "api/server.go") {
  return parsed(quarn_parser_go::parse_file(source, path, kModule, go_prefix, kRepo));
}

// The parse of one function whose body is `body`.
FileParse parse_body(std::string_view body) { return parse("package api\n\nfunc f() {\n" + std::string(body) + "\n}\n"); }

// The imports and references, each from this file's module.
Lines imports(const FileParse& p) { return import_lines_from(p, kModule); }
Lines refs(const FileParse& p) { return ref_lines_from(p, kModule); }

// "qname method handler" of every ROUTE node entry, the handler "-" when null.
Lines routes(const FileParse& p) {
  // Goes over the node entries, not the distinct ids: a path registered twice has two entries with
  // one id, and both must show up here in order.
  Lines out;
  for (const auto& n : p.nodes) {
    if (p.nav.kind(n.id) != node_kind::ROUTE) continue;
    // Each registration becomes its own entry with a single ROUTE_METHOD cell, even when the path
    // repeats.
    EXPECT_EQ(n.cells.size(), 1u);
    const auto cell = quarn_core::parse_json(*cell_text(n, cell_type::ROUTE_METHOD));
    EXPECT_TRUE(cell.ok());
    // A cell that does not parse is reported above and then skipped, so the lookups of "handler"
    // and "method" below have an object to read.
    if (!cell.ok()) continue;
    const quarn_core::JsonValue* handler = cell->find("handler");
    out.push_back(qname_of(p, n.id) + " " + cell->find("method")->text + " " +
                  (handler->is_null() ? std::string("-") : handler->text));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Module, declarations

TEST(GoModuleTest, PackageClauseAloneIsOneModuleNode) {
  const FileParse p = parse("package api\n");
  ASSERT_EQ(p.nodes.size(), 1u);
  const auto& module = p.nodes[0];
  EXPECT_EQ(module.id, id_of(node_kind::MODULE, kModule));
  ASSERT_EQ(module.cells.size(), 2u);
  EXPECT_EQ(*cell_text(module, cell_type::CODE), "package api\n");
  EXPECT_EQ(*cell_text(module, cell_type::POSITION), R"({"file":"api/server.go","start_line":0,"end_line":1})");
  ASSERT_NE(p.nav.name(module.id), nullptr);
  EXPECT_EQ(*p.nav.name(module.id), "server");
  EXPECT_TRUE(p.edges.empty() && p.imports.empty() && p.calls.empty() && p.unresolved.empty());
  EXPECT_TRUE(p.properties.empty());
}

// Covers what makes a node and what does not. The slice type IDs and the alias get none, nor do a
// function with an empty receiver list and a method without a name. Two init functions stay two
// entries under one name.
TEST(GoDeclarationTest, TypesFunctionsAndMethodsInOrder) {
  const FileParse p = parse(R"(package api

// Server serves requests.
type Server struct{ db *DB }

type (
	Store interface{ Get() }
	IDs   []int
	Alias = Server
)

func (s *Server) Start() {}
func (ids IDs) Len() int { return len(ids) }
func (r *Remote) Ping() {}
func init() {}
func init() {}
func (st *Stack[T]) Push(v T) {}
func (r store.Repo) Find() {}
func () NoReceiver() {}
func (s Server) () {}

type Stack[T any] struct{ items []T }
)");
  // Types come before functions and methods whatever their place in the source: Stack is declared
  // last yet listed third.
  EXPECT_EQ(node_lines(p),
            (Lines{"STRUCT api::server::Server", "INTERFACE api::server::Store", "STRUCT api::server::Stack",
                   "METHOD api::server::Server::Start", "METHOD api::server::IDs::Len",
                   "METHOD api::server::Remote::Ping", "FUNCTION api::server::init", "FUNCTION api::server::init",
                   "METHOD api::server::Stack::Push", "METHOD api::server::Repo::Find"}));
  // A method hangs off its receiver's type only when that type has a node in this file, otherwise
  // off the module. Push therefore belongs to Stack although Stack is declared after it, while
  // Len, Ping and Find belong to the module because IDs, Remote and Repo have no node here.
  EXPECT_EQ(
      edge_lines(p),
      (Lines{"DEFINES api::server -> api::server::Server", "DEFINES api::server -> api::server::Store",
             "DEFINES api::server -> api::server::Stack", "DEFINES api::server::Server -> api::server::Server::Start",
             "DEFINES api::server -> api::server::IDs::Len", "DEFINES api::server -> api::server::Remote::Ping",
             "DEFINES api::server -> api::server::init", "DEFINES api::server -> api::server::init",
             "DEFINES api::server::Stack -> api::server::Stack::Push",
             "DEFINES api::server -> api::server::Repo::Find"}));

  const auto* server = find_node(p, id_of(node_kind::STRUCT, "api::server::Server"));
  ASSERT_NE(server, nullptr);
  // The code of a type is its spec without the keyword "type", so a type inside a parenthesised
  // group reads the same as one declared alone.
  EXPECT_EQ(*cell_text(*server, cell_type::CODE), "Server struct{ db *DB }");
  EXPECT_EQ(*cell_text(*server, cell_type::POSITION), R"({"file":"api/server.go","start_line":3,"end_line":3})");
  EXPECT_EQ(*cell_text(*server, cell_type::DOC), "Server serves requests.");

  const NodeId start = id_of(node_kind::METHOD, "api::server::Server::Start");
  ASSERT_NE(p.nav.name(start), nullptr);
  EXPECT_EQ(*p.nav.name(start), "Start");
  EXPECT_EQ(p.nav.parent(start), server->id);
  EXPECT_EQ(p.nav.parent(id_of(node_kind::METHOD, "api::server::Remote::Ping")), id_of(node_kind::MODULE, kModule));
  const auto* start_node = find_node(p, start);
  EXPECT_EQ(*cell_text(*start_node, cell_type::CODE), "func (s *Server) Start() {}");
  // Without a preceding comment the DOC cell is absent, not empty.
  EXPECT_EQ(cell_text(*start_node, cell_type::DOC), nullptr);
}

// A variable or constant earns a node by a value that is more than a plain literal, or by a doc
// comment. Max = 10 is dropped while the documented Limit = 10 stays. The sign makes z = -1 an
// expression, so it is kept; cfg without a value, the iota constants, the string x and the nil w
// are not.
TEST(GoDeclarationTest, VariablesAndConstantsThatSaySomething) {
  const FileParse p = parse(R"(package api

var a, b = f(), g()
var cfg Config
const Max = 10

// Limit caps the requests of one client.
const Limit = 10

const (
	A = iota
	B
)

var (
	x = "text"
	// y is computed.
	y = compute()
	z = -1
	w = nil
)
)");
  EXPECT_EQ(node_lines(p),
            (Lines{"STATE_VAR api::server::a", "STATE_VAR api::server::b", "STATE_VAR api::server::Limit",
                   "STATE_VAR api::server::y", "STATE_VAR api::server::z"}));
  EXPECT_EQ(edge_lines(p, edge_category::DEFINES).size(), 5u);
  // Both names of one spec carry the spec's cells.
  const auto* a = find_node(p, id_of(node_kind::STATE_VAR, "api::server::a"));
  const auto* b = find_node(p, id_of(node_kind::STATE_VAR, "api::server::b"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*cell_text(*a, cell_type::CODE), "a, b = f(), g()");
  // Comparing all the cells shows that the two names differ in nothing but their ids: each has the
  // code and the position of the whole spec.
  EXPECT_EQ(a->cells, b->cells);
  const auto* limit = find_node(p, id_of(node_kind::STATE_VAR, "api::server::Limit"));
  EXPECT_EQ(*cell_text(*limit, cell_type::DOC), "Limit caps the requests of one client.");
  const auto* y = find_node(p, id_of(node_kind::STATE_VAR, "api::server::y"));
  EXPECT_EQ(*cell_text(*y, cell_type::DOC), "y is computed.");
  EXPECT_EQ(p.nav.parent(y->id), id_of(node_kind::MODULE, kModule));
}

// The receiver's type name is what remains once pointers, a package qualifier and type arguments
// are removed. "Pair[K, V]" is a type without a receiver name and must not be read as a name. The
// sources declare no type, so the method is the only line expected.
TEST(GoDeclarationTest, ReceiverTypeNames) {
  struct Case {
    const char* receiver;
    const char* type_name;
  };
  const Case cases[] = {
      {"s Server", "Server"},       {"s *Server", "Server"},   {"s *Stack[T]", "Stack"},
      {"s store.Repo", "Repo"},     {"s **Server", "Server"},  {"Pair[K, V]", "Pair"},
      {"s *store.Repo", "Repo"},
  };
  for (const Case& c : cases) {
    const FileParse p = parse(std::string("package api\nfunc (") + c.receiver + ") M() {}\n");
    EXPECT_EQ(node_lines(p), (Lines{std::string("METHOD api::server::") + c.type_name + "::M"})) << c.receiver;
  }
}

// ---------------------------------------------------------------------------------------------
// Imports

TEST(GoImportTest, ModulePrefixComesOffOnceAndOnlyAtASegmentEnd) {
  // The paths probe how the prefix is matched: one below it, the prefix itself, one that merely
  // begins with the same letters, a raw literal, and one where the prefix occurs again later in
  // the path.
  const std::string source = R"(package api

import (
	"acme/shop/internal/db"
	"encoding/json"
	"acme/shop"
	"acme/shopping/cart"
	_ "image/png"
	j `acme/shop/util`
	. "acme/shop//x/acme/shop"
)
import "fmt"
)";
  // With the prefix "acme/shop", the import of exactly that path leaves no line, and
  // "acme/shopping/cart" stays whole because the prefix must end at a segment.
  // "acme/shop//x/acme/shop" loses its first occurrence and the slashes after it, but keeps the
  // second. The raw literal keeps its backticks, so the prefix does not match it.
  EXPECT_EQ(imports(parse(source, "acme/shop")),
            (Lines{"module internal::db", "module encoding::json", "module acme::shopping::cart",
                   "module image::png as _", "module `acme::shop::util` as j", "module x::acme::shop as .",
                   "module fmt"}));
  // Without a prefix each slash turns into "::", so the double slash gives "::::".
  EXPECT_EQ(imports(parse(source)),
            (Lines{"module acme::shop::internal::db", "module encoding::json", "module acme::shop",
                   "module acme::shopping::cart", "module image::png as _", "module `acme::shop::util` as j",
                   "module acme::shop::::x::acme::shop as .", "module fmt"}));
}

// ---------------------------------------------------------------------------------------------
// Calls

TEST(GoCallTest, CallShapesInSourceOrder) {
  // The qualifier depends on what stands before the call's name: the method's own receiver,
  // another identifier, a longer expression, or nothing. The sources also hold calls that must
  // leave no trace, such as m[k]() and those inside closures.
  const FileParse p = parse(R"(package api

func (s *Server) Handle(items []int) {
	s.save()
	fmt.Println(x)
	s.db.Query(q)
	load()
	n := len(items)
	go func() { hidden() }()
	defer run(func() { inner() })
	wrap(outer(1))
	m[k]()
	get()()
}

func helper() { s.save() }

func (Server) Anonymous() { s.save() }
)");
  // An outer call precedes the calls in its arguments, as wrap does outer. Of get()() only the
  // inner call has a name to record. In helper there is no receiver, and in Anonymous the receiver
  // has no name, so s.save() is an ordinary attribute call there and not a Self call.
  EXPECT_EQ(call_lines(p), (Lines{
                          "api::server::Server::Handle Self(save)",
                          "api::server::Server::Handle Attr(fmt,Println)",
                          "api::server::Server::Handle Complex(s.db,Query)",
                          "api::server::Server::Handle Bare(load)",
                          "api::server::Server::Handle Bare(len)",
                          "api::server::Server::Handle Bare(run)",
                          "api::server::Server::Handle Bare(wrap)",
                          "api::server::Server::Handle Bare(outer)",
                          "api::server::Server::Handle Bare(get)",
                          "api::server::helper Attr(s,save)",
                          "api::server::Server::Anonymous Attr(s,save)",
                      }));
}

// An endpoint needs a literal URL, and for NewRequest a literal, known method too. Scheme, host,
// port and query are dropped, so the first case keeps only "/users". Method literals are
// upper-cased, while verb names in calls count only as Get or GET, not get or GeT. The receiver
// must be an identifier accepted as a client's name: httpClient passes, api and s.client do not.
TEST(GoCallTest, HttpClientCallsWithLiteralUrls) {
  struct Case {
    const char* call;
    const char* endpoint;  // null: none
  };
  const Case cases[] = {
      {R"(http.Get("https://api.example.com:8443/users?id=1"))", "endpoint:GET:/users"},
      {R"(http.Post(url, "application/json", body))", nullptr},
      {R"(http.PostForm("/form", v))", nullptr},
      {R"(http.NewRequest("get", "/items", nil))", "endpoint:GET:/items"},
      {R"(http.NewRequest(http.MethodGet, "/items", nil))", nullptr},
      {R"(http.NewRequest("fetch", "/items", nil))", nullptr},
      {R"(http.NewRequestWithContext(ctx, "DELETE", base+"/x", nil))", nullptr},
      {R"(http.NewRequestWithContext(ctx, "PATCH", "http://h/p/", nil))", "endpoint:PATCH:/p/"},
      {R"(c.GET("/c"))", "endpoint:GET:/c"},
      {R"(httpClient.Delete("/d"))", "endpoint:DELETE:/d"},
      {R"(HTTPClient.Put("/e"))", "endpoint:PUT:/e"},
      {"apiClient.Options(`/raw`)", "endpoint:OPTIONS:/raw"},
      {R"(api.Get("/f"))", nullptr},
      {R"(client.get("/g"))", nullptr},
      {R"(client.GeT("/g"))", nullptr},
      {R"(client.Gets("/g"))", nullptr},
      {R"(client.Head("/h"))", "endpoint:HEAD:/h"},
      {R"(client.PATCH("/p"))", "endpoint:PATCH:/p"},
      {R"(client.Do("/g"))", nullptr},
      {R"(client.Get("relative"))", nullptr},
      {R"(s.client.Get("/h"))", nullptr},
      {R"(go func() { http.Get("/in-closure") }())", nullptr},
  };
  for (const Case& c : cases) {
    const FileParse p = parse_body(std::string("\t") + c.call);
    // A null endpoint expects an empty list, so those rows fail if a node appears where none
    // belongs.
    EXPECT_EQ(qnames_of_kind(p, node_kind::ENDPOINT), c.endpoint ? Lines{c.endpoint} : Lines{}) << c.call;
  }
}

TEST(GoCallTest, EndpointHitAndOneNodePerEndpointInAFile) {
  const FileParse p = parse(R"(package api

func f() {
	http.Get("/a")
	http.Get("/a?page=2")
}

func g() { http.Get("/a") }
)");
  // The query string is dropped, so the three calls name one endpoint. It gets one node for the
  // whole file, placed after the function that calls it first.
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION api::server::f", "ENDPOINT endpoint:GET:/a", "FUNCTION api::server::g"}));
  // Edges are not merged: each call adds its own, even two from the same function to the same
  // endpoint.
  EXPECT_EQ(edge_lines(p, edge_category::CALLS),
            (Lines{"CALLS api::server::f -> endpoint:GET:/a", "CALLS api::server::f -> endpoint:GET:/a",
                   "CALLS api::server::g -> endpoint:GET:/a"}));
  const auto* endpoint = find_node(p, id_of(node_kind::ENDPOINT, "endpoint:GET:/a"));
  ASSERT_EQ(endpoint->cells.size(), 1u);
  EXPECT_EQ(*cell_text(*endpoint, cell_type::ENDPOINT_HIT),
            R"({"method":"GET","path":"/a","file":"api/server.go","line":4,"col":2,"confidence":"strong"})");
  EXPECT_EQ(endpoint->confidence, Confidence::Strong);
  ASSERT_NE(p.nav.name(endpoint->id), nullptr);
  EXPECT_EQ(*p.nav.name(endpoint->id), "GET /a");
}

// Table names are found by keyword in literals that are direct arguments. The name keeps its case
// and loses its schema, so db.schema.tbl gives tbl. After FROM only the first name of a comma list
// is taken, which is why "a, b JOIN c" gives a and c. A keyword in the place of a name, as in
// "FROM where", gives nothing.
TEST(GoCallTest, SqlLiteralsNameTheirTables) {
  struct Case {
    std::string literal;
    Lines tables;
  };
  const Case cases[] = {
      {R"q("SELECT u.id FROM users u JOIN orders o ON o.user_id = u.id")q", {"users", "orders"}},
      {R"q("select * from public.users")q", {"users"}},
      {R"q("UPDATE accounts SET balance = 0")q", {"accounts"}},
      {R"q("INSERT INTO t(a) VALUES (1)")q", {"t"}},
      {R"q("DELETE FROM logs WHERE id = $1")q", {"logs"}},
      {R"q("select 1")q", {}},
      {R"q("SELECT * FROM (SELECT id FROM inner_t) x")q", {"inner_t"}},
      {R"q("SELECT * FROM Users")q", {"Users"}},
      {R"q("SELECT a FROM where")q", {}},
      {R"q("SELECT x FROM db.schema.tbl")q", {"tbl"}},
      {R"q("FROM users")q", {}},  // no statement marker
      {R"q("SELECT *\nFROM t")q", {}},  // the escape is not decoded: the byte before FROM is a letter
      {"`SELECT *\nFROM t2`", {"t2"}},
      {"`SELECT *\r\nFROM\r\nt3`", {"t3"}},
      {R"q("SELECT * FROM a, b JOIN c USING (id) JOIN")q", {"a", "c"}},
      {R"q("SELECT * FROM " + table)q", {}},
      {R"q([]string{"SELECT * FROM users"})q", {}},  // a literal deeper than a direct argument
      {R"q("select * fromusers; update users set x = 1")q", {"users"}},
  };
  for (const Case& c : cases) {
    const FileParse p = parse_body("\tdb.Query(" + c.literal + ")");
    Lines expected;
    for (const auto& t : c.tables) expected.push_back("data_entity:sql:" + t);
    EXPECT_EQ(qnames_of_kind(p, node_kind::DATA_ENTITY), expected) << c.literal;
    // Each table found must also have one edge from f, so a node without its access fails here.
    EXPECT_EQ(edge_lines(p, edge_category::ACCESSES_DATA).size(), c.tables.size()) << c.literal;
  }
}

// Repeated mentions within one function collapse to one entity and one edge, across statements and
// arguments alike. The merge stops at the function: g adds its own entry for the same table,
// unlike an endpoint, which has one node per file.
TEST(GoCallTest, TableAccessOncePerCallerAndTable) {
  const FileParse p = parse(R"(package api

func f() {
	db.Query("SELECT * FROM users")
	db.Exec("DELETE FROM users WHERE id = 1", "SELECT * FROM users JOIN users")
}

func g() { db.Query("SELECT * FROM users") }
)");
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION api::server::f", "DATA_ENTITY data_entity:sql:users",
                                  "FUNCTION api::server::g", "DATA_ENTITY data_entity:sql:users"}));
  EXPECT_EQ(edge_lines(p, edge_category::ACCESSES_DATA),
            (Lines{"ACCESSES_DATA api::server::f -> data_entity:sql:users",
                   "ACCESSES_DATA api::server::g -> data_entity:sql:users"}));
  // Index 2 is the entry made for f: the module is first and the function second. The module does
  // not appear among the lines compared above.
  const auto& entity = p.nodes[2];
  EXPECT_TRUE(entity.cells.empty());
  EXPECT_EQ(entity.confidence, Confidence::Medium);
  ASSERT_NE(p.nav.name(entity.id), nullptr);
  EXPECT_EQ(*p.nav.name(entity.id), "users");
  EXPECT_FALSE(p.nav.parent(entity.id).has_value());
}

// ---------------------------------------------------------------------------------------------
// Routes

TEST(GoRouteTest, GroupsPrefixTheRoutesRegisteredAfterThem) {
  // Follows the prefixes through one body. admin is bound to "/api" joined with "/admin/", that is
  // "/api/admin/", and joining "/users" drops the extra slash. Only a := with one name and one
  // value binds a group, so the plain assignment to other leaves its route at "/y".
  const FileParse p = parse(R"(package api

func routes(r *gin.Engine) {
	r.GET("/early", early)
	api := r.Group("/api")
	admin := api.Group("/admin/")
	admin.GET("/users", listUsers)
	api.POST("items", h.Create)
	api.GET("/", index)
	root := r.Group("/")
	root.GET("/x", x)
	other = r.Group("/other")
	other.GET("/y", y)
	api, v2 := r.Group("/a"), r.Group("/v2")
	api.GET("/z", z)
	r.Group("/v1", func(g *gin.RouterGroup) { g.GET("/in-closure", h) })
}

func elsewhere() { admin.GET("/unbound", h) }
)");
  // The two-name declaration of api and v2 binds nothing, so api keeps its earlier prefix and "/z"
  // lands under "/api". The closure passed to Group is not entered. Bindings end with the body, so
  // admin has no prefix in elsewhere.
  EXPECT_EQ(routes(p), (Lines{"route:/early GET early", "route:/api/admin/users GET listUsers",
                              "route:/api/items POST h.Create", "route:/api GET index", "route:/x GET x",
                              "route:/y GET y", "route:/api/z GET z", "route:/unbound GET h"}));
  // A handler that is a plain name gives a Bare reference, and a method value such as h.Create
  // gives an Attr one with base and name apart.
  EXPECT_EQ(refs(p), (Lines{"HANDLED_BY route:/early Bare(early)", "HANDLED_BY route:/api/admin/users Bare(listUsers)",
                            "HANDLED_BY route:/api/items Attr(h,Create)", "HANDLED_BY route:/api Bare(index)",
                            "HANDLED_BY route:/x Bare(x)", "HANDLED_BY route:/y Bare(y)",
                            "HANDLED_BY route:/api/z Bare(z)", "HANDLED_BY route:/unbound Bare(h)"}));
}

TEST(GoRouteTest, RegistrationShapes) {
  struct Case {
    const char* call;
    // Empty when the call must not count as a registration.
    Lines routes;
  };
  const Case cases[] = {
      {R"(r.Get("/users/{id}", h.Get))", {"route:/users/{id} GET h.Get"}},
      {R"(r.Get("users", h))", {}},
      {R"(r.GET("users", h))", {"route:users GET h"}},
      {R"(r.GET("http://example.com/users", h))", {}},  // a client's URL
      {R"(r.DELETE(path, h))", {}},
      {R"(http.HandleFunc("/health", health))", {"route:/health ANY health"}},
      {R"(mux.Handle("/static/", fs))", {"route:/static/ ANY fs"}},
      {R"(mux.Handle(pattern, h))", {}},
      {R"(mux.HandleFunc("relative", h))", {}},
      {R"(r.All("/any", h))", {"route:/any ANY h"}},
      {R"(r.Any("/any", h))", {}},
      {R"(r.get("/lower", h))", {}},
      {R"(client.Get("/x"))", {}},
      {R"(c.GET("/x"))", {}},
      {R"(http.Get("/x"))", {}},
      {R"(s.router.GET("/x", h))", {}},
      {R"(r.Group("/g").GET("/x", h))", {}},
      {R"(r.Post("/p", func(w http.ResponseWriter, req *http.Request) {}))", {"route:/p POST -"}},
      {R"(r.Delete("/d", makeHandler()))", {"route:/d DELETE -"}},
      {R"(r.Options("/o"))", {"route:/o OPTIONS -"}},
      {R"(r.Head("/h", s.h.Head))", {"route:/h HEAD -"}},
      {"r.PATCH(\"/p\", // updates\n\t\tpatch)", {"route:/p PATCH patch"}},
      {R"(r.HandleFunc("/items", h).Methods("POST", "put"))", {"route:/items POST h", "route:/items PUT h"}},
      {R"(r.Handle("/items", h).Methods(http.MethodPost))", {}},
      {R"(r.HandleFunc("/items", h).Methods("GET").Name("items"))", {"route:/items GET h"}},
      {R"(r.HandleFunc(path, h).Methods("GET"))", {}},
      {R"((r.HandleFunc("/wrapped", h)).Methods("GET"))", {"route:/wrapped ANY h"}},
      {R"(x.Methods("GET"))", {}},
      {R"(go func() { r.GET("/in-closure", h) }())", {}},
  };
  for (const Case& c : cases) {
    const FileParse p = parse_body(std::string("\t") + c.call);
    EXPECT_EQ(routes(p), c.routes) << c.call;
  }
}

TEST(GoRouteTest, RouteNodesCellsAndOrder) {
  const FileParse p = parse(R"(package api

func routes() {
	r.GET("/same", a)
	http.Get("/remote")
	r.POST("/same", b)
	r.HandleFunc("/chain", c).Methods("PUT", "DELETE")
	r.Put("/anon", func() {})
}
)");
  // Routes follow what the call collector found in the same body.
  EXPECT_EQ(node_lines(p),
            (Lines{"FUNCTION api::server::routes", "ENDPOINT endpoint:GET:/remote", "ROUTE route:/same",
                   "ROUTE route:/same", "ROUTE route:/chain", "ROUTE route:/chain", "ROUTE route:/anon"}));
  Lines cells;
  // Goes through the entries because "/same" is registered twice: its id alone would not tell the
  // GET entry from the POST one.
  for (const auto& n : p.nodes) {
    if (p.nav.kind(n.id) == node_kind::ROUTE) cells.emplace_back(*cell_text(n, cell_type::ROUTE_METHOD));
  }
  // Lines and columns count from 1. Both methods of the chain carry the position of the inner
  // HandleFunc call, so they differ in the method only. A closure as handler is written as null.
  EXPECT_EQ(cells, (Lines{R"({"method":"GET","handler":"a","file":"api/server.go","line":4,"col":2})",
                          R"({"method":"POST","handler":"b","file":"api/server.go","line":6,"col":2})",
                          R"({"method":"PUT","handler":"c","file":"api/server.go","line":7,"col":2})",
                          R"({"method":"DELETE","handler":"c","file":"api/server.go","line":7,"col":2})",
                          R"({"method":"PUT","handler":null,"file":"api/server.go","line":8,"col":2})"}));
  const NodeId same = id_of(node_kind::ROUTE, "route:/same");
  ASSERT_NE(p.nav.name(same), nullptr);
  // The display name is the joined path; only the qualified name has the "route:" prefix.
  EXPECT_EQ(*p.nav.name(same), "/same");
  EXPECT_EQ(qname_of(p, same), "route:/same");
  EXPECT_FALSE(p.nav.parent(same).has_value());
  EXPECT_EQ(p.nodes[2].confidence, Confidence::Strong);
  // Routes hang off nothing: the only edges are the definition and the client call.
  EXPECT_EQ(edge_lines(p), (Lines{"DEFINES api::server -> api::server::routes",
                                  "CALLS api::server::routes -> endpoint:GET:/remote"}));
}

// An empty prefix returns the path as it is, and the path "/" returns the prefix as it is.
// Otherwise all trailing slashes of the prefix go and one slash joins the parts: "/api//" and "/x"
// give "/api/x", and "/" shrinks to nothing before "/x". An empty path is not the same as "/":
// with "/api" it gives "/api/".
TEST(GoRouteTest, JoinPath) {
  struct Case {
    const char* prefix;
    const char* path;
    const char* joined;
  };
  const Case cases[] = {
      {"/api", "/users", "/api/users"}, {"/api/", "users", "/api/users"}, {"/api", "/", "/api"},
      {"/", "/x", "/x"},                {"", "x", "x"},                   {"/api//", "/x", "/api/x"},
      {"/api", "", "/api/"},            {"/", "/", "/"},                  {"", "/", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(quarn_parser_go::join_path(c.prefix, c.path), c.joined) << c.prefix << c.path;
}

// ---------------------------------------------------------------------------------------------
// Hostile input

TEST(GoHostileTest, CellTextsAreValidJson) {
  // The file path goes into every JSON cell, so it carries a quote, a backslash, a control byte
  // and a newline, all of which JSON requires to be escaped.
  const std::string weird_path = "we\"ird\\dir/\x01\n.go";
  const FileParse p = parse("package api\nfunc f() {\n\tr.GET(`/a\t\"b\\`, h)\n\thttp.Get(`/c\t\"d`)\n}\n", "",
                            weird_path);
  std::size_t json_cells = 0;
  for (const auto& n : p.nodes) {
    for (const auto& c : n.cells) {
      const auto* json = std::get_if<quarn_core::JsonPayload>(&c.payload);
      // Code cells hold plain text and are passed over.
      if (json == nullptr) continue;
      ++json_cells;
      const auto parsed = quarn_core::parse_json(json->text);
      ASSERT_TRUE(parsed.ok()) << json->text;
      // Reading the path back unchanged shows that escaping neither lost nor altered a byte.
      EXPECT_EQ(parsed->find("file")->text, weird_path);
    }
  }
  EXPECT_EQ(json_cells, 4u);  // the module's and the function's positions, the route, the endpoint
  // Escaping belongs to the cells alone: the route's name keeps the tab, the quote and the
  // backslash of the raw literal as they are.
  EXPECT_EQ(qnames_of_kind(p, node_kind::ROUTE), (Lines{"route:/a\t\"b\\"}));
}

TEST(GoHostileTest, BrokenAndNotUtf8InputStillParses) {
  // The receiver list is never closed. Which declarations survive depends on the grammar's error
  // recovery, so the test asks only for some node.
  const FileParse broken = parse("package api\nfunc (s *Server {\n\ttype\nfunc ok() { r.GET(\"/x\", h) }\n");
  EXPECT_FALSE(broken.nodes.empty());
  const FileParse invalid = parse("package api\nvar s = f(\"\xFF\")\nfunc caf\xC3\xA9() {}\nfunc \xFF() {}\n");
  // A name the grammar cannot read as one makes no declaration.
  EXPECT_EQ(node_lines(invalid), (Lines{"STATE_VAR api::server::s", "FUNCTION api::server::caf\xC3\xA9"}));
  // Text that is not valid UTF-8 is left out of the CODE cell: the module and the variable s both
  // span the byte 0xFF and get empty code, while the function with a valid two-byte letter keeps
  // its own.
  EXPECT_EQ(*cell_text(invalid.nodes[0], cell_type::CODE), "");
  EXPECT_EQ(*cell_text(invalid.nodes[1], cell_type::CODE), "");
  EXPECT_EQ(*cell_text(invalid.nodes[2], cell_type::CODE), "func caf\xC3\xA9() {}");
  // The string literal, the call and the body are all left open at the end of the input.
  const FileParse unclosed = parse("package api\nfunc f() { db.Query(\"SELECT * FROM " + std::string(100000, 'a'));
  EXPECT_FALSE(unclosed.nodes.empty());
}

// A walk that recursed once per level could exhaust the stack at this depth, so the tree has to be
// walked without recursion. The sources nest in three ways: calls as arguments, closures in
// closures, and a chain of method calls.
TEST(GoHostileTest, DeepNestingUsesNoCallStack) {
  constexpr int kDepth = 100000;
  std::string calls = "package api\nfunc f() { ";
  std::string closures = "package api\nfunc f() { ";
  std::string chain = "package api\nfunc f() { a";
  for (int i = 0; i < kDepth; ++i) {
    calls += "g(";
    closures += "func() { ";
    chain += ".h()";
  }
  calls += "\"/x\"" + std::string(kDepth, ')') + " }\n";
  for (int i = 0; i < kDepth; ++i) closures += "x() }()";
  closures += " }\n";
  chain += " }\n";

  const FileParse nested_calls = parse(calls);
  ASSERT_EQ(nested_calls.calls.size(), std::size_t{kDepth});
  EXPECT_EQ(qualifier_text(nested_calls.calls.back().qualifier), "Bare(g)");

  const FileParse nested_closures = parse(closures);
  EXPECT_TRUE(nested_closures.calls.empty());  // closures are not entered

  // Each call's receiver is the chain before it: kept to a bounded prefix.
  const FileParse chained = parse(chain);
  ASSERT_EQ(chained.calls.size(), std::size_t{kDepth});
  // In full, the receiver of the last call would be about 400,000 bytes, and all of them together
  // about 20 GB, since each repeats the one before plus four bytes.
  EXPECT_LE(longest_complex_receiver(chained), 128u);

  // Pointer levels of a receiver nest in the tree too, and removing them must not recurse either.
  const FileParse pointers = parse("package api\nfunc (s " + std::string(kDepth, '*') + "Server) M() {}\n");
  EXPECT_EQ(node_lines(pointers), (Lines{"METHOD api::server::Server::M"}));
}

TEST(GoHostileTest, CopiesOfSharedTextsStayBounded) {
  // Every name of a spec copies the spec's text.
  std::string names = "package api\nvar n0";
  for (int i = 1; i < 5000; ++i) names += ", n" + std::to_string(i);
  names += " = f()\n";
  const FileParse p = parse(names);
  // The module plus the first sixteen names, n0 to n15: names beyond that in one spec get no node,
  // which caps the copies of its long text.
  ASSERT_EQ(p.nodes.size(), 17u);
  EXPECT_EQ(qname_of(p, p.nodes.back().id), "api::server::n15");

  // Every group joins its parent's prefix: a chain of groups must not make every name longer.
  std::string groups = "package api\nfunc f() {\n\tg0 := r.Group(\"/seg\")\n";
  // Each level adds the four bytes of "/seg", so g255 reaches exactly 1024 bytes and is still
  // kept. g256 would need 1028 and is left unbound, its route being plain "/x", and g257 finds no
  // parent prefix and starts again at "/seg".
  for (int i = 1; i < 5000; ++i) {
    groups += "\tg" + std::to_string(i) + " := g" + std::to_string(i - 1) + ".Group(\"/seg\")\n";
    groups += "\tg" + std::to_string(i) + ".GET(\"/x\", h)\n";
  }
  groups += "}\n";
  const FileParse grouped = parse(groups + "\n");
  const Lines route_names = qnames_of_kind(grouped, node_kind::ROUTE);
  // g1 to g4999 register one route each and g0 none. A group whose prefix was not kept still
  // registers its route.
  ASSERT_EQ(route_names.size(), 4999u);
  EXPECT_EQ(route_names[0], "route:/seg/seg/x");
  // The longest name possible is the "route:" tag, a prefix at the limit of 1024 bytes and the two
  // bytes of "/x".
  for (const auto& name : route_names) EXPECT_LE(name.size(), std::string("route:").size() + 1024 + 2);
}

}  // namespace
