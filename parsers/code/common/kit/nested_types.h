#pragma once
// The walk of a type declared at the file's top level: the type, then the types and methods
// declared in its body, to any depth, each type the scope of what it declares (Scopes), visited in
// source order on an explicit stack (visit_nested). What lies inside types nested more than
// kMaxDefinitionNesting deep is not visited.

#include <concepts>
#include <optional>
#include <string_view>
#include <vector>

#include "code-domain/node_kind.h"
#include "parsers/code/common/kit/front_end.h"
#include "parsers/code/common/node.h"

namespace quarn_kit {

// What a language tells walk_nested_types about its declarations.
template <class Language>
concept TypeDeclarations = requires(Language& language, TSNode node, NodeId id) {
  // The field holding a type's or a method's name; a declaration without one is passed over.
  { language.name_field() } -> std::same_as<TSFieldId>;
  // Whether a declaration is a method (else it is a type).
  { language.is_method(node) } -> std::same_as<bool>;
  // A type's kind, and the node listing its members (null when it has none).
  { language.type_kind(node) } -> std::same_as<NodeKindId>;
  { language.body(node) } -> std::same_as<TSNode>;
  // Whether a child of a body is a declaration the walk visits in turn.
  { language.is_member(node) } -> std::same_as<bool>;
  // Called once a type's node (its heritage) or a method's (its calls) is recorded.
  language.type_defined(node, id);
  language.method_defined(node, id);
};

template <class Language>
  requires TypeDeclarations<Language>
void walk_nested_types(File& f, TSNode declaration, TSNode root, Language&& language) {
  Scopes scopes(f);
  visit_nested(ScopedNode{declaration, root, TSNode{}, Scopes::kFile}, [&](const ScopedNode& item) {
    std::vector<ScopedNode> members;
    const TSNode name_node = field(item.node, language.name_field());
    if (ts_node_is_null(name_node)) return members;
    const std::string_view name = f.text(name_node);
    if (language.is_method(item.node)) {
      language.method_defined(item.node, scopes.define(item, quarn_code_domain::node_kind::METHOD, name));
      return members;
    }
    const NodeId id = scopes.define(item, language.type_kind(item.node), name);
    language.type_defined(item.node, id);
    const TSNode body = language.body(item.node);
    const std::size_t scope = scopes.enter(item.scope, name, id);
    if (ts_node_is_null(body) || !scopes.visits_inside(scope)) return members;
    for (TSNode member : quarn_ts::named_children(body)) {
      if (language.is_member(member)) members.push_back(ScopedNode{member, body, item.node, scope});
    }
    return members;
  });
}

// A function declared at the file's top level beside such types: its FUNCTION node, named by the
// child under `name_field`, defined in the file as the walk defines a method in its type. None for a
// declaration without a name.
inline std::optional<NodeId> define_top_level_function(File& f, TSNode declaration, TSNode root,
                                                       TSFieldId name_field) {
  const TSNode name_node = field(declaration, name_field);
  if (ts_node_is_null(name_node)) return std::nullopt;
  return Scopes(f).define(ScopedNode{declaration, root, TSNode{}, Scopes::kFile},
                          quarn_code_domain::node_kind::FUNCTION, f.text(name_node));
}

}  // namespace quarn_kit
