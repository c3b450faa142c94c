// The call sites and emitted events of a function body, in one walk: later statements first, a call
// before the calls inside it.

#include <string>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "parsers/code/solidity/front_end.h"

namespace quarn_parser_solidity {

namespace {

using quarn_code_domain::Attribute;
using quarn_code_domain::CallQualifier;
using quarn_code_domain::ComplexReceiver;
using quarn_code_domain::SelfMethod;
using quarn_code_domain::SuperMethod;

// foo() and this.foo() are the contract's own; super.foo() is a base's, not the overriding function
// that makes it; token.transfer() is on a named receiver; anything else (arr[i](), (f)()) is a complex
// receiver. Receivers are cut short: in a chain a.f().g().h() each call's receiver holds the calls
// before it.
CallQualifier qualifier_of(const SolidityFile& f, TSNode callee) {
  if (is(callee, f.syn.member_expression)) {
    const std::string_view receiver = f.text(unwrap(f, field(callee, f.syn.object)));
    std::string member(f.text(field(callee, f.syn.property)));
    if (receiver == "this") return SelfMethod{std::move(member)};
    if (receiver == "super") return SuperMethod{std::move(member)};
    return Attribute{quarn_kit::receiver_text(receiver), std::move(member)};
  }
  if (is(callee, f.syn.identifier)) return SelfMethod{f.text(callee)};
  return ComplexReceiver{quarn_kit::receiver_text(f.text(callee)), ""};
}

}  // namespace

void collect_body(SolidityFile& f, TSNode body, NodeId method, std::string_view contract_qname) {
  const Syntax& syn = f.syn;
  quarn_kit::walk_call_sites(body, quarn_kit::TypeSet{syn.function_definition}, f, [&](TSNode node) {
    const TSSymbol type = ts_node_symbol(node);
    if (type == syn.call_expression) {
      const TSNode callee = field(node, syn.function);
      if (!quarn_ts::is_null(callee)) f.add_call(method, qualifier_of(f, unwrap(f, callee)));
    } else if (type == syn.emit_statement) {
      const std::string_view event = f.text(unwrap(f, field(node, syn.name)));
      if (event.empty()) return;
      const NodeId target = f.id(quarn_code_domain::node_kind::EVENT_EMITTER,
                                 quarn_code_domain::join_qname(contract_qname, event));
      f.add_edge(method, target, quarn_code_domain::edge_category::EVENT_FLOWS, quarn_core::Confidence::Strong);
    }
  });
}

}  // namespace quarn_parser_solidity
