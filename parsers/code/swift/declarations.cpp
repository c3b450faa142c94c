// Types (classes, structures, enumerations, actors, extensions and protocols), the types and
// methods declared in their bodies, and the functions at the file's top level.

#include <vector>

#include "code-domain/node_kind.h"
#include "parsers/code/common/node.h"
#include "parsers/code/swift/front_end.h"

namespace quarn_parser_swift {

namespace node_kind = quarn_code_domain::node_kind;

namespace {

using quarn_kit::ScopedNode;
using quarn_kit::Scopes;

// The kind a declaration's keyword gives: class and extension (and anything else) are classes.
quarn_core::NodeKindId swift_type_kind(const Syntax& syn, TSNode declaration) {
  for (TSNode child : quarn_ts::children(declaration)) {
    if (ts_node_is_named(child)) continue;
    const TSSymbol keyword = ts_node_symbol(child);
    if (keyword == syn.kw_enum) return node_kind::ENUM;
    if (keyword == syn.kw_struct) return node_kind::STRUCT;
    if (keyword == syn.kw_protocol) return node_kind::INTERFACE;
    if (keyword == syn.kw_actor) return node_kind::CLASS;
  }
  return node_kind::CLASS;
}

// The body of a type: its first named child whose type name ends in "_body".
TSNode type_body(TSNode declaration) {
  for (TSNode child : quarn_ts::named_children(declaration)) {
    if (quarn_ts::node_type(child).ends_with("_body")) return child;
  }
  return TSNode{};
}

// The calls and outgoing HTTP calls of a function's body, when it has one.
void walk_function_body(SwiftFile& f, TSNode declaration, NodeId caller) {
  const TSNode body = field(declaration, f.syn.body);
  if (!ts_node_is_null(body)) walk_body(f, body, caller);
}

class TypeWalk {
 public:
  explicit TypeWalk(SwiftFile& f) : f_(f), scopes_(f) {}

  // Nested types are visited in place among their siblings, on an explicit stack.
  void run(TSNode declaration, TSNode root) {
    quarn_kit::visit_nested(ScopedNode{declaration, root, TSNode{}, Scopes::kFile},
                            [&](const ScopedNode& p) { return visit(p); });
  }

 private:
  std::vector<ScopedNode> visit(const ScopedNode& p) {
    if (is(p.node, f_.syn.function_declaration)) {
      visit_method(p);
      return {};
    }
    return visit_type(p);
  }

  std::vector<ScopedNode> visit_type(const ScopedNode& p) {
    const TSNode name_node = field(p.node, f_.syn.name);
    if (ts_node_is_null(name_node)) return {};
    const std::string_view name = f_.text(name_node);
    const NodeId id = scopes_.define(p, swift_type_kind(f_.syn, p.node), name);
    const TSNode body = type_body(p.node);
    const std::size_t scope = scopes_.enter(p.scope, name, id);
    if (ts_node_is_null(body) || !scopes_.visits_inside(scope)) return {};
    // Initializers, properties, subscripts, cases and a protocol's requirements are passed over.
    std::vector<ScopedNode> members;
    for (TSNode member : quarn_ts::named_children(body)) {
      if (is(member, f_.syn.class_declaration) || is(member, f_.syn.function_declaration)) {
        members.push_back(ScopedNode{member, body, p.node, scope});
      }
    }
    return members;
  }

  void visit_method(const ScopedNode& p) {
    const TSNode name_node = field(p.node, f_.syn.name);
    if (ts_node_is_null(name_node)) return;
    walk_function_body(f_, p.node, scopes_.define(p, node_kind::METHOD, f_.text(name_node)));
  }

  SwiftFile& f_;
  Scopes scopes_;
};

}  // namespace

void visit_top_level_type(SwiftFile& f, TSNode declaration, TSNode root) { TypeWalk(f).run(declaration, root); }

void visit_top_level_function(SwiftFile& f, TSNode declaration, TSNode root) {
  const TSNode name_node = field(declaration, f.syn.name);
  if (ts_node_is_null(name_node)) return;
  const NodeId id =
      Scopes(f).define(ScopedNode{declaration, root, TSNode{}, Scopes::kFile}, node_kind::FUNCTION, f.text(name_node));
  walk_function_body(f, declaration, id);
}

}  // namespace quarn_parser_swift
