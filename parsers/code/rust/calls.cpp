// The call sites of a function or method body: closures, blocks and arguments included, nested
// function definitions not. Macro invocations hold token trees, not calls, so none is found there.

#include <string>

#include "parsers/code/rust/front_end.h"

namespace quarn_parser_rust {

using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;
using quarn_code_domain::CallQualifier;
using quarn_code_domain::ComplexReceiver;

namespace {

CallQualifier qualifier_of(const RustFile& f, TSNode function) {
  const Syntax& syn = f.syn;
  if (is(function, syn.identifier)) return Bare{f.text(function)};
  if (is(function, syn.scoped_identifier)) {  // a::b::f, Self::new, super::f
    return Attribute{f.text(field(function, syn.path)), f.text(field(function, syn.name))};
  }
  if (is(function, syn.field_expression)) {
    std::string name(f.text(field(function, syn.field_name)));
    return quarn_kit::member_call(f, field(function, syn.value), syn.identifier, std::move(name), "self");
  }
  // Explicit generic arguments, parenthesised or indexed callees ...
  return ComplexReceiver{quarn_kit::receiver_text(f.text(function)), ""};
}

}  // namespace

void collect_calls_in(RustFile& f, TSNode body, NodeId caller) {
  const Syntax& syn = f.syn;
  quarn_kit::walk_call_sites(body, quarn_kit::TypeSet{syn.function_item}, f, [&](TSNode node) {
    if (!is(node, syn.call_expression)) return;
    const TSNode function = field(node, syn.function);
    if (!quarn_ts::is_null(function)) f.add_call(caller, qualifier_of(f, function));
  });
}

}  // namespace quarn_parser_rust
