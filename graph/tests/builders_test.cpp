/*
 * Runs the per-language graph builders on small groups of parsed files and checks which IMPORTS
 * edges and name bindings come out. Most tests are tables of ImportCase rows: check_imports turns
 * a row into FileParse values through make_group, passes them to the builder wrapped in the test's
 * lambda, and compares the edges in graph order and the first importer's bindings. The other tests
 * fill FileBuilder objects by hand, mostly for what a row cannot hold, such as methods, packages,
 * calls and references. Ids are computed from kind, qname and kRepo, so a test can name a node by
 * id_of without looking it up. Rows share no state.
 */
#include "graph/builders.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "graph/tests/fixture.h"

namespace quarn_graph::testing {
namespace {

using Bindings = std::map<std::string, std::string>;  // bound name -> target qname

// The path is passed on as written, so a row uses the separators its builder has to read:
// `os.path` for Python, `lib/util/strings` for Ruby, `internal::db` for Go.
ImportStmt module_import(std::string from, std::string path, std::optional<std::string> alias = {}) {
  return ImportStmt{std::move(from), ModuleImport{std::move(path), std::move(alias)}};
}
// In the Python rows `level` is how many pieces are taken off the importer's qname before `module`
// is appended: level 2 from a::b::c leaves a, and module x then gives a::x. Level 0 is an absolute
// import.
ImportStmt symbol_import(std::string from, std::string module, std::string name,
                         std::optional<std::string> alias = {}, std::uint32_t level = 0) {
  return ImportStmt{std::move(from), SymbolImport{std::move(module), std::move(name), std::move(alias), level}};
}

// One group of files and what its imports must produce. A row needs at least one module and one
// import, because make_group writes to the first file and check_imports reads the first import
// without testing for either. By convention the importer is the first module, but nothing relies
// on it: the "ghost" rows name an importer that has no file.
struct ImportCase {
  const char* label;
  std::vector<std::string> modules;    // one file each
  std::vector<std::string> functions;  // each in the module its qname starts with
  std::vector<ImportStmt> imports;
  // Compared as an ordered list, so a repeated edge or a changed order fails the row as well.
  std::vector<std::string> edges;  // IMPORTS edges, "importer -> target"
  Bindings bindings;               // of the first import's module
};

// Builds one FileParse per module, in row order, with each function placed in the file whose
// module owns it. Only modules and functions can be made this way; tests that need other kinds use
// FileBuilder directly.
std::vector<FileParse> make_group(const ImportCase& c) {
  // Sized once so that files[i] belongs to c.modules[i] throughout, which the owner search below
  // relies on.
  std::vector<FileBuilder> files(c.modules.size());
  for (std::size_t i = 0; i < c.modules.size(); ++i) files[i].module(c.modules[i]);
  for (const std::string& qname : c.functions) {
    // Cuts off the last segment: "lib::x::re" gives the owner "lib::x". The view points into the
    // row's own string, which outlives the loop body. A qname without a separator would be its own
    // owner, since rfind then returns npos and substr keeps everything.
    const std::string_view owner = std::string_view(qname).substr(0, qname.rfind(quarn_code_domain::kQnameSeparator));
    for (std::size_t i = 0; i < c.modules.size(); ++i) {
      // The owner must equal a listed module exactly. A function whose module is missing from the
      // row is dropped without a message, so a typing error in a row shows up only as an
      // unexpected result. The parent id is computed from the qname and equals the id that
      // module() recorded for that file.
      if (c.modules[i] == owner) files[i].node(kind::FUNCTION, qname, id_of(kind::MODULE, owner));
    }
  }
  // All imports go into the first file, even those whose from_module is another one, as in the row
  // where pkg::__init__ imports too. The expected edges therefore depend on from_module and not on
  // which file carries the statement.
  files[0].parse.imports = c.imports;
  std::vector<FileParse> parses;
  for (FileBuilder& file : files) parses.push_back(std::move(file.parse));
  return parses;
}

// Turns the bound ids of one importer back into qnames, so that a failed comparison is readable;
// an id unknown to the graph shows as "?". An importer without an entry and one with an empty
// entry both give an empty map, so tests cannot tell the two apart.
Bindings bindings_of(const Quarn& graph, const std::string& importer) {
  Bindings out;
  const auto bindings = graph.symbols.import_bindings.find(id_of(kind::MODULE, importer));
  if (bindings == graph.symbols.import_bindings.end()) return out;
  for (const auto& [name, id] : bindings->second) out[name] = qname_of(graph, id);
  return out;
}

// The builder comes in as a callable from parses to a result, which lets each test hide the repo
// id and, for TypeScript, the resolver behind a lambda.
template <class Build>
void check_imports(const std::vector<ImportCase>& cases, Build build) {
  for (const ImportCase& c : cases) {
    Result<Quarn, GraphError> built = build(make_group(c));
    // A fatal check, because the next lines dereference the result. On failure it returns from
    // this function, so the rows after the failing one are not run.
    ASSERT_TRUE(built.ok()) << c.label;
    EXPECT_EQ(edges_of(*built, category::IMPORTS), c.edges) << c.label;
    // Only the module of the first import is looked at. In a row with two importers the bindings
    // of the second are not checked, only its edges.
    EXPECT_EQ(bindings_of(*built, c.imports[0].from_module), c.bindings) << c.label;
  }
}

// Python rules. A symbol found in a module read under its own path gives an edge to the module
// while the name binds to the member; a symbol found only by its unique name, as src::util::helper
// for util.helper, gives an edge to the member itself. An import whose target is not found leaves
// neither edge nor binding.
TEST(BuildDottedTest, ImportsBindModulesAndMembers) {
  // For a plain import the bound name is the part before the first dot, yet it points at the
  // module found: `os.path` binds "os" to os::path. A path written x::y has no dot and is bound
  // whole. A path not known as such falls back to a unique module of its last piece, but the whole
  // path must fit: pkg.json reaches src::pkg::json and not vendor::json.
  const std::vector<ImportCase> cases = {
      {"absolute module", {"app::main", "os::path"}, {}, {module_import("app::main", "os.path")},
       {"app::main -> os::path"}, {{"os", "os::path"}}},
      {"aliased module", {"app::main", "os::path"}, {}, {module_import("app::main", "os.path", "p")},
       {"app::main -> os::path"}, {{"p", "os::path"}}},
      // import re, where no module re is read and sympy declares a class re
      {"unknown path, a member of its name is no module", {"app::main", "lib::x"}, {"lib::x::re"},
       {module_import("app::main", "re")}, {}, {}},
      {"unknown path, the module of its name", {"app::main", "a::json", "b::x"}, {"b::x::json"},
       {module_import("app::main", "json")}, {"app::main -> a::json"}, {{"json", "a::json"}}},
      {"unknown path, unique module", {"app::main", "a", "b", "c::json"}, {"a::json", "b::json"},
       {module_import("app::main", "json")}, {"app::main -> c::json"}, {{"json", "c::json"}}},
      {"unknown path, nothing unique", {"app::main", "a::util", "b::util"}, {}, {module_import("app::main", "util")},
       {}, {}},
      {"unknown path, the unique module lies in it", {"app::main", "src::pkg::json"}, {},
       {module_import("app::main", "pkg.json")}, {"app::main -> src::pkg::json"}, {{"json", "src::pkg::json"}}},
      {"unknown path, the unique module lies elsewhere", {"app::main", "vendor::json"}, {},
       {module_import("app::main", "pkg.json")}, {}, {}},
      {"path written with ::", {"app::main", "x::y"}, {}, {module_import("app::main", "x::y")},
       {"app::main -> x::y"}, {{"x::y", "x::y"}}},
      {"relative, the name is a module", {"pkg::sub::mod", "pkg::sub", "pkg::sub::tools"}, {},
       {symbol_import("pkg::sub::mod", "", "tools", {}, 1)}, {"pkg::sub::mod -> pkg::sub::tools"},
       {{"tools", "pkg::sub::tools"}}},
      {"relative, the name is a member", {"pkg::sub::mod", "pkg::sub"}, {"pkg::sub::tools"},
       {symbol_import("pkg::sub::mod", "", "tools", {}, 1)}, {"pkg::sub::mod -> pkg::sub"},
       {{"tools", "pkg::sub::tools"}}},
      {"relative, the name is not declared", {"pkg::sub::mod", "pkg::sub"}, {},
       {symbol_import("pkg::sub::mod", "", "tools", {}, 1)}, {"pkg::sub::mod -> pkg::sub"}, {}},
      {"relative, two levels with a module", {"a::b::c", "a::x"}, {"a::x::y"}, {symbol_import("a::b::c", "x", "y", {}, 2)},
       {"a::b::c -> a::x"}, {{"y", "a::x::y"}}},
      {"relative beyond the top", {"x::y", "lib::core"}, {"lib::core::f"}, {symbol_import("x::y", "lib.core", "f", {}, 3)},
       {"x::y -> lib::core"}, {{"f", "lib::core::f"}}},
      {"absolute symbol that is a module", {"app::main", "a::b::c"}, {}, {symbol_import("app::main", "a.b", "c")},
       {"app::main -> a::b::c"}, {{"c", "a::b::c"}}},
      {"aliased symbol", {"app::main", "a::b"}, {"a::b::c"}, {symbol_import("app::main", "a.b", "c", "d")},
       {"app::main -> a::b"}, {{"d", "a::b::c"}}},
      {"symbol of a module read below another directory, unique member", {"app::main", "src::util"},
       {"src::util::helper"}, {symbol_import("app::main", "util", "helper")}, {"app::main -> src::util::helper"},
       {{"helper", "src::util::helper"}}},
      // from typing import Tuple, where sympy declares a class Tuple
      {"symbol of a module the group does not hold", {"app::main", "util"}, {"util::helper"},
       {symbol_import("app::main", "missing", "helper")}, {}, {}},
      {"symbol never falls back to a module name", {"app::main", "z::helper"}, {},
       {symbol_import("app::main", "missing", "helper")}, {}, {}},
      {"package module before a same-named member", {"app::main", "re::__init__", "typing"}, {"typing::re"},
       {module_import("app::main", "re")}, {"app::main -> re::__init__"}, {{"re", "re::__init__"}}},
      {"symbol of a package", {"app::main", "email::__init__"}, {"email::__init__::parse"},
       {symbol_import("app::main", "email", "parse")}, {"app::main -> email::__init__"},
       {{"parse", "email::__init__::parse"}}},
      {"relative symbol of the own package", {"pkg::mod", "pkg::__init__"}, {"pkg::__init__::helper"},
       {symbol_import("pkg::mod", "", "helper", {}, 1)}, {"pkg::mod -> pkg::__init__"},
       {{"helper", "pkg::__init__::helper"}}},
      {"importer is no module of the group", {"app::main", "os::path"}, {}, {module_import("ghost", "os.path")}, {}, {}},
      {"a later import rebinds the name", {"app::main", "a", "b"}, {},
       {module_import("app::main", "a", "m"), module_import("app::main", "b", "m")},
       {"app::main -> a", "app::main -> b"}, {{"m", "b"}}},
      // sympy/core/__init__.py: from .sympify import sympify
      {"a module of the name, which its package imports from it", {"app::main", "pkg::__init__", "pkg::util"},
       {"pkg::util::util"},
       {symbol_import("app::main", "pkg", "util"), symbol_import("pkg::__init__", "util", "util", {}, 1)},
       {"app::main -> pkg::util", "pkg::__init__ -> pkg::util"}, {{"util", "pkg::util::util"}}},
      {"a module of the name, which its package does not import", {"app::main", "pkg::__init__", "pkg::util"},
       {"pkg::util::util"}, {symbol_import("app::main", "pkg", "util")}, {"app::main -> pkg::util"},
       {{"util", "pkg::util"}}},
      // sympy/core/random.py: import random as _random (the standard library's)
      {"a module never imports itself", {"sympy::core::random", "app"}, {},
       {module_import("sympy::core::random", "random", "_random")}, {}, {}},
  };
  // The row where pkg/__init__ itself imports util needs bindings followed across modules:
  // app::main's edge goes to pkg::util, but its name binds to pkg::util::util, because that is
  // what the package has bound under "util". app::main's import is listed before the package's, so
  // the outcome must not hang on list order. Without the package's import, the name stays bound to
  // the module.
  check_imports(cases, [](std::vector<FileParse> parses) { return build_python(kRepo, std::move(parses)); });
}

// Outside Python, the last piece of an import's path may name a class or a function of a module that
// is not read under that path: import java.util.List, use crate::util::parse.
TEST(BuildDottedTest, APathThatNamesNoModuleMayEndInAMember) {
  // The third row uses the same group as a Python row above with the opposite outcome. For "json",
  // with module a::json and function b::x::json present, Python takes the module while this
  // builder takes the member. When two candidates share the last piece, as a::util and b::util do,
  // nothing is linked.
  const std::vector<ImportCase> cases = {
      {"unknown path, unique member", {"app::main", "lib::x"}, {"lib::x::json"}, {module_import("app::main", "json")},
       {"app::main -> lib::x::json"}, {{"json", "lib::x::json"}}},
      {"path written with ::, member fallback", {"app::main", "q"}, {"q::zz"}, {module_import("app::main", "w::zz")},
       {"app::main -> q::zz"}, {{"zz", "q::zz"}}},
      {"a member before a module of its name", {"app::main", "a::json", "b::x"}, {"b::x::json"},
       {module_import("app::main", "json")}, {"app::main -> b::x::json"}, {{"json", "b::x::json"}}},
      {"unknown path, nothing unique", {"app::main", "a::util", "b::util"}, {}, {module_import("app::main", "util")},
       {}, {}},
  };
  check_imports(cases, [](std::vector<FileParse> parses) { return build_dotted(kRepo, std::move(parses)); });
}

// Rust: a crate path starts at the directory of the importing file's crate, which holds its lib.rs or
// main.rs; a parent path at the module the file's directory stands for.
TEST(BuildRustTest, CratePathsStartAtTheImportersCrate) {
  // Trace of the first row: h::src::lib marks h::src as the crate's directory, so `common` plus
  // `watch` is looked up as h::src::common::watch and found as a module before the function of
  // that name counts. Unlike in the Python rows, an edge to a member goes to the member itself,
  // h::src::b::f rather than h::src::b. The search by unique name stays inside the importer's
  // crate; only an importer that belongs to none, such as h::tests::t, may reach any file of the
  // group.
  const std::vector<ImportCase> cases = {
      // hyper's use crate::common::{task, watch}: common/watch.rs, not the test function watch
      {"a module of the path before a function of the name", {"h::src::body", "h::src::lib", "h::src::common::watch",
        "h::src::common::drain"}, {"h::src::common::drain::watch"}, {symbol_import("h::src::body", "common", "watch")},
       {"h::src::body -> h::src::common::watch"}, {{"watch", "h::src::common::watch"}}},
      {"a directory's module", {"h::src::rt::pool", "h::src::main", "h::src::rt::blocking::mod"}, {},
       {symbol_import("h::src::rt::pool", "rt", "blocking")}, {"h::src::rt::pool -> h::src::rt::blocking::mod"},
       {{"blocking", "h::src::rt::blocking::mod"}}},
      {"a module's member, the name not unique", {"h::src::a", "h::src::lib", "h::src::b", "h::src::c"},
       {"h::src::b::f", "h::src::c::f"}, {symbol_import("h::src::a", "b", "f", "g")}, {"h::src::a -> h::src::b::f"},
       {{"g", "h::src::b::f"}}},
      {"a member of the crate's root", {"h::src::a", "h::src::lib"}, {"h::src::lib::f"},
       {symbol_import("h::src::a", "", "f")}, {"h::src::a -> h::src::lib::f"}, {{"f", "h::src::lib::f"}}},
      {"a name unique in the crate, read under another path", {"h::src::a", "h::src::lib", "h::src::x::y"},
       {"h::src::x::y::f"}, {symbol_import("h::src::a", "y", "f")}, {"h::src::a -> h::src::x::y::f"},
       {{"f", "h::src::x::y::f"}}},
      // tokio's use crate::io::WriteBuf, where only hyper declares one
      {"a name unique in another crate", {"t::src::a", "t::src::lib", "h::src::lib", "h::src::io"},
       {"h::src::io::WriteBuf"}, {symbol_import("t::src::a", "io", "WriteBuf")}, {}, {}},
      {"a module import", {"h::src::a", "h::src::lib", "h::src::util"}, {}, {module_import("h::src::a", "util")},
       {"h::src::a -> h::src::util"}, {{"util", "h::src::util"}}},
      {"a file outside any crate's directory", {"h::tests::t", "lib::x"}, {"lib::x::f"},
       {symbol_import("h::tests::t", "m", "f")}, {"h::tests::t -> lib::x::f"}, {{"f", "lib::x::f"}}},
      {"a member of the crate's root, one piece", {"h::src::a", "h::src::lib", "h::src::b"},
       {"h::src::lib::Error", "h::src::b::Error"}, {module_import("h::src::a", "Error")},
       {"h::src::a -> h::src::lib::Error"}, {{"Error", "h::src::lib::Error"}}},
      // hyper's server/conn.rs: use super::accept::Accept
      {"a parent path names the module beside the file", {"h::src::server::conn", "h::src::lib",
        "h::src::server::accept", "h::src::other"}, {"h::src::server::accept::Accept", "h::src::other::Accept"},
       {symbol_import("h::src::server::conn", "super::accept", "Accept", {}, 1)},
       {"h::src::server::conn -> h::src::server::accept::Accept"}, {{"Accept", "h::src::server::accept::Accept"}}},
      {"a directory's mod.rs reads its parent one directory up", {"h::src::server::mod", "h::src::lib",
        "h::src::body"}, {"h::src::body::Body"}, {symbol_import("h::src::server::mod", "super::body", "Body", {}, 1)},
       {"h::src::server::mod -> h::src::body::Body"}, {{"Body", "h::src::body::Body"}}},
      {"a parent path of one piece, the parent module's member", {"h::src::server::conn", "h::src::lib",
        "h::src::server::mod"}, {"h::src::server::mod::Conn"}, {module_import("h::src::server::conn", "super::Conn")},
       {"h::src::server::conn -> h::src::server::mod::Conn"}, {{"Conn", "h::src::server::mod::Conn"}}},
  };
  // In the parent-path rows `super` depends on the file. From h::src::server::conn it stands for
  // h::src::server, so super::accept is h::src::server::accept. From h::src::server::mod, which
  // already stands for that directory, it is one step higher, and super::body is h::src::body.
  check_imports(cases, [](std::vector<FileParse> parses) { return build_rust(kRepo, std::move(parses)); });
}

// tokio's `use crate::net::to_socket_addrs`, a function a macro declares, where net/addr.rs holds only
// methods of that name, of impls for the standard library's address types.
TEST(BuildRustTest, APathNamesNoMethod) {
  // Filled by hand because make_group creates functions only, and this case depends on the node
  // being a METHOD.
  FileBuilder udp, lib, addr;
  udp.module("t::src::net::udp");
  // Gives the importer a crate root, so that both paths are resolved from t::src.
  lib.module("t::src::lib");
  // The inner call runs first, so the module is recorded before the method and its id becomes the
  // parent. The type SocketAddr appears in the method's qname only; it has no node of its own.
  addr.node(kind::METHOD, "t::src::net::addr::SocketAddr::to_socket_addrs", addr.module("t::src::net::addr"));
  udp.import_symbol("t::src::net::udp", "net", "to_socket_addrs");
  // The first import misses the file by path; this one names the file exactly. Neither may reach
  // the method, whether by path or by its last segment.
  udp.import_symbol("t::src::net::udp", "net::addr", "to_socket_addrs");

  Result<Quarn, GraphError> built = build_rust(kRepo, {udp.parse, lib.parse, addr.parse});
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(edges_of(*built, category::IMPORTS), std::vector<std::string>{});
}

// PHP: a use of one piece names a class of the global namespace, the language's own or a library's;
// a namespaced use may end in a class of a directory its namespace does not spell.
TEST(BuildPhpTest, AUseOfOnePieceNamesAGlobalClass) {
  // The first row is found by its last piece alone: App.Models.User has several pieces, so the
  // class User under src::Models::Entities is accepted although the directories differ. A path of
  // one piece gets no such search. It links only to a module whose whole qname is that piece, as
  // Legacy is; a class or a directory of that name deeper down does not count.
  const std::vector<ImportCase> cases = {
      {"a namespaced class read under another directory", {"app::Kernel", "src::Models::Entities"},
       {"src::Models::Entities::User"}, {module_import("app::Kernel", "App.Models.User")},
       {"app::Kernel -> src::Models::Entities::User"}, {{"User", "src::Models::Entities::User"}}},
      {"a built-in class, a library declaring one of the name", {"app::Kernel", "lib::Sym::RuntimeException"},
       {"lib::Sym::RuntimeException::RuntimeException"}, {module_import("app::Kernel", "RuntimeException")}, {},
       {}},
      {"a built-in class, a namespace directory of the name", {"app::Kernel", "lib::Sym::Exception::Bad"}, {},
       {module_import("app::Kernel", "Exception")}, {}, {}},
      {"a global class's own file", {"app::Kernel", "Legacy"}, {}, {module_import("app::Kernel", "Legacy")},
       {"app::Kernel -> Legacy"}, {{"Legacy", "Legacy"}}},
  };
  check_imports(cases, [](std::vector<FileParse> parses) { return build_php(kRepo, std::move(parses)); });
}

// Laravel's `use Faker\Generator;` where the repository holds no Faker but Symfony's namespace
// Routing\Generator; a class found by its name alone still binds.
TEST(BuildPhpTest, AUseFoundByItsNameAloneNamesNoNamespace) {
  // Built by hand because the outcome turns on the kind of the node found, PACKAGE or CLASS, which
  // an ImportCase cannot express.
  FileBuilder app, symfony;
  app.module("app::WithFaker");
  const NodeId routing = symfony.node(kind::PACKAGE, "Symfony::Routing");
  symfony.node(kind::PACKAGE, "Symfony::Routing::Generator", routing);
  symfony.node(kind::CLASS, "Symfony::Routing::UrlGenerator", routing);
  // The only node whose last segment is Generator is a PACKAGE, so this import must stay without
  // an edge.
  app.import_symbol("app::WithFaker", "Faker", "Generator");
  // The control for the import above: Vendor matches nothing either, but UrlGenerator is a CLASS,
  // so the search by name may link it.
  app.import_symbol("app::WithFaker", "Vendor", "UrlGenerator");

  Result<Quarn, GraphError> built = build_php(kRepo, {app.parse, symfony.parse});
  ASSERT_TRUE(built.ok());
  // A single expected edge checks both imports at once, the class being linked and the package
  // being left out.
  EXPECT_EQ(edges_of(*built, category::IMPORTS),
            std::vector<std::string>{"app::WithFaker -> Symfony::Routing::UrlGenerator"});
}

TEST(BuildClojureTest, ARequireNamesTheNamespacesFile) {
  // A require binds two names to the same file: the namespace as written, and its last piece or
  // the alias in its place. Hyphens become underscores for the lookup only, so clj-http.conn-mgr
  // finds clj_http::conn_mgr while the bound names keep their hyphens. A file below another
  // directory counts when its qname ends in the whole namespace: lib::clojure::walk does for
  // clojure.walk, lib::other::walk does not. Functions are never taken as targets here.
  const std::vector<ImportCase> cases = {
      {"a namespace read under another directory, beside a function of its name",
       {"app::core", "lib::clojure::walk"}, {"lib::clojure::walk::walk"}, {module_import("app::core", "clojure.walk")},
       {"app::core -> lib::clojure::walk"}, {{"clojure.walk", "lib::clojure::walk"}, {"walk", "lib::clojure::walk"}}},
      {"a namespace whose name holds hyphens", {"app::core", "clj_http::conn_mgr"}, {},
       {module_import("app::core", "clj-http.conn-mgr")}, {"app::core -> clj_http::conn_mgr"},
       {{"clj-http.conn-mgr", "clj_http::conn_mgr"}, {"conn-mgr", "clj_http::conn_mgr"}}},
      {"an alias", {"app::core", "src::clojure::set"}, {}, {module_import("app::core", "clojure.set", "s")},
       {"app::core -> src::clojure::set"}, {{"clojure.set", "src::clojure::set"}, {"s", "src::clojure::set"}}},
      {"a namespace the repository does not hold, a function of its name", {"app::core", "lib::util"},
       {"lib::util::walk"}, {module_import("app::core", "clojure.walk")}, {}, {}},
      {"a module of the name outside the path", {"app::core", "lib::other::walk"}, {},
       {module_import("app::core", "clojure.walk")}, {}, {}},
  };
  check_imports(cases, [](std::vector<FileParse> parses) { return build_clojure(kRepo, std::move(parses)); });
}

TEST(BuildGoTest, ImportsByQnameOrThePackagesFile) {
  // Without a module of the full qname, the last two segments of the path decide:
  // example.com::app::internal::db gives internal::db, and the file named after the package inside
  // that directory is svc::internal::db::db. The segment before the last must agree too, which
  // keeps compress::gzip away from encoding::gzip::gzip. Where both grpc::backoff and
  // grpc::backoff::backoff exist, the file inside the package directory comes first.
  const std::vector<ImportCase> cases = {
      {"module qname", {"cmd::main", "internal::db"}, {}, {module_import("cmd::main", "internal::db")},
       {"cmd::main -> internal::db"}, {{"db", "internal::db"}}},
      {"the package's file, by the path's last two segments", {"cmd::main", "svc::internal::db::db"}, {},
       {module_import("cmd::main", "example.com::app::internal::db")}, {"cmd::main -> svc::internal::db::db"},
       {{"db", "svc::internal::db::db"}}},
      // import "compress/gzip" and "google.golang.org/protobuf/proto" in an RPC library
      {"another package's file of the name", {"cmd::main", "encoding::gzip::gzip"}, {},
       {module_import("cmd::main", "compress::gzip")}, {}, {}},
      {"another module's package of the name", {"cmd::main", "grpc::encoding::proto::proto"}, {},
       {module_import("cmd::main", "google.golang.org::protobuf::proto")}, {}, {}},
      // grpc/dialoptions.go imports "google.golang.org/grpc/backoff", beside grpc/backoff.go
      {"a file named like the path is the package's above it", {"grpc::dialoptions", "grpc::backoff", "grpc::backoff::backoff"},
       {}, {module_import("grpc::dialoptions", "grpc::backoff")}, {"grpc::dialoptions -> grpc::backoff::backoff"},
       {{"backoff", "grpc::backoff::backoff"}}},
      {"a module never imports itself", {"grpc::backoff", "cmd::main"}, {}, {module_import("grpc::backoff", "grpc::backoff")},
       {}, {}},
      // import "context" of the standard library, in a repository with gin/context.go
      {"a file of the package's name in another directory", {"cmd::main", "gin::context"}, {},
       {module_import("cmd::main", "context")}, {}, {}},
      {"a file of the package's name at the top", {"cmd::main", "db"}, {}, {module_import("cmd::main", "x::db")}, {},
       {}},
      {"ambiguous last segment", {"cmd::main", "a::db", "b::db"}, {}, {module_import("cmd::main", "x::db")}, {}, {}},
      {"alias", {"cmd::main", "internal::db"}, {}, {module_import("cmd::main", "internal::db", "store")},
       {"cmd::main -> internal::db"}, {{"store", "internal::db"}}},
      {"symbol targets are not used", {"cmd::main", "internal::db"}, {},
       {symbol_import("cmd::main", "internal::db", "db")}, {}, {}},
  };
  // The bound name is the last segment or the alias. A SymbolImport produces nothing with this
  // builder, even when its module is in the group.
  check_imports(cases, [](std::vector<FileParse> parses) { return build_go(kRepo, std::move(parses)); });
}

TEST(BuildRubyTest, ImportsBySlashedPath) {
  // The slashes of the path become qname separators and the result has to match a module exactly;
  // lib/util/strings does not settle for other::strings. The bound name is the last piece or the
  // alias, and symbol imports give no edge.
  const std::vector<ImportCase> cases = {
      {"path of a module", {"app", "lib::util::strings"}, {}, {module_import("app", "lib/util/strings")},
       {"app -> lib::util::strings"}, {{"strings", "lib::util::strings"}}},
      {"alias", {"app", "lib::util::strings"}, {}, {module_import("app", "lib/util/strings", "s")},
       {"app -> lib::util::strings"}, {{"s", "lib::util::strings"}}},
      {"no fallback by last segment", {"app", "other::strings"}, {}, {module_import("app", "lib/util/strings")}, {}, {}},
      {"symbol targets are not used", {"app", "lib"}, {}, {symbol_import("app", "lib", "x")}, {}, {}},
  };
  check_imports(cases, [](std::vector<FileParse> parses) { return build_ruby(kRepo, std::move(parses)); });
}

// Stands in for the engine's resolvers: a specifier is already a module qname, except package names.
std::optional<std::string> identity_resolver(std::string_view, std::string_view specifier) {
  // The matching row does have a module called react in its group. That it stays unlinked shows
  // that the builder relies on the resolver's answer and does not look up the specifier itself.
  if (specifier == "react") return std::nullopt;
  return std::string(specifier);
}

TEST(BuildTypescriptTest, ImportsThroughTheResolver) {
  // The resolver settles the module; the edge goes to that module even for named imports, and only
  // the binding points at the member. A name the module does not declare, like "nope", therefore
  // keeps the edge and loses the binding. The name "default" binds the module itself under the
  // alias. One row sets level 2 with no effect on the result.
  const std::vector<ImportCase> cases = {
      {"module without alias binds nothing", {"src::app", "src::util"}, {}, {module_import("src::app", "src::util")},
       {"src::app -> src::util"}, {}},
      {"module with alias", {"src::app", "src::util"}, {}, {module_import("src::app", "src::util", "u")},
       {"src::app -> src::util"}, {{"u", "src::util"}}},
      {"default import binds the module", {"src::app", "src::widget"}, {},
       {symbol_import("src::app", "src::widget", "default", "Widget")}, {"src::app -> src::widget"},
       {{"Widget", "src::widget"}}},
      {"named import binds the member", {"src::app", "src::util"}, {"src::util::fmt"},
       {symbol_import("src::app", "src::util", "fmt", {}, 2)}, {"src::app -> src::util"}, {{"fmt", "src::util::fmt"}}},
      {"aliased named import", {"src::app", "src::util"}, {"src::util::fmt"},
       {symbol_import("src::app", "src::util", "fmt", "format")}, {"src::app -> src::util"},
       {{"format", "src::util::fmt"}}},
      {"name the module does not declare", {"src::app", "src::util"}, {}, {symbol_import("src::app", "src::util", "nope")},
       {"src::app -> src::util"}, {}},
      {"resolver gives nothing", {"src::app", "react"}, {}, {module_import("src::app", "react")}, {}, {}},
      {"resolved name is no module", {"src::app", "src::util"}, {}, {symbol_import("src::app", "src::gone", "x")}, {}, {}},
  };
  check_imports(cases, [](std::vector<FileParse> parses) {
    // The resolver is the extra argument of this builder, which is why the lambda is needed in
    // place of the common two-argument form.
    return build_typescript(kRepo, std::move(parses), identity_resolver);
  });
}

TEST(BuildTypescriptTest, ResolverSeesImporterAndSpecifierOfKnownImporters) {
  FileBuilder f;
  f.module("src::app");
  f.import_module("src::app", "./a");
  f.import_symbol("src::app", "./b", "x");
  // src::ghost has no module node, so its import must be skipped before the resolver is asked;
  // "./c" may not show up in `seen`.
  f.import_module("src::ghost", "./c");
  std::vector<std::pair<std::string, std::string>> seen;
  // Records each question and answers none, so no import can link and only the calls themselves
  // are observed. It holds `seen` by reference, which has to outlive the build.
  const ImportResolver recorder = [&](std::string_view importer, std::string_view specifier) {
    // The views are copied into strings here because they need not stay valid after the call.
    seen.emplace_back(importer, specifier);
    return std::optional<std::string>{};
  };
  ASSERT_TRUE(build_typescript(kRepo, {f.parse}, recorder).ok());
  // Specifiers arrive as written, with the leading "./", and in the order of the import
  // statements.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"src::app", "./a"}, {"src::app", "./b"}}));
}

// The whole frame: file edges, then IMPORTS, CALLS and reference edges; a framework marker named like
// the imported function does not capture the import or the call.
TEST(BuildDottedTest, FrameResolvesImportsThenCallsThenReferences) {
  FileBuilder util;
  const NodeId util_module = util.module("util");
  util.node(kind::FUNCTION, "util::helper", util_module);
  util.node(kind::CLASS, "util::Base", util_module);
  const NodeId marker = util.node(kind::ROUTE, "util::helper#route", util_module);
  // node() would have left the simple name as "helper#route", the last segment of the qname.
  // Setting it to "helper" creates the clash the test is about: two nodes in util with the same
  // simple name, one a function and one a ROUTE.
  util.parse.nav.entry(marker).set_name("helper");
  FileBuilder main;
  const NodeId main_module = main.module("app::main");
  const NodeId run = main.node(kind::FUNCTION, "app::main::run", main_module);
  // An edge already present in the file's own result, there to show that file edges come before
  // those the builder adds.
  main.parse.edges.push_back(Edge{main_module, run, category::DEFINES, Confidence::Strong});
  main.import_symbol("app::main", "util", "helper");
  // "helper" can be resolved through the import binding, so the call depends on imports being done
  // first. "missing" is declared nowhere and has to survive as an open call.
  main.parse.calls = {CallSite{run, Bare{"helper"}}, CallSite{run, Bare{"missing"}}};
  // Both references carry the same name and differ in category only. app::main does not import
  // Base, so the inheritance edge cannot come from its import bindings.
  main.parse.unresolved = {UnresolvedRef{run, main_module, Bare{"Base"}, category::INHERITS_FROM},
                           UnresolvedRef{run, main_module, Bare{"Base"}, category::USES}};

  // The parses are copied into the list, since main.parse is read again below for the expected
  // unresolved reference.
  Result<Quarn, GraphError> built = build_dotted(kRepo, {util.parse, main.parse});
  ASSERT_TRUE(built.ok());
  const Quarn& graph = *built;
  // Edges of all categories are listed with the category in front, because the order between the
  // phases is part of what is checked.
  std::vector<std::string> edges;
  for (const Edge& edge : graph.edges) {
    edges.push_back(std::string(quarn_code_domain::edge_category::name(edge.category)) + " " +
                    qname_of(graph, edge.from) + " -> " + qname_of(graph, edge.to));
  }
  EXPECT_EQ(edges, (std::vector<std::string>{"DEFINES app::main -> app::main::run", "IMPORTS app::main -> util",
                                             "CALLS app::main::run -> util::helper",
                                             "INHERITS_FROM app::main::run -> util::Base"}));
  // A call that became an edge leaves the list; only the one without a target remains.
  EXPECT_EQ(graph.calls, (std::vector<CallSite>{CallSite{run, Bare{"missing"}}}));
  // Of the two references to Base, the USES one stays unresolved although the INHERITS_FROM one
  // found the class.
  EXPECT_EQ(graph.unresolved, (std::vector<UnresolvedRef>{main.parse.unresolved[1]}));
  EXPECT_EQ(bindings_of(graph, "app::main"), (Bindings{{"helper", "util::helper"}}));
}

TEST(BuildersTest, NoFilesGiveAnEmptyGraph) {
  Quarn empty;
  // The repo id is set even without files, so a default-constructed graph alone would not compare
  // equal.
  empty.repo = kRepo;
  EXPECT_EQ(*build_dotted(kRepo, {}), empty);
  EXPECT_EQ(*build_go(kRepo, {}), empty);
  EXPECT_EQ(*build_ruby(kRepo, {}), empty);
  // With no imports there is nothing to ask the resolver; it is passed only because the signature
  // wants it.
  EXPECT_EQ(*build_typescript(kRepo, {}, identity_resolver), empty);
}

}  // namespace
}  // namespace quarn_graph::testing
