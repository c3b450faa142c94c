// Modules, structs, protocols, functions and imports: the constructs of a file's top level and of
// its modules' do blocks. Anything else (function bodies, quoted code, conditionals) is not looked
// into.

#include <optional>
#include <string>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/elixir/front_end.h"

namespace quarn_parser_elixir {

namespace {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::join_qname;

// Modules nested deeper than this are not visited: each module's CODE cell holds the modules inside
// it, so a deep chain would cost memory growing with the square of the file's size.
constexpr int kMaxModuleDepth = 16;

TSNode find_args(const ElixirFile& f, TSNode call) {
  for (TSNode child : quarn_ts::named_children(call)) {
    if (is(child, f.syn.arguments)) return child;
  }
  return TSNode{};
}

// The first argument as written (MyApp.Accounts.User, :name, Logger); "" when there is none.
std::string_view first_arg_text(const ElixirFile& f, TSNode args) {
  for (TSNode child : quarn_ts::named_children(args)) {
    if (is(child, f.syn.comment)) continue;
    const std::string_view text = quarn_core::trim_ws(f.text(child));
    if (!text.empty()) return text;
  }
  return {};
}

// The name of a function head: f of f(x), f, and f(x) when guard.
std::optional<std::string_view> function_name(const ElixirFile& f, TSNode head) {
  if (is(head, f.syn.binary_operator) && f.text(field(head, f.syn.operator_)) == "when") {
    head = field(head, f.syn.left);
  }
  if (is(head, f.syn.call)) {
    const TSNode target = field(head, f.syn.target);
    if (!quarn_ts::is_null(target)) return f.text(target);
  }
  if (is(head, f.syn.identifier)) return f.text(head);
  return std::nullopt;
}

std::vector<quarn_core::Cell> cells_of(const ElixirFile& f, TSNode call, const Container& container) {
  return f.entity_cells(call, container.block, container.owner);
}

NodeId define(ElixirFile& f, TSNode call, const Container& container, quarn_core::NodeKindId kind,
              std::string_view name, std::string qname, std::uint32_t edge = edge_category::DEFINES) {
  return f.define(quarn_kit::Definition{.kind = kind,
                                        .name = name,
                                        .qname = std::move(qname),
                                        .container = container.id,
                                        .cells = cells_of(f, call, container),
                                        .edge = edge});
}

// A module: its node, then the constructs of its do blocks, below it.
std::vector<std::pair<TSNode, Container>> visit_defmodule(ElixirFile& f, TSNode call, const Container& container) {
  if (container.depth > kMaxModuleDepth) return {};
  const std::string_view name = first_arg_text(f, find_args(f, call));
  if (name.empty()) return {};
  const std::size_t dot = name.rfind('.');
  const std::string_view simple = dot == std::string_view::npos ? name : name.substr(dot + 1);
  std::string qname = join_qname(container.qname, name);
  const NodeId id = define(f, call, container, node_kind::PACKAGE, simple, qname, edge_category::CONTAINS);

  std::vector<std::pair<TSNode, Container>> inside;
  for (TSNode block : quarn_ts::named_children(call)) {
    if (!is(block, f.syn.do_block)) continue;
    const Container module{qname, id, block, call, container.depth + 1};
    for (TSNode node : quarn_ts::named_children(block)) inside.emplace_back(node, module);
  }
  return inside;
}

void visit_def(ElixirFile& f, TSNode call, const Container& container) {
  const TSNode args = find_args(f, call);
  if (quarn_ts::is_null(args)) return;
  std::optional<std::string_view> name;
  for (TSNode head : quarn_ts::named_children(args)) {
    if ((name = function_name(f, head))) break;
  }
  if (!name || name->empty()) return;
  const NodeId id = define(f, call, container, node_kind::FUNCTION, *name, join_qname(container.qname, *name));
  for (TSNode block : quarn_ts::named_children(call)) {
    if (is(block, f.syn.do_block)) collect_calls(f, block, id);
  }
}

void visit_defprotocol(ElixirFile& f, TSNode call, const Container& container) {
  const std::string_view name = first_arg_text(f, find_args(f, call));
  if (name.empty()) return;
  define(f, call, container, node_kind::INTERFACE, name, join_qname(container.qname, name));
}

void visit_import(ElixirFile& f, TSNode call) {
  const TSNode args = find_args(f, call);
  if (quarn_ts::is_null(args)) return;
  const std::string_view path = first_arg_text(f, args);
  if (!path.empty()) f.add_module_import(std::string(path));
}

}  // namespace

std::vector<std::pair<TSNode, Container>> visit_node(ElixirFile& f, TSNode node, const Container& container) {
  if (!is(node, f.syn.call)) return {};
  const TSNode target = field(node, f.syn.target);
  if (quarn_ts::is_null(target)) return {};
  const std::string_view word = f.text(target);
  if (word == "def" || word == "defp") {
    visit_def(f, node, container);
  } else if (word == "defmodule") {
    return visit_defmodule(f, node, container);
  } else if (word == "defstruct") {
    define(f, node, container, node_kind::STRUCT, "__struct__", join_qname(container.qname, "__struct__"));
  } else if (word == "defprotocol") {
    visit_defprotocol(f, node, container);
  } else if (word == "use" || word == "alias" || word == "import") {
    visit_import(f, node);
  }
  return {};
}

}  // namespace quarn_parser_elixir
