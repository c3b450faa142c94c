#include "graph/resolve.h"

#include <optional>
#include <string>
#include <variant>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/vectors.h"
#include "code-domain/qname.h"

namespace quarn_graph {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;
using quarn_code_domain::CallQualifier;
using quarn_code_domain::SelfMethod;

namespace {

std::optional<NodeId> find_name(const NodeMap<NameMap>& maps, std::optional<NodeId> owner, std::string_view name) {
  if (!owner) return std::nullopt;
  const auto map = maps.find(*owner);
  if (map == maps.end()) return std::nullopt;
  const auto entry = map->second.find(name);
  if (entry == map->second.end()) return std::nullopt;
  return entry->second;
}

// `base.name` where `base` is bound in `module` to a module (its member) or a class or struct (its
// method); any other kind of binding gives nothing.
std::optional<NodeId> attribute_target(const Quarn& graph, NodeId module, const Attribute& attribute) {
  const SymbolTable& symbols = graph.symbols;
  const std::optional<NodeId> base = find_name(symbols.import_bindings, module, attribute.base());
  if (!base) return std::nullopt;
  const std::optional<NodeKindId> kind = kind_of(graph.nav, *base);
  if (kind == node_kind::MODULE) return find_name(symbols.module_members, base, attribute.name());
  if (kind == node_kind::CLASS || kind == node_kind::STRUCT) {
    return find_name(symbols.class_methods, base, attribute.name());
  }
  return std::nullopt;
}

// A name bound to a module calls the module's function of that name or of the module's own, where it
// declares one (Rust's `use crate::future::poll_fn; poll_fn(f)` and `use crate::common::lazy as
// hyper_lazy; hyper_lazy(f)` call the functions that poll_fn.rs and lazy.rs declare); else the module
// itself, as a default import's call stands for its module's default export. A reference by the name
// means the same: Python's `self.sock = socket.socket(...)` uses the class socket of socket.py.
NodeId function_of_module(const Quarn& graph, NodeId module, std::string_view called) {
  if (auto member = find_name(graph.symbols.module_members, module, called)) return *member;
  const std::string* qname = graph.nav.qname(module);
  if (qname == nullptr) return module;
  const std::string_view name = quarn_code_domain::last_qname_segment(*qname);
  return find_name(graph.symbols.module_members, module, name).value_or(module);
}

// What `name` is bound to by the imports of `module`; for a module, its function of the name.
std::optional<NodeId> bound_target(const Quarn& graph, std::optional<NodeId> module, std::string_view name) {
  const std::optional<NodeId> bound = find_name(graph.symbols.import_bindings, module, name);
  if (!bound || kind_of(graph.nav, *bound) != node_kind::MODULE) return bound;
  return function_of_module(graph, *bound, name);
}

std::optional<NodeId> call_target(const Quarn& graph, EnclosingIndex& enclosing, const CallSite& call) {
  const SymbolTable& symbols = graph.symbols;
  const std::optional<NodeId> module = enclosing.module(call.caller);
  if (!module) return std::nullopt;
  if (const auto* bare = std::get_if<Bare>(&call.qualifier)) {
    if (auto bound = bound_target(graph, module, bare->name)) return bound;
    if (auto member = find_name(symbols.module_members, module, bare->name)) return member;
    return find_name(symbols.module_members, enclosing.package(call.caller), bare->name);
  }
  if (const auto* self = std::get_if<SelfMethod>(&call.qualifier)) {
    return find_name(symbols.class_methods, enclosing.class_or_struct(call.caller), self->name);
  }
  if (const auto* attribute = std::get_if<Attribute>(&call.qualifier)) {
    return attribute_target(graph, *module, *attribute);
  }
  return std::nullopt;  // calls on super or on a complex receiver are not followed
}

// References that may name a declaration of any module, as long as the name is unique in the graph.
bool resolves_graph_wide(EdgeCategoryId category) {
  return category == edge_category::INJECTS || category == edge_category::HANDLED_BY ||
         category == edge_category::INHERITS_FROM || category == edge_category::IMPLEMENTS;
}

// A base or an interface of a type.
bool is_heritage(EdgeCategoryId category) {
  return category == edge_category::INHERITS_FROM || category == edge_category::IMPLEMENTS;
}

// References whose name is a type's: a base, an interface, an injected dependency (a handler names a
// function).
bool names_a_type(EdgeCategoryId category) { return is_heritage(category) || category == edge_category::INJECTS; }

bool is_callable(std::optional<NodeKindId> kind) { return kind == node_kind::FUNCTION || kind == node_kind::METHOD; }

bool is_type(std::optional<NodeKindId> kind) {
  return kind == node_kind::CLASS || kind == node_kind::STRUCT || kind == node_kind::INTERFACE ||
         kind == node_kind::ENUM;
}

// The types declared inside types, by name. A type declared beside the one that names it, or in a
// type around it, is what the name means there (inside Pattern, `class CharProperty extends Node` means
// Pattern.Node); only past them may a name unique in the graph stand for it.
class NestedTypes {
 public:
  explicit NestedTypes(const CodeNav& nav) : nav_(nav) {}

