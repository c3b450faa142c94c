// Calls: HTTP client endpoints, data access through ORM queries, and call records.

#include <algorithm>
#include <string>
#include <utility>

#include "code-domain/edge_category.h"
#include "code-domain/endpoint.h"
#include "core/text.h"
#include "parsers/code/common/node.h"
#include "parsers/code/python/front_end.h"

namespace quarn_parser_python {

namespace edge_category = quarn_code_domain::edge_category;
namespace endpoint = quarn_code_domain::endpoint;
using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;
using quarn_code_domain::ComplexReceiver;
using quarn_code_domain::SelfMethod;
using quarn_code_domain::SuperMethod;

namespace {

// Receivers that name an HTTP client: api, http, httpx, requests, *client, *session (after leading
// underscores, in any letter case).
bool is_http_receiver(std::string_view receiver) {
  while (receiver.starts_with('_')) receiver.remove_prefix(1);
  const std::string r = quarn_core::ascii_lower(receiver);
  return r == "api" || r == "http" || r == "httpx" || r == "requests" || r.ends_with("client") ||
         r.ends_with("session");
}

// A comment inside the parentheses is a child of the argument list, but no argument.
std::vector<TSNode> positional_args(const PyFile& f, TSNode arguments) {
  std::vector<TSNode> out;
  for (TSNode arg : quarn_ts::named_children(arguments)) {
    if (!is(arg, f.syn.keyword_argument) && !is(arg, f.syn.comment)) out.push_back(arg);
  }
  return out;
}

bool is_super_call(const PyFile& f, TSNode call) {
  const TSNode function = field(call, f.syn.function);
  return is(function, f.syn.identifier) && f.text(function) == "super";
}

// The text of a string literal with each interpolation replaced by a placeholder; empty for anything
// that is not a single string literal.
quarn_kit::InterpolatedText py_string_path(const PyFile& f, TSNode node) {
  if (!is(node, f.syn.string)) return {};
  return quarn_kit::interpolated_text(f, node, f.syn.string_content, f.syn.interpolation);
}

// What a call calls: its function expression and, for `<object>.<name>(...)`, that expression's two
// parts (null otherwise). Looked up once for the call's several collectors.
struct Callee {
  TSNode function;
  TSNode object;
  TSNode name;
};

Callee callee_of(const PyFile& f, TSNode function) {
  if (!is(function, f.syn.attribute)) return {function, TSNode{}, TSNode{}};
  return {function, field(function, f.syn.object), field(function, f.syn.attribute_field)};
}

// The receiver name of `<receiver>.<verb>(...)`: a plain name, or the last segment of a dotted one.
std::optional<std::string_view> http_receiver(const PyFile& f, TSNode object) {
  if (is(object, f.syn.attribute)) return f.text(field(object, f.syn.attribute_field));
  if (is(object, f.syn.identifier)) return f.text(object);
  return std::nullopt;
}

// requests.get("/x"), self._client.post(url=...), session.request("PUT", "/y") ...
void record_http_endpoint(PyFile& f, TSNode call, const Callee& callee, NodeId caller) {
  const TSNode verb_node = callee.name;
  if (quarn_ts::is_null(callee.object) || quarn_ts::is_null(verb_node)) return;
  const auto receiver = http_receiver(f, callee.object);
  if (!receiver || !is_http_receiver(*receiver)) return;
  const TSNode arguments = field(call, f.syn.arguments);
  if (quarn_ts::is_null(arguments)) return;
  const std::vector<TSNode> positional = positional_args(f, arguments);

  std::string method = quarn_core::ascii_upper(f.text(verb_node));
  TSNode path_node;
  if (is_http_method(method)) {
    if (positional.empty()) return;
    path_node = positional[0];
  } else if (method == "REQUEST") {
    if (positional.empty()) return;
    method = quarn_core::ascii_upper(quarn_core::trim_ws(py_string_path(f, positional[0]).text));
    if (!is_http_method(method) || positional.size() < 2) return;
    path_node = positional[1];
  } else {
    return;
  }

  const quarn_kit::InterpolatedText raw = py_string_path(f, path_node);
  if (raw.text.empty()) return;
  auto path = endpoint::url_to_path(raw.text);
  if (!path) return;
  f.add_client_endpoint(std::move(method), std::move(*path), call, raw.confidence(), caller);
}

// session.query(User), where User is a table class of this file: the caller accesses that table.
void record_data_access(PyFile& f, TSNode call, const Callee& callee, NodeId caller) {
  if (quarn_ts::is_null(callee.name) || f.text(callee.name) != "query") return;
  const TSNode arguments = field(call, f.syn.arguments);
  if (quarn_ts::is_null(arguments)) return;
  const std::vector<TSNode> positional = positional_args(f, arguments);
  if (positional.empty() || !is(positional[0], f.syn.identifier)) return;
  const auto entity = f.acc.table_entities.find(std::string(f.text(positional[0])));
  if (entity == f.acc.table_entities.end()) return;
  if (f.acc.data_access_seen.emplace(caller, entity->second).second) {
    f.add_edge(caller, entity->second, edge_category::ACCESSES_DATA, Confidence::Medium);
  }
}

std::optional<CallQualifier> call_qualifier(const PyFile& f, const Callee& callee) {
  if (is(callee.function, f.syn.identifier)) return Bare{f.text(callee.function)};
  const TSNode object = callee.object;
  if (quarn_ts::is_null(object) || quarn_ts::is_null(callee.name)) return std::nullopt;
  const std::string_view name = f.text(callee.name);
  if (is(object, f.syn.identifier)) {
    const std::string_view base = f.text(object);
    if (base == "self") return SelfMethod{name};
    return Attribute{base, name};
  }
  if (is(object, f.syn.call) && is_super_call(f, object)) return SuperMethod{name};
  return ComplexReceiver{quarn_kit::receiver_text(f.text(object)), name};
}

// The work list of a call walk: pop the last node pushed, then push the children it enters, in
// child order. Those are the named ones that may hold a call (File::may_hold_call) or, for a hook that
// looks for more, a text it starts with (`hook_spelled`); each lies around a mark, an opening of call
// arguments or an occurrence of that text, so the cursor goes from mark to mark: to the first child
// holding one, then over the siblings up to the next, never past the last.
class CallWalk {
 public:
  CallWalk(PyFile& f, TSNode root, quarn_scan::OccurrenceIndex* hook_spelled)
      : f_(f), hook_spelled_(hook_spelled), cursor_(root) {
    stack_.push_back(root);
  }

