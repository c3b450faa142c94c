// Namespaces, classes, structs, enums, functions and the member functions defined in a class body.

#include <string>
#include <utility>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/c_cpp/front_end.h"
#include "parsers/code/common/node.h"

namespace quarn_parser_c_cpp {

namespace node_kind = quarn_code_domain::node_kind;
namespace edge_category = quarn_code_domain::edge_category;
using quarn_code_domain::join_qname;

namespace {

// Every namespace carries the source text of the namespaces nested in it, so a chain of nested
// namespaces costs its depth times its size. The bodies of namespaces inside more enclosing
// namespaces than this are not visited, which bounds a hostile file's cost to a small multiple of
// its size.
constexpr int kMaxNamespaceNesting = 16;

// The file or a namespace: what the declarations of its body need of it.
struct Scope {
  std::string qname;
  NodeId id;
  int nesting = 0;  // the number of namespaces it is (for the file: 0)
};

// One declaration of a file or namespace body, with its parent and grandparent in the tree (for its
// documentation comment) and the scope it is declared in.
struct Pending {
  TSNode node;
  TSNode parent;
  TSNode grandparent;
  std::size_t scope;
};

class DeclarationWalk {
 public:
  explicit DeclarationWalk(CFile& f) : f_(f) {
    scopes_.push_back(Scope{std::string(f.module_qname()), f.module_id(), 0});
  }

  // A namespace's declarations come right after it, before its next sibling: the order of a
  // recursive walk, kept on an explicit stack.
  void run(TSNode root) {
    for (const Pending& top : body(root, TSNode{}, 0)) {
      quarn_kit::visit_nested(top, [&](const Pending& p) { return visit(p); });
    }
  }

 private:
  std::vector<Pending> body(TSNode node, TSNode parent, std::size_t scope) {
    std::vector<Pending> items;
    for (TSNode child : quarn_ts::named_children(node)) items.push_back(Pending{child, node, parent, scope});
    return items;
  }

  std::vector<Pending> visit(const Pending& p) {
    const Syntax& syn = f_.syn;
    if (is(p.node, syn.declaration)) {
      // struct S { ... } s; declares the struct beside the variable.
      for (TSNode child : quarn_ts::named_children(p.node)) {
        if (is(child, syn.struct_specifier) || is(child, syn.class_specifier)) {
          visit_type(child, p.node, p.parent, p.scope);
        }
      }
    } else if (is(p.node, syn.enum_specifier)) {
      visit_enum(p);
    } else if (is(p.node, syn.preproc_include)) {
      collect_include(f_, p.node, scopes_[p.scope].qname);
    } else if (is(p.node, syn.class_specifier) || is(p.node, syn.struct_specifier)) {
      visit_type(p.node, p.parent, p.grandparent, p.scope);
    } else if (is(p.node, syn.function_definition)) {
      visit_function(p);
    } else if (is(p.node, syn.namespace_definition)) {
      return visit_namespace(p);
    }
    return {};
  }

  void visit_enum(const Pending& p) {
    const TSNode name_node = field(p.node, f_.syn.name);
    if (ts_node_is_null(name_node)) return;
    define(p.node, p.parent, p.grandparent, node_kind::ENUM, f_.text(name_node), scopes_[p.scope]);
  }

  void visit_function(const Pending& p) {
    const std::string_view name = extract_func_name(f_, field(p.node, f_.syn.declarator));
    if (name.empty()) return;
    const NodeId id = define(p.node, p.parent, p.grandparent, node_kind::FUNCTION, name, scopes_[p.scope]);
    const TSNode body = field(p.node, f_.syn.body);
    if (!ts_node_is_null(body)) collect_calls_in(f_, body, id);
  }

