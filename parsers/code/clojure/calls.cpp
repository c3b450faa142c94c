// The call sites of a function definition: every list whose head is a symbol naming no special
// form, later forms first. Nested functions (fn, defn ...) are not entered.

#include <string>

#include "core/text.h"
#include "parsers/code/clojure/front_end.h"

namespace quarn_parser_clojure {

namespace {

using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;
using quarn_code_domain::CallQualifier;
using quarn_code_domain::SelfMethod;

constexpr std::string_view kSpecialForms[] = {"if",    "do",      "fn",      "ns",       "def",       "let",
                                              "defn",  "when",    "loop",    "cond",     "case",      "defn-",
                                              "require", "deftype", "defmacro", "defrecord", "defprotocol"};
constexpr std::string_view kFunctionForms[] = {"fn", "defn", "defn-", "defmacro"};

// clojure.string/join calls join in clojure.string; (.trim x) is a method of x's own object.
std::optional<CallQualifier> qualifier_of(std::string_view head) {
  if (head.empty() || quarn_core::is_one_of(head, kSpecialForms)) return std::nullopt;
  if (const std::size_t slash = head.find('/'); slash != std::string_view::npos) {
    return Attribute{head.substr(0, slash), head.substr(slash + 1)};
  }
  if (head.starts_with('.')) return SelfMethod{head.substr(1)};
  return Bare{head};
}

}  // namespace

void collect_calls(ClojureFile& f, TSNode form, NodeId function) {
  const Syntax& syn = f.syn;
  // Each list's head is read once: a nested function's list is taken off the stack and passed over
  // with everything inside it, as if it had never been pushed.
  quarn_ts::StackWalk walk(form);
  for (TSNode node; walk.pop(node);) {
    if (is(node, syn.list_lit)) {
      const auto head = first_symbol(f, node);
      if (head && !ts_node_eq(node, form) && quarn_core::is_one_of(*head, kFunctionForms)) continue;
      if (head) {
        if (auto qualifier = qualifier_of(*head)) f.add_call(function, std::move(*qualifier));
      }
    }
    walk.push_named_children(node, quarn_ts::StackWalk::Leaves::Skip);
  }
}

}  // namespace quarn_parser_clojure
