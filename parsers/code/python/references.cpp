// Imports and named references: base classes, type annotations, constructors of attributes and the
// functions a test calls.

#include <array>
#include <string>
#include <unordered_set>
#include <utility>

#include "code-domain/edge_category.h"
#include "parsers/code/common/node.h"
#include "parsers/code/python/front_end.h"

namespace quarn_parser_python {

namespace edge_category = quarn_code_domain::edge_category;
using quarn_code_domain::Bare;
using quarn_code_domain::ModuleImport;
using quarn_code_domain::SymbolImport;

namespace {

// Builtins and typing constructs: containers and wrappers, never the type a reader looks for.
bool is_type_noise(std::string_view name) {
  // Matching is by exact, case-sensitive spelling, so a project's own class that happens to be
  // called Final or Type is dropped as well. The array bound has to follow the list: one name more
  // than 37 does not compile.
  static constexpr std::array<std::string_view, 37> kNoise = {
      "str",       "int",        "set",           "Any",           "Set",            "bool",
      "None",      "list",       "dict",          "List",          "Dict",           "Type",
      "Self",      "bytes",      "float",         "tuple",         "Union",          "Tuple",
      "Final",     "object",     "Mapping",       "Literal",       "Optional",       "Callable",
      "Iterable",  "Iterator",   "Sequence",      "ClassVar",      "frozenset",      "Generator",
      "Awaitable", "Coroutine",  "AsyncIterable", "AsyncIterator", "AsyncGenerator", "MutableMapping",
      "MutableSequence"};
  for (std::string_view noise : kNoise) {
    if (name == noise) return true;
  }
  return false;
}

// References leave this file only through here, always as a Bare target: a base written a.b.C and
// one written C give the same reference.
void add_ref(PyFile& f, NodeId from, std::string_view name, std::uint32_t category) {
  f.add_ref(from, Bare{name}, category);
}

// The name a reference uses: a plain name, or the last segment of a dotted one (a.b.C gives C).
// Absent for every other expression.
std::optional<std::string_view> simple_name(const PyFile& f, TSNode node) {
  if (is(node, f.syn.identifier)) return f.text(node);
  if (!is(node, f.syn.attribute)) return std::nullopt;
  const TSNode last = field(node, f.syn.attribute_field);
  if (quarn_ts::is_null(last)) return std::nullopt;
  return f.text(last);
}

// Whether a parameter list may hold a typed parameter: each spells a colon, unless error recovery
// left it out. The parameters of untyped code are then not stepped over one by one.
bool may_hold_annotation(const PyFile& f, TSNode parameters) {
  if (quarn_ts::is_null(parameters)) return false;
  // The colon test may say yes too often, as for the default in `x={1: 2}`; that only costs the
  // caller its loop, while a wrong no would lose references.
  return ts_node_has_error(parameters) ||
         quarn_ts::node_text(parameters, f.source()).find(':') != std::string_view::npos;
}

std::optional<std::string> optional_text(const PyFile& f, TSNode node) {
  if (quarn_ts::is_null(node)) return std::nullopt;
  return std::string(f.text(node));
}

}  // namespace

// `import a.b` is recorded as a module name alone, `import a.b as c` as a ModuleImport with both
// texts. An aliased import that lacks either part is skipped.
void collect_module_imports(PyFile& f, TSNode statement) {
  for (TSNode child : quarn_ts::named_children(statement)) {
    if (is(child, f.syn.dotted_name)) {
      f.add_module_import(std::string(f.text(child)));
    } else if (is(child, f.syn.aliased_import)) {
      const TSNode name = field(child, f.syn.name);
      const TSNode alias = field(child, f.syn.alias);
      if (quarn_ts::is_null(name) || quarn_ts::is_null(alias)) continue;
      f.add_import(ModuleImport{std::string(f.text(name)), std::string(f.text(alias))});
    }
  }
}

// One SymbolImport per imported name, all sharing module and level. `from x import *` has neither
// child kind handled below, so it records nothing.
void collect_symbol_imports(PyFile& f, TSNode statement) {
  const TSNode module_node = field(statement, f.syn.module_name);
  std::string_view module;
  std::uint32_t level = 0;
  if (is(module_node, f.syn.dotted_name)) {
    module = f.text(module_node);
  } else if (is(module_node, f.syn.relative_import)) {
    module = f.text(module_node);
    // The leading dots become the level: `..core.models` ends as module `core.models` with level
    // 2, and a lone `.` as an empty module with level 1.
    while (module.starts_with('.')) {
      module.remove_prefix(1);
      ++level;
    }
  }
  for (TSNode child : quarn_ts::named_children(statement)) {
    // The module is itself a named child and may be a dotted_name, so without this check `from a
    // import b` would also import a symbol called a.
    if (ts_node_eq(child, module_node)) continue;
    if (is(child, f.syn.aliased_import)) {
      const TSNode name = field(child, f.syn.name);
      if (quarn_ts::is_null(name)) continue;
      f.add_import(SymbolImport{std::string(module), std::string(f.text(name)),
                                optional_text(f, field(child, f.syn.alias)), level});
    } else if (is(child, f.syn.dotted_name)) {
      f.add_import(SymbolImport{std::string(module), std::string(f.text(child)), std::nullopt, level});
    }
  }
}

// Records one INHERITS_FROM per base and returns the names in source order, repeats included. The
// noise list is not applied, so `object` counts as a base. The names are views and must not
// outlive the text behind them.
std::vector<std::string_view> collect_superclasses(PyFile& f, TSNode superclasses, NodeId cls) {
  std::vector<std::string_view> bases;
  for (TSNode base : quarn_ts::named_children(superclasses)) {
    // Keyword arguments (a metaclass), subscripted generics and calls name no base.
    const auto name = simple_name(f, base);
    if (!name) continue;
    add_ref(f, cls, *name, edge_category::INHERITS_FROM);
    bases.emplace_back(*name);
  }
  return bases;
}

void emit_type_idents(PyFile& f, TSNode type, NodeId from, std::uint32_t category) {
  // The set lives for one call: `Dict[User, User]` gives one reference, but two parameters of type
  // User give two, since each annotation gets its own call.
  std::unordered_set<std::string_view> seen;
  StackWalk walk(type);
  for (TSNode node; walk.pop(node);) {
    // A dotted type names its last segment only; its parts are not types of their own.
    if (!is(node, f.syn.identifier) && !is(node, f.syn.attribute)) {
      walk.push_named_children(node);
      continue;
    }
    const auto name = simple_name(f, node);
    if (!name || is_type_noise(*name) || !seen.insert(*name).second) continue;
    add_ref(f, from, *name, category);
  }
}

void collect_type_refs(PyFile& f, TSNode fn, NodeId from) {
  const TSNode parameters = field(fn, f.syn.parameters);
  if (may_hold_annotation(f, parameters)) {
    for (TSNode parameter : quarn_ts::named_children(parameters)) {
      if (!is(parameter, f.syn.typed_parameter) && !is(parameter, f.syn.typed_default_parameter)) continue;
      const TSNode type = field(parameter, f.syn.type);
      if (!quarn_ts::is_null(type)) emit_type_idents(f, type, from, edge_category::USES);
    }
  }
  // The return type counts as a use too. collect_return_type_ref records it a second time as
  // RETURNS_TYPE, so a function passed to both gets two references.
  const TSNode returns = field(fn, f.syn.return_type);
  if (!quarn_ts::is_null(returns)) emit_type_idents(f, returns, from, edge_category::USES);
}

void collect_return_type_ref(PyFile& f, TSNode fn, NodeId from) {
  const TSNode returns = field(fn, f.syn.return_type);
  if (!quarn_ts::is_null(returns)) emit_type_idents(f, returns, from, edge_category::RETURNS_TYPE);
}

// Nothing checks that the callee is a class: `factory.make()` refers to make. A callee such as
// `x[0]` has no simple name and gives nothing.
void emit_rhs_constructor_refs(PyFile& f, TSNode rhs, NodeId from) {
  if (!is(rhs, f.syn.call)) return;
  const auto name = simple_name(f, field(rhs, f.syn.function));
  if (name && !is_type_noise(*name)) add_ref(f, from, *name, edge_category::USES);
}

void TestRefs::examine(PyFile& f, TSNode node) {
  if (!is(node, f.syn.call)) return;
  const TSNode function = field(node, f.syn.function);
  // Only plain names count, so `client.get_user()` is passed over. `seen` belongs to the object
  // and spans calls of examine, which makes a function called twice one reference.
  if (!is(function, f.syn.identifier)) return;
  const std::string_view name = f.text(function);
  if (seen.insert(name).second) add_ref(f, test_fn, name, edge_category::TESTS);
}

}  // namespace quarn_parser_python
