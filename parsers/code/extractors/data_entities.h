#pragma once
// Stored entities a code file reads or writes: SQL tables named in statements and ORM table
// attributes, document collections and key-value tables of NoSQL stores, and node labels of graph
// queries. Each becomes one DATA_ENTITY node "data_entity:{sql|nosql|graph}:{name}", reached from
// the file by an ACCESSES_DATA edge; the qname holds no file, so every file naming a table reaches
// the same node.

#include <string_view>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::data_entities {

NodesEdgesOut extract_data_entity_nodes(std::string_view text, NodeId file_id, RepoId repo);

}  // namespace quarn_code_extractors::data_entities
