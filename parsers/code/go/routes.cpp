// Routes: registrations on a router recognised by the call's shape alone, whatever the router's
// type: Handle and HandleFunc, HandleFunc(...).Methods(...) chains, verb methods (GET or Get) and
// All, under the prefixes of router groups bound earlier in the same body.

#include <string>
#include <utility>

#include "code-domain/cell_type.h"
#include "code-domain/endpoint.h"
#include "code-domain/node_kind.h"
#include "core/json.h"
#include "core/text.h"
#include "parsers/code/go/front_end.h"

namespace quarn_parser_go {

namespace cell_type = quarn_code_domain::cell_type;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;

namespace {

// Group prefixes nest, each joined onto the one before: longer ones than any real route has are not
// kept, so that a chain of groups cannot make every route's name grow with the chain's length.
constexpr std::size_t kMaxGroupPrefixBytes = 1024;

struct Handler {
  std::string text;  // as the ROUTE_METHOD cell shows it: name or base.name
  CallQualifier qualifier;
};

std::string route_method_cell(std::string_view method, const std::optional<Handler>& handler, std::string_view file,
                              TSPoint at) {
  quarn_core::JsonWriter json;
  json.begin_object().key("method").string(method).key("handler");
  if (handler) {
    json.string(handler->text);
  } else {
    json.null();
  }
  json.key("file")
      .string(file)
      .key("line")
      .integer(std::uint64_t{at.row} + 1)
      .key("col")
      .integer(std::uint64_t{at.column} + 1)
      .end_object();
  return json.take();
}

// The handler argument: a function by name, or a method value such as h.List.
std::optional<Handler> handler_of(const GoFile& f, TSNode arg) {
  if (is(arg, f.syn.identifier)) {
    std::string name(f.text(arg));
    return Handler{name, Bare{std::move(name)}};
  }
  if (!is(arg, f.syn.selector_expression)) return std::nullopt;
  const TSNode operand = field(arg, f.syn.operand);
  const TSNode name_node = field(arg, f.syn.field);
  if (!is(operand, f.syn.identifier) || quarn_ts::is_null(name_node)) return std::nullopt;
  std::string base(f.text(operand));
  std::string name(f.text(name_node));
  std::string text = base + "." + name;
  return Handler{std::move(text), Attribute{std::move(base), std::move(name)}};
}

bool first_arg_is_url_path(const GoFile& f, std::span<const TSNode> args) {
  if (args.empty()) return false;
  const auto path = string_literal_text(f, args[0]);
  return path && path->starts_with('/');
}

// Get, Post, All: the capitalised forms, which ordinary methods share, need a path argument to count.
bool is_capitalised(std::string_view name) {
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] >= 'a' && name[i] <= 'z') return true;
  }
  return false;
}

}  // namespace

std::string join_path(std::string_view prefix, std::string_view path) {
  if (prefix.empty()) return std::string(path);
  if (path == "/") return std::string(prefix);
  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  std::string joined;
  joined.reserve(prefix.size() + 1 + path.size());
  joined.append(prefix);
  if (!path.starts_with('/')) joined += '/';
  joined.append(path);
  return joined;
}

std::optional<std::string_view> normalize_http_method(std::string_view name) {
  if (name == "All") return "ANY";
  return client_http_verb(name);
}

void RouteWalk::examine(TSNode node, std::span<const TSNode> args) {
  const TSSymbol type = ts_node_symbol(node);
  if (type == f_.syn.short_var_declaration) {
    bind_group(node);
  } else if (type == f_.syn.selector_expression) {
    // The walk meets a selector right before its operand: a call met next that is this operand is
    // the inner registration of a Methods chain, which the chain itself registers.
    if (f_.text(field(node, f_.syn.field)) == "Methods") methods_operand_ = field(node, f_.syn.operand).id;
  } else if (type == f_.syn.call_expression) {
    examine_call(node, args);
  }
}

void RouteWalk::finish() {
  for (Node& route : routes_) f_.add_node(std::move(route));
  routes_.clear();
}

