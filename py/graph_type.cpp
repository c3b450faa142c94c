/*
 * Exposes a MergedGraph to Python as the type quarn_py.PyGraph. A method reads its arguments
 * through Args, queries the graph its object holds and converts the answer to ints, lists of
 * tuples, text or JSON text, all inside call_guarded so that failures become Python exceptions.
 * wrap_graph moves a finished graph into a new object, and dealloc deletes it with that object.
 * Methods reach the graph through a const reference, so they share it without changing it. The
 * method table, slots and spec describe the type to the interpreter, which graph_type creates on
 * first use.
 */
#include "py/graph_type.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "answers/answers.h"
#include "answers/answers_json.h"
#include "core/memory.h"
#include "engine/language_registry.h"
#include "projection-text/dense_text.h"
#include "projection-text/prose.h"
#include "py/json_text.h"
#include "store/gmap_store.h"
#include "store/staleness.h"

namespace quarn_py {
namespace {

using quarn_core::NodeId;
using quarn_graph::MergedGraph;

// The interpreter allocates this as raw memory and runs no C++ constructor or destructor, so the
// graph is held by a plain pointer. The object owns it: wrap_graph stores it and dealloc deletes
// it. A member with a constructor of its own would need the same explicit handling.
struct GraphObject {
  PyObject_HEAD
  MergedGraph* graph;
};

// Dereferences without a null test. This relies on refuse_new, which keeps Python code from making
// an object that wrap_graph has not filled.
const MergedGraph& graph_of(PyObject* self) { return *reinterpret_cast<GraphObject*>(self)->graph; }

// Keeps order and duplicates as the caller gave them; whether an id exists in the graph is not
// checked here.
std::vector<NodeId> node_ids(const std::vector<std::uint64_t>& values) {
  std::vector<NodeId> ids;
  ids.reserve(values.size());
  for (std::uint64_t value : values) ids.push_back(NodeId{value});
  return ids;
}

// Bridges the answer functions, which report failure as a string in a Result, to Python's
// ValueError. raise_value_error does not return, so value() is reached only on success.
template <class T>
T value_or_raise(quarn_core::Result<T, std::string> result) {
  if (!result.ok()) raise_value_error(result.error());
  return std::move(result).value();
}

void save(const MergedGraph& graph, const std::string& dir, const char* function) {
  auto written = quarn_store::write_merged_sharded(graph, std::filesystem::path(dir));
  // The message contains dir in the file system's encoding, which need not be valid UTF-8.
  // raise_path_error decodes it the same way, where raise_value_error would replace the odd bytes.
  if (!written.ok()) raise_path_error(std::string(function) + "(" + dir + "): " + written.error().text());
}

// Counts, listings and lookups.

PyObject* node_count(PyObject* self, PyObject*) {
  return call_guarded([&] {
    std::uint64_t count = 0;
    for (const quarn_graph::Quarn& graph : graph_of(self).graphs) count += graph.nodes.size();
    return to_py(count);
  });
}

PyObject* edge_count(PyObject* self, PyObject*) {
  return call_guarded([&] {
    const MergedGraph& merged = graph_of(self);
    // Cross edges are stored beside the graphs and not inside them, so they are counted once here
    // and each graph's own edges are added. With 2 cross edges and graphs of 5 and 3 edges the
    // result is 10.
    std::uint64_t count = merged.cross_edges.size();
    for (const quarn_graph::Quarn& graph : merged.graphs) count += graph.edges.size();
    return to_py(count);
  });
}

PyObject* cross_edge_count(PyObject* self, PyObject*) {
  // The explicit type selects the integer overload of to_py. On platforms where size_t and
  // uint64_t are different types, a bare size() would be ambiguous between the integer and the
  // double overload.
  return call_guarded([&] { return to_py(std::uint64_t{graph_of(self).cross_edges.size()}); });
}

PyObject* nodes_json_method(PyObject* self, PyObject*) {
  return call_guarded([&] { return to_py(nodes_json(graph_of(self))); });
}

PyObject* edges_json_method(PyObject* self, PyObject*) {
  return call_guarded([&] { return to_py(edges_json(graph_of(self))); });
}

PyObject* neighbours(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("neighbours", {{"node_id", true}}, args, kwargs);
    // node_id is required, so the fallback is never used; 0 passed by a caller is looked up like
    // any other id.
    const NodeId from{a.u64(0, 0)};
    std::vector<std::pair<std::uint64_t, std::uint32_t>> found;
    // Goes through all edges on every call, so the cost grows with the whole graph and not with
    // the node's degree. Matches are collected first because the Python list is created with its
    // final size. Parallel edges to the same target stay separate entries.
    for (const quarn_core::Edge& edge : graph_of(self).all_edges()) {
      if (edge.from == from) found.emplace_back(edge.to.value, edge.category);
    }
    PyRef list = new_list(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      // The category is 32 bits wide and is widened explicitly, since to_py has overloads only for
      // 64-bit integers and doubles.
      list_set(list.get(), i, new_tuple(to_py(found[i].first), to_py(std::uint64_t{found[i].second})));
    }
    return list;
  });
}

