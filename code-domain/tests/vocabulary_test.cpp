/*
 * Pins the names and ids of the node kinds, edge categories and cell types. One test lists each
 * table in full, and the other looks names up by id, inside and outside the tables. An id is a
 * position counted from 1, so a name inserted or moved would shift the ids behind it, and the long
 * strings make such a change show.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"

namespace quarn_code_domain {
namespace {

// Checks the ids while it joins the names with single blanks. EXPECT is used because gtest's
// ASSERT macros return without a value and so do not fit a function that returns a string.
template <std::size_t N>
std::string listed_names(const VocabularyTable<N>& table) {
  std::string names;
  for (std::size_t i = 0; i < N; ++i) {
    EXPECT_EQ(table[i].id, i + 1);
    names += (i ? " " : "") + std::string(table[i].name);
  }
  return names;
}

TEST(Vocabulary, TablesListEveryNameInIdOrder) {
  EXPECT_EQ(node_kind::table.size(), 44u);
  EXPECT_EQ(listed_names(node_kind::table),
            "MODULE CLASS FUNCTION METHOD ROUTE PACKAGE INTERFACE STRUCT ENDPOINT ENUM GRPC_SERVICE GRPC_CLIENT "
            "QUEUE_CONSUMER QUEUE_PRODUCER GRAPHQL_RESOLVER GRAPHQL_OPERATION WS_HANDLER WS_CLIENT EVENT_HANDLER "
            "EVENT_EMITTER CLI_COMMAND CLI_INVOCATION DATABASE CACHE BLOB_STORE SEARCH_INDEX EMAIL_SERVICE COMPONENT "
            "HOOK SERVICE DIRECTIVE PIPE GUARD COMPOSABLE ATTRIBUTE DATA_ENTITY CRON_JOB CONFIG_KEY INFRA_RESOURCE "
            "PACKAGE_DEP REGION DOC_SECTION STATE_VAR DOC_SPACE");
  EXPECT_EQ(edge_category::table.size(), 32u);
  EXPECT_EQ(listed_names(edge_category::table),
            "DEFINES CONTAINS IMPORTS CALLS USES DOCUMENTS TESTS INJECTS HANDLED_BY HTTP_CALLS GRPC_CALLS QUEUE_FLOWS "
            "GRAPHQL_CALLS WS_CONNECTS EVENT_FLOWS SHARES_SCHEMA CLI_INVOKES ACCESSES_DATA HAS_ATTRIBUTE "
            "INHERITS_FROM RETURNS_TYPE SHARES_DATA_ENTITY SCHEDULES SHARES_CRON_SCHEDULE READS_CONFIG "
            "DEFINES_CONFIG SHARES_CONFIG INFRA_REFERENCES SHARES_INFRA_REF DEPENDS_ON SHARES_DEPENDENCY IMPLEMENTS");
  EXPECT_EQ(cell_type::table.size(), 16u);
  EXPECT_EQ(listed_names(cell_type::table),
            "CODE DOC POSITION INTENT ROUTE_METHOD ENDPOINT_HIT TEST ATTN FAIL CONSTRAINT DECISION ENV CONV VECTOR "
            "ORIGIN IMPORTS");
}

// Tries both sides of each table's end: 32 is the last edge category and 33 names only a node
// kind, while 44 is the last kind and 45 is unknown in both.
TEST(Vocabulary, NameLookupAnswersUnknownOutsideTheTable) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::uint32_t id;
    std::string_view kind;
    std::string_view category;
  } cases[] = {
      {0, "UNKNOWN", "UNKNOWN"},   {1, "MODULE", "DEFINES"},      {4, "METHOD", "CALLS"},
      {32, "PIPE", "IMPLEMENTS"}, {33, "GUARD", "UNKNOWN"}, {44, "DOC_SPACE", "UNKNOWN"},
      {45, "UNKNOWN", "UNKNOWN"},  {kMax, "UNKNOWN", "UNKNOWN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_kind::name(c.id), c.kind) << c.id;
    EXPECT_EQ(edge_category::name(c.id), c.category) << c.id;
  }
  static_assert(node_kind::name(node_kind::ENDPOINT) == "ENDPOINT");
  // IMPORTS is a name in two tables with different ids, so an id means nothing without its table.
  static_assert(cell_type::IMPORTS == 16 && edge_category::IMPORTS == 3);
}

}  // namespace
}  // namespace quarn_code_domain
