#pragma once
// The stores a code file talks to, recognised by the client libraries and calls it names: databases,
// caches, blob stores, search indexes and e-mail services. Each store is one node "data_source:{label}"
// of its category's kind, reached from the file by an ACCESSES_DATA edge; every file of a repository
// that uses a store reaches the same node.

#include <string_view>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::data_sources {

NodesEdgesOut extract_data_source_nodes(std::string_view text, NodeId file_id, RepoId repo);

}  // namespace quarn_code_extractors::data_sources
