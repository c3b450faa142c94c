#pragma once
// GraphQL servers and clients. Resolvers (GRAPHQL_RESOLVER "graphql_resolver:{name}") are named by
// the framework markers a file holds (resolver decorators, schema type blocks, schema base classes),
// by the fields listed in its "type Query {" / "type Mutation {" / "type Subscription {" blocks and
// by the methods declared under its @Query( / @Mutation( / @Subscription( / @ResolveField(
// decorators. Operations (GRAPHQL_OPERATION "graphql_op:{name}") are named by the documents of its
// gql templates (Strong) and, on lines that call a GraphQL client, by the file's first document or
// the client call (Medium). Names are compared loosely across files and repositories, so a generic
// name links widely.

#include <optional>
#include <string_view>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::graphql {

NodesOut extract_graphql_resolver_nodes(std::string_view text, NodeId file_id, RepoId repo);
NodesOut extract_graphql_operation_nodes(std::string_view text, NodeId file_id, RepoId repo);

// The name a document gives its operation: after leading white space, "query ", "mutation " or
// "subscription " (one blank) and then the word (Unicode letters, digits and '_') that follows
// right away; none for any other start, a shorthand query or an empty word.
std::optional<std::string_view> extract_operation_from_body(std::string_view text);

}  // namespace quarn_code_extractors::graphql
