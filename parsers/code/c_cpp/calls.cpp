// Call sites of function and member-function bodies, left for the graph builder to resolve.

#include <string>

#include "code-domain/qname.h"
#include "parsers/code/c_cpp/front_end.h"

namespace quarn_parser_c_cpp {

using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;
using quarn_code_domain::CallQualifier;
using quarn_code_domain::ComplexReceiver;
using quarn_code_domain::SelfMethod;

namespace {

CallQualifier call_qualifier(const CFile& f, TSNode callee) {
  const Syntax& syn = f.syn;
  const std::string_view text = f.text(callee);
  if (is(callee, syn.qualified_identifier)) {
    // ns::Cls::run is the member run of ns::Cls, each part named as a definition names it. A scope
    // can hold calls of its own (in template arguments), so it is cut like any receiver, before its
    // white space is read.
    const std::size_t at = text.rfind(quarn_code_domain::kQnameSeparator);
    if (at == std::string_view::npos) return Bare{text};
    return Attribute{declared_name(quarn_kit::receiver_text(text.substr(0, at))),
                     declared_name(text.substr(at + quarn_code_domain::kQnameSeparator.size()))};
  }
  if (is(callee, syn.field_expression)) {
    std::string name(f.text(field(callee, syn.field)));
    const std::string_view object = f.text(field(callee, syn.argument));
    if (object == "this") return SelfMethod{std::move(name)};
    // In a chain a.f().g().h() each object holds the calls before it: cut, its texts stay linear.
    return Attribute{quarn_kit::receiver_text(object), std::move(name)};
  }
  if (is(callee, syn.identifier)) return Bare{text};
  return ComplexReceiver{quarn_kit::receiver_text(text), {}};
}

}  // namespace

void collect_calls_in(CFile& f, TSNode body, NodeId caller) {
  const quarn_kit::TypeSet not_entered{f.syn.lambda_expression, f.syn.function_definition};
  quarn_kit::walk_call_sites(body, not_entered, f, [&](TSNode node) {
    if (!is(node, f.syn.call_expression)) return;
    const TSNode callee = field(node, f.syn.function);
    if (quarn_ts::is_null(callee)) return;
    f.add_call(caller, call_qualifier(f, callee));
  });
}

}  // namespace quarn_parser_c_cpp
