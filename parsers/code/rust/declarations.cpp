// The file's top-level items, in two passes: first the structs, enums and traits, so that an impl
// block anywhere in the file finds the type it belongs to; then functions, impl blocks, constants,
// route attributes and use declarations in source order. Items inside mod blocks, function bodies
// and trait bodies are not recorded.

#include <string>
#include <unordered_map>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "parsers/code/rust/front_end.h"

namespace quarn_parser_rust {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::join_qname;
using quarn_core::Confidence;

namespace {

// The file's top-level types by name; of two with one name, the later one.
using TypeTable = std::unordered_map<std::string_view, NodeId>;

// A written type up to its generic arguments: Cache<T> is Cache.
std::string_view without_generics(std::string_view text) { return text.substr(0, text.find('<')); }

void collect_types(RustFile& f, TSNode root, TypeTable& types) {
  const Syntax& syn = f.syn;
  for (TSNode item : quarn_ts::named_children(root)) {
    const TSSymbol type = ts_node_symbol(item);
    const quarn_core::NodeKindId kind = type == syn.struct_item ? node_kind::STRUCT
                                        : type == syn.enum_item ? node_kind::ENUM
                                        : type == syn.trait_item ? node_kind::INTERFACE
                                                                 : 0;
    const TSNode name_node = field(item, syn.name);
    if (kind == 0 || ts_node_is_null(name_node)) continue;
    const std::string_view name = f.text(name_node);
    types[name] = f.define(item, root, TSNode{}, kind, name, join_qname(f.module_qname(), name), f.module_id());
  }
}

// An impl block's methods hang on its type when the file declares it, else on the file; an impl of
// a trait the file declares links the two.
void visit_impl(RustFile& f, TSNode impl, const TypeTable& types) {
  const Syntax& syn = f.syn;
  const TSNode type_node = field(impl, syn.type);
  if (ts_node_is_null(type_node)) return;
  const std::string_view type_name = without_generics(f.text(type_node));
  const auto type = types.find(type_name);
  const NodeId owner = type == types.end() ? f.module_id() : type->second;

  const TSNode trait_node = field(impl, syn.trait);
  if (!ts_node_is_null(trait_node)) {
    const auto trait = types.find(without_generics(f.text(trait_node)));
    if (trait != types.end()) {
      f.add_edge(owner, trait->second, edge_category::IMPLEMENTS, Confidence::Strong);
    }
  }

  const TSNode body = field(impl, syn.body);
  if (ts_node_is_null(body)) return;
  const std::string type_qname = join_qname(f.module_qname(), type_name);
  for (TSNode member : quarn_ts::named_children(body)) {
    const TSNode name_node = field(member, syn.name);
    if (!is(member, syn.function_item) || ts_node_is_null(name_node)) continue;
    const std::string_view name = f.text(name_node);
    const NodeId method = f.define(member, body, impl, node_kind::METHOD, name, join_qname(type_qname, name), owner);
    const TSNode fn_body = field(member, syn.body);
    if (!ts_node_is_null(fn_body)) collect_calls_in(f, fn_body, method);
  }
}

// A const or static: kept when documented, or when its value is more than a plain literal.
void visit_constant(RustFile& f, TSNode item, TSNode root) {
  const Syntax& syn = f.syn;
  const TSNode name_node = field(item, syn.name);
  if (ts_node_is_null(name_node)) return;
  std::vector<quarn_core::Cell> cells = f.entity_cells(item, root, TSNode{});
  const bool documented = f.has_doc(cells);
  const quarn_kit::TypeSet literals{syn.integer_literal, syn.boolean_literal, syn.string_literal, syn.float_literal};
  if (!documented && literals.contains(field(item, syn.value))) return;
  const std::string_view name = f.text(name_node);
  f.define({.kind = node_kind::STATE_VAR,
            .name = name,
            .qname = join_qname(f.module_qname(), name),
            .container = f.module_id(),
            .cells = std::move(cells)});
}

}  // namespace

void walk_items(RustFile& f, TSNode root) {
  const Syntax& syn = f.syn;
  TypeTable types;
  collect_types(f, root, types);
  for (TSNode item : quarn_ts::named_children(root)) {
    const TSSymbol type = ts_node_symbol(item);
    if (type == syn.impl_item) {
      visit_impl(f, item, types);
    } else if (type == syn.const_item || type == syn.static_item) {
      visit_constant(f, item, root);
    } else if (type == syn.function_item) {
      const TSNode name_node = field(item, syn.name);
      if (ts_node_is_null(name_node)) continue;
      const std::string_view name = f.text(name_node);
      const NodeId function =
          f.define(item, root, TSNode{}, node_kind::FUNCTION, name, join_qname(f.module_qname(), name), f.module_id());
      const TSNode body = field(item, syn.body);
      if (!ts_node_is_null(body)) collect_calls_in(f, body, function);
    } else if (type == syn.attribute_item) {
      attribute_route(f, item);
    } else if (type == syn.use_declaration) {
      collect_use(f, item);
    }
  }
}

}  // namespace quarn_parser_rust
