// Classes, objects and traits (nested to any depth), their methods and extends clauses, and the
// functions at the file's top level.

#include <string_view>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/common/kit/nested_types.h"
#include "parsers/code/common/node.h"
#include "parsers/code/scala/front_end.h"

namespace quarn_parser_scala {

namespace node_kind = quarn_code_domain::node_kind;
namespace edge_category = quarn_code_domain::edge_category;

namespace {

// The simple name an extends clause's type refers to: Base for Base[T], Closeable for
// java.io.Closeable; "" when none.
std::string_view referenced_type_name(std::string_view type) {
  type = quarn_core::trim_ws(type.substr(0, type.find('[')));
  const std::size_t last = type.find_last_of(".:");
  if (last != std::string_view::npos) type.remove_prefix(last + 1);
  return quarn_core::trim_ws(type);
}

// Classes, objects and traits, with their methods.
class TypeDeclarations {
 public:
  explicit TypeDeclarations(ScalaFile& f) : f_(f) {}

  TSFieldId name_field() const { return f_.syn.name; }
  bool is_method(TSNode node) const { return is(node, f_.syn.function_definition); }
  quarn_core::NodeKindId type_kind(TSNode type) const {
    return is(type, f_.syn.trait_definition) ? node_kind::INTERFACE : node_kind::CLASS;
  }
  TSNode body(TSNode type) const { return field(type, f_.syn.body); }
  bool is_member(TSNode node) const { return f_.syn.is_type_definition(node) || is_method(node); }

  // The first type of the extends clause is the parent, every later one a mixin. The clause's
  // "with" and "," tokens carry the same field as its types: only named children count.
  void type_defined(TSNode definition, NodeId id) {
    const TSNode clause = field(definition, f_.syn.extend);
    if (ts_node_is_null(clause)) return;
    bool first = true;
    auto children = quarn_ts::named_children(clause);
    for (auto it = children.begin(); it != children.end(); ++it) {
      if (it.field_name() != "type") continue;
      const std::string_view name = referenced_type_name(f_.text(*it));
      if (name.empty()) continue;
      f_.add_ref(id, quarn_code_domain::Bare{name},
                 first ? edge_category::INHERITS_FROM : edge_category::IMPLEMENTS);
      first = false;
    }
  }

  void method_defined(TSNode method, NodeId id) {
    const TSNode body = field(method, f_.syn.body);
    if (!ts_node_is_null(body)) collect_calls_in(f_, body, id, PlainCalls::SelfMethod);
  }

 private:
  ScalaFile& f_;
};

}  // namespace

void visit_top_level_type(ScalaFile& f, TSNode definition, TSNode root) {
  quarn_kit::walk_nested_types(f, definition, root, TypeDeclarations(f));
}

void visit_top_level_function(ScalaFile& f, TSNode definition, TSNode root) {
  const auto id = quarn_kit::define_top_level_function(f, definition, root, f.syn.name);
  const TSNode body = field(definition, f.syn.body);
  if (id && !ts_node_is_null(body)) collect_calls_in(f, body, *id, PlainCalls::Bare);
}

}  // namespace quarn_parser_scala
