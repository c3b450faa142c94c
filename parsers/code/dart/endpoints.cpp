// HTTP client calls in member bodies: `dio.get('/users')` and its kind, on receivers named like a
// client, become ENDPOINT nodes called by the member.

#include <string>
#include <vector>

#include "code-domain/endpoint.h"
#include "core/text.h"
#include "parsers/code/common/node.h"
#include "parsers/code/common/tree_walk.h"
#include "parsers/code/dart/front_end.h"

namespace quarn_parser_dart {

namespace endpoint = quarn_code_domain::endpoint;
using quarn_ts::WalkAction;

namespace {


// The text of the first identifier of the subtree in pre-order, the node itself first.
std::string_view first_identifier_text(const DartFile& f, TSNode node) {
  TSNode found{};
  quarn_ts::walk_preorder(node, [&](TSNode n) {
    if (!is(n, f.syn.identifier)) return WalkAction::Continue;
    found = n;
    return WalkAction::Stop;
  });
  return quarn_ts::is_null(found) ? std::string_view() : f.text(found);
}

// A string delimiter among a literal's children: ', ", ''', r' and their kin.
bool is_quote_token(TSNode child) {
  if (ts_node_is_named(child)) return false;
  const std::string_view type = quarn_ts::node_type(child);
  return type.find_first_of("'\"") != std::string_view::npos;
}

// A call `receiver.verb(... 'path' ...)` whose receiver names an HTTP client: its receiver, verb
// selector and argument selector are the node's first three named children.
void examine_client_call(DartFile& f, TSNode node, NodeId caller) {
  const Syntax& s = f.syn;
  if (ts_node_named_child_count(node) < 3) return;
  const TSNode receiver = ts_node_named_child(node, 0);
  if (!is(receiver, s.identifier) || !is_http_client_receiver(f.text(receiver))) return;
  const TSNode verb_selector = ts_node_named_child(node, 1);
  const TSNode argument_selector = ts_node_named_child(node, 2);
  if (!is(verb_selector, s.selector) || !is(argument_selector, s.selector)) return;
  const std::string verb = quarn_core::ascii_lower(first_identifier_text(f, verb_selector));
  if (!endpoint::http_method_spelled(verb, endpoint::Spelling::Lower)) return;
  const TSNode literal = f.first_string.find(argument_selector);
  if (quarn_ts::is_null(literal)) return;
  std::string path = dart_string_path(f, literal);
  if (path.empty()) path = quarn_core::trim_chars(f.text(literal), "'\"");
  if (!path.starts_with('/')) return;
  f.add_client_endpoint(quarn_core::ascii_upper(verb), std::move(path), node, quarn_core::Confidence::Strong, caller);
}

}  // namespace

// A later search starts either inside a subtree an earlier one left without result, or on the
// way down to an earlier result, or in a subtree no search entered: remembering the answers of
// nodes of the searched roots' type is enough to never walk a subtree twice.
TSNode FirstStringLiteral::find(TSNode root) {
  std::vector<TSNode> path;  // the nodes entered and not yet left: the found node's ancestors
  TSNode found{};
  quarn_ts::walk_enter_leave(
      root,
      [&](TSNode node) {
        const TSSymbol type = ts_node_symbol(node);
        if (type == string_literal_) {
          found = node;
          return WalkAction::Stop;
        }
        if (type == root_type_) {
          if (const auto known = known_.find(node.id); known != known_.end()) {
            if (quarn_ts::is_null(known->second)) return WalkAction::SkipChildren;
            found = known->second;
            return WalkAction::Stop;
          }
        }
        path.push_back(node);
        return WalkAction::Continue;
      },
      [&](TSNode node) {
        if (path.empty() || !ts_node_eq(path.back(), node)) return;  // skipped, never entered
        path.pop_back();
        if (ts_node_symbol(node) == root_type_) known_.emplace(node.id, TSNode{});
      });
  // Everything searched before the literal held none, so the literal is the first of each subtree
  // on the way down to it.
  for (TSNode ancestor : path) {
    if (ts_node_symbol(ancestor) == root_type_) known_.insert_or_assign(ancestor.id, found);
  }
  return found;
}

bool is_http_client_receiver(std::string_view name) {
  const std::size_t start = name.find_first_not_of('_');
  if (start == std::string_view::npos) return false;
  const std::string lower = quarn_core::ascii_lower(name.substr(start));
  return lower.find("dio") != std::string::npos || lower == "http" || lower.ends_with("client") ||
         lower.ends_with("api");
}

// The text between a literal's delimiters is not a node of its own: it is read from the byte
// ranges between the delimiters and the named parts (interpolations, escape sequences). Adjacent
// literals ('a' 'b') are one node with delimiters inside; their contents are joined.
std::string dart_string_path(const DartFile& f, TSNode literal) {
  const std::string_view source = f.text(literal);
  if (source.empty()) return {};
  const std::uint32_t base = ts_node_start_byte(literal);
  std::string path;
  bool inside = false;
  std::uint32_t from = 0;  // where the pending content starts, relative to the literal
  for (TSNode part : quarn_ts::children(literal)) {
    const std::uint32_t start = ts_node_start_byte(part) - base;
    const std::uint32_t end = ts_node_end_byte(part) - base;
    if (is_quote_token(part)) {
      if (inside) path.append(source.substr(from, start - from));
      inside = !inside;
      from = end;
    } else if (inside && ts_node_is_named(part)) {
      path.append(source.substr(from, start - from));
      if (is(part, f.syn.template_substitution)) path.append("${\u2026}");
      from = end;
    }
  }
  return path;
}

void collect_client_endpoints(DartFile& f, TSNode body, NodeId caller) {
  quarn_kit::walk_call_sites(body, quarn_kit::TypeSet{f.syn.function_expression},
                             [&](TSNode node) { examine_client_call(f, node, caller); });
}

}  // namespace quarn_parser_dart