  bool pop(TSNode& out) {
    if (stack_.empty()) return false;
    out = stack_.back();
    stack_.pop_back();
    return true;
  }

  // No collector, hooks included, looks at a node without children.
  void push_entered_children(TSNode node) {
    if (quarn_ts::has_only_leaf_children(node)) return;
    cursor_.reset(node);
    // Error recovery may leave a call that spells no mark (its parenthesis inserted as missing).
    if (ts_node_has_error(node)) {
      if (!cursor_.goto_first_child()) return;
      do {
        push_if_entered(cursor_.node());
      } while (cursor_.goto_next_sibling());
      return;
    }
    const std::uint32_t end = ts_node_end_byte(node);
    std::size_t mark = next_mark(ts_node_start_byte(node), end);
    if (mark == std::string_view::npos || !cursor_.goto_first_child_for_byte(mark)) return;
    for (;;) {
      const TSNode child = cursor_.node();
      push_if_entered(child);
      // The siblings before the next mark hold none, and the walk enters only children holding one.
      mark = next_mark(ts_node_end_byte(child), end);
      if (mark == std::string_view::npos) return;
      do {
        if (!cursor_.goto_next_sibling()) return;
      } while (ts_node_end_byte(cursor_.node()) <= mark);
    }
  }

 private:
  void push_if_entered(TSNode child) {
    if (ts_node_is_named(child) && enters(child)) stack_.push_back(child);
  }

  bool enters(TSNode child) {
    if (f_.may_hold_call(child)) return true;
    return hook_spelled_ != nullptr && ts_node_child_count(child) > 0 &&
           hook_spelled_->any_in(ts_node_start_byte(child), ts_node_end_byte(child));
  }

  // The first mark in [from, to); npos when none.
  std::size_t next_mark(std::size_t from, std::size_t to) {
    const std::size_t opening = f_.first_call_opening(from, to);
    if (hook_spelled_ == nullptr) return opening;
    return std::min(opening, hook_spelled_->first_in(from, to));
  }

  PyFile& f_;
  quarn_scan::OccurrenceIndex* hook_spelled_;
  std::vector<TSNode> stack_;
  quarn_ts::Cursor cursor_;  // reused for every node
};

}  // namespace

void collect_calls_in(PyFile& f, TSNode root, NodeId caller, std::optional<NodeId> class_id,
                      const NodeHook& also, quarn_scan::OccurrenceIndex* hook_spelled) {
  CallWalk walk(f, root, hook_spelled);
  for (TSNode node; walk.pop(node);) {
    if (also) also(node);
    const TSSymbol type = ts_node_symbol(node);
    // A nested definition's calls belong to its own visitor (or, in a class body, to nobody).
    if (type == f.syn.function_definition || type == f.syn.class_definition) continue;
    if (type == f.syn.call) {
      const TSNode function = field(node, f.syn.function);
      if (!quarn_ts::is_null(function)) {
        const Callee callee = callee_of(f, function);
        record_http_endpoint(f, node, callee, caller);
        record_data_access(f, node, callee, caller);
        if (auto qualifier = call_qualifier(f, callee)) {
          f.acc.calls.add_call(caller, class_id, std::move(*qualifier));
        }
      }
    }
    walk.push_entered_children(node);
  }
}

}  // namespace quarn_parser_python