  std::vector<Pending> visit_namespace(const Pending& p) {
    const TSNode name_node = field(p.node, f_.syn.name);
    if (ts_node_is_null(name_node)) return {};  // an anonymous namespace, skipped whole
    const Scope& scope = scopes_[p.scope];
    const std::string_view name = f_.text(name_node);
    std::string qname = join_qname(scope.qname, name);
    const int nesting = scope.nesting + 1;
    const NodeId id = f_.define(quarn_kit::Definition{.kind = node_kind::PACKAGE,
                                                      .name = name,
                                                      .qname = qname,
                                                      .container = scope.id,
                                                      .cells = f_.entity_cells(p.node, p.parent, p.grandparent),
                                                      .edge = edge_category::CONTAINS});
    if (nesting > kMaxNamespaceNesting) return {};
    const std::size_t inner = scopes_.size();
    scopes_.push_back(Scope{std::move(qname), id, nesting});
    return body(field(p.node, f_.syn.body), p.node, inner);
  }

  // A class or struct, and the member functions its body defines; nested types and member
  // declarations without a body are passed over.
  void visit_type(TSNode spec, TSNode parent, TSNode grandparent, std::size_t scope) {
    const TSNode name_node = field(spec, f_.syn.name);
    if (ts_node_is_null(name_node)) return;
    const std::string_view name = f_.text(name_node);
    const quarn_core::NodeKindId kind = is(spec, f_.syn.class_specifier) ? node_kind::CLASS : node_kind::STRUCT;
    const Scope type{join_qname(scopes_[scope].qname, name),
                     define(spec, parent, grandparent, kind, name, scopes_[scope]), 0};
    const TSNode body = field(spec, f_.syn.body);
    for (TSNode member : quarn_ts::named_children(body)) {
      if (!is(member, f_.syn.function_definition)) continue;
      const std::string_view method = extract_func_name(f_, field(member, f_.syn.declarator));
      if (method.empty()) continue;
      const NodeId id = define(member, body, spec, node_kind::METHOD, method, type);
      const TSNode method_body = field(member, f_.syn.body);
      if (!ts_node_is_null(method_body)) collect_calls_in(f_, method_body, id);
    }
  }

  // A definition named `name` inside `scope`, with a DEFINES edge from it.
  NodeId define(TSNode node, TSNode parent, TSNode grandparent, quarn_core::NodeKindId kind, std::string_view name,
                const Scope& scope) {
    return f_.define(quarn_kit::Definition{.kind = kind,
                                           .name = name,
                                           .qname = join_qname(scope.qname, name),
                                           .container = scope.id,
                                           .cells = f_.entity_cells(node, parent, grandparent)});
  }

  CFile& f_;
  std::vector<Scope> scopes_;
};

// The declarator inside a wrapper that holds it without a "declarator" field: & f(), (f)(),
// f [[attr]] (). Its first named child that is no attribute or modifier; null when none.
TSNode unfielded_inner_declarator(const Syntax& syn, TSNode wrapper) {
  for (TSNode child : quarn_ts::named_children(wrapper)) {
    if (!is(child, syn.attribute_declaration) && !is(child, syn.attribute_specifier) &&
        !is(child, syn.ms_call_modifier) && !is(child, syn.type_qualifier)) {
      return child;
    }
  }
  return TSNode{};
}

}  // namespace

void visit_translation_unit(CFile& f, TSNode root) { DeclarationWalk(f).run(root); }

std::string_view extract_func_name(const CFile& f, TSNode declarator) {
  const Syntax& syn = f.syn;
  if (ts_node_is_null(declarator)) return {};
  TSNode node = declarator;
  while (true) {
    // A conversion operator's own declarator is only its parameter list: the operator names it.
    if (is(node, syn.operator_cast)) break;
    TSNode inner = field(node, syn.declarator);
    if (ts_node_is_null(inner) && (is(node, syn.reference_declarator) || is(node, syn.parenthesized_declarator) ||
                                   is(node, syn.attributed_declarator))) {
      inner = unfielded_inner_declarator(syn, node);
    }
    if (ts_node_is_null(inner)) break;
    node = inner;
  }
  const std::string_view text = f.text(node);
  if (is(node, syn.identifier) || is(node, syn.destructor_name) || is(node, syn.field_identifier) ||
      is(node, syn.qualified_identifier) || is(node, syn.operator_name)) {
    return text;
  }
  return quarn_core::trim_ws(text.substr(0, text.find('(')));
}

}  // namespace quarn_parser_c_cpp
