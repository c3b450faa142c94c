// The quarn_py extension module: its entry point and the module functions.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/memory.h"
#include "core/version.h"
#include "engine/build.h"
#include "engine/dispatch.h"
#include "engine/parse_cache.h"
#include "py/binding.h"
#include "py/graph_type.h"
#include "py/json_text.h"
#include "store/gmap_store.h"
#include "store/staleness.h"

namespace quarn_py {
namespace {

using quarn_engine::BuildError;
using quarn_engine::GenerateResult;

// Takes the value out of a build result or turns its error into a ValueError. The code relies on
// raise_value_error not returning, since the value is read straight after it.
GenerateResult build_or_raise(quarn_engine::BuildResult built) {
  if (!built.ok()) raise_value_error(built.error());
  return std::move(built).value();
}

// Looks at the nodes of each repository graph and stops at the first graph that has one; no graphs
// at all, or only graphs without nodes, give false.
bool holds_a_node(const quarn_graph::MergedGraph& merged) {
  for (const quarn_graph::Quarn& graph : merged.graphs) {
    if (!graph.nodes.empty()) return true;
  }
  return false;
}

// Writes to standard error and sets no Python error, so a graph that could not be saved is still
// returned to the caller.
void warn_not_persisted(const std::string& dir, const std::string& reason) {
  std::fprintf(stderr, "[quarn-py] warning: failed to persist gmap to %s: %s\n", dir.c_str(), reason.c_str());
}

// Whether a freshly built graph is saved: unless TAVO_NO_PERSIST is exactly "1".
bool persisting() {
  // The whole value is compared: unset, empty, "0" and "true" all leave saving on, and only "1"
  // turns it off.
  const char* no_persist = std::getenv("TAVO_NO_PERSIST");
  return !(no_persist && std::string_view(no_persist) == "1");
}

// A failed save only warns. A build that could not read everything is not saved: its graph would
// replace a complete one, and the next build tries again. A graph found stored is there already. The
// manifest is dated `dated`, the time the build began reading its sources, when there is one.
void persist(const GenerateResult& result, const std::string& dir, std::optional<timespec> dated) {
  if (result.reused) return;
  // Only errors for which may_pass holds stop the save. A build whose errors are all of other
  // kinds is still written.
  const auto unread = std::ranges::count_if(result.errors, &BuildError::may_pass);
  if (unread != 0) {
    // The count above is not zero, so the search surely finds an element and its result can be
    // dereferenced.
    const BuildError& first = *std::ranges::find_if(result.errors, &BuildError::may_pass);
    return warn_not_persisted(dir, "incomplete build: " + std::to_string(unread) +
                                       " paths could not be read; first: " + first.text());
  }
  // The record pairs the build's key with its cached parse count, the same two values the lookup
  // in incremental_build works with. A build without a stored key is written with no record.
  std::optional<quarn_store::BuildRecord> record;
  if (result.stored_key) record = quarn_store::BuildRecord{*result.stored_key, result.cached_parses};
  auto written = quarn_store::write_merged_sharded(result.graph, std::filesystem::path(dir), record, dated);
  if (!written.ok()) warn_not_persisted(dir, written.error().text());
}

// An incremental build that, when it saves its graph, first looks for the graph saved by a build
// of the same inputs (and dates it anew, as a save would).
quarn_engine::BuildResult incremental_build(const std::string& repo_path, const std::string& dir, bool saving,
                                            std::optional<timespec> dated) {
  // With saving off, the stored graph is not looked for either: the build goes straight to the
  // plain incremental path and leaves the gmap directory out of it.
  if (!saving) return quarn_engine::generate_one_incremental(repo_path);
  // The engine supplies the key and the store answers whether it holds a graph for it. The
  // callback borrows dir and dated from this frame, so it may be called only until this function
  // returns.
  return quarn_engine::generate_one_reusing(
      repo_path, [&](std::uint64_t key, std::uint64_t& cached_parses, const std::function<void()>& before_load) {
        return quarn_store::reuse_merged_sharded(std::filesystem::path(dir), key, cached_parses, before_load, dated);
      });
}

// Runs in a fixed order: drop the cache if asked, fix the save date, build, reject an empty failed
// result, save, give memory back, and hand the graph to Python. The save must come before the last
// step, which moves the graph out of the result.
PyObject* generate(PyObject*, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("generate", {{"repo_path", true}, {"incremental", false}}, args, kwargs);
    const std::string repo_path = a.path(0);
    // The fallback of true must agree with the default shown in the docstring's signature, which
    // is separate text in kFunctions.
    const bool incremental = a.flag(1, true);
    if (!incremental) {
      // A failed purge only warns, because the build below takes the non-incremental path whether
      // or not the cache file went away.
      auto purged = quarn_engine::cache::ParseCache::purge(repo_path);
      if (!purged.ok()) {
        std::fprintf(stderr, "warning: could not remove parse cache: %s\n", purged.error().c_str());
      }
    }
    const std::string dir = quarn_store::default_gmap_dir(repo_path);
    // Read once and used three times, so that the date, the kind of build and the save itself all
    // follow the same answer even if the environment changes during the build.
    const bool saving = persisting();
    // Taken before the build reads a source: a change made while it runs makes the saved graph stale.
    const std::optional<timespec> dated = saving ? quarn_store::prepare_dated_save(dir, repo_path) : std::nullopt;
    // Only the incremental path can return a stored graph; a full build calls generate_one and
    // never asks the store.
    GenerateResult result = build_or_raise(incremental ? incremental_build(repo_path, dir, saving, dated)
                                                       : quarn_engine::generate_one(repo_path));
    // Errors alone do not fail the call: a graph with at least one node is returned despite them,
    // and a repository without nodes or errors gives an empty graph. With no node and 3 errors the
    // text begins "no nodes produced; 3 parse errors:" and quotes the first. Raising here, ahead
    // of the save, keeps such a result from replacing a stored graph.
    if (!result.errors.empty() && !holds_a_node(result.graph)) {
      raise_value_error("no nodes produced; " + std::to_string(result.errors.size()) +
                        " parse errors: " + result.errors.front().text());
    }
    if (saving) persist(result, dir, dated);
    // What the build freed (every file's parse, the cache, texts no node holds) goes back to the system.
    quarn_core::give_back_freed_memory();
    return wrap_graph(std::move(result.graph));
  });
}

