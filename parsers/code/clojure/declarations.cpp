// Top-level definitions: def, defn, defn- and defmacro as functions, defrecord and deftype as
// structs, defprotocol as an interface with a method per signature. Forms nested in others (do,
// comment, when ...) are not looked into.

#include <string>

#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/clojure/front_end.h"

namespace quarn_parser_clojure {

namespace {

namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::join_qname;

constexpr std::string_view kFunctionHeads[] = {"def", "defn", "defn-", "defmacro"};
constexpr std::string_view kStructHeads[] = {"defrecord", "deftype"};

// (defprotocol Shape (area [s]) (perimeter [s])): a method per signature list.
void define_protocol_methods(ClojureFile& f, TSNode form, TSNode root, const std::string& qname, NodeId protocol) {
  for (TSNode child : quarn_ts::named_children(form)) {
    if (!is(child, f.syn.list_lit)) continue;
    const auto method = first_symbol(f, child);
    if (!method) continue;
    f.define(child, form, root, node_kind::METHOD, *method, join_qname(qname, *method), protocol);
  }
}

}  // namespace

void visit_definition(ClojureFile& f, TSNode form, TSNode root, std::string_view head) {
  quarn_core::NodeKindId kind;
  if (quarn_core::is_one_of(head, kFunctionHeads)) {
    kind = node_kind::FUNCTION;
  } else if (quarn_core::is_one_of(head, kStructHeads)) {
    kind = node_kind::STRUCT;
  } else if (head == "defprotocol") {
    kind = node_kind::INTERFACE;
  } else {
    return;
  }
  const auto name = second_symbol(f, form);
  if (!name) return;
  std::string qname = join_qname(f.module_qname(), *name);
  const NodeId id = f.define(form, root, TSNode{}, kind, *name, qname, f.module_id());
  if (kind == node_kind::FUNCTION) {
    collect_calls(f, form, id);
  } else if (kind == node_kind::INTERFACE) {
    define_protocol_methods(f, form, root, qname, id);
  }
}

}  // namespace quarn_parser_clojure
