// Call sites of function and method bodies, left for the graph builder to resolve.

#include <string>

#include "parsers/code/scala/front_end.h"

namespace quarn_parser_scala {

using quarn_code_domain::Bare;
using quarn_code_domain::CallQualifier;
using quarn_code_domain::ComplexReceiver;
using quarn_code_domain::SelfMethod;

namespace {

CallQualifier call_qualifier(const ScalaFile& f, TSNode callee, PlainCalls plain) {
  const Syntax& syn = f.syn;
  if (is(callee, syn.field_expression)) {
    std::string name(f.text(field(callee, syn.field)));
    return quarn_kit::member_call(f, field(callee, syn.value), syn.identifier, std::move(name), "this");
  }
  if (is(callee, syn.identifier)) {
    std::string name(f.text(callee));
    if (plain == PlainCalls::Bare) return Bare{std::move(name)};
    return SelfMethod{std::move(name)};
  }
  // A generic application, the result of a call, an operator section ...
  return ComplexReceiver{quarn_kit::receiver_text(f.text(callee)), {}};
}

}  // namespace

void collect_calls_in(ScalaFile& f, TSNode body, NodeId caller, PlainCalls plain) {
  // Nested definitions and closures are not searched.
  const quarn_kit::TypeSet not_entered{f.syn.class_definition, f.syn.object_definition, f.syn.function_definition,
                                       f.syn.lambda_expression};
  // A node without children (a name, a literal) holds no call: it need not be visited at all.
  const auto enters = [&](TSNode child) { return ts_node_child_count(child) > 0 && !not_entered.contains(child); };
  quarn_kit::walk_call_sites(body, enters, [&](TSNode node) {
    if (!is(node, f.syn.call_expression)) return;
    const TSNode callee = field(node, f.syn.function);
    if (quarn_ts::is_null(callee)) return;
    f.add_call(caller, call_qualifier(f, callee, plain));
  });
}

}  // namespace quarn_parser_scala
