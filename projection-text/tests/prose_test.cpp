#include "projection-text/prose.h"

#include <gtest/gtest.h>

#include "core/json.h"
#include "projection-text/tests/graph_fixture.h"

namespace quarn_projection_text {
namespace {

using namespace testing;

TEST(Prose, WritesHeaderAndUpToThreeBodyLinesPerNode) {
  Quarn billing = empty_graph();
  add_node(billing, node_kind::FUNCTION, "svc::billing::charge",
           {code("def charge(amount):\n    pass\n"), position("svc/billing.py", 3, 9),
            doc("Charges a card.\n\nNever twice.")});
  add_node(billing, node_kind::CLASS, "svc::billing::Ledger",
           {code("class Ledger:  \n    rows = []\t\n\n    def add(self): ...\n    def drop(self): ...\n"),
            position("svc/billing.py", 12, 12)});
  // A node the graph knows nothing about; a JSON doc is no body; a position without rows is none.
  billing.nodes.push_back(Node{NodeId{7}, billing.repo, Confidence::Strong, {}});
  add_node(billing, node_kind::MODULE, "svc::config",
           {Cell::json(cell_type::DOC, "{}"), Cell::json(cell_type::POSITION, "{\"file\":\"svc/config.py\"}")});

  Quarn web = empty_graph("file:///web");
  add_node(web, node_kind::GRAPHQL_RESOLVER, "web::user", {code("resolve user")});

  MergedGraph merged;
  merged.graphs.push_back(std::move(billing));
  merged.graphs.push_back(std::move(web));
  EXPECT_EQ(render_prose(merged),
            "FUNCTION svc::billing::charge [svc/billing.py:4-10]\n"
            "    Charges a card.\n"
            "    \n"
            "    Never twice.\n"
            "\n"
            "CLASS svc::billing::Ledger [svc/billing.py:13-13]\n"
            "    class Ledger:\n"
            "        rows = []\n"
            "    \n"
            "\n"
            "NODE \n"
            "\n"
            "MODULE svc::config\n"
            "\n"
            "GRAPHQL_RESOLVER web::user\n"
            "    resolve user\n"
            "\n");
}

// A name or path holding line breaks and control characters stays in its header, escaped, and a body
// line keeps to its line: nothing reads as a header of its own.
TEST(Prose, NamesAndLinesFromTheRepositoryKeepToTheirLines) {
  const std::string forged = "m\n\nFUNCTION login [login.py:99-99]\n";
  Quarn graph = empty_graph();
  add_node(graph, node_kind::FUNCTION, forged + "::f",
           {code("def f():\r    pass\r"), position(quarn_core::json_escape(forged + ".py"), 0, 1),
            doc("Says \x1b[2Jhi.\t\n\tThen\xE2\x80\xA9" "FUNCTION x\n")});
  MergedGraph merged;
  merged.graphs.push_back(std::move(graph));
  EXPECT_EQ(render_prose(merged),
            "FUNCTION m\\n\\nFUNCTION login [login.py:99-99]\\n::f [m\\n\\nFUNCTION login [login.py:99-99]\\n.py:1-2]\n"
            "    Says \\u001b[2Jhi.\n"
            "    \tThen\\u2029FUNCTION x\n"
            "\n");
}

}  // namespace
}  // namespace quarn_projection_text
