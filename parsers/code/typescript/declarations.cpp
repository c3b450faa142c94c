// Top-level declarations: functions, interfaces, exported constants, and classes with their methods,
// heritage and constructor injection.

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/common/node.h"
#include "parsers/code/typescript/front_end.h"

namespace quarn_parser_typescript {

namespace cell_type = quarn_code_domain::cell_type;
namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::Bare;
using quarn_code_domain::join_qname;

namespace {

// Where a definition node stands, for its documentation lookup: finding a parent otherwise
// searches down from the root.
struct Place {
  TSNode parent;
  TSNode grandparent;
};

bool is_function_value(const TsFile& f, TSNode value) {
  return is(value, f.syn.function_expression) || is(value, f.syn.arrow_function);
}

// A top-level function: `name` names it, `definition` (the declaration, or the function value of a
// variable) gives its cells and body.
void define_function(TsFile& f, TSNode name_node, TSNode definition, Place at) {
  if (quarn_ts::is_null(name_node)) return;
  const std::string_view name = f.text(name_node);
  const NodeId id = f.define(definition, at.parent, at.grandparent, node_kind::FUNCTION, name,
                             join_qname(f.module_qname(), name), f.module_id());
  f.calls.add_function(name, id);
  const TSNode body = field(definition, f.syn.body);
  if (!quarn_ts::is_null(body)) collect_calls_in(f, body, id, std::nullopt);
}

void visit_interface(TsFile& f, TSNode declaration, Place at) {
  const TSNode name_node = field(declaration, f.syn.name);
  if (quarn_ts::is_null(name_node)) return;
  const std::string_view name = f.text(name_node);
  f.define(declaration, at.parent, at.grandparent, node_kind::INTERFACE, name, join_qname(f.module_qname(), name),
           f.module_id());
}

// Variables initialised with a function or arrow function are functions.
void visit_variables(TsFile& f, TSNode declaration) {
  for (TSNode declarator : quarn_ts::named_children(declaration)) {
    if (!is(declarator, f.syn.variable_declarator)) continue;
    const TSNode value = field(declarator, f.syn.value);
    const TSNode name = field(declarator, f.syn.name);
    if (is_function_value(f, value) && is(name, f.syn.identifier)) {
      define_function(f, name, value, Place{declarator, declaration});
    }
  }
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Whether an exported constant is worth a node: documented ones always; otherwise not flags,
// numbers or short strings, which say little on their own.
bool is_recorded_constant(const TsFile& f, TSNode value, bool documented) {
  if (quarn_ts::is_null(value)) return documented;
  if (is_function_value(f, value)) return false;  // a function, made by the function rule
  if (documented) return true;
  if (is(value, f.syn.true_) || is(value, f.syn.false_) || is(value, f.syn.number)) return false;
  if (is(value, f.syn.string)) return character_count(strip_string_quotes(f.text(value))) >= 32;
  return true;
}

// The exported `const` declarators worth a STATE_VAR node; `let` and `var` never are.
void visit_exported_const(TsFile& f, TSNode declaration, Place at) {
  if (!is(field(declaration, f.syn.kind), f.syn.const_keyword)) return;
  const std::optional<std::string> doc = f.leading_doc(declaration, at.parent, at.grandparent);
  for (TSNode declarator : quarn_ts::named_children(declaration)) {
    const TSNode name_node = field(declarator, f.syn.name);
    if (!is(declarator, f.syn.variable_declarator) || !is(name_node, f.syn.identifier)) continue;
    if (!is_recorded_constant(f, field(declarator, f.syn.value), doc.has_value())) continue;
    // The declarator without its keyword: the name and what it holds.
    std::vector<Cell> cells = f.code_and_position(declarator);
    if (doc) cells.push_back(Cell::text(cell_type::DOC, *doc));
    const std::string_view name = f.text(name_node);
    f.define({.kind = node_kind::STATE_VAR,
              .name = name,
              .qname = join_qname(f.module_qname(), name),
              .container = f.module_id(),
              .cells = std::move(cells)});
  }
}

// ---- classes ----

// The simple name of a heritage or parameter type: the last segment of a qualified name, without
// type arguments (`ns.Base<T>` gives Base); an expression such as a mixin call gives its text.
std::optional<std::string_view> heritage_type_name(const TsFile& f, TSNode type) {
  if (is(type, f.syn.comment)) return std::nullopt;
  if (is(type, f.syn.generic_type)) {
    const TSNode name = field(type, f.syn.name);
    if (!quarn_ts::is_null(name)) type = name;
  }
  std::string_view text = quarn_core::trim_ws(f.text(type));
  if (text.empty()) return std::nullopt;
  const std::size_t dot = text.rfind('.');
  if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
  text = quarn_core::trim_ws(text.substr(0, text.find('<')));
  if (text.empty()) return std::nullopt;
  return text;
}

// The classes whose constructor parameters are injected.
bool has_di_decorator(const TsFile& f, TSNode node) {
  static constexpr std::array<std::string_view, 4> kInjecting = {"Component", "Directive", "Injectable", "Pipe"};
  for (TSNode decorator : quarn_ts::named_children(node)) {
    if (!is(decorator, f.syn.decorator)) continue;
    TSNode callee = quarn_ts::named_child(decorator, 0);
    if (is(callee, f.syn.call_expression)) callee = field(callee, f.syn.function);
    if (quarn_ts::is_null(callee)) continue;
    std::string_view name = quarn_core::trim_ws(f.text(callee));
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
    if (quarn_core::is_one_of(name, kInjecting)) return true;
  }
  return false;
}

// Edges to the identity a base class or interface of that name would have in this file; the
// graph keeps them whether or not such a node exists.
void add_heritage_edge(TsFile& f, NodeId cls, NodeKindId kind, std::string_view name, std::uint32_t category) {
  const NodeId target = f.id(kind, join_qname(f.module_qname(), name));
  f.add_edge(cls, target, category, Confidence::Weak);
}

void visit_heritage(TsFile& f, TSNode cls_node, NodeId cls) {
  TSNode heritage{};
  for (TSNode child : quarn_ts::named_children(cls_node)) {
    if (is(child, f.syn.class_heritage)) {
      heritage = child;
      break;
    }
  }
  for (TSNode clause : quarn_ts::named_children(heritage)) {
    if (is(clause, f.syn.implements_clause)) {
      for (TSNode type : quarn_ts::named_children(clause)) {
        if (auto name = heritage_type_name(f, type)) {
          add_heritage_edge(f, cls, node_kind::INTERFACE, *name, edge_category::IMPLEMENTS);
        }
      }
    } else if (is(clause, f.syn.extends_clause)) {
      for (TSNode base : quarn_ts::children_by_field_name(clause, "value")) {
        if (auto name = heritage_type_name(f, base)) {
          add_heritage_edge(f, cls, node_kind::CLASS, *name, edge_category::INHERITS_FROM);
        }
      }
    }
  }
}

// The types of the first constructor's parameters, for the graph builder to bind.
void collect_injections(TsFile& f, TSNode body, NodeId cls) {
  TSNode constructor{};
  for (TSNode member : quarn_ts::named_children(body)) {
    if (is(member, f.syn.method_definition) && f.text(field(member, f.syn.name)) == "constructor") {
      constructor = member;
      break;
    }
  }
  for (TSNode parameter : quarn_ts::named_children(field(constructor, f.syn.parameters))) {
    if (!is(parameter, f.syn.required_parameter) && !is(parameter, f.syn.optional_parameter)) continue;
    const TSNode annotation = field(parameter, f.syn.type);
    if (quarn_ts::is_null(annotation)) continue;
    const TSNode type = quarn_ts::named_child(annotation, 0);
    if (is(type, f.syn.predefined_type)) continue;
    if (auto name = heritage_type_name(f, type)) f.add_ref(cls, Bare{*name}, edge_category::INJECTS);
  }
}

void visit_class(TsFile& f, TSNode cls_node, Place at) {
  const TSNode name_node = field(cls_node, f.syn.name);
  if (quarn_ts::is_null(name_node)) return;
  const std::string_view name = f.text(name_node);
  const std::string qname = join_qname(f.module_qname(), name);
  const NodeId cls = f.define(cls_node, at.parent, at.grandparent, node_kind::CLASS, name, qname, f.module_id());
  visit_heritage(f, cls_node, cls);

  const TSNode body = field(cls_node, f.syn.body);
  if (quarn_ts::is_null(body)) return;
  for (TSNode member : quarn_ts::named_children(body)) {
    const TSNode method_name = field(member, f.syn.name);
    if (!is(member, f.syn.method_definition) || quarn_ts::is_null(method_name)) continue;
    const std::string_view method = f.text(method_name);
    const NodeId id = f.define(member, body, cls_node, node_kind::METHOD, method, join_qname(qname, method), cls);
    f.calls.add_method(cls, method, id);
    const TSNode method_body = field(member, f.syn.body);
    if (!quarn_ts::is_null(method_body)) collect_calls_in(f, method_body, id, cls);
  }
  // Decorators written before `export` belong to the export statement.
  const bool exported = is(at.parent, f.syn.export_statement);
  if (has_di_decorator(f, cls_node) || (exported && has_di_decorator(f, at.parent))) {
    collect_injections(f, body, cls);
  }
}

}  // namespace

void visit_top(TsFile& f, TSNode node, TSNode parent, TSNode grandparent) {
  const Syntax& syn = f.syn;
  const Place at{parent, grandparent};
  const TSSymbol type = ts_node_symbol(node);
  if (type == syn.import_statement) {
    collect_import(f, node);
  } else if (type == syn.export_statement) {
    const TSNode declaration = field(node, syn.declaration);
    if (quarn_ts::is_null(declaration)) return;
    if (is(declaration, syn.lexical_declaration)) visit_exported_const(f, declaration, Place{node, parent});
    visit_top(f, declaration, node, parent);  // a declaration is never another export statement
  } else if (type == syn.class_declaration || type == syn.abstract_class_declaration) {
    // Abstract members are signatures, not method definitions, so they give no node.
    visit_class(f, node, at);
  } else if (type == syn.function_declaration || type == syn.generator_function_declaration) {
    define_function(f, field(node, syn.name), node, at);
  } else if (type == syn.lexical_declaration || type == syn.variable_declaration) {
    visit_variables(f, node);
  } else if (type == syn.expression_statement) {
    collect_calls_in(f, node, f.module_id(), std::nullopt);
  } else if (type == syn.interface_declaration) {
    visit_interface(f, node, at);
  }
}

}  // namespace quarn_parser_typescript
