// The call sites of a method body. A plain call inside a type calls a member of that type.

#include <string>

#include "parsers/code/csharp/front_end.h"

namespace quarn_parser_csharp {

using quarn_code_domain::CallQualifier;
using quarn_code_domain::ComplexReceiver;
using quarn_code_domain::SelfMethod;

namespace {

CallQualifier qualifier_of(const CsFile& f, TSNode function) {
  if (is(function, f.syn.identifier)) return SelfMethod{f.text(function)};
  if (is(function, f.syn.member_access_expression)) {
    std::string name(f.text(field(function, f.syn.name)));
    return quarn_kit::member_call(f, field(function, f.syn.expression), f.syn.identifier, std::move(name), "this");
  }
  // A generic name, a conditional access, the result of a call ...
  return ComplexReceiver{quarn_kit::receiver_text(f.text(function)), ""};
}

}  // namespace

void collect_calls(CsFile& f, TSNode body, NodeId method) {
  const Syntax& syn = f.syn;
  // Closures, local functions and local classes keep their calls to themselves.
  const quarn_kit::TypeSet not_entered{syn.lambda_expression, syn.anonymous_method_expression,
                                       syn.local_function_statement, syn.class_declaration};
  quarn_kit::walk_call_sites(body, not_entered, f, [&](TSNode node) {
    if (is(node, syn.invocation_expression)) f.add_call(method, qualifier_of(f, field(node, syn.function)));
  });
}

}  // namespace quarn_parser_csharp
