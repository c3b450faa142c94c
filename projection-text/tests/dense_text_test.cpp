/*
 * Compares mostly whole rendered texts, since order, blank lines and padding are all part of the
 * output. Two fixed graphs, a billing module and a shop with a web client, run through all
 * sections together; the later tests build small graphs for one rule each: the choice of scopes
 * and aliases, shortening, defaults, merged modules and the escaping of names. The ids that
 * add_node() returns are used for the edges, so nodes are added before the edges that join them.
 */
#include "projection-text/dense_text.h"

#include <gtest/gtest.h>

#include "core/json.h"
#include "projection-text/tests/graph_fixture.h"

namespace quarn_projection_text {
namespace {

using namespace testing;

// One module of a billing service: three functions, a route handled by one of them, and a call to
// something outside the graph.
MergedGraph billing_graph() {
  Quarn graph = empty_graph();
  NodeId module = add_node(graph, node_kind::MODULE, "svc::billing",
                           {code("import x\nimport y\n"), position("svc/billing.py", 0, 40)});
  NodeId charge = add_node(graph, node_kind::FUNCTION, "svc::billing::charge",
                           {code("def charge(amount):\n    return refund(amount)\n"),
                            position("svc/billing.py", 3, 9)});
  NodeId refund = add_node(graph, node_kind::FUNCTION, "svc::billing::refund");
  add_node(graph, node_kind::FUNCTION, "svc::billing::void_it");
  NodeId route = add_node(graph, node_kind::ROUTE, "POST /charge",
                          {Cell::text(cell_type::ROUTE_METHOD, "POST")});
  // Only three of the four edges reach the topology, as DEFINES is not shown there. No node has
  // the id 0x1f, so the last one prints as "@unresolved#1f".
  graph.edges = {edge(module, charge, edge_category::DEFINES), edge(charge, refund, edge_category::CALLS),
                 edge(route, charge, edge_category::HANDLED_BY),
                 edge(refund, NodeId{0x1f}, edge_category::CALLS)};
  MergedGraph merged;
  merged.graphs.push_back(std::move(graph));
  return merged;
}

// Three of five nodes are functions, so Function is the default and only the route and the module
// carry a kind line. Three names directly below "svc::billing", 12 bytes long, earn it the alias
// SB, which also stands for the module itself.
TEST(DenseText, RendersTheBillingModuleInPreviewForm) {
  EXPECT_EQ(render_merged(billing_graph()),
            "[LEGEND]\n"
            "> depends    * entry point    @ external\n"
            "\n"
            "[SCOPES]\n"
            "SB = svc::billing\n"
            "\n"
            "[DEFAULTS]\n"
            ":kind       Function\n"
            ":confidence strong\n"
            "\n"
            "[TOPOLOGY]\n"
            "POST /charge * > SB::charge\n"
            "SB::charge > SB::refund\n"
            "SB::refund > @unresolved#1f\n"
            "\n"
            "[POST /charge] *\n"
            ":kind       Route\n"
            ":method     POST\n"
            "\n"
            "[SB]\n"
            ":kind       Module\n"
            ":code       import x\u2026\n"
            ":position   svc/billing.py:0-40\n"
            "\n"
            "[SB::charge]\n"
            ":code       def charge(amount):\u2026\n"
            ":position   svc/billing.py:3-9\n"
            "\n"
            "[SB::refund]\n"
            "\n"
            "[SB::void_it]\n"
            "\n");
}

// A shop with a cart class and its methods, a pricing module it imports from, a route into the
// cart, and a web client in a second graph that calls the route over HTTP.
MergedGraph shop_graph() {
  // Four functions and three methods among the eleven nodes of both graphs leave no majority kind,
  // so each block states its kind. Ten of the eleven are strong, which makes that the default
  // confidence.
  Quarn shop = empty_graph("file:///shop");
  // "app::shop::cart" has one name directly below it, Cart, and so gets no alias; "app::shop" is
  // only nine bytes long. The class with its three methods and the pricing module with its three
  // functions do get one.
  NodeId cart_module = add_node(shop, node_kind::MODULE, "app::shop::cart",
                                {code("from app.shop.pricing import price\n\nclass Cart:\n"),
                                 position("app/shop/cart.py", 0, 30)});
  NodeId cart = add_node(shop, node_kind::CLASS, "app::shop::cart::Cart",
                         {doc("A shopping cart.\nHolds line items."),
                          code("class Cart:\n    def __init__(self):\n        self.items = []\n"),
                          position("app/shop/cart.py", 2, 30)});
  NodeId add = add_node(shop, node_kind::METHOD, "app::shop::cart::Cart::add",
                        {code("def add(self, item):\n\n    self.items.append(item)\n"),
                         position("app/shop/cart.py", 5, 7)});
  NodeId remove = add_node(shop, node_kind::METHOD, "app::shop::cart::Cart::remove",
                           {code("def remove(self, item): self.items.remove(item)"),
                            position("app/shop/cart.py", 9, 9)});
  // The lines end in "\r\n"; neither form shows the "\r".
  NodeId total = add_node(shop, node_kind::METHOD, "app::shop::cart::Cart::total",
                          {code("def total(self):\r\n    return sum(price(i) for i in self.items)\r\n"),
                           position("app/shop/cart.py", 11, 12)});
  NodeId pricing = add_node(shop, node_kind::MODULE, "app::shop::pricing",
                            {code("def price(item): ...\n"), position("app/shop/pricing.py", 0, 12)});
  NodeId price = add_node(shop, node_kind::FUNCTION, "app::shop::pricing::price",
                          {code("def price(item):\n    return discount(item.cost) + tax(item.cost)\n"),
                           position("app/shop/pricing.py", 0, 1)});
  // The one node that differs from the default confidence, so the only block with a confidence
  // line.
  NodeId discount = add_node(shop, node_kind::FUNCTION, "app::shop::pricing::discount",
                             {code("def discount(cost): ..."), position("app/shop/pricing.py", 3, 4)},
                             Confidence::Medium);
  NodeId tax = add_node(shop, node_kind::FUNCTION, "app::shop::pricing::tax");
  NodeId route = add_node(shop, node_kind::ROUTE, "POST /cart",
                          {Cell::text(cell_type::ROUTE_METHOD, "POST"), position("app/shop/cart.py", 4, 4)});
  shop.edges = {
      edge(cart_module, cart, edge_category::DEFINES),  edge(cart, add, edge_category::DEFINES),
      edge(cart, remove, edge_category::DEFINES),       edge(cart, total, edge_category::DEFINES),
      edge(pricing, price, edge_category::DEFINES),     edge(pricing, discount, edge_category::DEFINES),
      edge(pricing, tax, edge_category::DEFINES),       edge(cart_module, price, edge_category::IMPORTS),
      edge(total, price, edge_category::CALLS),         edge(price, discount, edge_category::CALLS),
      edge(price, tax, edge_category::CALLS),           edge(route, add, edge_category::HANDLED_BY),
      edge(total, price, edge_category::CALLS),  // a second call site: one line
  };

  Quarn web = empty_graph("file:///web");
  NodeId checkout = add_node(web, node_kind::FUNCTION, "web::checkout",
                             {code("export async function checkout() {\n  await fetch('/cart')\n}\n"),
                              position("web/checkout.ts", 0, 2)});

  MergedGraph merged;
  merged.graphs.push_back(std::move(shop));
  merged.graphs.push_back(std::move(web));
  // The source of the second edge is in neither graph, so no line is written for it; an unknown
  // target would have printed its id instead.
  merged.cross_edges = {edge(checkout, route, edge_category::HTTP_CALLS),
                        edge(NodeId{0xabc}, route, edge_category::HTTP_CALLS)};
  return merged;
}

// Shared by both forms, because `full` changes nothing but the rendering of cells. It stops inside
// the route's block, just before its first cell, where the two forms begin to differ. The star
// marks an entry point only as a source: "web::checkout > POST /cart" has none.
constexpr std::string_view kShopHead =
    "[LEGEND]\n"
    "> depends    * entry point    @ external\n"
    "\n"
    "[SCOPES]\n"
    "ASCC = app::shop::cart::Cart\n"
    "ASP = app::shop::pricing\n"
    "\n"
    "[DEFAULTS]\n"
    ":confidence strong\n"
    "\n"
    "[TOPOLOGY]\n"
    "ASCC::total > ASP::price\n"
    "ASP::price > ASP::discount\n"
    "ASP::price > ASP::tax\n"
    "POST /cart * > ASCC::add\n"
    "web::checkout > POST /cart\n"
    "\n"
    "[POST /cart] *\n"
    ":kind       Route\n";

// Blocks follow the full names, not the aliases: "POST /cart" comes first because capitals sort
// before small letters, and "app::shop::cart" precedes its class although the class prints as
// "ASCC".
TEST(DenseText, RendersTheShopInPreviewForm) {
  std::string expected(kShopHead);
  expected +=
      ":method     POST\n"
      ":position   app/shop/cart.py:4\n"
      "\n"
      "[app::shop::cart]\n"
      ":kind       Module\n"
      ":code       from app.shop.pricing import price\u2026\n"
      ":position   app/shop/cart.py:0-30\n"
      "\n"
      "[ASCC]\n"
      ":kind       Class\n"
      ":doc        A shopping cart.\u2026\n"
      ":code       class Cart:\u2026\n"
      ":position   app/shop/cart.py:2-30\n"
      "\n"
      "[ASCC::add]\n"
      ":kind       Method\n"
      ":code       def add(self, item):\u2026\n"
      ":position   app/shop/cart.py:5-7\n"
      "\n"
      "[ASCC::remove]\n"
      ":kind       Method\n"
      ":code       def remove(self, item): self.items.remove(item)\n"
      ":position   app/shop/cart.py:9\n"
      "\n"
      "[ASCC::total]\n"
      ":kind       Method\n"
      ":code       def total(self):\u2026\n"
      ":position   app/shop/cart.py:11-12\n"
      "\n"
      "[ASP]\n"
      ":kind       Module\n"
      ":code       def price(item): ...\u2026\n"
      ":position   app/shop/pricing.py:0-12\n"
      "\n"
      "[ASP::discount]\n"
      ":kind       Function\n"
      ":confidence medium\n"
      ":code       def discount(cost): ...\n"
      ":position   app/shop/pricing.py:3-4\n"
      "\n"
      "[ASP::price]\n"
      ":kind       Function\n"
      ":code       def price(item):\u2026\n"
      ":position   app/shop/pricing.py:0-1\n"
      "\n"
      "[ASP::tax]\n"
      ":kind       Function\n"
      "\n"
      "[web::checkout]\n"
      ":kind       Function\n"
      ":code       export async function checkout() {\u2026\n"
      ":position   web/checkout.ts:0-2\n"
      "\n";
  EXPECT_EQ(render_merged(shop_graph()), expected);
}

// Each text cell puts its label on a line of its own and its text below, two blanks in. An empty
// line of code keeps these two blanks, so it differs from the empty line that ends a block.
// Positions stay on one line.
TEST(DenseText, RendersTheShopInFullForm) {
  std::string expected(kShopHead);
  expected +=
      ":method\n"
      "  POST\n"
      ":position   app/shop/cart.py:4\n"
      "\n"
      "[app::shop::cart]\n"
      ":kind       Module\n"
      ":code\n"
      "  from app.shop.pricing import price\n"
      "  \n"
      "  class Cart:\n"
      ":position   app/shop/cart.py:0-30\n"
      "\n"
      "[ASCC]\n"
      ":kind       Class\n"
      ":doc\n"
      "  A shopping cart.\n"
      "  Holds line items.\n"
      ":code\n"
      "  class Cart:\n"
      "      def __init__(self):\n"
      "          self.items = []\n"
      ":position   app/shop/cart.py:2-30\n"
      "\n"
      "[ASCC::add]\n"
      ":kind       Method\n"
      ":code\n"
      "  def add(self, item):\n"
      "  \n"
      "      self.items.append(item)\n"
      ":position   app/shop/cart.py:5-7\n"
      "\n"
      "[ASCC::remove]\n"
      ":kind       Method\n"
      ":code\n"
      "  def remove(self, item): self.items.remove(item)\n"
      ":position   app/shop/cart.py:9\n"
      "\n"
      "[ASCC::total]\n"
      ":kind       Method\n"
      ":code\n"
      "  def total(self):\n"
      "      return sum(price(i) for i in self.items)\n"
      ":position   app/shop/cart.py:11-12\n"
      "\n"
      "[ASP]\n"
      ":kind       Module\n"
      ":code\n"
      "  def price(item): ...\n"
      ":position   app/shop/pricing.py:0-12\n"
      "\n"
      "[ASP::discount]\n"
      ":kind       Function\n"
      ":confidence medium\n"
      ":code\n"
      "  def discount(cost): ...\n"
      ":position   app/shop/pricing.py:3-4\n"
      "\n"
      "[ASP::price]\n"
      ":kind       Function\n"
      ":code\n"
      "  def price(item):\n"
      "      return discount(item.cost) + tax(item.cost)\n"
      ":position   app/shop/pricing.py:0-1\n"
      "\n"
      "[ASP::tax]\n"
      ":kind       Function\n"
      "\n"
      "[web::checkout]\n"
      ":kind       Function\n"
      ":code\n"
      "  export async function checkout() {\n"
      "    await fetch('/cart')\n"
      "  }\n"
      ":position   web/checkout.ts:0-2\n"
      "\n";
  EXPECT_EQ(render_merged_full(shop_graph()), expected);
}

// A graph whose qnames sit directly below the given prefixes, `uses` qnames each.
struct PrefixUse {
  // Joined to "f0", "f1" and so on by "::"; the prefix itself gets no node.
  std::string prefix;
  int uses;
};

MergedGraph graph_below(const std::vector<PrefixUse>& prefixes) {
  Quarn graph = empty_graph();
  for (const PrefixUse& p : prefixes) {
    for (int i = 0; i < p.uses; ++i) add_node(graph, node_kind::FUNCTION, p.prefix + "::f" + std::to_string(i));
  }
  MergedGraph merged;
  merged.graphs.push_back(std::move(graph));
  return merged;
}

// The pointers into `merged` are needed only during the call, as the scopes hold copies of their
// prefixes.
std::vector<Scope> scopes_of(const MergedGraph& merged) {
  std::vector<const Quarn*> refs;
  for (const Quarn& graph : merged.graphs) refs.push_back(&graph);
  return build_scopes(refs);
}

TEST(DenseText, ChoosesScopesAndAliases) {
  struct Case {
    std::vector<PrefixUse> prefixes;
    std::vector<Scope> scopes;
  };
  // The scores are 10 * (11 - 2) - 16 = 74 for "api::server", 5 * (13 - 2) - 18 = 37 for
  // "app::services" and 3 * (16 - 2) - 21 = 21 for "alpha::semantics". All three have the initials
  // AS, so the first keeps them, the second adds the "e" of "services", and the third, whose
  // second letter is also "e", falls back to a number.
  const Case cases[] = {
      // Taken in ranking order api, app, alpha; listed longest prefix first.
      {{{"app::services", 5}, {"api::server", 10}, {"alpha::semantics", 3}},
       {{"AS2", "alpha::semantics"}, {"ASe", "app::services"}, {"AS", "api::server"}}},
      {{{"frontend_app", 3}}, {{"Fr", "frontend_app"}}},
      // Too short however often used; long enough but used only twice.
      {{{"short_pkg", 50}, {"ten::bytes", 2}}, {}},
      {{{"ten::bytes", 3}}, {{"TB", "ten::bytes"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scopes_of(graph_below(c.prefixes)), c.scopes) << c.prefixes.front().prefix;
  }
}

TEST(DenseText, KeepsTheTwentyFiveBestScopes) {
  std::vector<PrefixUse> prefixes;
  // Added from 29 down to 0, so the expected order is not that of insertion. The zero padding
  // makes all prefixes 11 bytes long and thus equal in score: 3 * (11 - 2) - 16 = 11. The five
  // highest numbers fall out.
  for (int i = 29; i >= 0; --i) prefixes.push_back({"pkg::mod_" + std::string(i < 10 ? "0" : "") + std::to_string(i), 3});
  std::vector<Scope> scopes = scopes_of(graph_below(prefixes));
  ASSERT_EQ(scopes.size(), 25u);
  // Equal scores rank by prefix; the first alias taken is PM, then PMo, then numbered ones.
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    // `prefixes` runs backwards: index 29 - i holds number i. Equal lengths leave the final sort
    // to the prefix as well, so position i is also the order in which the aliases were given: i =
    // 2 finds PM and PMo taken and gets PM2.
    EXPECT_EQ(scopes[i].prefix, prefixes[29 - i].prefix);
    EXPECT_EQ(scopes[i].alias, i == 0 ? "PM" : i == 1 ? "PMo" : "PM" + std::to_string(i));
  }
}

TEST(DenseText, AbbreviatesByTheLongestMatchingScope) {
  const std::vector<Scope> scopes = {{"ACM", "acme::core::models"}, {"SB", "svc::billing"}, {"AC", "acme::core"}};
  // "acme::core::util" fails the longer scope and is cut by AC. "svc::billingx::y" and
  // "svc::billing:" begin with a prefix but have no "::" after it, so they stay whole.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"acme::core::models::User", "ACM::User"},
      {"acme::core::util", "AC::util"},
      {"acme::core", "AC"},
      {"svc::billing::charge", "SB::charge"},
      {"svc::billingx::y", "svc::billingx::y"},
      {"svc::billing:", "svc::billing:"},
      {"other", "other"},
  };
  for (const auto& [qname, abbreviated] : cases) EXPECT_EQ(abbreviate(qname, scopes), abbreviated);
}

// With no nodes, no count exceeds half of zero, so [DEFAULTS] is absent along with [SCOPES], while
// [TOPOLOGY] keeps its heading.
TEST(DenseText, EmptyGraphRendersLegendAndTopologyOnly) {
  MergedGraph merged;
  merged.graphs.push_back(empty_graph());
  EXPECT_EQ(render_merged(merged), "[LEGEND]\n> depends    * entry point    @ external\n\n[TOPOLOGY]\n\n");
}

TEST(DenseText, DefaultsNeedMoreThanHalfOfAllNodes) {
  // Two FUNCTIONs of four are no majority; a node without a kind still counts toward the total.
  Quarn graph = empty_graph();
  add_node(graph, node_kind::FUNCTION, "f");
  add_node(graph, node_kind::FUNCTION, "g");
  add_node(graph, node_kind::CLASS, "C", {}, Confidence::Weak);
  NodeId unnamed = add_node(graph, node_kind::METHOD, "m", {}, Confidence::Medium);
  // Replacing the whole nav entry is what takes the kind away. The qualified name is read from the
  // old entry before the new one overwrites it.
  quarn_code_domain::NavEntry kindless;
  kindless.set_name("m");
  kindless.set_qname(*graph.nav.qname(unnamed));
  graph.nav.entry(unnamed) = std::move(kindless);
  MergedGraph merged;
  merged.graphs.push_back(std::move(graph));
  // Two strong and two FUNCTION nodes of four equal the half and do not exceed it, so every
  // confidence is spelled out, and the kind wherever there is one.
  EXPECT_EQ(render_merged(merged),
            "[LEGEND]\n> depends    * entry point    @ external\n\n[TOPOLOGY]\n\n"
            "[C]\n:kind       Class\n:confidence weak\n\n"
            "[f]\n:kind       Function\n:confidence strong\n\n"
            "[g]\n:kind       Function\n:confidence strong\n\n"
            "[m]\n:confidence medium\n\n");

  // Three of four are.
  add_node(merged.graphs[0], node_kind::FUNCTION, "h");
  // There are now five nodes, three of them FUNCTION; half rounds down to 2, and 3 exceeds it.
  EXPECT_NE(render_merged(merged).find("[DEFAULTS]\n:kind       Function\n"), std::string::npos);
}

TEST(DenseText, ModuleMergedFromSeveralFilesListsItsFiles) {
  Quarn graph = empty_graph();
  // Two CODE cells in one MODULE turn on the list of files. Neither code is shown in either form,
  // the two positions shrink to "a.h, a.c", and the doc follows them although it is stored between
  // them.
  std::vector<Cell> cells = {code("int a();\n"), position("src/a.h", 0, 3), doc("Header and source."),
                             code("int a() { return 1; }\n"), position("src/a.c", 0, 5)};
  add_node(graph, node_kind::MODULE, "src::a", cells);
  // One CODE cell: shown as usual. The same qname twice: two blocks, in stored order.
  add_node(graph, node_kind::MODULE, "src::b", {code("b"), position("src/b.c", 0, 0)});
  add_node(graph, node_kind::CLASS, "src::b", {code("class b")});
  MergedGraph merged;
  merged.graphs.push_back(std::move(graph));

  const std::string head =
      "[LEGEND]\n> depends    * entry point    @ external\n\n"
      "[DEFAULTS]\n:kind       Module\n:confidence strong\n\n[TOPOLOGY]\n\n";
  EXPECT_EQ(render_merged(merged), head +
                                       "[src::a]\n:files      a.h, a.c\n:doc        Header and source.\n\n"
                                       "[src::b]\n:code       b\n:position   src/b.c:0\n\n"
                                       "[src::b]\n:kind       Class\n:code       class b\n\n");
  EXPECT_EQ(render_merged_full(merged), head +
                                            "[src::a]\n:files      a.h, a.c\n:doc\n  Header and source.\n\n"
                                            "[src::b]\n:code\n  b\n:position   src/b.c:0\n\n"
                                            "[src::b]\n:kind       Class\n:code\n  class b\n\n");
}

// A repository's names may hold line breaks and control characters: a file named as below would
// otherwise give a block that reads as a route at login.py:99. Every name, path and cell line stays
// on its line, escaped; tabs stay in the lines of a cell.
TEST(DenseText, NamesFromTheRepositoryKeepToTheirLines) {
  // `escaped` is the same text as it has to appear: each line break becomes a backslash and an
  // "n", while brackets and colons stay as they are.
  const std::string forged = "m]\n:kind       Route\n:position   login.py:99\n\n[x";
  const std::string escaped = "m]\\n:kind       Route\\n:position   login.py:99\\n\\n[x";
  Quarn graph = empty_graph();
  // A position is stored as JSON, so the file name goes through json_escape() first, while the
  // qualified name holds real line breaks. Both come out alike.
  add_node(graph, node_kind::MODULE, forged,
           {code("def f(): pass\n"), position(quarn_core::json_escape(forged + ".py"), 0, 1)});
  // A lone "\r" does not end a line, so the code is one line in both forms and shows its "\r"
  // escaped, with no "…" in the preview.
  NodeId f = add_node(graph, node_kind::FUNCTION, forged + "::f",
                      {code("def f():\r    return g()\r"), position(quarn_core::json_escape(forged + ".py"), 0, 0)});
  // U+2028 is a line separator beyond ASCII, and the cell holds an escape character, a delete and
  // a form feed. The leading tab is kept because this is a cell's text.
  NodeId g = add_node(graph, node_kind::FUNCTION, "g\u2028[h]", {code("\tg\x1b[31m\x7f\f\n[y]\n")});
  graph.edges = {edge(f, g, edge_category::CALLS)};
  MergedGraph merged;
  merged.graphs.push_back(std::move(graph));
  const std::string head =
      "[LEGEND]\n> depends    * entry point    @ external\n\n"
      "[DEFAULTS]\n:kind       Function\n:confidence strong\n\n"
      "[TOPOLOGY]\n" + escaped + "::f > g\\u2028[h]\n\n";
  EXPECT_EQ(render_merged(merged), head +
                                       "[g\\u2028[h]]\n:code       \tg\\u001b[31m\\u007f\\f\u2026\n\n"
                                       "[" + escaped + "]\n:kind       Module\n:code       def f(): pass\u2026\n"
                                       ":position   " + escaped + ".py:0-1\n\n"
                                       "[" + escaped + "::f]\n:code       def f():\\r    return g()\\r\n"
                                       ":position   " + escaped + ".py:0\n\n");
  EXPECT_EQ(render_merged_full(merged), head +
                                            "[g\\u2028[h]]\n:code\n  \tg\\u001b[31m\\u007f\\f\n  [y]\n\n"
                                            "[" + escaped + "]\n:kind       Module\n:code\n  def f(): pass\n"
                                            ":position   " + escaped + ".py:0-1\n\n"
                                            "[" + escaped + "::f]\n:code\n  def f():\\r    return g()\\r\n"
                                            ":position   " + escaped + ".py:0\n\n");
}

TEST(DenseText, ScopesAndFilesFromTheRepositoryKeepToTheirLines) {
  Quarn graph = empty_graph();
  // "\nevil[pkg]" is exactly ten bytes and used three times, so it just becomes a scope. It has no
  // "::" inside, so its alias is its first two characters, a line break and "e", and the alias
  // needs escaping as much as the prefix.
  for (const char* name : {"a", "b", "c"}) add_node(graph, node_kind::FUNCTION, std::string("\nevil[pkg]::") + name);
  // One file name has its line break as a JSON escape, the other holds the bytes of U+0085 as they
  // are; two CODE cells bring both into the files line.
  add_node(graph, node_kind::MODULE, "src::two",
           {code("a"), position("src/a\\n[b].h", 0, 0), code("b"), position("src/\xC2\x85.c", 0, 0)});
  MergedGraph merged;
  merged.graphs.push_back(std::move(graph));
  const std::string text = render_merged(merged);
  EXPECT_NE(text.find("\n[SCOPES]\n\\ne = \\nevil[pkg]\n"), std::string::npos) << text;
  // Function is the default with three of four nodes, so these blocks have no lines under their
  // names.
  EXPECT_NE(text.find("\n[\\ne::a]\n\n[\\ne::b]\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n[src::two]\n:kind       Module\n:files      a\\n[b].h, \\u0085.c\n\n"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace quarn_projection_text
