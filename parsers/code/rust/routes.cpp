// Routes: attributes such as #[get("/users")] on top-level items, and three scans of the raw text
// for router-building calls: .route("/p", get(h).post(h2)), .at("/p", get(h)) and
// Router::with_path("/p").get(h). The scans read text, not the tree, so they also find routes in
// function bodies, mod blocks, macro invocations, comments and strings. Each scan makes a route
// once; the attribute routes and the three scans do not know of each other.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "code-domain/endpoint.h"
#include "core/text.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/common/scan/finders.h"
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

// Quotes and parentheses of the raw text. Every answer is remembered: the scans look for the same
// closing quotes and parentheses from many starts, and on unclosed ones each search would otherwise
// run to the end of the text again.
class TextIndex {
 public:
  explicit TextIndex(std::string_view text) : text_(text), quotes_(text, "\"") {}

  // The first double quote at or after `from`. The scans ask from ever later positions.
  std::size_t next_quote(std::size_t from) { return quotes_.find_from(from); }

  // The double quote that closes the one at `open` (a backslash escapes the byte after it); npos
  // when the text ends first. An escaped quote on the way closes where this one does, from the
  // same state after it, so it is answered too.
  std::size_t closing_quote(std::size_t open) {
    if (const auto known = closing_quote_.find(open); known != closing_quote_.end()) return known->second;
    std::vector<std::size_t> escaped{open};
    std::size_t close = npos;
    for (std::size_t i = text_.find_first_of("\\\"", open + 1); i != npos; i = text_.find_first_of("\\\"", i + 1)) {
      if (text_[i] == '"') {
        close = i;
        break;
      }
      if (++i < text_.size() && text_[i] == '"') escaped.push_back(i);
    }
    for (std::size_t quote : escaped) closing_quote_[quote] = close;
    return close;
  }

  // The ')' that closes the '(' at `open`, counting parentheses outside double-quoted strings; npos
  // when the text ends first.
  std::size_t closing_paren(std::size_t open) { return level_end(open + 1); }

 private:
  std::string_view text_;
  quarn_scan::NextFinder quotes_;
  std::unordered_map<std::size_t, std::size_t> closing_quote_;
  // A search that reaches a position outside a string goes on from there the same way whatever
  // position it started from, so every such position reached (after a '(' or a ')' or a string) is
  // answered once for all searches: the ')' that ends the level it stands on. That keeps the
  // searches linear together, however the text leaves parentheses and quotes open.
  std::unordered_map<std::size_t, std::size_t> level_end_;

  // The first ')' after `start` that brings the depth, counted from `start`, below zero.
  std::size_t level_end(std::size_t start) {
    if (const auto known = level_end_.find(start); known != level_end_.end()) return known->second;
    std::vector<std::size_t> waiting{start};  // positions whose answer is the end of their level
    std::vector<std::size_t> levels{0};       // where each open level's positions begin in `waiting`
    // Ends the innermost level at `close` (npos: never); true when that was the last one.
    const auto end_level = [&](std::size_t close) {
      for (std::size_t i = levels.back(); i < waiting.size(); ++i) level_end_[waiting[i]] = close;
      waiting.resize(levels.back());
      levels.pop_back();
      return levels.empty();
    };
    const auto never = [&] {
      while (!end_level(npos)) {
      }
      return npos;
    };
    // `at` is reached on the innermost level: answered already, or to be answered with it.
    std::size_t at = start;
    const auto reach = [&](std::size_t position) {
      for (;;) {
        const auto known = level_end_.find(position);
        if (known == level_end_.end()) {
          waiting.push_back(position);
          at = position;
          return npos;
        }
        if (known->second == npos) return never();
        if (end_level(known->second)) return known->second;
        position = known->second + 1;
      }
    };
    for (;;) {
      const std::size_t i = text_.find_first_of("\"()", at);
      if (i == npos) return never();
      std::size_t done = npos;
      if (text_[i] == '(') {
        const auto known = level_end_.find(i + 1);
        if (known == level_end_.end()) {
          levels.push_back(waiting.size());
          waiting.push_back(i + 1);
          at = i + 1;
          continue;
        }
        if (known->second == npos) return never();
        done = reach(known->second + 1);
      } else if (text_[i] == '"') {
        const std::size_t close = closing_quote(i);
        if (close == npos) return never();
        done = reach(close + 1);
      } else {
        if (end_level(i)) return i;
        done = reach(i + 1);
      }
      if (done != npos || levels.empty()) return done;
    }
  }
};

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
void for_each_quoted_call(std::string_view text, TextIndex& index, std::string_view marker, Visit&& visit) {
  for (std::size_t at = text.find(marker); at != npos;) {
    const std::size_t args_start = at + marker.size();
    std::size_t resume = args_start;
    if (const std::size_t open_quote = index.next_quote(args_start); open_quote != npos) {
      const std::size_t close_quote = index.closing_quote(open_quote);
      if (close_quote == npos) return;
      const std::size_t close = index.closing_paren(args_start - 1);
      if (close != npos && close > close_quote &&
          visit(QuotedCall{text.substr(open_quote + 1, close_quote - open_quote - 1),
                           text.substr(args_start, close - args_start), close_quote, close})) {
        resume = close + 1;
      }
    }
    at = text.find(marker, resume);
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
void scan_route_calls(RustFile& f, TextIndex& index) {
  ScanRoutes routes(f);
  for_each_quoted_call(f.source(), index, ".route(", [&](const QuotedCall& call) {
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
void scan_path_anchor_chain(RustFile& f, TextIndex& index, std::string_view anchor) {
  constexpr std::size_t kChainBytes = 256;
  const std::string_view text = f.source();
  ScanRoutes routes(f);
  for_each_quoted_call(text, index, anchor, [&](const QuotedCall& call) {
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
  TextIndex index(f.source());
  scan_route_calls(f, index);
  scan_path_anchor_chain(f, index, ".at(");
  scan_path_anchor_chain(f, index, "Router::with_path(");
}

}  // namespace quarn_parser_rust
