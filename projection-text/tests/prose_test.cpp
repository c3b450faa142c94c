#include "projection-text/prose.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quarn_projection_text