PyObject* node_cells(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("node_cells", {{"node_id", true}}, args, kwargs);
    const NodeId id{a.u64(0, 0)};
    for (const quarn_graph::Quarn& graph : graph_of(self).graphs) {
      for (const quarn_core::Node& node : graph.nodes) {
        // The first node with this id decides the answer: the return below ends both loops, so a
        // node with the same id in a later graph is not consulted.
        if (node.id != id) continue;
        PyRef list = new_list(node.cells.size());
        for (std::size_t i = 0; i < node.cells.size(); ++i) {
          // Null for a payload that has no text form. The cell is still listed, with an empty
          // string, so the list has one pair per cell and keeps the stored order.
          const quarn_core::CellText* text = node.cells[i].payload_text();
          list_set(list.get(), i,
                   new_tuple(to_py(std::uint64_t{node.cells[i].kind}), to_py(text ? text->view() : std::string_view())));
        }
        return list;
      }
    }
    // An unknown id gives an empty list, the same answer as a node without cells; a caller cannot
    // tell the two apart from this result.
    return new_list(0);
  });
}

PyObject* find_node(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("find_node", {{"name", true}}, args, kwargs);
    std::optional<NodeId> id = graph_of(self).resolve_name(a.str(0));
    // Tested through the optional and not through the number, so an id of 0 would still come back
    // as an int and not as None.
    return id ? to_py(id->value) : none();
  });
}

// Copies the ids in the order given, so sorting or ranking done by the graph reaches Python
// unchanged. An empty vector becomes an empty list.
PyRef id_list(const std::vector<NodeId>& ids) {
  PyRef list = new_list(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) list_set(list.get(), i, to_py(ids[i].value));
  return list;
}

PyObject* find_nodes_by_qname(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("find_nodes_by_qname", {{"pattern", true}}, args, kwargs);
    return id_list(graph_of(self).qnames_containing(a.str(0)));
  });
}

// Queries and located answers.

PyObject* activate(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("activate", {{"seed_ids", true}, {"top_k", false}, {"profile", false}}, args, kwargs);
    // The arguments are converted before the graph is touched, so a wrong type or a negative
    // number raises before any activation work starts.
    std::vector<NodeId> seeds = node_ids(a.u64_sequence(0));
    std::optional<std::uint64_t> top_k = a.optional_u64(1);
    std::optional<std::string> profile = a.optional_str(2);
    // An omitted profile and an explicit None both select the defaults. A given name is passed on
    // as it stands; it is not checked here.
    quarn_graph::ActivationParams params =
        profile ? quarn_graph::code_activation_profile(*profile) : quarn_graph::code_activation_defaults();
    // Replaces the limit of the chosen preset only when the caller gave one. A top_k of 0 counts
    // as given and is passed on as 0; only None or leaving it out keeps the preset's limit.
    if (top_k) params.top_k = static_cast<std::size_t>(*top_k);
    quarn_graph::ActivationResult result = graph_of(self).activate(seeds, params);
    PyRef list = new_list(result.scores.size());
    for (std::size_t i = 0; i < result.scores.size(); ++i) {
      // The pairs keep the order of result.scores; nothing is sorted or cut here. Ids become ints
      // and scores floats.
      list_set(list.get(), i, new_tuple(to_py(result.scores[i].first.value), to_py(result.scores[i].second)));
    }
    return list;
  });
}

