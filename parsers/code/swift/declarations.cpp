// Types (classes, structures, enumerations, actors, extensions and protocols), the types and
// methods declared in their bodies, and the functions at the file's top level.

#include <vector>

#include "code-domain/node_kind.h"
#include "parsers/code/common/kit/nested_types.h"
#include "parsers/code/common/node.h"
#include "parsers/code/swift/front_end.h"

namespace quarn_parser_swift {

namespace node_kind = quarn_code_domain::node_kind;

namespace {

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

// The calls and outgoing HTTP calls of a function's body, when it has one.
void walk_function_body(SwiftFile& f, TSNode declaration, NodeId caller) {
  const TSNode body = field(declaration, f.syn.body);
  if (!quarn_ts::is_null(body)) walk_body(f, body, caller);
}

// Types of every keyword, with their methods.
class TypeDeclarations {
 public:
  explicit TypeDeclarations(SwiftFile& f) : f_(f) {}

  TSFieldId name_field() const { return f_.syn.name; }
  bool is_method(TSNode node) const { return is(node, f_.syn.function_declaration); }
  quarn_core::NodeKindId type_kind(TSNode type) const { return swift_type_kind(f_.syn, type); }
  TSNode body(TSNode type) const { return type_body(type); }
  // Initializers, properties, subscripts, cases and a protocol's requirements are passed over.
  bool is_member(TSNode node) const { return is(node, f_.syn.class_declaration) || is_method(node); }

  // A type's heritage is not recorded.
  void type_defined(TSNode, NodeId) {}
  void method_defined(TSNode method, NodeId id) { walk_function_body(f_, method, id); }

 private:
  SwiftFile& f_;
};

}  // namespace

TSNode type_body(TSNode declaration) {
  for (TSNode child : quarn_ts::named_children(declaration)) {
    if (quarn_ts::node_type(child).ends_with("_body")) return child;
  }
  return TSNode{};
}

void visit_top_level_type(SwiftFile& f, TSNode declaration, TSNode root) {
  quarn_kit::walk_nested_types(f, declaration, root, TypeDeclarations(f));
}

void visit_top_level_function(SwiftFile& f, TSNode declaration, TSNode root) {
  if (const auto id = quarn_kit::define_top_level_function(f, declaration, root, f.syn.name)) {
    walk_function_body(f, declaration, *id);
  }
}

}  // namespace quarn_parser_swift
