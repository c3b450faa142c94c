// Call sites of function and method bodies, left for the graph builder to resolve.

#include <string>

#include "parsers/code/swift/front_end.h"

namespace quarn_parser_swift {

using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;
using quarn_code_domain::CallQualifier;
using quarn_code_domain::ComplexReceiver;
using quarn_code_domain::SelfMethod;

namespace {

CallQualifier call_qualifier(const SwiftFile& f, TSNode callee) {
  const Syntax& syn = f.syn;
  if (is(callee, syn.simple_identifier)) return Bare{std::string(f.text(callee))};
  if (is(callee, syn.navigation_expression)) {
    // The member's name without its dot: self.reload() calls reload.
    std::string member(f.text(field(field(callee, syn.suffix), syn.suffix)));
    const TSNode receiver = ts_node_named_child(callee, 0);
    const std::string_view object = f.text(receiver);
    if (object == "self") return SelfMethod{std::move(member)};
    if (is(receiver, syn.simple_identifier)) return Attribute{std::string(object), std::move(member)};
    // super.viewDidLoad() too: a call on the parent class is not told apart.
    return ComplexReceiver{std::string(quarn_kit::receiver_text(object)), std::move(member)};
  }
  return ComplexReceiver{std::string(quarn_kit::receiver_text(f.text(callee))), {}};
}

}  // namespace

void collect_calls_in(SwiftFile& f, TSNode body, NodeId caller) {
  // Nested types, local functions and closures are not entered.
  const quarn_kit::TypeSet not_entered{f.syn.class_declaration, f.syn.function_declaration, f.syn.lambda_literal};
  // A node without children (a name, a literal) holds no call: it need not be visited at all.
  const auto enters = [&](TSNode child) { return ts_node_child_count(child) > 0 && !not_entered.contains(child); };
  quarn_kit::walk_call_sites(body, enters, [&](TSNode node) {
    if (!is(node, f.syn.call_expression)) return;
    const TSNode callee = ts_node_named_child(node, 0);
    if (ts_node_is_null(callee)) return;
    f.add_call(caller, call_qualifier(f, callee));
  });
}

}  // namespace quarn_parser_swift
