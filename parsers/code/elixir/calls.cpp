// The call sites of a function body: remote calls (Repo.get) and local ones (notify), later
// expressions first; anonymous functions are not entered.

#include <string>

#include "core/text.h"
#include "parsers/code/elixir/front_end.h"

namespace quarn_parser_elixir {

namespace {

using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;

// Words written like local calls that are the language's own constructs.
constexpr std::string_view kNotCalls[] = {"if",   "do",    "def",    "use",       "end",       "defp",       "case",
                                          "cond", "alias", "import", "defmodule", "defstruct", "defprotocol"};

}  // namespace

void collect_calls(ElixirFile& f, TSNode do_block, NodeId function) {
  const Syntax& syn = f.syn;
  const auto enters = [&](TSNode child) {
    return ts_node_child_count(child) > 0 && ts_node_symbol(child) != syn.anonymous_function;
  };
  quarn_kit::walk_call_sites(do_block, enters, [&](TSNode node) {
    if (!is(node, syn.call)) return;
    const TSNode target = field(node, syn.target);
    if (is(target, syn.dot)) {
      // Repo.get, MyApp.Accounts.get_user, :ets.new: the module before the last dot. The module may
      // itself be a call of a chain, so it is cut short.
      const std::string_view text = f.text(target);
      const std::size_t dot = text.rfind('.');
      if (dot == std::string_view::npos) return;
      f.add_call(function, Attribute{quarn_kit::receiver_text(text.substr(0, dot)),
                                     text.substr(dot + 1)});
    } else if (is(target, syn.identifier)) {
      const std::string_view name = f.text(target);
      if (!quarn_core::is_one_of(name, kNotCalls)) f.add_call(function, Bare{name});
    }
  });
}

}  // namespace quarn_parser_elixir
