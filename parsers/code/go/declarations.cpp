// Declarations: struct and interface types, functions, methods, package-level variables and
// constants, and the walk over each function or method body that finds its calls and routes.

#include <algorithm>
#include <string>

#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "parsers/code/go/front_end.h"

namespace quarn_parser_go {

namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::join_qname;
using quarn_ts::WalkAction;

namespace {

// One spec's nodes all copy the spec's text: the copies are bounded so that a spec listing a huge
// number of names cannot grow the result with the square of its size.
constexpr std::size_t kMaxNamesPerSpec = 16;

// One walk over a body for both collectors, in source order; function literals are not entered,
// nor subtrees that cannot hold a call. Below a node, the collectors look only at calls, at group
// bindings (which bind a call) and at the selector of a Methods chain (whose operand they compare
// with the calls met next), so passing over a subtree without a call changes nothing they find.
void walk_body(GoFile& f, TSNode body, NodeId caller, std::string_view receiver) {
  if (quarn_ts::is_null(body)) return;
  ArgumentReader reader(body);
  RouteWalk routes(f, body);
  quarn_ts::walk_preorder(body, [&](TSNode node) {
    const TSSymbol type = ts_node_symbol(node);
    if (type == f.syn.func_literal) return WalkAction::SkipChildren;
    if (type == f.syn.call_expression) {
      const std::span<const TSNode> args = reader.read(f, node);
      collect_call(f, node, args, caller, receiver);
      routes.examine(node, args);
    } else if (ts_node_is_named(node)) {
      routes.examine(node, {});
    }
    return f.may_hold_call(node) ? WalkAction::Continue : WalkAction::SkipChildren;
  });
  routes.finish();
}

// nil, true, 42, "text" ...: a value that says nothing a reader would look a variable up for.
bool is_plain_value(const GoFile& f, TSNode value) {
  if (ts_node_named_child_count(value) != 1) return false;
  const Syntax& syn = f.syn;
  const TSSymbol type = ts_node_symbol(ts_node_named_child(value, 0));
  for (TSSymbol plain : {syn.nil, syn.true_, syn.false_, syn.iota, syn.int_literal, syn.float_literal,
                         syn.imaginary_literal, syn.rune_literal, syn.raw_string_literal,
                         syn.interpreted_string_literal}) {
    if (type == plain) return true;
  }
  return false;
}

// A variable or constant spec is worth nodes when it is documented or holds a value that is more
// than a plain literal.
void define_spec(GoFile& f, TSNode spec, TSNode parent, TSNode grandparent) {
  std::vector<std::string_view> names;
  for (TSNode child : quarn_ts::named_children(spec)) {
    if (!is(child, f.syn.identifier)) break;
    if (names.size() < kMaxNamesPerSpec) names.push_back(f.text(child));
  }
  if (names.empty()) return;
  const TSNode value = field(spec, f.syn.value);
  const bool telling_value = !quarn_ts::is_null(value) && !is_plain_value(f, value);
  if (!telling_value && !f.leading_doc(spec, parent, grandparent)) return;
  for (std::string_view name : names) {
    f.define(spec, parent, grandparent, node_kind::STATE_VAR, name, join_qname(f.module_qname(), name), f.module_id());
  }
}

}  // namespace

void define_types(GoFile& f, TSNode root, TSNode declaration) {
  for (TSNode spec : quarn_ts::named_children(declaration)) {
    if (!is(spec, f.syn.type_spec)) continue;
    const TSNode name_node = field(spec, f.syn.name);
    if (quarn_ts::is_null(name_node)) continue;
    const TSNode type = field(spec, f.syn.type);
    quarn_core::NodeKindId kind;
    if (is(type, f.syn.interface_type)) {
      kind = node_kind::INTERFACE;
    } else if (is(type, f.syn.struct_type)) {
      kind = node_kind::STRUCT;
    } else {
      continue;
    }
    const std::string_view name = f.text(name_node);
    f.type_ids[name] =
        f.define(spec, declaration, root, kind, name, join_qname(f.module_qname(), name), f.module_id());
  }
}

void define_function(GoFile& f, TSNode root, TSNode declaration) {
  const TSNode name_node = field(declaration, f.syn.name);
  if (quarn_ts::is_null(name_node)) return;
  const std::string_view name = f.text(name_node);
  const NodeId fn = f.define(declaration, root, TSNode{}, node_kind::FUNCTION, name,
                             join_qname(f.module_qname(), name), f.module_id());
  walk_body(f, field(declaration, f.syn.body), fn, {});
}

void define_method(GoFile& f, TSNode root, TSNode declaration) {
  const TSNode name_node = field(declaration, f.syn.name);
  if (quarn_ts::is_null(name_node)) return;
  TSNode receiver{};
  for (TSNode parameter : quarn_ts::named_children(field(declaration, f.syn.receiver))) {
    if (is(parameter, f.syn.parameter_declaration)) {
      receiver = parameter;
      break;
    }
  }
  const TSNode receiver_type = field(receiver, f.syn.type);
  if (quarn_ts::is_null(receiver_type)) return;

  const std::string_view type_name = extract_type_name(f, receiver_type);
  const auto type = f.type_ids.find(type_name);
  const NodeId container = type == f.type_ids.end() ? f.module_id() : type->second;
  const std::string_view name = f.text(name_node);
  const NodeId method = f.define(declaration, root, TSNode{}, node_kind::METHOD, name,
                                 join_qname(join_qname(f.module_qname(), type_name), name), container);
  walk_body(f, field(declaration, f.syn.body), method, f.text(field(receiver, f.syn.name)));
}

void define_state_vars(GoFile& f, TSNode root, TSNode declaration) {
  for (TSNode child : quarn_ts::named_children(declaration)) {
    if (is(child, f.syn.var_spec) || is(child, f.syn.const_spec)) {
      define_spec(f, child, declaration, root);
    } else if (is(child, f.syn.var_spec_list)) {
      for (TSNode spec : quarn_ts::named_children(child)) {
        if (is(spec, f.syn.var_spec)) define_spec(f, spec, child, declaration);
      }
    }
  }
}

std::string_view extract_type_name(const GoFile& f, TSNode type) {
  // Pointers and instantiations nest: follow them down to the named type.
  for (;;) {
    const std::string_view text = f.text(type);
    if (is(type, f.syn.qualified_type)) {
      const TSNode name = field(type, f.syn.name);
      if (!quarn_ts::is_null(name)) return f.text(name);
      const std::size_t dot = text.rfind('.');
      return dot == std::string_view::npos ? text : text.substr(dot + 1);
    }
    if (is(type, f.syn.pointer_type)) {
      if (ts_node_named_child_count(type) == 0) return text.substr(std::min(text.find_first_not_of('*'), text.size()));
      type = ts_node_named_child(type, 0);
    } else if (is(type, f.syn.generic_type)) {
      const TSNode inner = field(type, f.syn.type);
      if (quarn_ts::is_null(inner)) return text.substr(0, text.find('['));
      type = inner;
    } else {
      return text;
    }
  }
}

}  // namespace quarn_parser_go