PyObject* blast_radius(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    // The indexes used below are positions in this list. Inserting a parameter in the middle
    // shifts every later index and changes what positional callers pass, so a new one belongs at
    // the end.
    Args a("blast_radius",
           {{"qname", true}, {"direction", false}, {"depth", false}, {"top_k", false}, {"live_only", false}}, args,
           kwargs);
    std::string qname = a.str(0);
    // The fallbacks here, "both", 4 and False, are repeated as text in the signature in kMethods;
    // the two have to be changed together. Only top_k accepts None, because it is read through
    // optional_u64; None for direction, depth or live_only raises TypeError.
    std::string direction = a.str_or(1, "both");
    std::uint64_t depth = a.u64(2, 4);
    std::optional<std::uint64_t> top_k = a.optional_u64(3);
    bool live_only = a.flag(4, false);
    // An error in the Result, such as a name that resolves to no node, leaves through
    // value_or_raise as ValueError, so only successful rows are written as JSON.
    auto rows = value_or_raise(
        quarn_answers::blast_radius_by_qname(graph_of(self), qname, direction, depth, top_k, live_only));
    return to_py(quarn_answers::to_json(rows));
  });
}

PyObject* governing_docs(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("governing_docs", {{"qname", true}}, args, kwargs);
    // The string from a.str(0) is a temporary that lives until the end of this statement, long
    // enough for the lookup; anything kept beyond it must not refer to that string.
    auto rows = value_or_raise(quarn_answers::governing_docs(graph_of(self), a.str(0)));
    return to_py(quarn_answers::to_json(rows));
  });
}

PyObject* coverage(PyObject* self, PyObject*) {
  return call_guarded([&] {
    // The report takes its language knowledge as two functions of the engine, one to find a
    // language and one to list its caveats. What counts as a caveat is therefore decided there,
    // and this method only supplies the graph and converts the notes.
    const auto notes = quarn_answers::coverage_report(graph_of(self), quarn_engine::coverage_language_of,
                                                      quarn_engine::coverage_caveats);
    return to_py(quarn_answers::to_json(notes));
  });
}

PyObject* cross_stack_trace(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("cross_stack_trace", {{"feature", true}, {"depth", false}}, args, kwargs);
    std::string feature = a.str(0);
    // Leaving depth out gives 6, as the signature in kMethods says. None is not accepted as a way
    // to leave it out: it is a filled slot that is no int, so it raises TypeError.
    std::uint64_t depth = a.u64(1, 6);
    auto hops = value_or_raise(quarn_answers::cross_stack_trace(graph_of(self), feature, depth));
    return to_py(quarn_answers::to_json(hops));
  });
}

PyObject* resolve(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("resolve", {{"text", true}, {"kind", false}, {"top_k", false}}, args, kwargs);
    std::string text = a.str(0);
    std::string kind = a.str_or(1, "auto");
    std::optional<std::uint64_t> top_k = a.optional_u64(2);
    // There is no value_or_raise here because this call returns its rows directly: text that
    // resolves to nothing is an empty answer and not an error. A missing top_k is passed on as
    // absent, so any limit is left to the called function.
    return to_py(quarn_answers::to_json(quarn_answers::resolve_signal_located(graph_of(self), text, kind, top_k)));
  });
}

PyObject* resolve_signal(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("resolve_signal", {{"text", true}, {"kind", false}}, args, kwargs);
    std::string text = a.str(0);
    std::string kind = a.str_or(1, "auto");
    // Takes text and kind with the same defaults as resolve but returns bare ids, in the order the
    // graph gives them. The list can go straight into activate as seed_ids.
    return id_list(graph_of(self).resolve_signal(text, kind));
  });
}

// Renderings.

PyObject* dense_text(PyObject* self, PyObject*) {
  return call_guarded([&] { return to_py(quarn_projection_text::render_merged(graph_of(self))); });
}

PyObject* dense_text_full(PyObject* self, PyObject*) {
  return call_guarded([&] { return to_py(quarn_projection_text::render_merged_full(graph_of(self))); });
}

PyObject* dense_text_subset(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("dense_text_subset", {{"node_ids", true}, {"full", false}}, args, kwargs);
    std::vector<NodeId> ids = node_ids(a.u64_sequence(0));
    bool full = a.flag(1, false);
    // Builds a smaller MergedGraph of its own, which lives until the method returns. The renderers
    // for whole graphs then work on it unchanged, so the subset text follows the same format as
    // dense_text and dense_text_full.
    MergedGraph subset = graph_of(self).subset(ids);
    return to_py(full ? quarn_projection_text::render_merged_full(subset)
                      : quarn_projection_text::render_merged(subset));
  });
}