// Unlike generate, this neither saves the graph nor raises when errors come with an empty result;
// it fails only when the build itself returns an error.
PyObject* generate_many(PyObject*, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("generate_many", {{"repo_paths", true}}, args, kwargs);
    GenerateResult result = build_or_raise(quarn_engine::generate_many(a.path_sequence(0)));
    // A misspelt path must not pass unnoticed as a graph of one repository fewer.
    for (const BuildError& error : result.errors) {
      // Errors of other kinds are passed over here and do not reach the caller.
      if (error.kind != BuildError::Kind::NotADirectory) continue;
      std::fprintf(stderr, "[quarn-py] warning: %s\n", error.text().c_str());
    }
    quarn_core::give_back_freed_memory();
    return wrap_graph(std::move(result.graph));
  });
}

// Works on the text passed in and returns a JSON string instead of a PyGraph, so nothing is kept
// once the call ends.
PyObject* parse_file_to_json(PyObject*, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("parse_file_to_json", {{"source", true}, {"path", true}, {"lang", true}}, args, kwargs);
    const std::string source = a.str(0);
    const std::string path = a.path_name(1);
    const std::string lang = a.str(2);
    // Every call parses under the same repository identity, 1, so that number tells nothing about
    // where the file came from.
    auto parsed = quarn_engine::parse_one(source, path, lang, quarn_core::RepoId{1});
    if (!parsed.ok()) raise_value_error(parsed.error());
    return to_py(file_parse_json(parsed.value()));
  });
}

// Any failure to read the store becomes one error that names the directory as given, followed by
// the store's own reason.
PyObject* load_from_gmap(PyObject*, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("load_from_gmap", {{"dir", true}}, args, kwargs);
    const std::string dir = a.path(0);
    auto loaded = quarn_store::read_merged_sharded(std::filesystem::path(dir));
    if (!loaded.ok()) raise_path_error("load_from_gmap(" + dir + "): " + loaded.error().text());
    return wrap_graph(std::move(loaded).value());
  });
}

PyObject* default_gmap_dir(PyObject*, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("default_gmap_dir", {{"repo_path", true}}, args, kwargs);
    const std::string repo_path = a.path(0);
    // The path is checked before the directory is worked out, so a refused path raises instead of
    // yielding a directory name that looks usable.
    if (auto refused = quarn_store::refused_path(repo_path)) {
      raise_path_error("default_gmap_dir(" + repo_path + "): " + refused->text());
    }
    return to_py(quarn_store::default_gmap_dir(repo_path));
  });
}

