#include "parsers/code/scala/parse_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/code/common/kit/testing.h"
#include "parsers/code/scala/front_end.h"

namespace {

using namespace quarn_kit::testing;

FileParse parse(std::string_view source) {
  return parsed(quarn_parser_scala::parse_file(source, "shop/Orders.scala", "shop::Orders", kRepo));
}

// The references and imports, each from this file's module.
Lines refs(const FileParse& p) { return ref_lines_from(p, "shop::Orders"); }
Lines imports(const FileParse& p) { return import_lines_from(p, "shop::Orders"); }

// ---------------------------------------------------------------------------------------------
// Declarations, imports and heritage

TEST(ScalaDeclarationTest, TypesMembersImportsAndHeritage) {
  const FileParse p = parse(R"(package com.shop.orders

import scala.concurrent.Future
import shop.util.Strings._
import cats.effect.{IO, Resource}

/** Stores orders. */
class OrderRepo(db: Db) extends BaseRepo[Order](db) with Logging with java.io.Closeable {
  def save(o: Order): Unit = db.insert(o)
  def save(o: Order, flag: Boolean): Unit = ()
  val client = Client()
  def pending(): Int
  object Cache {
    def get(k: String) = lookup(k)
  }
  trait Listener
}
object Main extends App
trait Repo extends Reader with Writer
case class Order(id: Long)
val top = Client()
def helper(x: Int) = compute(x)
)");
  EXPECT_EQ(node_lines(p),
            (Lines{"CLASS shop::Orders::OrderRepo", "METHOD shop::Orders::OrderRepo::save",
                   "METHOD shop::Orders::OrderRepo::save", "CLASS shop::Orders::OrderRepo::Cache",
                   "METHOD shop::Orders::OrderRepo::Cache::get", "INTERFACE shop::Orders::OrderRepo::Listener",
                   "CLASS shop::Orders::Main", "INTERFACE shop::Orders::Repo", "CLASS shop::Orders::Order",
                   "FUNCTION shop::Orders::helper"}));
  EXPECT_EQ(edge_lines(p, edge_category::DEFINES)[4],
            "DEFINES shop::Orders::OrderRepo::Cache -> shop::Orders::OrderRepo::Cache::get");
  EXPECT_EQ(p.edges.size(), 10u);
  EXPECT_EQ(imports(p), (Lines{"module com.shop.orders", "module scala.concurrent.Future",
                               "module shop.util.Strings._", "module cats.effect.{IO, Resource}"}));
  // The first type of an extends clause is the parent, whatever its kind; the others are mixins.
  EXPECT_EQ(refs(p), (Lines{"INHERITS_FROM shop::Orders::OrderRepo Bare(BaseRepo)",
                            "IMPLEMENTS shop::Orders::OrderRepo Bare(Logging)",
                            "IMPLEMENTS shop::Orders::OrderRepo Bare(Closeable)",
                            "INHERITS_FROM shop::Orders::Main Bare(App)", "INHERITS_FROM shop::Orders::Repo Bare(Reader)",
                            "IMPLEMENTS shop::Orders::Repo Bare(Writer)"}));
  EXPECT_EQ(call_lines(p),
            (Lines{"shop::Orders::OrderRepo::save Attr(db,insert)", "shop::Orders::OrderRepo::Cache::get Self(lookup)",
                   "shop::Orders::helper Bare(compute)"}));

  const quarn_core::Node* repo = find_node(p, id_of(node_kind::CLASS, "shop::Orders::OrderRepo"));
  ASSERT_NE(repo, nullptr);
  EXPECT_EQ(*cell_text(*repo, cell_type::DOC), "Stores orders.");
  EXPECT_EQ(*cell_text(*repo, cell_type::POSITION), R"({"file":"shop/Orders.scala","start_line":7,"end_line":16})");
  const NodeId get = id_of(node_kind::METHOD, "shop::Orders::OrderRepo::Cache::get");
  ASSERT_NE(p.nav.name(get), nullptr);
  EXPECT_EQ(*p.nav.name(get), "get");
  EXPECT_EQ(p.nav.parent(get), id_of(node_kind::CLASS, "shop::Orders::OrderRepo::Cache"));
}

TEST(ScalaDeclarationTest, PackageClauses) {
  // A package with braces is imported by its name; the definitions inside the braces are not read.
  EXPECT_EQ(imports(parse("package a.b\npackage c\n")), (Lines{"module a.b", "module c"}));
  const FileParse braces = parse("package x.y {\n  class Z\n}\n");
  EXPECT_EQ(imports(braces), (Lines{"module x.y"}));
  EXPECT_EQ(node_lines(braces), Lines{});
}

// ---------------------------------------------------------------------------------------------
// Code the grammar reads with errors

// Each definition's simple name and span, after the MODULE node.
Lines definition_spans(const FileParse& p) {
  Lines out;
  for (std::size_t i = 1; i < p.nodes.size(); ++i) {
    out.push_back(std::string(*p.nav.name(p.nodes[i].id)) + " " + *cell_text(p.nodes[i], cell_type::POSITION));
  }
  return out;
}

std::string span(int start, int end) {
  return R"({"file":"shop/Orders.scala","start_line":)" + std::to_string(start) + R"(,"end_line":)" +
         std::to_string(end) + "}";
}

struct RecoveryCase {
  const char* shape;
  std::string source;
  Lines nodes;
  Lines spans;
};

void expect_definitions(const RecoveryCase& c) {
  const FileParse p = parse(c.source);
  EXPECT_EQ(node_lines(p), c.nodes) << c.shape;
  EXPECT_EQ(definition_spans(p), c.spans) << c.shape;
}

// A lambda argument whose body starts on the line after its arrow and ends with a comma: the
// definitions around the call kept neither their nodes nor their places.
TEST(ScalaRecoveryTest, ALambdaArgumentsBodyEndsAtItsComma) {
  const RecoveryCase cases[] = {
      {"object, trailing comma",
       R"(object Cookie {
  /** Reads the header. */
  def parse(s: String): Int = s.length
  val header = create(
    h =>
      new Renderable {
        def render(w: Writer): Writer = w
      },
    parse,
  )
  def after(x: Int): Int = x
}
)",
       {"CLASS shop::Orders::Cookie", "METHOD shop::Orders::Cookie::parse", "METHOD shop::Orders::Cookie::after"},
       {"Cookie " + span(0, 11), "parse " + span(2, 2), "after " + span(10, 10)}},
      {"method's block, no trailing comma",
       R"(trait Main {
  def run(args: List[String]): Int = {
    val server = make(
      routes =>
        routes.orNotFound,
      8080
    )
    server.port
  }
  def helper(): Unit = ()
}
)",
       {"INTERFACE shop::Orders::Main", "METHOD shop::Orders::Main::run", "METHOD shop::Orders::Main::helper"},
       {"Main " + span(0, 10), "run " + span(1, 8), "helper " + span(9, 9)}},
      // The member after the call had lost its keyword and name.
      {"nested class",
       R"(class Outer {
  class Inner {
    val h = make(
      k =>
        k.size,
      3,
    )
    def three = 3
  }
  def four = 4
}
)",
       {"CLASS shop::Orders::Outer", "CLASS shop::Orders::Outer::Inner", "METHOD shop::Orders::Outer::Inner::three",
        "METHOD shop::Orders::Outer::four"},
       {"Outer " + span(0, 10), "Inner " + span(1, 8), "three " + span(7, 7), "four " + span(9, 9)}},
      // The members after the call had been read at the file's top level.
      {"indented body",
       "object Top:\n  val h = make(\n    k =>\n      k.size,\n    3,\n  )\n  def two = 2\n\n  class Deep:\n"
       "    def three = 3\n",
       {"CLASS shop::Orders::Top", "METHOD shop::Orders::Top::two", "CLASS shop::Orders::Top::Deep",
        "METHOD shop::Orders::Top::Deep::three"},
       {"Top " + span(0, 10), "two " + span(6, 6), "Deep " + span(8, 10), "three " + span(9, 9)}},
      // Commas that go on with what their line started keep doing so.
      {"continued lines",
       "object Conf:\n  import a.b,\n    c.d\n  enum Level:\n    case Low,\n      High\n  class Both extends L,\n"
       "    R\n  def last = 1\n",
       {"CLASS shop::Orders::Conf", "CLASS shop::Orders::Conf::Both", "METHOD shop::Orders::Conf::last"},
       {"Conf " + span(0, 9), "Both " + span(6, 7), "last " + span(8, 8)}},
  };
  for (const RecoveryCase& c : cases) expect_definitions(c);
  const FileParse cookie = parse(cases[0].source);
  const quarn_core::Node* parse_method = find_node(cookie, id_of(node_kind::METHOD, "shop::Orders::Cookie::parse"));
  ASSERT_NE(parse_method, nullptr);
  EXPECT_EQ(*cell_text(*parse_method, cell_type::DOC), "Reads the header.");
}

