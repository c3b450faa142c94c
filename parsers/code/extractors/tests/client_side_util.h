#pragma once
// Reading the output of the React, Vue and Angular extractors in tests: each node as "KIND qname",
// after checking how it was made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::testing {

// "KIND qname" for every node, in node order. Every node is Medium, recorded, and its identity made
// from its recorded kind and qname in kRepo; a route is named by its qname, has no parent and one
// ROUTE_METHOD text cell "GET"; every other node hangs under kFile, without cells.
inline std::vector<std::string> client_side_nodes(const NodesOut& out) {
  namespace node_kind = quarn_code_domain::node_kind;
  std::vector<std::string> found;
  for (const Node& node : out.nodes) {
    const quarn_code_domain::NavEntry* entry = recorded(out.nav, node.id);
    if (entry == nullptr) continue;
    const std::string& name = *entry->name();
    const std::string& qname = *entry->qname();
    const NodeKindId kind = *entry->kind();
    SCOPED_TRACE(qname);
    EXPECT_EQ(node.id, NodeId::from_parts("code", kRepo, kind, qname));
    EXPECT_EQ(node.repo, kRepo);
    EXPECT_EQ(node.confidence, Confidence::Medium);
    if (kind == node_kind::ROUTE) {
      EXPECT_EQ(name, qname);
      EXPECT_FALSE(entry->parent().has_value());
      EXPECT_EQ(node.cells, std::vector<Cell>{Cell::text(quarn_code_domain::cell_type::ROUTE_METHOD, "GET")});
    } else {
      EXPECT_EQ(entry->parent(), kFile);
      EXPECT_TRUE(qname.ends_with("::" + name));
      EXPECT_TRUE(node.cells.empty());
    }
    found.push_back(std::string(node_kind::name(kind)) + " " + qname);
  }
  return found;
}

}  // namespace quarn_code_extractors::testing
