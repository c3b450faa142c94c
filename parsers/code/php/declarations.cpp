// Namespaces, classes, traits, interfaces, enums, functions, methods and use declarations.

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/common/node.h"
#include "parsers/code/php/front_end.h"

namespace quarn_parser_php {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::join_qname;
using quarn_code_domain::module_path_to_qname;

namespace {

// A node of a scope (the file, or a braced namespace's body) with what its declarations need: the
// scope's qualified name and node, and the syntax nodes above it for documentation lookups.
struct Item {
  TSNode node;
  TSNode parent;       // the scope's node
  TSNode grandparent;  // the namespace of a body; null at file level
  std::string_view qname;
  NodeId id;
  bool is_scope = false;  // the scope's node itself: its children are the items
  int nesting = 0;        // the namespaces around the item
};

// ---- use declarations ----

void record_import(PhpFile& f, TSNode declaration, std::string_view scope_qname) {
  std::string_view text = quarn_core::trim_ws(f.text(declaration));
  while (text.starts_with("use ")) text.remove_prefix(std::string_view("use ").size());
  while (text.ends_with(';')) text.remove_suffix(1);
  text = quarn_core::trim_ws(text);
  // Aliases, groups and several clauses are not taken apart: all after the last backslash is the name.
  quarn_code_domain::ImportTarget target;
  if (const std::size_t last = text.rfind('\\'); last == std::string_view::npos) {
    target = quarn_code_domain::ModuleImport{module_path_to_qname(text, '\\'), std::nullopt};
  } else {
    target = quarn_code_domain::SymbolImport{module_path_to_qname(text.substr(0, last), '\\'),
                                             std::string(text.substr(last + 1)), std::nullopt, 0};
  }
  f.add_import(std::string(scope_qname), std::move(target));
}

// ---- declarations ----

NodeId define(PhpFile& f, const Item& item, std::uint32_t kind, std::string_view name) {
  return f.define(item.node, item.parent, item.grandparent, kind, name, join_qname(item.qname, name), item.id);
}

// A class and its methods; route attributes of each method, then of the whole class. A trait is
// read as a class: its methods are the bodies the classes that use it run.
void visit_class(PhpFile& f, const Item& item, std::string_view name) {
  const Syntax& s = f.syn;
  const std::string qname = join_qname(item.qname, name);
  const NodeId cls = define(f, item, node_kind::CLASS, name);
  const TSNode body = field(item.node, s.body);
  for (TSNode member : quarn_ts::named_children(body)) {
    if (!is(member, s.method_declaration)) continue;
    const std::string_view method_name = f.text(field(member, s.name));
    if (method_name.empty()) continue;
    const NodeId method = define(f, {member, body, item.node, qname, cls}, node_kind::METHOD, method_name);
    if (const TSNode method_body = field(member, s.body); !quarn_ts::is_null(method_body)) {
      collect_calls_in(f, method_body, method);
    }
    check_route_attrs(f, member, method);
  }
  check_route_attrs(f, item.node, cls);
}

// A namespace is named from the root, whatever scope it stands in. Only a braced one has a body:
// the declarations after an unbraced one stay in the file's scope.
std::vector<Item> visit_namespace(PhpFile& f, const Item& item, std::deque<std::string>& names) {
  if (item.nesting > quarn_kit::kMaxDefinitionNesting) return {};
  const std::string& qname = names.emplace_back(module_path_to_qname(f.text(field(item.node, f.syn.name)), '\\'));
  if (qname.empty()) return {};
  const NodeId id = f.define({.kind = node_kind::PACKAGE,
                              .name = quarn_code_domain::last_qname_segment(qname),
                              .qname = qname,
                              .container = item.id,
                              .cells = f.entity_cells(item.node, item.parent, item.grandparent),
                              .edge = edge_category::CONTAINS});
  const TSNode body = field(item.node, f.syn.body);
  if (quarn_ts::is_null(body)) return {};
  return {Item{body, item.node, TSNode{}, qname, id, true, item.nesting + 1}};
}

// One item: a scope gives its named children; a braced namespace gives its body.
std::vector<Item> visit(PhpFile& f, const Item& item, std::deque<std::string>& names) {
  const Syntax& s = f.syn;
  if (item.is_scope) {
    std::vector<Item> children;
    for (TSNode child : quarn_ts::named_children(item.node)) {
      children.push_back({child, item.node, item.parent, item.qname, item.id, false, item.nesting});
    }
    return children;
  }
  const TSSymbol type = ts_node_symbol(item.node);
  if (type == s.namespace_use_declaration) {
    record_import(f, item.node, item.qname);
  } else if (type == s.namespace_definition) {
    return visit_namespace(f, item, names);
  } else if (type == s.class_declaration || type == s.trait_declaration || type == s.interface_declaration ||
             type == s.enum_declaration || type == s.function_definition) {
    const std::string_view name = f.text(field(item.node, s.name));
    if (name.empty()) return {};
    if (type == s.class_declaration || type == s.trait_declaration) {
      visit_class(f, item, name);
    } else if (type == s.function_definition) {
      const NodeId fn = define(f, item, node_kind::FUNCTION, name);
      if (const TSNode body = field(item.node, s.body); !quarn_ts::is_null(body)) collect_calls_in(f, body, fn);
    } else {
      define(f, item, type == s.interface_declaration ? node_kind::INTERFACE : node_kind::ENUM, name);
    }
  }
  return {};
}

}  // namespace

// Braced namespaces can nest in the syntax tree (not in valid PHP): they are visited on an explicit
// stack in the order a recursive walk would take, and none inside more than kMaxDefinitionNesting
// others.
void visit_children(PhpFile& f, TSNode root) {
  std::deque<std::string> names;  // namespace qualified names, kept while their items are visited
  quarn_kit::visit_nested(Item{root, TSNode{}, TSNode{}, f.module_qname(), f.module_id(), true},
                          [&](const Item& item) { return visit(f, item, names); });
}

}  // namespace quarn_parser_php