// Definitions that error recovery wraps in an ERROR node of a body are its members.
TEST(ScalaRecoveryTest, DefinitionsInAnErrorOfABodyAreItsMembers) {
  const RecoveryCase cases[] = {
      // Members indented with blanks, then with a tab: the ERROR holds the first.
      {"tabs and blanks",
       "class Hanoi extends Entity {\n  /** One step. */\n  override def move(from: Int, to: Int) = step(from, to)\n"
       "  \n\toverride def run() {\n    val src = param(0)\n\t\tclockwise(src);\n\t}\n}\n",
       {"CLASS shop::Orders::Hanoi", "METHOD shop::Orders::Hanoi::move", "METHOD shop::Orders::Hanoi::run"},
       {"Hanoi " + span(0, 8), "move " + span(2, 2), "run " + span(4, 7)}},
      // What follows a bracket the ERROR leaves open lies inside it.
      {"open bracket", "object A {\n  def a = 1\n  val x = f( ) ) (\n  def b = 2\n  )\n  def c = 3\n}\n",
       {"CLASS shop::Orders::A", "METHOD shop::Orders::A::a", "METHOD shop::Orders::A::c"},
       {"A " + span(0, 6), "a " + span(1, 1), "c " + span(5, 5)}},
  };
  for (const RecoveryCase& c : cases) expect_definitions(c);
  const FileParse hanoi = parse(cases[0].source);
  const quarn_core::Node* move = find_node(hanoi, id_of(node_kind::METHOD, "shop::Orders::Hanoi::move"));
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(*cell_text(*move, cell_type::DOC), "One step.");
  EXPECT_EQ(hanoi.nav.parent(move->id), id_of(node_kind::CLASS, "shop::Orders::Hanoi"));
}

