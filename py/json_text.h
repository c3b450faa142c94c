#pragma once
// The hand-built JSON texts of the module: the node list of a single-file parse and the node and edge
// lists of a merged graph. Each is one compact array, records in stored order. Names, qualified names
// and paths are escaped with backslash, double quote, line feed, carriage return and tab behind a
// backslash and every other character below U+0020 as \u00xx; all else, non-ASCII included, unchanged.

#include <string>

#include "code-domain/file_parse.h"
#include "graph/graph.h"

namespace quarn_py {

// [{"id","kind","name","qname","confidence"}] per node of the parse, in its node order.
std::string file_parse_json(const quarn_code_domain::FileParse& parse);

// nodes_json: per node of every graph, the record above plus "path", "start_line" and "end_line"
// (one-based) from its POSITION cell, or null for all three.
std::string nodes_json(const quarn_graph::MergedGraph& merged);

// edges_json: {"from","to","category"} per edge of every graph, then per cross edge.
std::string edges_json(const quarn_graph::MergedGraph& merged);

}  // namespace quarn_py