// api := r.Group("/api"), admin := api.Group("/admin"): the registrations on admin that follow go
// under /api/admin.
void RouteWalk::bind_group(TSNode declaration) {
  const TSNode left = field(declaration, f_.syn.left);
  const TSNode right = field(declaration, f_.syn.right);
  if (ts_node_named_child_count(left) != 1 || ts_node_named_child_count(right) != 1) return;
  const TSNode name = ts_node_named_child(left, 0);
  const TSNode call = ts_node_named_child(right, 0);
  if (!is(name, f_.syn.identifier) || !is(call, f_.syn.call_expression)) return;
  const TSNode function = field(call, f_.syn.function);
  if (!is(function, f_.syn.selector_expression) || f_.text(field(function, f_.syn.field)) != "Group") return;

  std::string_view parent_prefix;
  const TSNode operand = field(function, f_.syn.operand);
  if (is(operand, f_.syn.identifier)) {
    const auto parent = group_prefixes_.find(f_.text(operand));
    if (parent != group_prefixes_.end()) parent_prefix = parent->second;
  }
  const std::span<const TSNode> args = inner_reader_.read(f_, call);
  const auto literal = args.empty() ? std::nullopt : string_literal_text(f_, args[0]);
  if (!literal) return;
  std::string prefix = join_path(parent_prefix, *literal);
  if (prefix.size() > kMaxGroupPrefixBytes) {
    group_prefixes_.erase(f_.text(name));
  } else {
    group_prefixes_[f_.text(name)] = std::move(prefix);
  }
}

void RouteWalk::examine_call(TSNode call, std::span<const TSNode> args) {
  const TSNode function = field(call, f_.syn.function);
  if (!is(function, f_.syn.selector_expression)) return;
  const TSNode name_node = field(function, f_.syn.field);
  if (quarn_ts::is_null(name_node)) return;
  const std::string_view name = f_.text(name_node);

  if (name == "Methods") {
    methods_chain(call, args);
    return;
  }
  if (name == "Handle" || name == "HandleFunc") {
    if (call.id != methods_operand_ && first_arg_is_url_path(f_, args)) emit(call, args, "ANY");
    return;
  }
  const auto method = normalize_http_method(name);
  if (!method) return;
  const TSNode operand = field(function, f_.syn.operand);
  if (is(operand, f_.syn.identifier)) {
    // client.Get("/x") and http.Get("/x") are outgoing requests, not registrations.
    const std::string_view base = f_.text(operand);
    if (is_http_client_receiver(base) || (base == "http" && client_http_verb(name))) return;
  }
  if (is_capitalised(name) && !first_arg_is_url_path(f_, args)) return;
  emit(call, args, *method);
}

// r.HandleFunc("/items", h).Methods("POST", "PUT"): one registration per literal method.
void RouteWalk::methods_chain(TSNode call, std::span<const TSNode> args) {
  const TSNode inner = field(field(call, f_.syn.function), f_.syn.operand);
  if (!is(inner, f_.syn.call_expression)) return;
  const TSNode inner_function = field(inner, f_.syn.function);
  if (!is(inner_function, f_.syn.selector_expression)) return;
  const std::string_view inner_name = f_.text(field(inner_function, f_.syn.field));
  if (inner_name != "Handle" && inner_name != "HandleFunc") return;

  const std::span<const TSNode> inner_args = inner_reader_.read(f_, inner);
  for (TSNode arg : args) {
    if (const auto method = string_literal_text(f_, arg)) emit(inner, inner_args, quarn_core::ascii_upper(*method));
  }
}

void RouteWalk::emit(TSNode call, std::span<const TSNode> args, std::string_view method) {
  const TSNode operand = field(field(call, f_.syn.function), f_.syn.operand);
  if (!is(operand, f_.syn.identifier) || args.empty()) return;
  const auto path = string_literal_text(f_, args[0]);
  if (!path) return;

  const auto group = group_prefixes_.find(f_.text(operand));
  std::string full_path = join_path(group == group_prefixes_.end() ? std::string_view() : group->second, *path);
  if (quarn_code_domain::endpoint::is_client_url(full_path)) return;  // a client's URL, no registration
  std::optional<Handler> handler;
  if (args.size() >= 2) handler = handler_of(f_, args[1]);

  std::string qname = "route:" + full_path;
  const NodeId route = f_.id(node_kind::ROUTE, qname);
  routes_.push_back(Node{route,
                         f_.repo(),
                         Confidence::Strong,
                         {Cell::json(cell_type::ROUTE_METHOD,
                                     route_method_cell(method, handler, f_.rel_path(), ts_node_start_point(call)))}});
  if (f_.recorded_routes.insert(route).second) {
    f_.add_navigation(route, std::move(full_path), std::move(qname), node_kind::ROUTE);
  }
  if (handler) f_.add_handler_ref(route, std::move(handler->qualifier));
}

}  // namespace quarn_parser_go