  // The nearest type named `name` declared inside `from` or a declaration around it, up to its module,
  // `from` itself excepted. A type's base names no type declared inside it: the types it declares are
  // in scope in its body, not in its extends and implements clauses.
  std::optional<NodeId> find(NodeId from, EdgeCategoryId category, std::string_view name) {
    if (!by_owner_) build();
    std::optional<NodeId> scope = is_heritage(category) ? nav_.parent(from) : std::optional(from);
    // Real code nests its types a few deep; the bound keeps a crafted nesting from making every
    // reference walk all of it.
    for (int depth = 0; scope && depth < kMaxScopes; ++depth, scope = nav_.parent(*scope)) {
      const std::optional<NodeKindId> kind = nav_.kind(*scope);
      if (kind == node_kind::MODULE || kind == node_kind::PACKAGE) break;
      const std::optional<NodeId> found = find_name(*by_owner_, scope, name);
      if (found && *found != from) return found;
    }
    return std::nullopt;
  }

  // The type named `name` declared right inside the type `owner`.
  std::optional<NodeId> member(NodeId owner, std::string_view name) {
    if (!by_owner_) build();
    return find_name(*by_owner_, owner, name);
  }

 private:
  static constexpr int kMaxScopes = 64;

  // From each type's children, in order: a later type of one name replaces an earlier one.
  void build() {
    by_owner_.emplace();
    for (const auto& [id, entry] : nav_) {
      if (!is_type(entry.kind()) || entry.children() == nullptr) continue;
      for (NodeId child : *entry.children()) {
        const std::string* child_name = nav_.name(child);
        if (child_name != nullptr && is_type(nav_.kind(child))) (*by_owner_)[id][*child_name] = child;
      }
    }
  }

  const CodeNav& nav_;
  std::optional<NodeMap<NameMap>> by_owner_;  // built on first use
};

// What the plain name `name` means where `ref` stands: an import, a member of its module, then for a
// reference that may reach any module, a type around it and a name unique in the graph.
std::optional<NodeId> plain_name_target(const Quarn& graph, const UnresolvedRef& ref, std::string_view name,
                                        const GlobalNames& names, NestedTypes& nested) {
  const SymbolTable& symbols = graph.symbols;
  if (auto bound = bound_target(graph, ref.from_module, name)) return bound;
  if (auto member = find_name(symbols.module_members, ref.from_module, name)) return member;
  if (!resolves_graph_wide(ref.category)) return std::nullopt;
  if (!names_a_type(ref.category)) return names.unique_global_function(name);
  if (auto inner = nested.find(ref.from, ref.category, name)) return inner;
  // A function found by its name alone is no type: Python's `class Terminal(str)` is not locale.py's
  // function str, nor `class Suite(mod)` operator.py's mod.
  const std::optional<NodeId> unique = names.unique_global_function(name);
  return unique && is_callable(kind_of(graph.nav, *unique)) ? std::nullopt : unique;
}

std::optional<NodeId> ref_target(const Quarn& graph, const UnresolvedRef& ref, const GlobalNames& names,
                                 NestedTypes& nested) {
  if (const auto* bare = std::get_if<Bare>(&ref.qualifier)) {
    return plain_name_target(graph, ref, bare->name, names, nested);
  }
  if (const auto* attribute = std::get_if<Attribute>(&ref.qualifier)) {
    if (auto target = attribute_target(graph, ref.from_module, *attribute)) return target;
    if (ref.category == edge_category::HANDLED_BY) return names.unique_class_method(attribute->name());
    // A type named through its owner (Huffman.Writer) is the owner's member, never another type of
    // the name.
    if (names_a_type(ref.category)) {
      const std::optional<NodeId> owner = plain_name_target(graph, ref, attribute->base(), names, nested);
      if (owner && is_type(kind_of(graph.nav, *owner))) return nested.member(*owner, attribute->name());
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// Makes the edge of every item whose target `resolve` finds and keeps the others, in order, at the
// front of `items`: a second list growing beside it would hold most of a large repository's call
// sites twice at its peak.
template <class Item, class Resolve>
void drop_resolved(std::vector<Item>& items, Resolve resolve) {
  auto kept = items.begin();
  for (auto item = items.begin(); item != items.end(); ++item) {
    if (resolve(*item)) continue;
    if (kept != item) *kept = std::move(*item);
    ++kept;
  }
  items.erase(kept, items.end());
}

}  // namespace

void resolve_calls(Quarn& graph, CallSites calls) {
  EnclosingIndex enclosing(graph.nav);
  for (CallSites::List& list : std::move(calls).take_lists()) {
    drop_resolved(list, [&](const CallSite& call) {
      const std::optional<NodeId> target = call_target(graph, enclosing, call);
      if (target) push_edge(graph, call.caller, *target, edge_category::CALLS);
      return target.has_value();
    });
    graph.calls.append(std::move(list));
  }
}

void resolve_refs(Quarn& graph, std::vector<UnresolvedRef> refs, const GlobalNames& names) {
  NestedTypes nested(graph.nav);
  drop_resolved(refs, [&](const UnresolvedRef& ref) {
    std::optional<NodeId> target = ref_target(graph, ref, names, nested);
    // No type extends or implements itself: a base of the type's own name is another type of that
    // name (class FtpClient extends sun.net.ftp.FtpClient; C#'s Channel<T> : Channel<T, T>, one node
    // with it), which the name alone cannot tell.
    if (target == ref.from && is_heritage(ref.category)) target.reset();
    // An enum is a value's type, never a dependency a container injects: a constructor taking a
    // DelayType of a type named like a controller (C#'s TimeoutController) injects nothing.
    if (target && ref.category == edge_category::INJECTS && kind_of(graph.nav, *target) == node_kind::ENUM) {
      target.reset();
    }
    if (target) push_edge(graph, ref.from, *target, ref.category);
    return target.has_value();
  });
  quarn_core::move_append(graph.unresolved, std::move(refs));
}

}  // namespace quarn_graph
