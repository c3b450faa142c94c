#pragma once
// Prose: one short readable block per node (kind, qualified name, one-based source span, and up to
// three lines of its documentation or code), every text from the repository line-escaped
// (quarn_core::append_line_escaped, tabs kept in the lines of code) so that it keeps to its line.

#include <string>

#include "graph/graph.h"

namespace quarn_projection_text {

// Every node of every graph, graph by graph in stored order.
std::string render_prose(const quarn_graph::MergedGraph& merged);

}  // namespace quarn_projection_text
