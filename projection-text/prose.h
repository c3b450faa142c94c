#pragma once
// Prose: one short readable block per node (kind, qualified name, one-based source span, and up to
// three lines of its documentation or code).

#include <string>

#include "graph/graph.h"

namespace quarn_projection_text {

// Every node of every graph, graph by graph in stored order.
std::string render_prose(const quarn_graph::MergedGraph& merged);

}  // namespace quarn_projection_text
