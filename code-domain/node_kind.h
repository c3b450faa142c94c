/*
 * Gives each node kind a fixed number and, through one table, the text that name() returns for it.
 * The constants and the table state the same ids twice, and a static_assert checks the table while
 * compiling, so a kind is added in both places at once. Everything here is constexpr, so the ids
 * and names can be used in constant expressions and need no set-up at run time.
 */
#pragma once
// Node kinds: the number a node is recorded with in CodeNav::kinds and hashed into its NodeId.
// Stored and cached graphs hold the numbers; the names are for people and JSON answers.

#include <cstdint>
#include <string_view>

#include "code-domain/vocabulary.h"
#include "core/ids.h"

namespace quarn_code_domain {

using quarn_core::NodeKindId;

namespace node_kind {

// Ids start at 1, which leaves 0 free to mean no known kind. Since the numbers outlive a run in
// stored graphs and feed the NodeId hash, changing or reusing one would give old data another
// meaning and nodes other ids.
inline constexpr NodeKindId MODULE = 1;
inline constexpr NodeKindId CLASS = 2;
inline constexpr NodeKindId FUNCTION = 3;
inline constexpr NodeKindId METHOD = 4;
inline constexpr NodeKindId ROUTE = 5;
inline constexpr NodeKindId PACKAGE = 6;
inline constexpr NodeKindId INTERFACE = 7;
inline constexpr NodeKindId STRUCT = 8;
inline constexpr NodeKindId ENDPOINT = 9;
inline constexpr NodeKindId ENUM = 10;
// Ids 11 to 22 run in pairs, the receiving side first and the sending side second, such as 13 for
// the consumer and 14 for the producer of a queue.
inline constexpr NodeKindId GRPC_SERVICE = 11;
inline constexpr NodeKindId GRPC_CLIENT = 12;
inline constexpr NodeKindId QUEUE_CONSUMER = 13;
inline constexpr NodeKindId QUEUE_PRODUCER = 14;
inline constexpr NodeKindId GRAPHQL_RESOLVER = 15;
inline constexpr NodeKindId GRAPHQL_OPERATION = 16;
inline constexpr NodeKindId WS_HANDLER = 17;
inline constexpr NodeKindId WS_CLIENT = 18;
inline constexpr NodeKindId EVENT_HANDLER = 19;
inline constexpr NodeKindId EVENT_EMITTER = 20;
inline constexpr NodeKindId CLI_COMMAND = 21;
inline constexpr NodeKindId CLI_INVOCATION = 22;
inline constexpr NodeKindId DATABASE = 23;
inline constexpr NodeKindId CACHE = 24;
inline constexpr NodeKindId BLOB_STORE = 25;
inline constexpr NodeKindId SEARCH_INDEX = 26;
inline constexpr NodeKindId EMAIL_SERVICE = 27;
inline constexpr NodeKindId COMPONENT = 28;
inline constexpr NodeKindId HOOK = 29;
inline constexpr NodeKindId SERVICE = 30;
inline constexpr NodeKindId DIRECTIVE = 31;
inline constexpr NodeKindId PIPE = 32;
inline constexpr NodeKindId GUARD = 33;
inline constexpr NodeKindId COMPOSABLE = 34;
inline constexpr NodeKindId ATTRIBUTE = 35;
inline constexpr NodeKindId DATA_ENTITY = 36;
inline constexpr NodeKindId CRON_JOB = 37;
inline constexpr NodeKindId CONFIG_KEY = 38;
inline constexpr NodeKindId INFRA_RESOURCE = 39;
inline constexpr NodeKindId PACKAGE_DEP = 40;
inline constexpr NodeKindId REGION = 41;
inline constexpr NodeKindId DOC_SECTION = 42;
inline constexpr NodeKindId STATE_VAR = 43;
// The highest id in use. A new kind takes 45, raises the table size to 45 and adds its row at the
// end, leaving the ids before it as they are.
inline constexpr NodeKindId DOC_SPACE = 44;

// Rows stand in id order, so the row at index i holds id i + 1: CLASS, id 2, is at index 1. Each
// text repeats the spelling of its constant.
inline constexpr VocabularyTable<44> table = {{
    {MODULE, "MODULE"},
    {CLASS, "CLASS"},
    {FUNCTION, "FUNCTION"},
    {METHOD, "METHOD"},
    {ROUTE, "ROUTE"},
    {PACKAGE, "PACKAGE"},
    {INTERFACE, "INTERFACE"},
    {STRUCT, "STRUCT"},
    {ENDPOINT, "ENDPOINT"},
    {ENUM, "ENUM"},
    {GRPC_SERVICE, "GRPC_SERVICE"},
    {GRPC_CLIENT, "GRPC_CLIENT"},
    {QUEUE_CONSUMER, "QUEUE_CONSUMER"},
    {QUEUE_PRODUCER, "QUEUE_PRODUCER"},
    {GRAPHQL_RESOLVER, "GRAPHQL_RESOLVER"},
    {GRAPHQL_OPERATION, "GRAPHQL_OPERATION"},
    {WS_HANDLER, "WS_HANDLER"},
    {WS_CLIENT, "WS_CLIENT"},
    {EVENT_HANDLER, "EVENT_HANDLER"},
    {EVENT_EMITTER, "EVENT_EMITTER"},
    {CLI_COMMAND, "CLI_COMMAND"},
    {CLI_INVOCATION, "CLI_INVOCATION"},
    {DATABASE, "DATABASE"},
    {CACHE, "CACHE"},
    {BLOB_STORE, "BLOB_STORE"},
    {SEARCH_INDEX, "SEARCH_INDEX"},
    {EMAIL_SERVICE, "EMAIL_SERVICE"},
    {COMPONENT, "COMPONENT"},
    {HOOK, "HOOK"},
    {SERVICE, "SERVICE"},
    {DIRECTIVE, "DIRECTIVE"},
    {PIPE, "PIPE"},
    {GUARD, "GUARD"},
    {COMPOSABLE, "COMPOSABLE"},
    {ATTRIBUTE, "ATTRIBUTE"},
    {DATA_ENTITY, "DATA_ENTITY"},
    {CRON_JOB, "CRON_JOB"},
    {CONFIG_KEY, "CONFIG_KEY"},
    {INFRA_RESOURCE, "INFRA_RESOURCE"},
    {PACKAGE_DEP, "PACKAGE_DEP"},
    {REGION, "REGION"},
    {DOC_SECTION, "DOC_SECTION"},
    {STATE_VAR, "STATE_VAR"},
    {DOC_SPACE, "DOC_SPACE"},
}};
// A row left out, doubled or moved breaks the run of ids and stops the build of whatever includes
// this header.
static_assert(ids_run_from_one(table));

// The name of `id`; "UNKNOWN" for 0 and every id past the table. Returns a constant, never allocates.
constexpr std::string_view name(std::uint32_t id) { return vocabulary_name(table, id); }

}  // namespace node_kind

}  // namespace quarn_code_domain
