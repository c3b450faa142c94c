// Routes: attributes such as #[get("/users")] on top-level items, and three scans of the raw text
// for router-building calls: .route("/p", get(h).post(h2)), .at("/p", get(h)) and
// Router::with_path("/p").get(h). The scans read text, not the tree, so they also find routes in
// function bodies, mod blocks, macro invocations, comments and strings. Each scan makes a route
// once; the attribute routes and the three scans do not know of each other.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "code-domain/endpoint.h"
#include "core/text.h"
#include "parsers/code/common/scan/brackets.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/common/scan/quotes.h"
#include "parsers/code/rust/front_end.h"

namespace quarn_parser_rust {

namespace endpoint = quarn_code_domain::endpoint;
using quarn_code_domain::Bare;
using quarn_core::Confidence;

namespace {

constexpr std::size_t npos = std::string_view::npos;

using quarn_scan::is_word_byte;

// The first occurrence of `pattern` in `text` at a word boundary: at the start of the text, or after
// a byte that is no ASCII letter, digit or underscore.
std::size_t find_word(std::string_view text, std::string_view pattern) {
  for (std::size_t at = text.find(pattern); at != npos; at = text.find(pattern, at + 1)) {
    if (at == 0 || !is_word_byte(text[at - 1])) return at;
  }
  return npos;
}

// Strings of the raw text: double-quoted, a backslash protecting the byte after it (a single quote
// opens a lifetime as often as a character literal).
constexpr quarn_scan::QuoteRules kStrings{"\"", true};
constexpr quarn_scan::Nesting kArguments{"(", ")", kStrings};

// A scan's routes: each route once per scan.
class ScanRoutes {
 public:
  explicit ScanRoutes(RustFile& f) : f_(f) {}

  // The route, when the scan has not made it yet and the path is no client's URL.
  std::optional<NodeId> emit(std::string_view upper, std::string_view path) {
    std::string qname = std::string(upper) + " " + std::string(path);
    if (!seen_.insert(std::move(qname)).second) return std::nullopt;
    return f_.add_route(upper, path, Confidence::Medium);
  }

 private:
  RustFile& f_;
  std::unordered_set<std::string> seen_;
};

// A call at a marker that ends with the call's '(', whose path literal (the first double-quoted text
// after the parenthesis) lies inside the call's parentheses.
struct QuotedCall {
  std::string_view path;  // as written: escapes stay
  std::string_view args;  // between the parentheses
  std::size_t path_end;   // the literal's closing quote
  std::size_t close;      // the call's ')'
};

// Calls visit(call) for each such call at `marker`, left to right; visit returns whether it used
// the call. The search goes on past a used call's ')', and otherwise right after the marker, so a
// literal of a later call is never taken for this one's. It ends where the text ends inside a
// literal.
template <class Visit>
void for_each_quoted_call(std::string_view text, quarn_scan::BracketMatcher& arguments, std::string_view marker,
                          Visit&& visit) {
  quarn_scan::QuoteFinder strings(text, kStrings);
  for (std::size_t at = text.find(marker); at != npos;) {
    const std::size_t args_start = at + marker.size();
    // No string after the marker, or one that never closes: no later call has a path either.
    const auto path = strings.first_from(args_start);
    if (!path) return;
    const std::size_t path_end = path->end - 1;
    const auto close = arguments.match_close(args_start);
    const bool used = close && *close > path_end &&
                      visit(QuotedCall{path->content, text.substr(args_start, *close - args_start), path_end, *close});
    at = text.find(marker, used ? *close + 1 : args_start);
  }
}

// The handler named after a method's parenthesis: get(handlers::users::list) names list; a closure
// names nothing.
std::string_view handler_name(std::string_view after) {
  std::size_t end = 0;
  while (end < after.size() && (is_word_byte(after[end]) || after[end] == ':')) ++end;
  std::string_view run = after.substr(0, end);
  if (const std::size_t last = run.rfind("::"); last != npos) run.remove_prefix(last + 2);
  const bool starts_a_name = !run.empty() && (run[0] == '_' || quarn_scan::is_ascii_alpha(run[0]));
  return starts_a_name ? run : std::string_view();
}

// .route("/p", get(list).post(create)): a route per method named in the call, each handled by the
// name after the method's parenthesis.
void scan_route_calls(RustFile& f, quarn_scan::BracketMatcher& arguments) {
  ScanRoutes routes(f);
  for_each_quoted_call(f.source(), arguments, ".route(", [&](const QuotedCall& call) {
    for (const auto& [upper, lower] : endpoint::kHttpMethods) {
      const std::string pattern = std::string(lower) + "(";
      const std::size_t use = find_word(call.args, pattern);
      if (use == npos) continue;
      const std::optional<NodeId> route = routes.emit(upper, call.path);
      if (!route) continue;
      const std::string_view handler = handler_name(call.args.substr(use + pattern.size()));
      if (!handler.empty()) f.add_handler_ref(*route, Bare{handler});
    }
    return true;
  });
}

// .at("/p", get(list)) and Router::with_path("/p").get(list).post(create): the methods named in the
// call or in the chain that follows it, when the path is written from the root.
void scan_path_anchor_chain(RustFile& f, quarn_scan::BracketMatcher& arguments, std::string_view anchor) {
  constexpr std::size_t kChainBytes = 256;
  const std::string_view text = f.source();
  ScanRoutes routes(f);
  for_each_quoted_call(text, arguments, anchor, [&](const QuotedCall& call) {
    if (!call.path.starts_with('/')) return false;
    const std::string_view window = text.substr(call.path_end + 1, call.close - call.path_end + kChainBytes);
    for (const auto& [upper, lower] : endpoint::kHttpMethods) {
      const std::string chained = "." + std::string(lower) + "(";
      if (window.find(chained) != npos || find_word(window, chained.substr(1)) != npos) routes.emit(upper, call.path);
    }
    return true;
  });
}

}  // namespace

void attribute_route(RustFile& f, TSNode attribute) {
  const std::string_view text = f.text(attribute);
  for (const auto& [upper, lower] : endpoint::kHttpMethods) {
    const std::string prefix = "#[" + std::string(lower) + "(\"";
    if (!text.starts_with(prefix)) continue;
    const std::size_t end = text.find('"', prefix.size());
    if (end == npos) return;
    const auto route = f.add_route(upper, text.substr(prefix.size(), end - prefix.size()), Confidence::Strong);
    if (route) f.add_handled_by(*route, f.module_id());
    return;
  }
}

void scan_text_routes(RustFile& f) {
  // One matcher for the three scans: what one read about the text's parentheses answers the others.
  quarn_scan::BracketMatcher arguments(f.source(), kArguments);
  scan_route_calls(f, arguments);
  scan_path_anchor_chain(f, arguments, ".at(");
  scan_path_anchor_chain(f, arguments, "Router::with_path(");
}

}  // namespace quarn_parser_rust