PyObject* prose(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("prose", {{"node_ids", true}}, args, kwargs);
    // Reads from the inside out: the argument becomes integers, then node ids, then a temporary
    // subset graph, which lives until the text is rendered and converted. render_prose itself has
    // no selection, so the subset is what limits the output.
    return to_py(quarn_projection_text::render_prose(graph_of(self).subset(node_ids(a.u64_sequence(0)))));
  });
}

// Saving.

PyObject* save_to(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("save_to", {{"dir", true}}, args, kwargs);
    // a.path keeps the file system's encoding, so a directory name that is not valid UTF-8 still
    // reaches the right place. The last argument is the name that opens the error message.
    save(graph_of(self), a.path(0), "save_to");
    return none();
  });
}

PyObject* save_to_default(PyObject* self, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("save_to_default", {{"repo_path", true}}, args, kwargs);
    // The caller passes the repository, but save receives the directory derived from it. A failure
    // message therefore names that directory and not the repo_path argument.
    save(graph_of(self), quarn_store::default_gmap_dir(a.path(0)), "save_to_default");
    return none();
  });
}

// Each text opens with a signature ended by "--" and a blank line, which the interpreter splits
// off for inspect and help. It is only text: Args does the real matching, so names, order and
// defaults must agree by hand, as depth=4 does with a.u64(2, 4). The overload of method_def picks
// the calling convention from the function's type. The interpreter keeps pointers into this table,
// so it must live as long as the type, and the null entry at its end marks where reading stops.
PyMethodDef kMethods[] = {
    method_def("node_count", node_count,
               "node_count($self)\n--\n\n"
               "The number of nodes of all graphs, as an int (a node found in two graphs counts twice)."),
    method_def("edge_count", edge_count,
               "edge_count($self)\n--\n\n"
               "The number of edges, the cross-graph edges included, as an int: the length of edges_json()."),
    method_def("cross_edge_count", cross_edge_count,
               "cross_edge_count($self)\n--\n\n"
               "The number of cross-graph edges (the resolvers' links, such as HTTP calls to routes, and the\n"
               "test and documentation links), as an int."),
    method_def("dense_text", dense_text,
               "dense_text($self)\n--\n\n"
               "The whole graph as dense text with one-line previews of the cells, as a str. Its :position\n"
               "rows are 0-based."),
    method_def("dense_text_full", dense_text_full,
               "dense_text_full($self)\n--\n\n"
               "Like dense_text() but with whole cell bodies instead of one-line previews, for context where\n"
               "the model needs the actual function body."),
    method_def("dense_text_subset", dense_text_subset,
               "dense_text_subset($self, node_ids, full=False)\n--\n\n"
               "Scoped dense text for just node_ids and the structure between them, not the whole graph, as a\n"
               "str. full=True keeps whole cell bodies. Meant for the top entries of activate(); ids not in the\n"
               "graph are ignored. Raises OverflowError for a negative id."),
    method_def("prose", prose,
               "prose($self, node_ids)\n--\n\n"
               "A prose rendering of just node_ids, as a str: one readable block per node (kind, qname,\n"
               "location, documentation or code preview). Raises OverflowError for a negative id."),
    method_def("nodes_json", nodes_json_method,
               "nodes_json($self)\n--\n\n"
               "Every node of every graph as a JSON array of {id, kind, name, qname, confidence, path,\n"
               "start_line, end_line} records, in stored order. kind is an id of kind_names(); start_line and\n"
               "end_line are 1-based; path and both lines are null for a node without a position."),
    method_def("edges_json", edges_json_method,
               "edges_json($self)\n--\n\n"
               "Every edge as a JSON array of {from, to, category} records: each graph's edges in stored\n"
               "order, then the cross-graph edges. category is an id of category_names()."),
    method_def("neighbours", neighbours,
               "neighbours($self, node_id)\n--\n\n"
               "The outgoing edges of node_id as a list of (to, category) int tuples, in edges_json() order;\n"
               "empty for an id that starts no edge. Raises OverflowError for a negative node_id."),
    method_def("node_cells", node_cells,
               "node_cells($self, node_id)\n--\n\n"
               "All cells of a node as (cell_type_id, payload) pairs, to be labelled with cell_type_names().\n"
               "Text and JSON payloads come back as their text, byte payloads (cached embeddings) as \"\".\n"
               "Structured access instead of scraping dense_text; empty for an id not in the graph. Raises\n"
               "OverflowError for a negative node_id."),
    method_def("activate", activate,
               "activate($self, seed_ids, top_k=None, profile=None)\n--\n\n"
               "Spreading activation (personalised PageRank) from seed_ids. profile selects an edge-weight\n"
               "preset, \"default\", \"repair\", \"review\" or \"onboard\", so that one engine serves different\n"
               "agent tasks. Returns a list of (id, score) pairs, sorted by score and capped at top_k (50 when\n"
               "None). Raises OverflowError for a negative id or top_k."),
    method_def("blast_radius", blast_radius,
               "blast_radius($self, qname, direction=\"both\", depth=4, top_k=None, live_only=False)\n--\n\n"
               "The complete, deduplicated, edge-category-aware, activation-ranked and located closure around\n"
               "qname in one call. Structural import and containment edges are left out so that the radius\n"
               "does not fan out through shared containers. Each record gives the node with the edge category\n"
               "that first put it in scope (reason). direction is forward (what the node affects), backward\n"
               "(what affects it) or both. Returns a JSON array of {id, qname, name, kind, reason, depth,\n"
               "score, live, file, line} records ranked by score, highest first; line is 0-based. Raises\n"
               "ValueError when qname resolves to no node or direction is none of the three."),
    method_def("governing_docs", governing_docs,
               "governing_docs($self, qname)\n--\n\n"
               "The documentation sections that DOCUMENTS qname (what are the rules for X?), located, in one\n"
               "call, as a JSON array of {id, qname, name, kind, score, file, line} records; line is 0-based.\n"
               "Raises ValueError when qname resolves to no node."),
    method_def("coverage", coverage,
               "coverage($self)\n--\n\n"
               "For the languages present in the repository, the known extraction caveats and how many edges\n"
               "of each flagged category exist, so that a consumer falls back to a text search where the graph\n"
               "is known to be partial (dynamic dispatch, URLs built from strings, non-standard HTTP clients)\n"
               "instead of trusting a silent blind spot. A JSON array of {language, edge_category, note,\n"
               "verify, edges_found} records."),
    method_def("cross_stack_trace", cross_stack_trace,
               "cross_stack_trace($self, feature, depth=6)\n--\n\n"
               "Follows feature forward across service boundaries and returns the ordered path, each hop\n"
               "labelled with its mechanism (http, queue, grpc, call, ...) and cross_service. Where\n"
               "blast_radius gives a ranked set, this gives the sequence of how a request flows end to end.\n"
               "A JSON array of {depth, mechanism, cross_service, from_qname, to_qname, to_kind, to_file,\n"
               "to_line} records; to_line is 0-based. Raises ValueError when feature resolves to no node."),
    method_def("resolve", resolve,
               "resolve($self, text, kind=\"auto\", top_k=None)\n--\n\n"
               "A failure or change signal (stack trace, diff, test id, or auto, which detects the shape)\n"
               "turned into the ranked, located nodes it points at, in one call. Resolution order is\n"
               "preserved. A JSON array of {id, qname, name, kind, score, file, line} records, line 0-based;\n"
               "\"[]\" when nothing resolves."),
    method_def("find_node", find_node,
               "find_node($self, name)\n--\n\n"
               "Resolves a simple name to a node id, reproducibly across processes: when several nodes share\n"
               "the name (for instance a component's CLASS node and its COMPONENT marker), the node with the\n"
               "most edges wins. Returns the id as an int, or None when no node has the name."),
    method_def("resolve_signal", resolve_signal,
               "resolve_signal($self, text, kind=\"auto\")\n--\n\n"
               "Resolves a failure or change signal to seed node ids. kind is one of \"stacktrace\", \"test\",\n"
               "\"diff\" and \"auto\", which detects the shape. Frame, symbol and path resolution and the shape\n"
               "detection run inside the module; tokens that resolve to nothing are simply absent. Returns a\n"
               "list of ints, meant to be passed to activate()."),
    method_def("find_nodes_by_qname", find_nodes_by_qname,
               "find_nodes_by_qname($self, pattern)\n--\n\n"
               "A substring search over qualified names, returning a list of ids sorted by node id, so that\n"
               "repeated calls (and a caller that takes the first entry) are reproducible across processes."),
    method_def("save_to", save_to,
               "save_to($self, dir)\n--\n\n"
               "Saves the graph as a sharded gmap directory at dir (a str or os.PathLike), creating dir when it\n"
               "is missing, and returns None. Writing the same graph again skips every shard whose content\n"
               "hash is unchanged. Raises ValueError \"save_to(dir): reason\" when the store fails."),
    method_def("save_to_default", save_to_default,
               "save_to_default($self, repo_path)\n--\n\n"
               "Saves under the conventional <repo>/.ai/quarn/, where the loading path finds it, and returns\n"
               "None. Raises ValueError \"save_to_default(dir): reason\" when the store fails."),
    {nullptr, nullptr, 0, nullptr},
};

