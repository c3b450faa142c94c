#pragma once
// The PyGraph class: a Python object owning one merged graph, which no method changes.

#include "graph/graph.h"
#include "py/binding.h"

namespace quarn_py {

// The PyGraph type object, made on first use and kept for the life of the process (a borrowed
// reference); null with a Python error set when it cannot be made.
PyObject* graph_type();

// A new PyGraph owning `graph`.
PyRef wrap_graph(quarn_graph::MergedGraph graph);

}  // namespace quarn_py
