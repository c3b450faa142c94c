// The one walk over each function and method body: its call sites, left for the graph builder to
// resolve, and the nodes its outgoing HTTP calls are made of.

#include <string>
#include <vector>

#include "parsers/code/common/node.h"
#include "parsers/code/swift/front_end.h"

namespace quarn_parser_swift {

using quarn_code_domain::Bare;
using quarn_code_domain::CallQualifier;
using quarn_code_domain::ComplexReceiver;

namespace {

CallQualifier call_qualifier(const SwiftFile& f, TSNode callee) {
  const Syntax& syn = f.syn;
  if (is(callee, syn.simple_identifier)) return Bare{f.text(callee)};
  if (is(callee, syn.navigation_expression)) {
    // The member's name without its dot: self.reload() calls reload.
    std::string member(f.text(field(field(callee, syn.suffix), syn.suffix)));
    // super.viewDidLoad() has a complex receiver: a call on the parent class is not told apart.
    return quarn_kit::member_call(f, ts_node_named_child(callee, 0), syn.simple_identifier, std::move(member), "self");
  }
  return ComplexReceiver{quarn_kit::receiver_text(f.text(callee)), {}};
}

}  // namespace

void walk_body(SwiftFile& f, TSNode body, NodeId caller) {
  // One walk serves three searches of different reach: call sites outside closures, nested types
  // and local functions; URL calls outside nested types and local functions; the method assigned
  // anywhere. Each finds its nodes in the walk's order: a node before its descendants, later
  // siblings before earlier ones.
  struct Item {
    TSNode node;
    bool in_closure;
    bool in_declaration;
  };
  const Syntax& syn = f.syn;
  ClientEndpoints endpoints(f, caller);
  std::vector<Item> stack{{body, false, false}};
  quarn_ts::Cursor cursor(body);
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    if (!item.in_closure && !item.in_declaration && is(item.node, syn.call_expression)) {
      const TSNode callee = ts_node_named_child(item.node, 0);
      if (!quarn_ts::is_null(callee)) f.add_call(caller, call_qualifier(f, callee));
    }
    endpoints.examine(item.node, item.in_declaration);
    cursor.reset(item.node);
    if (!cursor.goto_first_child()) continue;
    do {
      const TSNode child = cursor.node();
      // A node without children (a name, a literal) is none of those searched for.
      if (!ts_node_is_named(child) || ts_node_child_count(child) == 0) continue;
      stack.push_back(Item{child, item.in_closure || is(child, syn.lambda_literal),
                           item.in_declaration || is(child, syn.class_declaration) ||
                               is(child, syn.function_declaration)});
    } while (cursor.goto_next_sibling());
  }
  endpoints.finish();
}

}  // namespace quarn_parser_swift