// The grammar has no XML literals. After one with an attribute, recovery keeps the members before it,
// and the keyword and name of those after it in an ERROR node only as text.
TEST(ScalaRecoveryTest, AMemberAfterAnXmlLiteralGivesNoNode) {
  const FileParse p =
      parse("object Page {\n  def title = 1\n  val body = <div class=\"a\">{title}</div>\n  def footer = 2\n}\n");
  EXPECT_EQ(node_lines(p), (Lines{"CLASS shop::Orders::Page", "METHOD shop::Orders::Page::title"}));
}

// ---------------------------------------------------------------------------------------------
// Calls

TEST(ScalaCallTest, CallSitesLastFirstWithTheirReceivers) {
  const FileParse p = parse(R"(class S {
  def m() = {
    save(order)
    this.save(order)
    repo.save(order)
    db.orders.insert(o)
    Future(compute())
    items.map(i => price(i))
    def local() = hidden()
    foo[Int](x)
  }
}
def top() = { save(1); this.x(2) }
)");
  EXPECT_EQ(call_lines(p), (Lines{"shop::Orders::S::m Complex(foo[Int],)", "shop::Orders::S::m Attr(items,map)",
                                  "shop::Orders::S::m Self(Future)", "shop::Orders::S::m Self(compute)",
                                  "shop::Orders::S::m Complex(db.orders,insert)", "shop::Orders::S::m Attr(repo,save)",
                                  "shop::Orders::S::m Self(save)", "shop::Orders::S::m Self(save)",
                                  "shop::Orders::top Self(x)", "shop::Orders::top Bare(save)"}));
}

