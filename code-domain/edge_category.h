/*
 * Gives each edge category a fixed number and a printable name. Code that makes edges uses the
 * constants; `table` pairs each constant with its name in number order, and name() looks a number
 * up there. The constants, the rows and the table's size have to change together.
 */
#pragma once
// Edge categories: the number in an Edge's category and an UnresolvedRef's category.
// Stored and cached graphs hold the numbers; the names are for people and JSON answers.

#include <cstdint>
#include <string_view>

#include "code-domain/vocabulary.h"

namespace quarn_code_domain {

using EdgeCategoryId = std::uint32_t;

namespace edge_category {

// Numbers already in stored graphs must keep their meaning: if CALLS moved from 4 to another
// number, old edges holding 4 would be read as something else. A new category therefore goes at
// the end, with 33 next. Zero is left out because it is the default of UnresolvedRef's category.
inline constexpr EdgeCategoryId DEFINES = 1;
inline constexpr EdgeCategoryId CONTAINS = 2;
inline constexpr EdgeCategoryId IMPORTS = 3;
// push_client_endpoint also uses this one for the edge from a caller to an ENDPOINT node, not
// HTTP_CALLS.
inline constexpr EdgeCategoryId CALLS = 4;
inline constexpr EdgeCategoryId USES = 5;
inline constexpr EdgeCategoryId DOCUMENTS = 6;
inline constexpr EdgeCategoryId TESTS = 7;
inline constexpr EdgeCategoryId INJECTS = 8;
inline constexpr EdgeCategoryId HANDLED_BY = 9;
inline constexpr EdgeCategoryId HTTP_CALLS = 10;
inline constexpr EdgeCategoryId GRPC_CALLS = 11;
inline constexpr EdgeCategoryId QUEUE_FLOWS = 12;
inline constexpr EdgeCategoryId GRAPHQL_CALLS = 13;
inline constexpr EdgeCategoryId WS_CONNECTS = 14;
inline constexpr EdgeCategoryId EVENT_FLOWS = 15;
inline constexpr EdgeCategoryId SHARES_SCHEMA = 16;
inline constexpr EdgeCategoryId CLI_INVOKES = 17;
inline constexpr EdgeCategoryId ACCESSES_DATA = 18;
inline constexpr EdgeCategoryId HAS_ATTRIBUTE = 19;
inline constexpr EdgeCategoryId INHERITS_FROM = 20;
inline constexpr EdgeCategoryId RETURNS_TYPE = 21;
inline constexpr EdgeCategoryId SHARES_DATA_ENTITY = 22;
inline constexpr EdgeCategoryId SCHEDULES = 23;
inline constexpr EdgeCategoryId SHARES_CRON_SCHEDULE = 24;
inline constexpr EdgeCategoryId READS_CONFIG = 25;
inline constexpr EdgeCategoryId DEFINES_CONFIG = 26;
inline constexpr EdgeCategoryId SHARES_CONFIG = 27;
inline constexpr EdgeCategoryId INFRA_REFERENCES = 28;
inline constexpr EdgeCategoryId SHARES_INFRA_REF = 29;
inline constexpr EdgeCategoryId DEPENDS_ON = 30;
inline constexpr EdgeCategoryId SHARES_DEPENDENCY = 31;
inline constexpr EdgeCategoryId IMPLEMENTS = 32;

// The row at index i holds id i + 1, so CALLS, number 4, is at index 3. Adding a category means a
// new constant, a row at the end and a size one larger.
inline constexpr VocabularyTable<32> table = {{
    {DEFINES, "DEFINES"},
    {CONTAINS, "CONTAINS"},
    {IMPORTS, "IMPORTS"},
    {CALLS, "CALLS"},
    {USES, "USES"},
    {DOCUMENTS, "DOCUMENTS"},
    {TESTS, "TESTS"},
    {INJECTS, "INJECTS"},
    {HANDLED_BY, "HANDLED_BY"},
    {HTTP_CALLS, "HTTP_CALLS"},
    {GRPC_CALLS, "GRPC_CALLS"},
    {QUEUE_FLOWS, "QUEUE_FLOWS"},
    {GRAPHQL_CALLS, "GRAPHQL_CALLS"},
    {WS_CONNECTS, "WS_CONNECTS"},
    {EVENT_FLOWS, "EVENT_FLOWS"},
    {SHARES_SCHEMA, "SHARES_SCHEMA"},
    {CLI_INVOKES, "CLI_INVOKES"},
    {ACCESSES_DATA, "ACCESSES_DATA"},
    {HAS_ATTRIBUTE, "HAS_ATTRIBUTE"},
    {INHERITS_FROM, "INHERITS_FROM"},
    {RETURNS_TYPE, "RETURNS_TYPE"},
    {SHARES_DATA_ENTITY, "SHARES_DATA_ENTITY"},
    {SCHEDULES, "SCHEDULES"},
    {SHARES_CRON_SCHEDULE, "SHARES_CRON_SCHEDULE"},
    {READS_CONFIG, "READS_CONFIG"},
    {DEFINES_CONFIG, "DEFINES_CONFIG"},
    {SHARES_CONFIG, "SHARES_CONFIG"},
    {INFRA_REFERENCES, "INFRA_REFERENCES"},
    {SHARES_INFRA_REF, "SHARES_INFRA_REF"},
    {DEPENDS_ON, "DEPENDS_ON"},
    {SHARES_DEPENDENCY, "SHARES_DEPENDENCY"},
    {IMPLEMENTS, "IMPLEMENTS"},
}};
// Checked while compiling, so a table that breaks the numbering stops the build instead of giving
// wrong names at run time.
static_assert(ids_run_from_one(table));

// The name of `id`; "UNKNOWN" for 0 and every id past the table. Returns a constant, never allocates.
constexpr std::string_view name(std::uint32_t id) { return vocabulary_name(table, id); }

}  // namespace edge_category

}  // namespace quarn_code_domain