// Both paths are checked before the store compares anything, so a refused path raises and cannot
// be mistaken for a stale or fresh answer.
PyObject* is_stale(PyObject*, PyObject* args, PyObject* kwargs) {
  return call_guarded([&] {
    Args a("is_stale", {{"gmap_dir", true}, {"repo_path", true}}, args, kwargs);
    const std::string gmap_dir = a.path(0);
    const std::string repo_path = a.path(1);
    // The store reads an empty path as the working directory, which no caller of Python means.
    for (const std::string& path : {gmap_dir, repo_path}) {
      // The gmap directory is checked first, so when both paths are refused the reason given is
      // the one for gmap_dir. The message quotes both arguments either way.
      if (auto refused = quarn_store::refused_path(path)) {
        raise_path_error("is_stale(" + gmap_dir + ", " + repo_path + "): " + refused->text());
      }
    }
    return to_py_bool(quarn_store::is_gmap_stale(gmap_dir, repo_path));
  });
}

// Turns a vocabulary table into a Python list of (id, name) tuples. N comes from the table's type,
// so a longer table needs no change here.
template <std::size_t N>
PyRef table_to_py(const quarn_code_domain::VocabularyTable<N>& table) {
  PyRef list = new_list(N);
  for (std::size_t i = 0; i < N; ++i) {
    // The loop must fill each of the N slots, as the list is made at full length first. The id is
    // read from the entry and not taken from its index, so a table with gaps in its ids would
    // still come out right.
    list_set(list.get(), i, new_tuple(to_py(std::uint64_t{table[i].id}), to_py(table[i].name)));
  }
  return list;
}

// The lambda returns an owning PyRef while CPython expects a plain PyObject pointer; call_guarded
// makes the conversion, here and in the other functions.
PyObject* kind_names(PyObject*, PyObject*) {
  return call_guarded([] { return table_to_py(quarn_code_domain::node_kind::table); });
}

PyObject* category_names(PyObject*, PyObject*) {
  return call_guarded([] { return table_to_py(quarn_code_domain::edge_category::table); });
}

PyObject* cell_type_names(PyObject*, PyObject*) {
  return call_guarded([] { return table_to_py(quarn_code_domain::cell_type::table); });
}

PyObject* version(PyObject*, PyObject*) {
  return call_guarded([] { return to_py(quarn_core::ENGINE_VERSION); });
}

// CPython keeps pointers into this table for the functions it creates, so it must have static
// storage. In each docstring the first line up to "--" and the blank line is read as the signature
// that help() and inspect show, so it must match the names and order given to Args. The entry of
// nulls ends the table and must stay last.
PyMethodDef kFunctions[] = {
    method_def("generate", generate,
               "generate(repo_path, incremental=True)\n--\n\n"
               "Builds the graph of the repository at repo_path (a str or os.PathLike) and returns it as a\n"
               "PyGraph. incremental (default True) reuses the per-file parse cache at\n"
               "<repo>/.ai/quarn/parse_cache.bin so that unchanged files are not parsed again, and loads the\n"
               "graph it saved last time when nothing it reads has changed since, with a result identical to a\n"
               "clean build. incremental=False forces a full parse and also deletes the cache file, so that the\n"
               "next incremental build starts cold. The graph is saved under <repo>/.ai/quarn unless the\n"
               "environment variable TAVO_NO_PERSIST is 1; a failed save only prints a warning.\n"
               "Raises ValueError when repo_path is not a directory, or when the build made no node and had\n"
               "errors; TypeError for an argument of the wrong type (bytes included)."),
    method_def("generate_many", generate_many,
               "generate_many(repo_paths)\n--\n\n"
               "Builds one merged graph from several repository paths (a sequence of str or os.PathLike), each\n"
               "with its own repository identity, so that the cross-graph resolvers pair nodes across the\n"
               "repositories, and returns it as a PyGraph. Nothing is saved and no parse cache is used. A path\n"
               "given again is built once (another spelling of the same directory is another repository). A\n"
               "path that is not a directory is left out with a warning on standard error.\n"
               "Raises ValueError when no path gives a graph; TypeError for a single str or an item that is not\n"
               "a str or os.PathLike."),
    method_def("parse_file_to_json", parse_file_to_json,
               "parse_file_to_json(source, path, lang)\n--\n\n"
               "Parses the text source as the file path (a str or os.PathLike, only named, never read) with the\n"
               "front end of the language key lang, without the framework extractors, and returns the file's\n"
               "nodes as a JSON array of {id, kind, name, qname, confidence} records, the MODULE node first.\n"
               "Raises ValueError for a language no front end serves (\"unsupported language: cobol\") or a\n"
               "failed parse."),
    method_def("load_from_gmap", load_from_gmap,
               "load_from_gmap(dir)\n--\n\n"
               "Loads a graph from a sharded gmap directory (its manifest.json and the shard files written by\n"
               "save_to or save_to_default) and returns it as a PyGraph. The result behaves like a fresh\n"
               "generate() result except that the set of property-decorated methods each repository graph\n"
               "carries is empty, since the store leaves it out.\n"
               "Raises ValueError \"load_from_gmap(dir): reason\" when dir holds no valid stored graph."),
    method_def("default_gmap_dir", default_gmap_dir,
               "default_gmap_dir(repo_path)\n--\n\n"
               "The conventional gmap directory of a repository, <repo>/.ai/quarn, where the calling wrapper\n"
               "looks for a stored graph, as a str. Nothing is read or made. Raises ValueError\n"
               "\"default_gmap_dir(repo_path): reason\" for an empty repo_path."),
    method_def("is_stale", is_stale,
               "is_stale(gmap_dir, repo_path)\n--\n\n"
               "Whether the stored graph at gmap_dir is older than any file or directory under repo_path, as a\n"
               "bool (a deleted or renamed file shows in its directory; a graph saved by generate is dated when\n"
               "its build began reading, so that an edit made meanwhile counts); True when the stored graph is\n"
               "missing. .git, target, node_modules, .venv, __pycache__ and .ai/ are skipped. A file changed\n"
               "in place that keeps its old modification time (cp -p) goes unnoticed. Raises ValueError for an\n"
               "empty path, which would name whatever the working directory is."),
    method_def("kind_names", kind_names,
               "kind_names()\n--\n\n"
               "The canonical node-kind table as a list of (id, name) tuples in id order, so that the wrapper\n"
               "decodes the kind ids of nodes_json without a table of its own."),
    method_def("category_names", category_names,
               "category_names()\n--\n\n"
               "The canonical edge-category table as a list of (id, name) tuples in id order, matching the\n"
               "category ids of edges_json and neighbours."),
    method_def("cell_type_names", cell_type_names,
               "cell_type_names()\n--\n\n"
               "The canonical cell-type table as a list of (id, name) tuples in id order, labelling the cells\n"
               "that node_cells returns."),
    method_def("version", version,
               "version()\n--\n\n"
               "The engine's version, which every stored graph and parse cache records, as a str."),
    {nullptr, nullptr, 0, nullptr},
};

