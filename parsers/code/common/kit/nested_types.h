#pragma once
// The walk of a type declared at the file's top level: the type, then the types and methods
// declared in its body, to any depth, each type the scope of what it declares (Scopes), visited in
// source order on an explicit stack (visit_nested). What lies inside types nested more than
// kMaxDefinitionNesting deep is not visited.

#include <concepts>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "code-domain/node_kind.h"
#include "parsers/code/common/kit/front_end.h"
#include "parsers/code/common/node.h"

namespace quarn_kit {

// A declaration in a body, with the nodes its leading comments lie among: the body and its type,
// or the node error recovery wrapped it in and the body.
struct Member {
  TSNode node;
  TSNode parent;
  TSNode grandparent;
};

// What a language tells walk_nested_types about its declarations. A language whose error recovery
// wraps members in other nodes lists a body's members itself, as `language.members(body, type)`
// returning std::vector<Member>; otherwise they are the body's named children that are members.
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
void walk_nested_types(File& f, const Member& declaration, Language&& language) {
  Scopes scopes(f);
  const ScopedNode top{declaration.node, declaration.parent, declaration.grandparent, Scopes::kFile};
  visit_nested(top, [&](const ScopedNode& item) {
    std::vector<ScopedNode> members;
    const TSNode name_node = field(item.node, language.name_field());
    if (quarn_ts::is_null(name_node)) return members;
    const std::string_view name = f.text(name_node);
    if (language.is_method(item.node)) {
      language.method_defined(item.node, scopes.define(item, quarn_code_domain::node_kind::METHOD, name));
      return members;
    }
    const NodeId id = scopes.define(item, language.type_kind(item.node), name);
    language.type_defined(item.node, id);
    const TSNode body = language.body(item.node);
    const std::size_t scope = scopes.enter(item.scope, name, id);
    if (quarn_ts::is_null(body) || !scopes.visits_inside(scope)) return members;
    if constexpr (requires { language.members(body, item.node); }) {
      for (const Member& member : language.members(body, item.node)) {
        members.push_back(ScopedNode{member.node, member.parent, member.grandparent, scope});
      }
    } else {
      for (TSNode member : quarn_ts::named_children(body)) {
        if (language.is_member(member)) members.push_back(ScopedNode{member, body, item.node, scope});
      }
    }
    return members;
  });
}

template <class Language>
  requires TypeDeclarations<Language>
void walk_nested_types(File& f, TSNode declaration, TSNode root, Language&& language) {
  walk_nested_types(f, Member{declaration, root, TSNode{}}, std::forward<Language>(language));
}

// A function declared at the file's top level beside such types: its FUNCTION node, named by the
// child under `name_field`, defined in the file as the walk defines a method in its type. None for a
// declaration without a name.
inline std::optional<NodeId> define_top_level_function(File& f, const Member& declaration, TSFieldId name_field) {
  const TSNode name_node = field(declaration.node, name_field);
  if (quarn_ts::is_null(name_node)) return std::nullopt;
  const ScopedNode top{declaration.node, declaration.parent, declaration.grandparent, Scopes::kFile};
  return Scopes(f).define(top, quarn_code_domain::node_kind::FUNCTION, f.text(name_node));
}

inline std::optional<NodeId> define_top_level_function(File& f, TSNode declaration, TSNode root,
                                                       TSFieldId name_field) {
  return define_top_level_function(f, Member{declaration, root, TSNode{}}, name_field);
}

}  // namespace quarn_kit
