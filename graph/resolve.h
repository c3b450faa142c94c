#pragma once
// Turning the call sites and named references that the front ends left open into edges, through the
// graph's symbol table. What finds no target is kept in the graph's `calls` and `unresolved` lists.

#include <vector>

#include "graph/graph.h"
#include "graph/merge.h"

namespace quarn_graph {

// One Strong CALLS edge per call site that resolves; every other one moves into `graph.calls`;
// both in the order of `calls`. Needs the complete symbol table, import bindings included.
void resolve_calls(Quarn& graph, CallSites calls);

// One Strong edge of the reference's own category per reference that resolves; every other one moves
// into `graph.unresolved`; both in the order of `refs`. `names` is the graph's index.
void resolve_refs(Quarn& graph, std::vector<UnresolvedRef> refs, const GlobalNames& names);

}  // namespace quarn_graph