// Fills a fresh module object with the functions and the PyGraph type. It follows the rule for
// execution slots: 0 on success, -1 with a Python error set on failure, which makes the import
// fail.
int exec_module(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyErr_SetString(PyExc_TypeError, "quarn_py: the execution step needs a module object");
    return -1;
  }
  if (PyModule_AddFunctions(module, kFunctions) < 0) return -1;
  // Null comes with the Python error already set, so it is enough to pass the failure on.
  PyObject* type = graph_type();
  if (!type) return -1;
  // graph_type lends its reference while PyModule_AddObject takes one over, so an extra one is
  // made first. On success the module owns it; on failure it is dropped again, leaving the count
  // as it was.
  Py_INCREF(type);
  if (PyModule_AddObject(module, "PyGraph", type) < 0) {  // steals the reference only on success
    Py_DECREF(type);
    return -1;
  }
  return 0;
}

// With no creation slot, the interpreter makes the module object itself and then runs exec_module
// on it. The zero entry ends the list.
PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

// What help(quarn_py) opens with.
constexpr const char* kModuleDoc =
    "The typed graph of a source repository (code in 17 languages, routes and the calls between\n"
    "services, documentation), built with tree-sitter, for coding agents to ask about.\n"
    "\n"
    "Start with generate(repo_path), which builds the graph of a repository and returns it as a\n"
    "PyGraph; load_from_gmap(default_gmap_dir(repo_path)), which reopens the graph saved last time\n"
    "without parsing (is_stale() tells whether the repository changed since); and PyGraph.dense_text(),\n"
    "the whole graph as compact text.\n"
    "\n"
    "generate saves the graph in the repository, under <repo>/.ai/quarn (with its per-file parse\n"
    "cache), unless the environment variable TAVO_NO_PERSIST is 1. The module is built on the CPython\n"
    "stable ABI, so one build serves every Python from 3.8 on.";

// The size 0 means that the module keeps no state of its own, and multi-phase initialisation does
// not accept a negative size. The method table is null because exec_module adds the functions. The
// definition is not const, since CPython writes to it.
PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "quarn_py", kModuleDoc, 0, nullptr, kSlots, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace quarn_py

// The interpreter finds this symbol by name, PyInit_ followed by the module name, so the two must
// change together. It returns the prepared definition and not a finished module; the import
// machinery then creates the module and runs the slots.
PyMODINIT_FUNC PyInit_quarn_py() { return PyModuleDef_Init(&quarn_py::kModule); }
