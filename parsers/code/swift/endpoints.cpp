// Outgoing HTTP calls: every URL(...) a function body builds from a string literal is an ENDPOINT
// the function calls, with the method a request.httpMethod = "..." assignment in the same body sets
// (GET when none does).

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "code-domain/endpoint.h"
#include "core/text.h"
#include "parsers/code/common/tree_walk.h"
#include "parsers/code/swift/front_end.h"

namespace quarn_parser_swift {

namespace endpoint = quarn_code_domain::endpoint;

namespace {

constexpr std::string_view kMethodProperty = ".httpMethod";

// The text of a one-line string literal, each interpolation written as the placeholder.
quarn_kit::InterpolatedText swift_string_path(const SwiftFile& f, TSNode literal) {
  return quarn_kit::interpolated_text(f, literal, f.syn.line_str_text, f.syn.interpolated_expression);
}

// The method an assignment sets when it assigns a supported method's name to a .httpMethod
// property; none otherwise.
std::optional<std::string_view> assigned_method(const SwiftFile& f, TSNode assignment) {
  if (!quarn_core::trim_ws_end(f.text(field(assignment, f.syn.target))).ends_with(kMethodProperty)) return {};
  const TSNode value = field(assignment, f.syn.result);
  if (!is(value, f.syn.line_string_literal)) return {};
  const std::string method = quarn_core::ascii_upper(quarn_core::trim_ws(swift_string_path(f, value).text));
  const auto known = endpoint::http_method_spelled(method, endpoint::Spelling::Upper);
  if (!known) return {};
  return known->upper;
}

bool is_url_call(const SwiftFile& f, TSNode node) {
  if (!is(node, f.syn.call_expression)) return false;
  const TSNode callee = ts_node_named_child(node, 0);
  return is(callee, f.syn.simple_identifier) && f.text(callee) == "URL";
}

// The first one-line string literal at or below a URL call, in document order. URL calls nested in
// one another share their searches: every URL call a search passes is answered on the way, so no
// part of a body is searched twice.
class FirstLiteral {
 public:
  explicit FirstLiteral(const SwiftFile& f) : f_(f) {}

  TSNode find(TSNode call) {
    if (const auto known = known_.find(call.id); known != known_.end()) return known->second;
    TSNode found{};
    std::vector<TSNode> open;  // URL calls entered whose subtree is not done
    quarn_ts::walk_enter_leave(
        call,
        [&](TSNode node) {
          if (!ts_node_is_named(node)) return quarn_ts::WalkAction::SkipChildren;
          if (is(node, f_.syn.line_string_literal)) {
            found = node;
            return quarn_ts::WalkAction::Stop;
          }
          if (!is_url_call(f_, node)) return quarn_ts::WalkAction::Continue;
          if (const auto known = known_.find(node.id); known != known_.end()) {
            if (quarn_ts::is_null(known->second)) return quarn_ts::WalkAction::SkipChildren;
            found = known->second;
            return quarn_ts::WalkAction::Stop;
          }
          open.push_back(node);
          return quarn_ts::WalkAction::Continue;
        },
        [&](TSNode node) {
          if (!open.empty() && ts_node_eq(open.back(), node)) {
            known_.emplace(node.id, TSNode{});
            open.pop_back();
          }
        });
    for (TSNode pending : open) known_.emplace(pending.id, found);
    return found;
  }

 private:
  const SwiftFile& f_;
  std::unordered_map<const void*, TSNode> known_;
};

}  // namespace

void ClientEndpoints::examine(TSNode node, bool in_declaration) {
  // Of several assignments, the one the walk meets first: the one written last.
  if (!assigned_method_ && is(node, f_.syn.assignment)) assigned_method_ = assigned_method(f_, node);
  if (!in_declaration && is_url_call(f_, node)) url_calls_.push_back(node);
}

void ClientEndpoints::finish() {
  const std::string_view method = assigned_method_.value_or("GET");
  FirstLiteral first_literal(f_);
  for (TSNode call : url_calls_) {
    const TSNode literal = first_literal.find(call);
    if (quarn_ts::is_null(literal)) continue;
    const quarn_kit::InterpolatedText url = swift_string_path(f_, literal);
    auto path = endpoint::url_to_path(url.text);
    if (!path) continue;
    f_.add_client_endpoint(
        std::string(method), std::move(*path), call,
        url.interpolated || assigned_method_ ? quarn_core::Confidence::Medium : quarn_core::Confidence::Strong, caller_);
  }
}

}  // namespace quarn_parser_swift
