// HTTP routes: verb and route decorators on handlers, and URL-pattern calls in module-level
// statements.

#include <algorithm>
#include <string>
#include <utility>

#include "code-domain/endpoint.h"
#include "core/text.h"
#include "parsers/code/common/scan/quotes.h"
#include "parsers/code/python/front_end.h"

namespace quarn_parser_python {

namespace {

constexpr std::size_t kMaxRoutePathBytes = 256;

char closing_bracket(char opening) { return opening == '[' ? ']' : opening == '(' ? ')' : '}'; }

// The methods of route(..., methods=[...]), the list also written as a tuple or a set; GET when none
// of the listed ones is an HTTP method.
std::vector<std::string> route_methods(std::string_view arguments) {
  std::vector<std::string> methods;
  const std::size_t key = arguments.find("methods");
  const std::size_t open = key == std::string_view::npos ? key : arguments.find_first_of("[({", key);
  const std::size_t close =
      open == std::string_view::npos ? open : arguments.find(closing_bracket(arguments[open]), open);
  if (close != std::string_view::npos) {
    std::string_view list = arguments.substr(open + 1, close - open - 1);
    for (;;) {
      const std::size_t comma = list.find(',');
      std::string_view piece = quarn_core::trim_ws(list.substr(0, comma));
      piece = quarn_core::trim_ws(quarn_core::trim_chars(quarn_core::trim_chars(piece, "'"), "\""));
      std::string upper = quarn_core::ascii_upper(piece);
      if (is_http_method(upper)) methods.push_back(std::move(upper));
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  if (methods.empty()) methods.emplace_back("GET");
  return methods;
}

// The content of the literal whose opening quote is t[open], when it closes within t and is a usable
// path: not empty, at most 256 bytes, valid UTF-8. Escapes are left as written.
std::optional<std::string_view> literal_at(std::string_view t, std::size_t open) {
  // A longer content is no path, so the closing quote is looked for no further than that.
  const std::string_view window = t.substr(0, std::min(t.size(), open + kMaxRoutePathBytes + 2));
  const std::size_t close = quarn_scan::closing_quote(window, open + 1, t[open], true);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view content = t.substr(open + 1, close - open - 1);
  if (content.empty() || !quarn_core::is_valid_utf8(content)) return std::nullopt;
  return content;
}

// The content of the first quoted literal of t, as a route path.
std::optional<std::string_view> first_string_literal(std::string_view t) {
  const std::size_t open = t.find_first_of("'\"");
  if (open == std::string_view::npos) return std::nullopt;
  return literal_at(t, open);
}

bool is_url_pattern_function(std::string_view f) {
  return f == "url" || f == "path" || f == "re_path" || f.ends_with(".path");
}

}  // namespace

bool is_http_method(std::string_view upper) {
  return quarn_code_domain::endpoint::http_method_spelled(upper, quarn_code_domain::endpoint::Spelling::Upper)
      .has_value();
}

void check_route_decorator(PyFile& f, TSNode decorator, NodeId handler) {
  const std::string_view t = decorator_expression(f, decorator);
  const std::size_t paren = t.find('(');
  if (paren == std::string_view::npos) return;
  std::string_view callee = t.substr(0, paren);
  if (const std::size_t dot = callee.rfind('.'); dot != std::string_view::npos) callee.remove_prefix(dot + 1);
  std::string seg = quarn_core::ascii_upper(callee);

  std::vector<std::string> methods;
  if (seg == "ROUTE") {
    methods = route_methods(t.substr(paren));
  } else if (is_http_method(seg)) {
    methods.push_back(std::move(seg));
  } else {
    return;
  }
  const auto path = first_string_literal(t.substr(paren + 1));
  if (!path) return;
  for (const std::string& method : methods) {
    if (const auto route = f.add_route(method, *path, Confidence::Strong)) f.add_handled_by(*route, handler);
  }
}

void DjangoRoutes::examine(const PyFile& f, TSNode node) {
  if (is(node, f.syn.function_definition) || is(node, f.syn.class_definition)) {
    // Not entered by the call walk, but patterns count wherever they stand in the statement.
    StackWalk walk(node);
    for (TSNode n; walk.pop(n);) {
      examine_call(f, n);
      walk.push_named_children(n);
    }
    return;
  }
  examine_call(f, node);
}

void DjangoRoutes::examine_call(const PyFile& f, TSNode node) {
  if (!is(node, f.syn.call)) return;
  const TSNode function = field(node, f.syn.function);
  const TSNode arguments = field(node, f.syn.arguments);
  if (quarn_ts::is_null(function) || quarn_ts::is_null(arguments) || !is_url_pattern_function(f.text(function))) {
    return;
  }
  const std::string_view a = f.text(arguments);
  if (a.empty()) return;
  // The literal is looked for after the opening parenthesis.
  const std::size_t from = static_cast<std::size_t>(a.data() - statement_.data()) + 1;
  const std::size_t to = from - 1 + a.size();
  const std::size_t open = quotes_.first_in(from, to);
  if (open == std::string_view::npos) return;
  if (const auto path = literal_at(statement_.substr(from, to - from), open - from)) paths_.push_back(*path);
}

void DjangoRoutes::emit(PyFile& f) const {
  for (std::string_view path : paths_) f.add_route("ANY", path, Confidence::Medium);
}

}  // namespace quarn_parser_python
