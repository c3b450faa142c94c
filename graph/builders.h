#pragma once
// The language builders: each turns the per-file results of one language group into one graph with
// resolved imports, calls and references. They differ only in how an import finds its module.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/file_parse.h"
#include "core/result.h"
#include "graph/graph.h"

namespace quarn_graph {

using quarn_code_domain::FileParse;
using quarn_core::Result;

// Maps (importing module qname, import specifier) to the qname of the module it points at, if any.
using ImportResolver =
    std::function<std::optional<std::string>(std::string_view importer, std::string_view specifier)>;

// Groups whose imports name modules by dotted paths (a.b.c), relative ones (from ..x import y)
// included; a path that names no module may end in a member (import a.b.C, use a::b::f). Never
// returns an error.
Result<Quarn, GraphError> build_dotted(RepoId repo, std::vector<FileParse> parses);
// Python: the same, but a plain import (import a.b) names a module only, so that `import re` in a
// repository that declares a class re elsewhere binds nothing, and a name found by itself lies in a
// module of the path (from typing import Tuple binds no class Tuple of the repository's own); a name
// that a package's __init__ imports and its submodule of that name declares is that declaration, not
// the submodule (sympy.core's sympify is the function of sympy/core/sympify.py). Never returns an
// error.
Result<Quarn, GraphError> build_python(RepoId repo, std::vector<FileParse> parses);
// PHP: the same as build_dotted, but a use of one piece (use RuntimeException;) names a class of the
// global namespace, which is found only as a module of that name. Never returns an error.
Result<Quarn, GraphError> build_php(RepoId repo, std::vector<FileParse> parses);
// Clojure: a require names a namespace, which is the file of its path with every '-' written '_'
// (clj-http.conn-mgr is clj_http/conn_mgr.clj): the module of the path, else a module unique by the
// path's last piece that lies in the path; never a function of that name (clojure.walk is no
// function walk). The namespace is bound under its name as written and under its alias, or the
// path's last piece when it has none. Never returns an error.
Result<Quarn, GraphError> build_clojure(RepoId repo, std::vector<FileParse> parses);

// Rust: as build_dotted, but a crate path (use crate::a::b) starts at the directory of the importing
// file's crate, the nearest above it holding lib.rs or main.rs, and a parent path (use super::a::b) at
// the file's directory (one up from a mod.rs): the module of the path (a/b.rs or a/b/mod.rs), else that
// module's member, else a declaration unique by the name in the crate. Never returns an error.
Result<Quarn, GraphError> build_rust(RepoId repo, std::vector<FileParse> parses);

// Go: an import path is a module qname, or names by its last segment the file of its package, which lies
// in a directory of that name. Never returns an error.
Result<Quarn, GraphError> build_go(RepoId repo, std::vector<FileParse> parses);

// Ruby: a required path a/b/c is the module a::b::c. Never returns an error.
Result<Quarn, GraphError> build_ruby(RepoId repo, std::vector<FileParse> parses);

// Groups that import by file path: `resolve_source` turns each specifier into a module qname, used only
// when it names a module of the group. Never returns an error.
Result<Quarn, GraphError> build_typescript(RepoId repo, std::vector<FileParse> parses,
                                           const ImportResolver& resolve_source);

}  // namespace quarn_graph