// ---------------------------------------------------------------------------------------------
// Routes

TEST(ScalaRouteTest, PathDirectivesAndPatternRoutes) {
  const FileParse p = parse(R"(object Api {
  val routes =
    path("users") { get { complete(users) } } ~
    path("api" / "orders") { complete("") } ~
    path(Segment) { id => complete(id) } ~
    path("orders/{id}") { complete("") } ~
    path("/users") { complete("") } ~
    pathPrefix("v1") { complete("") } ~
    path( "spaced" ) { complete("") } ~
    path(Segment / "late") { complete("") }  // text before the literal is passed over
  val service = HttpRoutes.of[IO] {
    case GET -> Root / "users" / IntVar(userId) => Ok()
    case GET -> Root / "users" / name => Ok()
    case GET -> Root => Ok()
    case POST -> Root / "users" :? Limit(l) => Ok()
    case GET->Root / "nope" => Ok()
    case DELETE -> Root / "items" / UUIDVar(id) / "tags" => Ok()
    // GET -> Root / "commented"
    case PUT -> Root / "users" / "" => Ok()
  }
}
)");
  EXPECT_EQ(qnames_of_kind(p, node_kind::ROUTE),
            (Lines{"ANY /users", "ANY /api", "ANY /spaced", "ANY /late", "GET /users/:id", "GET /users/:name", "GET /",
                   "GET /commented", "POST /users", "PUT /users/", "DELETE /items/:id/tags"}));
  const quarn_core::Node* route = find_node(p, id_of(node_kind::ROUTE, "GET /users/:id"));
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->confidence, Confidence::Medium);
  ASSERT_EQ(route->cells.size(), 1u);
  EXPECT_EQ(*cell_text(*route, cell_type::ROUTE_METHOD), "GET");
  ASSERT_NE(p.nav.name(route->id), nullptr);
  EXPECT_EQ(*p.nav.name(route->id), "GET /users/:id");
  EXPECT_FALSE(p.nav.parent(route->id).has_value());
  EXPECT_EQ(edge_lines(p, edge_category::HANDLED_BY), Lines{});
  EXPECT_TRUE(p.unresolved.empty());
}

