// The call sites of function and method bodies, for the graph builder to resolve.

#include <string>

#include "parsers/code/php/front_end.h"

namespace quarn_parser_php {

using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;
using quarn_code_domain::CallQualifier;
using quarn_code_domain::SelfMethod;

namespace {

// Receivers, scopes and callees are cut as the kit cuts complex receivers: a text longer than that
// names nothing the graph builder could resolve, and whole texts of a long chain would grow with
// the square of its length.
std::string call_site_text(std::string_view text) { return std::string(quarn_kit::receiver_text(text)); }

// The qualifier of a call node: $this->m() on the current object, $x->m() and Scope::m() on a
// named receiver, f() by name. Other nodes (new Foo(), null-safe calls) are no call site.
std::optional<CallQualifier> call_qualifier(const PhpFile& f, TSNode node) {
  const Syntax& s = f.syn;
  const TSSymbol type = ts_node_symbol(node);
  if (type == s.member_call_expression) {
    const std::string_view object = f.text(field(node, s.object));
    std::string name = call_site_text(f.text(field(node, s.name)));
    if (object == "$this") return SelfMethod{std::move(name)};
    return Attribute{call_site_text(object), std::move(name)};
  }
  if (type == s.scoped_call_expression) {
    return Attribute{call_site_text(f.text(field(node, s.scope))), call_site_text(f.text(field(node, s.name)))};
  }
  if (type == s.function_call_expression) {
    const TSNode function = field(node, s.function);
    if (!quarn_ts::is_null(function)) return Bare{call_site_text(f.text(function))};
  }
  return std::nullopt;
}

}  // namespace

// Arrow functions are entered: their calls count for the body that holds them.
void collect_calls_in(PhpFile& f, TSNode body, NodeId caller) {
  const Syntax& s = f.syn;
  const quarn_kit::TypeSet not_entered{s.class_declaration, s.trait_declaration, s.function_definition,
                                       s.anonymous_function};
  quarn_kit::walk_call_sites(body, not_entered, f, [&](TSNode node) {
    if (auto qualifier = call_qualifier(f, node)) f.add_call(caller, std::move(*qualifier));
  });
}

}  // namespace quarn_parser_php
