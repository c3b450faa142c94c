// Server routes found in the raw text, comments and strings included: `GoRoute(path: '/home')`
// declarations, then verb registrations such as `router.get('/users', handler)` on receivers that
// are not HTTP clients.

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "code-domain/endpoint.h"
#include "core/text.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/common/scan/finders.h"
#include "parsers/code/common/scan/quotes.h"
#include "parsers/code/dart/front_end.h"

namespace quarn_parser_dart {

namespace {

constexpr std::size_t kMaxRoutePath = 256;

// The quoted text that starts the text at `from` once white space is skipped, up to the next quote
// of the same kind (no escapes): 1 to 256 bytes of valid UTF-8 that are one string literal of their
// line (a marker written inside a string is followed by the quote that ends that string). Only that
// many bytes are looked at, so a quote never closed costs no more than one that is.
std::optional<std::string_view> quoted_route_path(quarn_scan::LineLiterals& literals, std::size_t from) {
  const std::string_view text = literals.text();
  const std::string_view rest = quarn_core::trim_ws_start(text.substr(from));
  if (rest.empty() || (rest.front() != '\'' && rest.front() != '"')) return std::nullopt;
  const std::string_view window = rest.substr(1, kMaxRoutePath + 1);
  const std::size_t close = window.find(rest.front());
  if (close == std::string_view::npos || close == 0) return std::nullopt;
  const std::string_view path = window.substr(0, close);
  if (!quarn_core::is_valid_utf8(path)) return std::nullopt;
  if (!literals.holds({path, text.size() - rest.size() + close + 2})) return std::nullopt;
  return path;
}

// `path`, white space, ':', white space and a quoted route path, from `at` where "path" starts.
std::optional<std::string_view> path_argument(quarn_scan::LineLiterals& literals, std::size_t at) {
  constexpr std::string_view kPath = "path";
  const std::string_view text = literals.text();
  const std::string_view rest = quarn_core::trim_ws_start(text.substr(at + kPath.size()));
  if (!rest.starts_with(':')) return std::nullopt;
  return quoted_route_path(literals, text.size() - rest.size() + 1);
}

// The first `path: '<route path>'` at or after a position. The GoRoute declarations ask from ever
// later positions; an answer serves every ask up to where it was found, so that each "path" of the
// text is examined once however many declarations precede it.
class PathArguments {
 public:
  explicit PathArguments(quarn_scan::LineLiterals& literals) : literals_(literals), text_(literals.text()) {}

  // `from` must not be less than in the ask before.
  std::optional<std::string_view> first_from(std::size_t from) {
    constexpr std::string_view kPath = "path";
    if (found_at_ != std::string_view::npos && found_at_ >= from) return found_;
    for (std::size_t at = text_.find(kPath, std::max(from, searched_to_)); at != std::string_view::npos;
         at = text_.find(kPath, at + kPath.size())) {
      searched_to_ = at + kPath.size();
      if (auto path = path_argument(literals_, at)) {
        found_at_ = at;
        found_ = *path;
        return found_;
      }
    }
    searched_to_ = text_.size();
    found_at_ = std::string_view::npos;
    return std::nullopt;
  }

 private:
  quarn_scan::LineLiterals& literals_;
  std::string_view text_;
  std::size_t searched_to_ = 0;  // every "path" before this has been examined
  std::size_t found_at_ = std::string_view::npos;
  std::string_view found_;
};

bool is_ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The name just before the dot at `dot`, white space between them skipped; "" for a cascade.
std::string_view receiver_before(std::string_view text, std::size_t dot) {
  std::size_t end = dot;
  while (end > 0 && is_ascii_blank(text[end - 1])) --end;
  return quarn_scan::word_before(text, end);
}

class Routes {
 public:
  explicit Routes(DartFile& f) : f_(f) {}

  // One ROUTE node per method and path in the file.
  void emit_dart_route(std::string method, std::string_view path) {
    if (!seen_.emplace(method, path).second) return;
    f_.add_route(method, path, quarn_core::Confidence::Medium);
  }

 private:
  DartFile& f_;
  std::set<std::pair<std::string, std::string>> seen_;
};

void scan_go_routes(quarn_scan::LineLiterals& literals, Routes& routes) {
  const std::string_view text = literals.text();
  PathArguments paths(literals);
  quarn_scan::for_each_occurrence(text, "GoRoute(", [&](std::size_t at) {
    if (auto path = paths.first_from(at + std::string_view("GoRoute(").size())) routes.emit_dart_route("ANY", *path);
  });
}

void scan_verb_registrations(quarn_scan::LineLiterals& literals, Routes& routes) {
  const std::string_view text = literals.text();
  for (const auto& method : quarn_code_domain::endpoint::kHttpMethods) {
    const std::string pattern = "." + std::string(method.lower) + "(";
    quarn_scan::for_each_occurrence(text, pattern, [&](std::size_t at) {
      const auto path = quoted_route_path(literals, at + pattern.size());
      if (!path || !path->starts_with('/')) return;
      if (is_http_client_receiver(receiver_before(text, at))) return;  // a client call, not a route
      routes.emit_dart_route(std::string(method.upper), *path);
    });
  }
}

}  // namespace

void scan_routes(DartFile& f) {
  Routes routes(f);
  quarn_scan::LineLiterals literals(f.source(), "\"'");
  scan_go_routes(literals, routes);
  scan_verb_registrations(literals, routes);
}

}  // namespace quarn_parser_dart