// The class has no constructor: graphs come only from the module's build and load functions.
PyObject* refuse_new(PyTypeObject*, PyObject*, PyObject*) {
  // Without this slot the type would inherit object's own constructor, and calling the class would
  // produce an object whose graph pointer is null, which graph_of would then dereference.
  PyErr_SetString(PyExc_TypeError, "cannot create 'quarn_py.PyGraph' instances");
  return nullptr;
}

void dealloc(PyObject* self) {
  // Read before anything is freed, because self must not be touched after free_slot.
  PyTypeObject* type = Py_TYPE(self);
  delete reinterpret_cast<GraphObject*>(self)->graph;
  // Has to follow the delete: before it, the graph's memory is still in use and cannot be given
  // back.
  quarn_core::give_back_freed_memory();  // a graph is most of what the module holds
  // Fetched through PyType_GetSlot because the limited API does not expose the type's fields. The
  // type must still be alive at this point, which is why its reference is dropped last.
  auto free_slot = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_slot(self);
  Py_DECREF(type);  // instances of a heap type hold a reference to it
}

// What help(quarn_py.PyGraph) opens with.
constexpr const char* kClassDoc =
    "The graph of one repository, or of several built together, as generate(), generate_many() and\n"
    "load_from_gmap() return it; it cannot be made directly, and never changes once made.\n"
    "\n"
    "Start with dense_text(), the whole graph as compact text; find_node(name), the id of the node a\n"
    "simple name stands for; and blast_radius(qname), what a change to a function or class reaches,\n"
    "ranked and located. save_to_default(repo_path) saves the graph under <repo>/.ai/quarn, where\n"
    "load_from_gmap(default_gmap_dir(repo_path)) finds it again (generate already saves it there\n"
    "unless TAVO_NO_PERSIST is 1).";

