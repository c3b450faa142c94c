// Classes, methods, functions and class attributes.

#include <string>
#include <utility>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/common/doc-comments/doc_comments.h"
#include "parsers/code/common/node.h"
#include "parsers/code/python/front_end.h"

namespace quarn_parser_python {

namespace cell_type = quarn_code_domain::cell_type;
namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::join_qname;

namespace {

bool is_dunder(std::string_view name) {
  return name.size() >= 2 && name.starts_with("__") && name.ends_with("__");
}

// Appends a definition's node (with Python's cells), its DEFINES edge from the parent and its
// navigation record.
NodeId define(PyFile& f, TSNode definition, NodeKindId kind, std::string_view name, std::string qname,
              NodeId parent) {
  return f.define({.kind = kind,
                   .name = name,
                   .qname = std::move(qname),
                   .container = parent,
                   .cells = build_cells(f, definition)});
}

// An attribute of a class, made once per name; dunder names are never attributes.
void emit_class_attribute(PyFile& f, NodeId cls, std::string_view class_qname, std::string_view name) {
  if (is_dunder(name)) return;
  if (!f.acc.class_attributes[cls].emplace(name).second) return;
  f.define({.kind = node_kind::ATTRIBUTE,
            .name = name,
            .qname = join_qname(class_qname, name),
            .container = cls,
            .cells = {Cell::json(cell_type::POSITION, quarn_doc::position_json_file(f.rel_path()))},
            .confidence = Confidence::Weak,
            .edge = edge_category::HAS_ATTRIBUTE});
}

// `self.<name>` as a node: the name, or null when the node is not such an attribute.
TSNode self_attribute_name(const PyFile& f, TSNode node) {
  if (!is(node, f.syn.attribute)) return TSNode{};
  const TSNode object = field(node, f.syn.object);
  if (!is(object, f.syn.identifier) || f.text(object) != "self") return TSNode{};
  return field(node, f.syn.attribute_field);
}

// What a method body says about its class: every attribute reached through self (read, written or
// called) is an attribute of the class, and `self.x = Something(...)` makes x use what builds it.
struct SelfAttributes {
  NodeId cls;
  std::string_view class_qname;
  std::vector<std::string_view> names;  // in walk order; made into nodes after the body's calls