TEST(ScalaRouteTest, PathDirectiveLiterals) {
  struct Case {
    std::string source;
    Lines routes;
  };
  const Case cases[] = {
      {"path(\"a-b.c/*:_9\")", {"ANY /a-b.c/*:_9"}},
      {"path(\"" + std::string(256, 'a') + "\")", {"ANY /" + std::string(256, 'a')}},
      {"path(\"" + std::string(257, 'a') + "\")", {}},  // too long
      {"path(\"\")", {}},                                 // empty
      {"path(\"unclosed", {}},
      {"path(", {}},
      {"path(x", {}},
      {"path(x\n\"y\")", {}},  // the line ends first
      {"path(x; \"y\")", {}},
      {"path(x { \"y\")", {}},
      {"path(\"a b\")", {}},   // a blank is no path character
      {"path(\"\xC3\xA9\")", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(qnames_of_kind(parse(c.source), node_kind::ROUTE), c.routes) << c.source;
}

// ---------------------------------------------------------------------------------------------
// Hostile input

// The routes the raw-text scans find in `text`, without parsing it: the grammar's own cost grows
// with the square of a line's length, so long one-line texts are scanned alone.
Lines scanned_routes(std::string_view text) {
  quarn_parser_scala::ScalaFile f(
      quarn_kit::FileInput{text, "shop/Orders.scala", "shop::Orders", {}, kRepo, quarn_ts::Grammar::Scala});
  f.add_module(std::vector<quarn_core::Cell>{});
  quarn_parser_scala::scan_routes(f);
  return node_lines(std::move(f).finish());
}

TEST(ScalaHostileTest, DeepAndBrokenInputStaysBounded) {
  constexpr int kDepth = 100000;
  std::string deep_parens = "object A { def m() = ";
  for (int i = 0; i < kDepth; ++i) deep_parens += "(\n";
  deep_parens += "f()";
  for (int i = 0; i < kDepth; ++i) deep_parens += ")\n";
  deep_parens += "}";
  std::string deep_blocks = "object A { def m() = ";
  for (int i = 0; i < kDepth; ++i) deep_blocks += "{\n";
  deep_blocks += "f()";
  for (int i = 0; i < kDepth; ++i) deep_blocks += "}\n";
  deep_blocks += "}";
  const std::string invalid = "object A {\n  def f() = \"\xFF\"\n  def ok() = 2\n}\n";
  for (const std::string& source : {deep_parens, deep_blocks, std::string("class { def ("), invalid}) {
    ASSERT_FALSE(parse(source).nodes.empty());
  }
  EXPECT_EQ(call_lines(parse(deep_blocks)), (Lines{"shop::Orders::A::m Self(f)"}));
  EXPECT_EQ(call_lines(parse(deep_parens)), (Lines{"shop::Orders::A::m Self(f)"}));
  // A text that is not UTF-8 reads as empty.
  const FileParse p = parse(invalid);
  EXPECT_EQ(qnames_of_kind(p, node_kind::METHOD), (Lines{"shop::Orders::A::f", "shop::Orders::A::ok"}));
  EXPECT_EQ(*cell_text(p.nodes[0], cell_type::CODE), "");
  const quarn_core::Node* f = find_node(p, id_of(node_kind::METHOD, "shop::Orders::A::f"));
  EXPECT_EQ(*cell_text(*f, cell_type::CODE), "");
  EXPECT_EQ(*cell_text(*f, cell_type::POSITION), R"({"file":"shop/Orders.scala","start_line":1,"end_line":1})");
}

TEST(ScalaHostileTest, OneLongLineParsesInLinearTime) {
  // The grammar asks for the column at nearly every token; counted from the line's start each time,
  // a file of one long line took time quadratic in its length (minutes at this size).
  constexpr int kMembers = 40000;
  std::string line = "object A { ";
  for (int i = 0; i < kMembers; ++i) line += "def m" + std::to_string(i) + "() = f(" + std::to_string(i) + "); ";
  line += "}";
  EXPECT_EQ(qnames_of_kind(parse(line), node_kind::METHOD).size(), static_cast<std::size_t>(kMembers));
}

TEST(ScalaHostileTest, RouteScansOverUnclosedTextStayLinear) {
  constexpr int kCount = 100000;
  std::string directives;
  for (int i = 0; i < kCount; ++i) directives += "path(x";
  std::string nested_patterns;
  for (int i = 0; i < kCount; ++i) nested_patterns += "GET -> Root / IntVar(";
  nested_patterns += ")";
  for (int i = 0; i < kCount; ++i) nested_patterns += " / a";
  std::string quoted_patterns;
  for (int i = 0; i < kCount; ++i) quoted_patterns += "GET -> Root / \"";
  std::string unclosed_extractors;
  for (int i = 0; i < kCount; ++i) unclosed_extractors += "GET -> Root / IntVar(";
  EXPECT_EQ(scanned_routes(directives), Lines{});
  // A route whose segments run on for more than a page of text is none.
  EXPECT_EQ(scanned_routes(nested_patterns), Lines{});
  // Each quote closes the segment the one before it opened; the last one is never closed.
  EXPECT_EQ(scanned_routes(quoted_patterns), (Lines{"ROUTE GET /GET -> Root / ", "ROUTE GET /"}));
  EXPECT_EQ(scanned_routes(unclosed_extractors), (Lines{"ROUTE GET /:id"}));
}

}  // namespace