// Slots are typed as plain void pointers, hence the casts; the const_cast only satisfies that
// type. The entry with slot 0 ends the list.
PyType_Slot kSlots[] = {
    {Py_tp_doc, const_cast<char*>(kClassDoc)},
    {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {Py_tp_methods, kMethods},
    {0, nullptr},
};

// The basic size tells the interpreter how much memory an instance needs, so it follows
// GraphObject when a field is added. The flags do not include Py_TPFLAGS_BASETYPE, so Python code
// cannot derive a subclass from it.
PyType_Spec kSpec = {"quarn_py.PyGraph", sizeof(GraphObject), 0, Py_TPFLAGS_DEFAULT, kSlots};

}  // namespace

// Creates the type once and returns the same pointer afterwards. When creation fails the static
// stays null and the Python error stays set, so a later call tries again. The static keeps the
// reference it was given: a caller that stores the type or gives it away needs a reference of its
// own.
PyObject* graph_type() {
  static PyObject* type = nullptr;
  if (!type) type = PyType_FromSpec(&kSpec);
  return type;
}

PyRef wrap_graph(MergedGraph graph) {
  // Held by a unique_ptr until an object exists to own it, so each throw below still frees the
  // graph.
  auto owned = std::make_unique<MergedGraph>(std::move(graph));
  PyObject* type = graph_type();
  // PyType_FromSpec has already set the Python error, as PythonErrorSet requires.
  if (!type) throw PythonErrorSet{};
  auto* typed = reinterpret_cast<PyTypeObject*>(type);
  // Calls the allocator directly and so bypasses refuse_new. It also takes the reference to the
  // type that dealloc gives back.
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(typed, Py_tp_alloc));
  PyRef object = PyRef::steal(alloc(typed, 0));
  if (!object) throw PythonErrorSet{};
  // Ownership changes hands only after the last step that can fail, so the graph has exactly one
  // owner at any time.
  reinterpret_cast<GraphObject*>(object.get())->graph = owned.release();
  return object;
}

}  // namespace quarn_py
