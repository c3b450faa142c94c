// Calls: call records, and HTTP client calls (fetch, and verb methods of imported or injected
// clients) made into ENDPOINT nodes.

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/endpoint.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "core/unicode.h"
#include "parsers/code/common/node.h"
#include "parsers/code/typescript/front_end.h"

namespace quarn_parser_typescript {

namespace cell_type = quarn_code_domain::cell_type;
namespace edge_category = quarn_code_domain::edge_category;
namespace endpoint = quarn_code_domain::endpoint;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;
using quarn_code_domain::ComplexReceiver;
using quarn_code_domain::SelfMethod;

namespace {

using quarn_code_domain::endpoint::kUnresolvedPath;

Confidence weaker(Confidence c) { return c == Confidence::Strong ? Confidence::Medium : Confidence::Weak; }

// The arguments of a call in order, without the comments between them.
std::vector<TSNode> call_arguments(const TsFile& f, TSNode call, std::size_t at_most) {
  std::vector<TSNode> out;
  for (TSNode argument : quarn_ts::named_children(field(call, f.syn.arguments_field))) {
    if (out.size() == at_most) break;
    if (!is(argument, f.syn.comment)) out.push_back(argument);
  }
  return out;
}

struct PathArg {
  std::string path;
  Confidence confidence = Confidence::Strong;
};

PathArg template_path(const TsFile& f, TSNode literal) {
  quarn_kit::InterpolatedText path =
      quarn_kit::interpolated_text(f, literal, f.syn.string_fragment, f.syn.template_substitution);
  return {std::move(path.text), path.confidence()};
}

// The URL a client call names, as written: a literal, a template with placeholders, the first
// literal inside a call that builds it, or nothing known.
PathArg classify_path_arg(TsFile& f, TSNode argument) {
  if (is(argument, f.syn.string)) return {std::string(strip_string_quotes(f.text(argument))), Confidence::Strong};
  if (is(argument, f.syn.template_string)) return template_path(f, argument);
  if (is(argument, f.syn.call_expression)) {
    const TSNode literal = f.first_string.in(argument, f.syn.string);
    const std::string_view path = quarn_ts::is_null(literal) ? kUnresolvedPath : strip_string_quotes(f.text(literal));
    return {std::string(path), Confidence::Weak};
  }
  return {std::string(kUnresolvedPath), Confidence::Weak};
}

// The key of an object literal's pair: a plain name, or a quoted one without its quotes.
std::optional<std::string_view> pair_key(const TsFile& f, TSNode key) {
  if (is(key, f.syn.property_identifier)) return f.text(key);
  if (!is(key, f.syn.string)) return std::nullopt;
  const std::string_view text = f.text(key);
  if (text.size() <= 1) return std::nullopt;
  return text.substr(1, text.size() - 2);
}

// The method of fetch's options object: `{ method: "post" }` gives POST. None when the options are
// no object literal, name no method, or give it other than as a string.
std::optional<std::string> fetch_method_from_opts(const TsFile& f, TSNode options) {
  if (!is(options, f.syn.object)) return std::nullopt;
  for (TSNode pair : quarn_ts::named_children(options)) {
    if (!is(pair, f.syn.pair)) continue;
    const TSNode key = field(pair, f.syn.key);
    if (quarn_ts::is_null(key)) return std::nullopt;
    if (pair_key(f, key) != "method") continue;
    const TSNode value = field(pair, f.syn.value);
    if (!is(value, f.syn.string)) return std::nullopt;
    return quarn_core::to_upper_full(strip_string_quotes(f.text(value)));
  }
  return std::nullopt;
}

// A URL holds no space: a text that does is another argument the verb takes (the web framework's
// own `this.app.get('trust proxy fn')` reads a setting).
bool may_be_url(const PathArg& path) { return path.path.find(' ') == std::string::npos; }

void push_endpoint(TsFile& f, TSNode call, NodeId caller, std::string method, PathArg path,
                   std::optional<std::string_view> receiver) {
  if (!may_be_url(path)) return;
  const TSPoint at = ts_node_start_point(call);
  f.endpoints.push_back(EndpointCandidate{std::move(method), std::move(path.path), receiver, caller,
                                          std::uint64_t{at.row} + 1, std::uint64_t{at.column} + 1,
                                          path.confidence});
}

// fetch(url[, options]): GET unless the options name a method; options the front end cannot read
// make it less sure.
void detect_fetch(TsFile& f, TSNode call, NodeId caller) {
  const std::vector<TSNode> args = call_arguments(f, call, 2);
  if (args.empty()) return;
  PathArg path = classify_path_arg(f, args[0]);
  std::optional<std::string> method;
  if (args.size() > 1) method = fetch_method_from_opts(f, args[1]);
  if (!method) {
    if (args.size() > 1) path.confidence = weaker(path.confidence);
    method = "GET";
  }
  push_endpoint(f, call, caller, std::move(*method), std::move(path), std::nullopt);
}

// What a call calls: the callee and, for a member expression, its two parts, each looked up once.
struct Callee {
  TSNode node;
  TSNode object;    // null unless the callee is a member expression
  TSNode property;  // likewise
};

Callee callee_of(const TsFile& f, TSNode call) {
  Callee callee{field(call, f.syn.function), TSNode{}, TSNode{}};
  if (is(callee.node, f.syn.member_expression)) {
    callee.object = field(callee.node, f.syn.object_field);
    callee.property = field(callee.node, f.syn.property);
  }
  return callee;
}

// client.get(url), http.post(url, body), this.http.delete(url): a lower-case verb method on a plain
// name (kept only when the name is imported) or on a member of `this` (an injected client).
void detect_verb_call(TsFile& f, TSNode call, const Callee& callee, NodeId caller) {
  const std::string_view verb = f.text(callee.property);
  if (!endpoint::http_method_spelled(verb, endpoint::Spelling::Lower)) return;
  const TSNode object = callee.object;
  std::optional<std::string_view> receiver;
  if (is(object, f.syn.identifier)) {
    receiver = f.text(object);
  } else if (!is(object, f.syn.member_expression) || !is(field(object, f.syn.object_field), f.syn.this_)) {
    return;
  }
  const std::vector<TSNode> args = call_arguments(f, call, 1);
  if (args.empty()) return;
  push_endpoint(f, call, caller, quarn_core::ascii_upper(verb), classify_path_arg(f, args[0]), receiver);
}

std::optional<CallQualifier> call_qualifier(const TsFile& f, const Callee& callee) {
  if (is(callee.node, f.syn.identifier)) return Bare{f.text(callee.node)};
  if (!is(callee.node, f.syn.member_expression)) return std::nullopt;
  const TSNode object = callee.object;
  const TSNode property = callee.property;
  if (quarn_ts::is_null(object) || quarn_ts::is_null(property)) return std::nullopt;
  std::string name(f.text(property));
  if (is(object, f.syn.this_)) return SelfMethod{std::move(name)};
  if (is(object, f.syn.identifier)) return Attribute{f.text(object), std::move(name)};
  return ComplexReceiver{quarn_kit::receiver_text(f.text(object)), std::move(name)};
}

void examine_call(TsFile& f, TSNode call, NodeId caller, std::optional<NodeId> class_id) {
  const Callee callee = callee_of(f, call);
  if (quarn_ts::is_null(callee.node)) return;
  if (auto qualifier = call_qualifier(f, callee)) {
    f.calls.add_call(caller, class_id, std::move(*qualifier));
  }
  if (is(callee.node, f.syn.identifier) && f.text(callee.node) == "fetch") {
    detect_fetch(f, call, caller);
  } else if (is(callee.node, f.syn.member_expression)) {
    detect_verb_call(f, call, callee, caller);
  }
}

// The local names the file's imports bind: aliases, and the names of named imports.
std::unordered_set<std::string_view> imported_names(const TsFile& f) {
  std::unordered_set<std::string_view> names;
  for (const auto& statement : f.recorded().imports) {
    if (const auto* module = std::get_if<quarn_code_domain::ModuleImport>(&statement.target)) {
      if (module->alias) names.insert(*module->alias);
    } else {
      const auto& symbol = std::get<quarn_code_domain::SymbolImport>(statement.target);
      names.insert(symbol.alias ? *symbol.alias : symbol.name);
    }
  }
  return names;
}

}  // namespace

TSNode FirstStringSearch::in(TSNode start, TSSymbol string) {
  if (ts_node_symbol(start) == string) return start;
  if (const auto known = found_.find(start.id); known != found_.end()) return known->second;
  // Each frame holds a node's named children from last to first and the next one to try.
  struct Frame {
    TSNode node;
    std::vector<TSNode> children;
    std::size_t next = 0;
  };
  auto frame_of = [](TSNode node) {
    Frame frame{node, {}, 0};
    for (TSNode child : quarn_ts::named_children(node)) frame.children.push_back(child);
    std::reverse(frame.children.begin(), frame.children.end());
    return frame;
  };
  std::vector<Frame> stack;
  stack.push_back(frame_of(start));
  TSNode literal{};
  while (!stack.empty() && quarn_ts::is_null(literal)) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      found_.emplace(top.node.id, TSNode{});
      stack.pop_back();
      continue;
    }
    const TSNode child = top.children[top.next++];
    if (ts_node_symbol(child) == string) {
      literal = child;
    } else if (const auto known = found_.find(child.id); known != found_.end()) {
      literal = known->second;
    } else {
      stack.push_back(frame_of(child));
    }
  }
  // Every subtree still being searched holds the literal found, and nothing before it.
  for (const Frame& frame : stack) found_.emplace(frame.node.id, literal);
  return literal;
}

