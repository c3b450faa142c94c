#include "graph/builders.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/memory.h"
#include "graph/merge.h"
#include "code-domain/qname.h"
#include "graph/resolve.h"

namespace quarn_graph {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::join_qname;
using quarn_code_domain::last_qname_segment;
using quarn_code_domain::module_path_to_qname;
using quarn_code_domain::parent_qname;
using quarn_code_domain::split_qname;
using quarn_code_domain::ModuleImport;
using quarn_code_domain::SymbolImport;

namespace {

std::optional<NodeId> find_module(const SymbolTable& symbols, const std::string& qname) {
  const auto module = symbols.modules.find(qname);
  if (module == symbols.modules.end()) return std::nullopt;
  return module->second;
}

// `name` below `parent`, at the root when `parent` is empty.
std::string qname_below(std::string_view parent, std::string_view name) {
  return parent.empty() ? std::string(name) : join_qname(parent, name);
}

// A dotted path names a package by its directory; the package's own module is the file __init__ in it.
std::optional<NodeId> find_dotted_module(const SymbolTable& symbols, const std::string& qname) {
  if (auto module = find_module(symbols, qname)) return module;
  if (qname.empty()) return std::nullopt;
  return find_module(symbols, join_qname(qname, "__init__"));
}

std::optional<NodeId> find_member(const SymbolTable& symbols, NodeId module, const std::string& name) {
  const auto members = symbols.module_members.find(module);
  if (members == symbols.module_members.end()) return std::nullopt;
  const auto member = members->second.find(name);
  if (member == members->second.end()) return std::nullopt;
  return member->second;
}

void bind(Quarn& graph, NodeId importer, std::string name, NodeId target) {
  graph.symbols.import_bindings[importer].insert_or_assign(std::move(name), target);
}

// The IMPORTS edge, and the binding under which the import is visible in the importer, if any.
// A module that would import itself (`import random` inside a package's random.py, a C file including
// the header that shares its module, a Go file named like the package directory beside it) imports
// something else of that name: nothing the group holds.
void record_import(Quarn& graph, NodeId importer, NodeId target, std::optional<std::string> bound_name) {
  if (target == importer) return;
  push_edge(graph, importer, target, edge_category::IMPORTS);
  if (bound_name) bind(graph, importer, std::move(*bound_name), target);
}

std::string alias_or(const std::optional<std::string>& alias, std::string_view name) {
  return alias ? *alias : std::string(name);
}

// One statement whose importing module is known: the builder's own rule for finding the target.
struct ImportContext {
  Quarn& graph;
  const GlobalNames& names;
  NodeId importer;
};

// Merge, symbol table, imports by the builder's rule, then calls and references.
template <class ImportStep>
Quarn build_group(RepoId repo, std::vector<FileParse> parses, ImportStep import_step) {
  MergedParses merged = merge_parses(repo, std::move(parses));
  // What the merged parses freed goes back to the system before the symbol table and the resolved
  // edges are made: kept in holes they do not fill, it would sit on top of them at the build's peak.
  quarn_core::give_back_freed_memory();
  Quarn& graph = merged.graph;
  build_symbol_table(graph);
  const GlobalNames names(graph.symbols);
  if (!graph.symbols.modules.empty()) {
    for (const std::vector<ImportStmt>& file_imports : merged.imports) {
      for (const ImportStmt& stmt : file_imports) {
        const std::optional<NodeId> importer = find_module(graph.symbols, stmt.from_module);
        if (importer) import_step(ImportContext{graph, names, *importer}, stmt);
      }
    }
  }
  merged.imports = {};  // resolved: the calls' edges take their room
  resolve_calls(graph, std::move(merged.calls));
  resolve_refs(graph, std::move(merged.refs), names);
  return std::move(graph);
}

// The text after the last ".", "/" or ":" of a module path; empty when the path ends with one.
std::string_view last_path_piece(std::string_view path) {
  const std::size_t at = path.find_last_of(".:/");
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

// Whether the declaration `target`, found by its name alone, lies in the module path `module_qname`:
// its segments, in a row, among those of the target's qname before its own name. A repository's
// modules may sit below a directory its imports do not name (src/), but a name imported from a module
// it does not hold (`from typing import Tuple`) is none of its own declarations. An empty path allows
// any.
bool lies_in_module(const Quarn& graph, NodeId target, std::string_view module_qname) {
  if (module_qname.empty()) return true;
  const std::string* qname = graph.nav.qname(target);
  if (qname == nullptr) return false;
  std::vector<std::string_view> owners = split_qname(*qname);
  if (!owners.empty()) owners.pop_back();
  const std::vector<std::string_view> path = split_qname(module_qname);
  return std::search(owners.begin(), owners.end(), path.begin(), path.end()) != owners.end();
}

// The module unique by its last segment `piece` that lies in the module path `parent`.
std::optional<NodeId> module_in_path(const ImportContext& ctx, std::string_view piece, std::string_view parent) {
  const std::optional<NodeId> module = ctx.names.unique_global_module(piece);
  return module && lies_in_module(ctx.graph, *module, parent) ? module : std::nullopt;
}

// How a dotted builder reads an import whose path names no module of the group: by a name unique in
// the group, which the language's paths may or may not bound.
enum class ImportFallback {
  // The path maps loosely to files (a crate:: prefix, namespaces in another letter case than their
  // directories): its last piece may name any class, function or module unique in the group
  // (import a.b.C, use crate::util::parse).
  AnyUniqueName,
  // The same for a path of two pieces or more. PHP's `use RuntimeException;` names a class of the
  // global namespace, the language's own or a library's: never a namespaced class of the repository
  // that shares the name, nor a namespace directory (`use Exception;`).
  CompoundPathsOnly,
  // Python's paths are its modules': import a.b names modules only, and a name found by itself must
  // lie in a module of the path (src/a/b.py for a.b), not in another module of the group.
  WithinThePath,
};

void import_dotted_module(const ImportContext& ctx, const ModuleImport& import, ImportFallback fallback) {
  const SymbolTable& symbols = ctx.graph.symbols;
  const std::string path = module_path_to_qname(import.path, '.');
  if (const auto module = find_dotted_module(symbols, path)) {
    const std::string_view top_package = std::string_view(import.path).substr(0, import.path.find('.'));
    record_import(ctx.graph, ctx.importer, *module, alias_or(import.alias, top_package));
    return;
  }
  const std::string_view piece = last_path_piece(import.path);
  const std::string_view parent = parent_qname(path);
  if (fallback == ImportFallback::CompoundPathsOnly && parent.empty()) return;
  std::optional<NodeId> target;
  if (fallback == ImportFallback::WithinThePath) {
    target = module_in_path(ctx, piece, parent);
  } else {
    target = ctx.names.unique_global_function(piece);
    if (!target) target = ctx.names.unique_global_module(piece);
  }
  if (!target) return;
  record_import(ctx.graph, ctx.importer, *target, alias_or(import.alias, piece));
}

// The module a symbol import reads from: absolute, or relative to the importer's qname, where each
// level drops one trailing segment (level 1 drops the importing file's own name).
std::string symbol_source_qname(std::string_view importer_qname, const SymbolImport& import) {
  const std::string module = module_path_to_qname(import.module, '.');
  if (import.level == 0) return module;
  std::vector<std::string_view> segments = split_qname(importer_qname);
  segments.resize(import.level >= segments.size() ? 0 : segments.size() - import.level);
  std::string base = join_qname(segments);
  return module.empty() ? base : qname_below(base, module);
}

// The names each package's own module (its __init__) imports, by that module's qname. Python reads
// `from pkg import name` as what the package binds under the name before any submodule of that name:
// sympy/core/__init__.py's `from .sympify import sympify` makes `from sympy.core import sympify` the
// function, not the module sympy.core.sympify.
using PackageImports = std::set<std::pair<std::string, std::string>, std::less<>>;

PackageImports package_imports(const std::vector<FileParse>& parses) {
  PackageImports imports;
  for (const FileParse& parse : parses) {
    for (const ImportStmt& stmt : parse.imports) {
      const auto* symbol = std::get_if<SymbolImport>(&stmt.target);
      if (symbol == nullptr || last_qname_segment(stmt.from_module) != "__init__") continue;
      imports.emplace(stmt.from_module, alias_or(symbol->alias, symbol->name));
    }
  }
  return imports;
}

// The member `name` of the module `module`, which `from <source> import name` names when the package
// `source` itself imports that name.
std::optional<NodeId> member_the_package_imports(const ImportContext& ctx, const PackageImports& package_imports,
                                                 const std::string& source, NodeId module, const std::string& name) {
  const std::optional<NodeId> package = find_dotted_module(ctx.graph.symbols, source);
  const std::string* package_qname = package ? ctx.graph.nav.qname(*package) : nullptr;
  if (package_qname == nullptr || !package_imports.contains(std::pair(*package_qname, name))) return std::nullopt;
  return find_member(ctx.graph.symbols, module, name);
}

// A PHP use found by its last piece alone names a declaration, never another vendor's namespace:
// `use Faker\Generator;` is not Symfony's namespace Routing\Generator, nor `use GuzzleHttp\Client;`
// the namespace Illuminate\Http\Client.
bool names_another_namespace(const ImportContext& ctx, NodeId target, ImportFallback fallback) {
  return fallback == ImportFallback::CompoundPathsOnly && kind_of(ctx.graph.nav, target) == node_kind::PACKAGE;
}

void import_dotted_symbol(const ImportContext& ctx, const std::string& importer_qname, const SymbolImport& import,
                          ImportFallback fallback, const PackageImports* package_imports) {
  const SymbolTable& symbols = ctx.graph.symbols;
  const std::string source = symbol_source_qname(importer_qname, import);
  const std::string full = qname_below(source, import.name);
  std::string bound_name = alias_or(import.alias, import.name);
  if (const auto module = find_dotted_module(symbols, full)) {  // the imported name is itself a module
    const std::optional<NodeId> member =
        package_imports ? member_the_package_imports(ctx, *package_imports, source, *module, import.name) : std::nullopt;
    record_import(ctx.graph, ctx.importer, *module, member ? std::nullopt : std::optional(bound_name));
    if (member) bind(ctx.graph, ctx.importer, std::move(bound_name), *member);
  } else if (const auto source_module = find_dotted_module(symbols, source)) {
    const std::optional<NodeId> member = find_member(symbols, *source_module, import.name);
    record_import(ctx.graph, ctx.importer, *source_module, std::nullopt);
    if (member) bind(ctx.graph, ctx.importer, std::move(bound_name), *member);
  } else if (const auto target = ctx.names.unique_global_function(import.name);
             target && (fallback != ImportFallback::WithinThePath || lies_in_module(ctx.graph, *target, source)) &&
             !names_another_namespace(ctx, *target, fallback)) {
    record_import(ctx.graph, ctx.importer, *target, std::move(bound_name));
  }
}

// A Go import path names a package, a directory; the file named like the package in it stands for
// the package. Found by its name alone, such a file stands for the path only where its directory
// ends with the path's last two segments (the whole path when it has one): the path may start with
// a module prefix no directory repeats, but `import "context"` is not a web framework's gin/context.go,
// nor "compress/gzip" an RPC library's encoding/gzip, nor "google.golang.org/protobuf/proto" its
// encoding/proto.
std::optional<NodeId> go_package_file(const ImportContext& ctx, std::string_view path) {
  const std::vector<std::string_view> segments = split_qname(path);
  if (segments.empty()) return std::nullopt;
  const std::optional<NodeId> file = ctx.names.unique_global_module(segments.back());
  if (!file) return std::nullopt;
  const std::string* qname = ctx.graph.nav.qname(*file);
  if (qname == nullptr) return std::nullopt;
  std::vector<std::string_view> directory = split_qname(*qname);
  if (!directory.empty()) directory.pop_back();
  const std::size_t shared = std::min<std::size_t>(2, segments.size());
  return directory.size() >= shared && std::equal(segments.end() - shared, segments.end(), directory.end() - shared)
             ? file
             : std::nullopt;
}

void import_go(const ImportContext& ctx, const ImportStmt& stmt) {
  const auto* import = std::get_if<ModuleImport>(&stmt.target);
  if (!import) return;
  const std::string_view last = last_qname_segment(import->path);
  // The package's own file first: a file named like the path (grpc/backoff.go beside the directory
  // grpc/backoff/) belongs to the package one directory up.
  std::optional<NodeId> target = find_module(ctx.graph.symbols, join_qname(import->path, last));
  if (!target) target = find_module(ctx.graph.symbols, import->path);
  if (!target || *target == ctx.importer) target = go_package_file(ctx, import->path);
  if (target) record_import(ctx.graph, ctx.importer, *target, alias_or(import->alias, last));
}

void import_ruby(const ImportContext& ctx, const ImportStmt& stmt) {
  const auto* import = std::get_if<ModuleImport>(&stmt.target);
  if (!import) return;
  const std::string qname = module_path_to_qname(import->path, '/');
  if (const auto target = find_module(ctx.graph.symbols, qname)) {
    record_import(ctx.graph, ctx.importer, *target, alias_or(import->alias, last_qname_segment(qname)));
  }
}

// The root file of the crate whose directory is `directory`: lib.rs, else main.rs.
std::optional<NodeId> crate_root_file(const SymbolTable& symbols, std::string_view directory) {
  if (auto root = find_module(symbols, qname_below(directory, "lib"))) return root;
  return find_module(symbols, qname_below(directory, "main"));
}

// A Rust crate is the directory of its root file, lib.rs or main.rs, and what lies below it: the
// nearest directory above the importer that holds such a file. None when no directory above it does
// (an integration test, a build script), whose `crate::` paths the crate's directory does not spell.
std::optional<std::string> crate_directory(const SymbolTable& symbols, std::string_view importer) {
  std::vector<std::string_view> segments = split_qname(importer);
  while (!segments.empty()) {
    segments.pop_back();
    std::string directory = join_qname(segments);
    if (crate_root_file(symbols, directory)) return directory;
  }
  return std::nullopt;
}

// The module a Rust path names: the file a/b.rs, the directory's a/b/mod.rs, or the root file of a
// crate's own directory.
std::optional<NodeId> rust_module(const SymbolTable& symbols, const std::string& qname) {
  if (auto module = find_module(symbols, qname)) return module;
  if (auto module = find_module(symbols, qname_below(qname, "mod"))) return module;
  return crate_root_file(symbols, qname);
}

// The directory whose module `super::` names from a file: the file's own directory, one more up from a
// directory's mod.rs.
std::string parent_module_directory(std::string_view importer) {
  std::vector<std::string_view> segments = split_qname(importer);
  const std::size_t up = !segments.empty() && segments.back() == "mod" ? 2 : 1;
  segments.resize(segments.size() > up ? segments.size() - up : 0);
  return join_qname(segments);
}

// A declaration found by its name alone that lies in the crate (any, when the file is in no crate's
// directory); a module only for a module import.
std::optional<NodeId> unique_in_crate(const ImportContext& ctx, const std::optional<std::string>& crate,
                                      std::string_view name, bool module_import) {
  std::optional<NodeId> target = ctx.names.unique_global_function(name);
  if (!target && module_import) target = ctx.names.unique_global_module(name);
  const std::string* qname = target ? ctx.graph.nav.qname(*target) : nullptr;
  if (qname == nullptr) return std::nullopt;
  return !crate || crate->empty() || qname->starts_with(join_qname(*crate, "")) ? target : std::nullopt;
}

// `use crate::a::b::{c, d as e}` names c and d from the module crate::a::b, in the crate of the
// importing file, and `use super::a::c` c from the module a beside the file's own: a module of the
// name (a/b/c.rs), else the module's member of the name, else a declaration unique by the name in the
// crate, never one of another crate or of a test found by its name alone (hyper's `use
// crate::common::watch` is common/watch.rs, not the test function watch in common/drain.rs; tokio's
// `use crate::sync::watch` none of hyper's). The crate paths of a file outside any crate's directory
// are read as other dotted paths.
void import_rust(const ImportContext& ctx, const ImportStmt& stmt) {
  const SymbolTable& symbols = ctx.graph.symbols;
  const auto* module_import = std::get_if<ModuleImport>(&stmt.target);
  const auto* symbol_import = std::get_if<SymbolImport>(&stmt.target);
  std::string_view path = module_import ? module_import->path : symbol_import->module;
  const bool parent_path = path.starts_with("super::");
  const std::optional<std::string> crate = crate_directory(symbols, stmt.from_module);
  if (!crate && !parent_path) {
    if (module_import) {
      import_dotted_module(ctx, *module_import, ImportFallback::AnyUniqueName);
    } else {
      import_dotted_symbol(ctx, stmt.from_module, *symbol_import, ImportFallback::AnyUniqueName, nullptr);
    }
    return;
  }
  if (parent_path) path.remove_prefix(std::string_view("super::").size());
  // `use crate::util;` and `use super::Conn;` name one piece of the base module.
  const std::string base = parent_path ? parent_module_directory(stmt.from_module) : *crate;
  const std::string source = module_import || path.empty() ? base : qname_below(base, module_path_to_qname(path, '.'));
  const std::string name(module_import ? path : std::string_view(symbol_import->name));
  const std::optional<std::string>& alias = module_import ? module_import->alias : symbol_import->alias;
  std::optional<NodeId> target = rust_module(symbols, qname_below(source, name));
  if (!target) {
    if (const auto module = rust_module(symbols, source)) target = find_member(symbols, *module, name);
  }
  if (!target) target = unique_in_crate(ctx, crate, name, module_import != nullptr);
  // No path names a method: the methods of an impl for a type the file does not declare are its
  // module's members, and tokio's `use crate::net::to_socket_addrs` (a function a macro declares) would
  // otherwise import the last such method of that name.
  if (target && kind_of(ctx.graph.nav, *target) == node_kind::METHOD) return;
  if (target) record_import(ctx.graph, ctx.importer, *target, alias_or(alias, name));
}

void import_by_path(const ImportContext& ctx, const ImportStmt& stmt, const ImportResolver& resolve_source) {
  const SymbolTable& symbols = ctx.graph.symbols;
  const auto* module_import = std::get_if<ModuleImport>(&stmt.target);
  const auto* symbol_import = std::get_if<SymbolImport>(&stmt.target);
  const std::string& specifier = module_import ? module_import->path : symbol_import->module;
  const std::optional<std::string> qname = resolve_source(stmt.from_module, specifier);
  if (!qname) return;
  const std::optional<NodeId> module = find_module(symbols, *qname);
  if (!module) return;
  if (module_import) {
    record_import(ctx.graph, ctx.importer, *module, module_import->alias);
    return;
  }
  // The edge always points at the module; the binding at the imported member, or at the module
  // itself for a default import.
  std::optional<NodeId> bound = module;
  if (symbol_import->name != "default") bound = find_member(symbols, *module, symbol_import->name);
  record_import(ctx.graph, ctx.importer, *module, std::nullopt);
  if (bound) bind(ctx.graph, ctx.importer, alias_or(symbol_import->alias, symbol_import->name), *bound);
}

// `package_imports`: for Python, what its packages import; else none.
Result<Quarn, GraphError> build_dotted_group(RepoId repo, std::vector<FileParse> parses, ImportFallback fallback,
                                             const PackageImports* package_imports = nullptr) {
  return build_group(repo, std::move(parses), [&](const ImportContext& ctx, const ImportStmt& stmt) {
    if (const auto* module = std::get_if<ModuleImport>(&stmt.target)) {
      import_dotted_module(ctx, *module, fallback);
    } else {
      import_dotted_symbol(ctx, stmt.from_module, std::get<SymbolImport>(stmt.target), fallback, package_imports);
    }
  });
}

// A Clojure namespace is visible under its name as written (clojure.string/join) and under its alias,
// which the require's last piece stands for when none is read (most are written so: [clojure.set :as
// set], [cheshire.parse :as parse]).
void import_namespace(const ImportContext& ctx, const ImportStmt& stmt) {
  const auto* import = std::get_if<ModuleImport>(&stmt.target);
  if (!import) return;
  std::string file_path = import->path;
  std::replace(file_path.begin(), file_path.end(), '-', '_');
  const std::string path = module_path_to_qname(file_path, '.');
  std::optional<NodeId> target = find_module(ctx.graph.symbols, path);
  if (!target) target = module_in_path(ctx, last_path_piece(file_path), parent_qname(path));
  if (!target) return;
  record_import(ctx.graph, ctx.importer, *target, alias_or(import->alias, last_path_piece(import->path)));
  bind(ctx.graph, ctx.importer, import->path, *target);
}

}  // namespace

Result<Quarn, GraphError> build_dotted(RepoId repo, std::vector<FileParse> parses) {
  return build_dotted_group(repo, std::move(parses), ImportFallback::AnyUniqueName);
}

Result<Quarn, GraphError> build_python(RepoId repo, std::vector<FileParse> parses) {
  const PackageImports imports = package_imports(parses);
  return build_dotted_group(repo, std::move(parses), ImportFallback::WithinThePath, &imports);
}

Result<Quarn, GraphError> build_php(RepoId repo, std::vector<FileParse> parses) {
  return build_dotted_group(repo, std::move(parses), ImportFallback::CompoundPathsOnly);
}

Result<Quarn, GraphError> build_rust(RepoId repo, std::vector<FileParse> parses) {
  return build_group(repo, std::move(parses), import_rust);
}

Result<Quarn, GraphError> build_clojure(RepoId repo, std::vector<FileParse> parses) {
  return build_group(repo, std::move(parses), import_namespace);
}

Result<Quarn, GraphError> build_go(RepoId repo, std::vector<FileParse> parses) {
  return build_group(repo, std::move(parses), import_go);
}

Result<Quarn, GraphError> build_ruby(RepoId repo, std::vector<FileParse> parses) {
  return build_group(repo, std::move(parses), import_ruby);
}

Result<Quarn, GraphError> build_typescript(RepoId repo, std::vector<FileParse> parses,
                                           const ImportResolver& resolve_source) {
  return build_group(repo, std::move(parses), [&](const ImportContext& ctx, const ImportStmt& stmt) {
    import_by_path(ctx, stmt, resolve_source);
  });
}

}  // namespace quarn_graph