  void examine(PyFile& f, TSNode node) {
    // An attribute or an assignment starts where its object or target does: most nodes are ruled
    // out by their first bytes, without looking up their children.
    if (!quarn_ts::node_text(node, f.source()).starts_with("self")) return;
    const TSNode name = self_attribute_name(f, node);
    if (!quarn_ts::is_null(name)) names.push_back(f.text(name));
    if (!is(node, f.syn.assignment)) return;
    const TSNode target = self_attribute_name(f, field(node, f.syn.left));
    if (quarn_ts::is_null(target)) return;
    const TSNode right = field(node, f.syn.right);
    if (quarn_ts::is_null(right)) return;
    const std::string_view attribute = f.text(target);
    if (!is_dunder(attribute)) {
      emit_rhs_constructor_refs(f, right, f.id(node_kind::ATTRIBUTE, join_qname(class_qname, attribute)));
    }
  }
};

void visit_method(PyFile& f, TSNode fn, NodeId cls, std::string_view class_qname,
                  std::span<const TSNode> decorators) {
  const TSNode name_node = field(fn, f.syn.name);
  if (quarn_ts::is_null(name_node)) return;
  const std::string_view name = f.text(name_node);
  const NodeId id = define(f, fn, node_kind::METHOD, name, join_qname(class_qname, name), cls);
  f.acc.calls.add_method(cls, name, id);
  for (TSNode decorator : decorators) {
    check_route_decorator(f, decorator, id);
    if (decorator_expression(f, decorator) == "property") f.add_property(id);
  }
  collect_type_refs(f, fn, id);
  collect_return_type_ref(f, fn, id);
  const TSNode body = field(fn, f.syn.body);
  if (quarn_ts::is_null(body)) return;
  SelfAttributes self{cls, class_qname, {}};
  collect_calls_in(f, body, id, cls, [&](TSNode node) { self.examine(f, node); }, &f.self_words);
  for (std::string_view name : self.names) emit_class_attribute(f, cls, class_qname, name);
}

// `name = value` or `name: Type = value` in a class body.
void visit_class_assignment(PyFile& f, TSNode assignment, NodeId cls, std::string_view class_qname) {
  const TSNode left = field(assignment, f.syn.left);
  if (!is(left, f.syn.identifier)) return;
  const std::string_view name = f.text(left);
  emit_class_attribute(f, cls, class_qname, name);
  if (is_dunder(name)) return;
  const NodeId attribute = f.id(node_kind::ATTRIBUTE, join_qname(class_qname, name));
  const TSNode type = field(assignment, f.syn.type);
  if (!quarn_ts::is_null(type)) emit_type_idents(f, type, attribute, edge_category::USES);
  const TSNode right = field(assignment, f.syn.right);
  if (!quarn_ts::is_null(right)) emit_rhs_constructor_refs(f, right, attribute);
}

// Every function carries the source text of the functions nested in it, so a chain of nested
// definitions costs its depth times its size. Functions inside more enclosing functions than this
// are not visited, which bounds a hostile file's cost to a small multiple of its size.
constexpr int kMaxFunctionNesting = 16;

// One function to visit, with what it needs of the definitions around it.
struct PendingFunction {
  TSNode fn;
  std::string parent_qname;
  std::optional<NodeId> enclosing;
  std::vector<TSNode> decorators;
  int nesting = 0;  // number of enclosing functions
};

// Visits one function and returns the definitions directly in its body, in source order.
std::vector<PendingFunction> visit_one_function(PyFile& f, const PendingFunction& p) {
  const TSNode name_node = field(p.fn, f.syn.name);
  if (quarn_ts::is_null(name_node)) return {};
  const std::string_view name = f.text(name_node);
  std::string qname = join_qname(p.parent_qname, name);
  const NodeId id = define(f, p.fn, node_kind::FUNCTION, name, qname, p.enclosing.value_or(f.module_id()));
  if (!p.enclosing) f.acc.calls.add_function(name, id);
  for (TSNode decorator : p.decorators) check_route_decorator(f, decorator, id);
  collect_type_refs(f, p.fn, id);
  collect_return_type_ref(f, p.fn, id);
  const TSNode body = field(p.fn, f.syn.body);
  if (quarn_ts::is_null(body)) return {};
  if (name.size() >= 5 && name.starts_with("test_")) {
    TestRefs tests{id, {}};
    collect_calls_in(f, body, id, std::nullopt, [&](TSNode node) { tests.examine(f, node); });
  } else {
    collect_calls_in(f, body, id, std::nullopt);
  }

  std::vector<PendingFunction> nested;
  if (p.nesting >= kMaxFunctionNesting) return nested;
  for (TSNode statement : quarn_ts::named_children(body)) {
    if (is(statement, f.syn.function_definition)) {
      nested.push_back({statement, qname, id, {}, p.nesting + 1});
    } else if (is(statement, f.syn.decorated_definition)) {
      Decorated d = split_decorated(f, statement);
      if (is(d.definition, f.syn.function_definition)) {
        nested.push_back({d.definition, qname, id, std::move(d.decorators), p.nesting + 1});
      }
    }
  }
  return nested;
}

}  // namespace

std::string_view decorator_expression(const PyFile& f, TSNode decorator) {
  std::string_view t = f.text(decorator);
  // A comment on the decorator's line is part of its node: `@property  # cached` is still property.
  const std::uint32_t start = ts_node_start_byte(decorator);
  std::uint32_t end = start;
  for (TSNode child : quarn_ts::named_children(decorator)) {
    if (!is(child, f.syn.comment)) end = ts_node_end_byte(child);
  }
  if (end > start) t = t.substr(0, end - start);
  while (t.starts_with('@')) t.remove_prefix(1);
  return quarn_core::trim_ws(t);
}

Decorated split_decorated(const PyFile& f, TSNode decorated) {
  Decorated out{{}, TSNode{}};
  for (TSNode child : quarn_ts::named_children(decorated)) {
    if (is(child, f.syn.decorator)) {
      out.decorators.push_back(child);
    } else if (is(child, f.syn.function_definition) || is(child, f.syn.class_definition)) {
      out.definition = child;
    }
  }
  return out;
}

void visit_class(PyFile& f, TSNode cls, std::string_view parent_qname, NodeId parent) {
  const TSNode name_node = field(cls, f.syn.name);
  if (quarn_ts::is_null(name_node)) return;
  const std::string_view name = f.text(name_node);
  const std::string qname = join_qname(parent_qname, name);
  const NodeId id = define(f, cls, node_kind::CLASS, name, qname, parent);
  const TSNode superclasses = field(cls, f.syn.superclasses);
  std::vector<std::string_view> bases;
  if (!quarn_ts::is_null(superclasses)) bases = collect_superclasses(f, superclasses, id);
  f.acc.calls.add_class(name, id, std::move(bases));

  for (TSNode member : quarn_ts::named_children(field(cls, f.syn.body))) {
    if (is(member, f.syn.function_definition)) {
      visit_method(f, member, id, qname, {});
    } else if (is(member, f.syn.decorated_definition)) {
      const Decorated d = split_decorated(f, member);
      if (is(d.definition, f.syn.function_definition)) visit_method(f, d.definition, id, qname, d.decorators);
    } else if (is(member, f.syn.expression_statement)) {
      for (TSNode assignment : quarn_ts::named_children(member)) {
        if (is(assignment, f.syn.assignment)) visit_class_assignment(f, assignment, id, qname);
      }
    }
  }
}

void visit_function(PyFile& f, TSNode fn, std::string_view parent_qname, std::optional<NodeId> enclosing,
                    std::span<const TSNode> decorators) {
  quarn_kit::visit_nested(
      PendingFunction{fn, std::string(parent_qname), enclosing, {decorators.begin(), decorators.end()}, 0},
      [&](const PendingFunction& p) { return visit_one_function(f, p); });
}

}  // namespace quarn_parser_python