void collect_calls_in(TsFile& f, TSNode start, NodeId caller, std::optional<NodeId> class_id) {
  if (f.not_entered.contains(start)) return;
  quarn_kit::walk_call_sites(start, f.not_entered, f, [&](TSNode node) {
    if (is(node, f.syn.call_expression)) examine_call(f, node, caller, class_id);
  });
}

// One ENDPOINT node entry per call (each with its own position), one navigation record per
// endpoint, one CALLS edge per call. A verb called on a name the file does not import is a local
// object's method, no client's.
void push_endpoints(TsFile& f) {
  const std::unordered_set<std::string_view> imported = imported_names(f);
  quarn_code_domain::NodeSet recorded;
  for (const EndpointCandidate& c : f.endpoints) {
    if (c.receiver && !imported.contains(*c.receiver)) continue;
    // A full URL links to routes by its path; a text that yields none stays as written.
    std::string path = quarn_code_domain::endpoint::url_to_path(c.path).value_or(c.path);
    std::string qname = "endpoint:" + c.method + ":" + path;
    const NodeId id = f.id(node_kind::ENDPOINT, qname);
    const std::string hit = quarn_code_domain::endpoint::hit_cell_text(
        {c.method, path, std::string(f.rel_path()), c.line, c.col, c.confidence});
    f.add_node(quarn_core::Node{id, f.repo(), c.confidence, {Cell::json(cell_type::ENDPOINT_HIT, hit)}});
    if (recorded.insert(id).second) f.add_navigation(id, c.method + " " + path, std::move(qname), node_kind::ENDPOINT);
    f.add_edge(c.caller, id, edge_category::CALLS, c.confidence);
  }
}

}  // namespace quarn_parser_typescript
