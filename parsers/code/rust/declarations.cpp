// The items of the file and of its inline mod blocks, in two passes: first the structs, enums and
// traits, so that an impl block anywhere in its scope finds the type it belongs to; then functions,
// impl blocks, constants, route attributes and use declarations in source order. A mod block is a
// scope of its own (a PACKAGE node whose name extends the qnames of what it holds); items inside
// function bodies and trait bodies are not recorded.

#include <string>
#include <unordered_map>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "parsers/code/rust/front_end.h"

namespace quarn_parser_rust {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::join_qname;
using quarn_core::Confidence;
using quarn_kit::ScopedNode;
using quarn_kit::Scopes;

namespace {

// A scope's types by name; of two with one name, the later one.
using TypeTable = std::unordered_map<std::string_view, NodeId>;

// The items of one scope: the file's root, or the body of a mod block, with the node above it.
struct ItemList {
  TSNode items;
  TSNode above;
  std::size_t scope;
  TypeTable types;
};

// A written type up to its generic arguments: Cache<T> is Cache.
std::string_view without_generics(std::string_view text) { return text.substr(0, text.find('<')); }

// The file and its inline mod blocks however deep (mod tests { ... }, not mod name;), in document
// order, each block's PACKAGE node made as it is reached.
std::vector<ItemList> item_lists(RustFile& f, Scopes& scopes, TSNode root) {
  std::vector<ItemList> lists;
  quarn_kit::visit_nested(ScopedNode{root, TSNode{}, TSNode{}, Scopes::kFile}, [&](const ScopedNode& p) {
    ItemList list{p.node, p.parent, p.scope, {}};
    if (is(p.node, f.syn.mod_item)) {
      const std::string_view name = f.text(field(p.node, f.syn.name));
      const NodeId id = scopes.define(p, node_kind::PACKAGE, name, edge_category::CONTAINS);
      list = ItemList{field(p.node, f.syn.body), p.node, scopes.enter(p.scope, name, id), {}};
      if (!scopes.visits_inside(list.scope)) return std::vector<ScopedNode>{};
    }
    std::vector<ScopedNode> blocks;
    for (TSNode item : quarn_ts::named_children(list.items)) {
      if (is(item, f.syn.mod_item) && !quarn_ts::is_null(field(item, f.syn.name)) &&
          !quarn_ts::is_null(field(item, f.syn.body))) {
        blocks.push_back(ScopedNode{item, list.items, list.above, list.scope});
      }
    }
    lists.push_back(std::move(list));
    return blocks;
  });
  return lists;
}

void collect_types(RustFile& f, Scopes& scopes, ItemList& list) {
  const Syntax& syn = f.syn;
  for (TSNode item : quarn_ts::named_children(list.items)) {
    const TSSymbol type = ts_node_symbol(item);
    const quarn_core::NodeKindId kind = type == syn.struct_item ? node_kind::STRUCT
                                        : type == syn.enum_item ? node_kind::ENUM
                                        : type == syn.trait_item ? node_kind::INTERFACE
                                                                 : 0;
    const TSNode name_node = field(item, syn.name);
    if (kind == 0 || quarn_ts::is_null(name_node)) continue;
    const std::string_view name = f.text(name_node);
    list.types[name] = scopes.define(ScopedNode{item, list.items, list.above, list.scope}, kind, name);
  }
}

// An impl block's methods hang on its type when its scope declares it, else on the scope; an impl of
// a trait the scope declares links the two. An impl for a reference (`impl Service for &'_ Client`)
// is its type's: its methods are called on the type's values.
void visit_impl(RustFile& f, const Scopes& scopes, const ItemList& list, TSNode impl) {
  const Syntax& syn = f.syn;
  TSNode type_node = field(impl, syn.type);
  while (is(type_node, syn.reference_type)) type_node = field(type_node, syn.type);
  if (quarn_ts::is_null(type_node)) return;
  const std::string_view type_name = without_generics(f.text(type_node));
  const auto type = list.types.find(type_name);
  const NodeId owner = type == list.types.end() ? scopes.id(list.scope) : type->second;

  const TSNode trait_node = field(impl, syn.trait);
  if (!quarn_ts::is_null(trait_node)) {
    const auto trait = list.types.find(without_generics(f.text(trait_node)));
    if (trait != list.types.end()) {
      f.add_edge(owner, trait->second, edge_category::IMPLEMENTS, Confidence::Strong);
    }
  }

  const TSNode body = field(impl, syn.body);
  if (quarn_ts::is_null(body)) return;
  const std::string type_qname = join_qname(scopes.qname(list.scope), type_name);
  for (TSNode member : quarn_ts::named_children(body)) {
    const TSNode name_node = field(member, syn.name);
    if (!is(member, syn.function_item) || quarn_ts::is_null(name_node)) continue;
    const std::string_view name = f.text(name_node);
    const NodeId method = f.define(member, body, impl, node_kind::METHOD, name, join_qname(type_qname, name), owner);
    const TSNode fn_body = field(member, syn.body);
    if (!quarn_ts::is_null(fn_body)) collect_calls_in(f, fn_body, method);
  }
}

// A const or static: kept when documented, or when its value is more than a plain literal.
void visit_constant(RustFile& f, Scopes& scopes, const ItemList& list, TSNode item) {
  const Syntax& syn = f.syn;
  const TSNode name_node = field(item, syn.name);
  if (quarn_ts::is_null(name_node)) return;
  std::vector<quarn_core::Cell> cells = f.entity_cells(item, list.items, list.above);
  const bool documented = f.has_doc(cells);
  const quarn_kit::TypeSet literals{syn.integer_literal, syn.boolean_literal, syn.string_literal, syn.float_literal};
  if (!documented && literals.contains(field(item, syn.value))) return;
  const std::string_view name = f.text(name_node);
  f.define({.kind = node_kind::STATE_VAR,
            .name = name,
            .qname = join_qname(scopes.qname(list.scope), name),
            .container = scopes.id(list.scope),
            .cells = std::move(cells)});
}

void visit_items(RustFile& f, Scopes& scopes, const ItemList& list) {
  const Syntax& syn = f.syn;
  for (TSNode item : quarn_ts::named_children(list.items)) {
    const TSSymbol type = ts_node_symbol(item);
    if (type == syn.impl_item) {
      visit_impl(f, scopes, list, item);
    } else if (type == syn.const_item || type == syn.static_item) {
      visit_constant(f, scopes, list, item);
    } else if (type == syn.function_item) {
      const TSNode name_node = field(item, syn.name);
      if (quarn_ts::is_null(name_node)) continue;
      const NodeId function =
          scopes.define(ScopedNode{item, list.items, list.above, list.scope}, node_kind::FUNCTION, f.text(name_node));
      const TSNode body = field(item, syn.body);
      if (!quarn_ts::is_null(body)) collect_calls_in(f, body, function);
    } else if (type == syn.attribute_item) {
      attribute_route(f, item);
    } else if (type == syn.use_declaration && list.scope == Scopes::kFile) {
      // Inside a mod block, super:: names the file's own module: only the file's imports are read.
      collect_use(f, item);
    }
  }
}

}  // namespace

void walk_items(RustFile& f, TSNode root) {
  Scopes scopes(f);
  std::vector<ItemList> lists = item_lists(f, scopes, root);
  for (ItemList& list : lists) collect_types(f, scopes, list);
  for (const ItemList& list : lists) visit_items(f, scopes, list);
}

}  // namespace quarn_parser_rust
