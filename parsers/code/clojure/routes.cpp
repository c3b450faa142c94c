// Routes found in the raw text, in two scans sharing one set of routes made: route forms with an
// upper-case method, (GET "/users/:id" [id] ...), and route vectors whose map keys are lower-case
// methods, ["/users" {:get list-users :post create-user}]. Paths are taken as written: a context's
// prefix is not joined to them.

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "code-domain/endpoint.h"
#include "core/text.h"
#include "parsers/code/clojure/front_end.h"
#include "parsers/code/common/scan/finders.h"
#include "parsers/code/common/scan/quotes.h"

namespace quarn_parser_clojure {

namespace {

using quarn_code_domain::endpoint::kHttpMethods;

constexpr std::size_t npos = std::string_view::npos;

// A longer string is no path: hostile text could otherwise make routes as long as the file.
constexpr std::size_t kMaxPathBytes = 256;
// How far before a string its vector's "[" is looked for.
constexpr std::size_t kLookBehindBytes = 32;

// A route form for any method.
constexpr std::string_view kAnyMethod = "ANY";

class RouteScan {
 public:
  explicit RouteScan(ClojureFile& f) : f_(f), text_(f.source()), literals_(text_, "\"") {}

  void route_forms();
  void route_vectors();

 private:
  void route_form(std::string_view method);
  void emit(std::string_view method, std::string_view path);
  bool opens_vector_entry(std::size_t quote) const;

  ClojureFile& f_;
  std::string_view text_;
  quarn_scan::LineLiterals literals_;
  std::unordered_set<std::string> emitted_;
};

void RouteScan::emit(std::string_view method, std::string_view path) {
  if (path.size() > kMaxPathBytes || !quarn_core::is_valid_utf8(path)) return;
  std::string qname;
  qname.append(method).append(" ").append(path);
  if (emitted_.insert(std::move(qname)).second) f_.add_route(method, path, quarn_core::Confidence::Medium);
}

void RouteScan::route_forms() {
  for (const auto& method : kHttpMethods) route_form(method.upper);
  route_form(kAnyMethod);
}

// (GET "<path>": the path runs to the next double quote, when that makes it a string literal of its
// own (a form written inside a string is followed by the quote that ends that string).
void RouteScan::route_form(std::string_view method) {
  std::string opening = "(";
  opening.append(method).append(" \"");
  quarn_scan::for_each_occurrence(text_, opening, [&](std::size_t at) {
    const std::size_t start = at + opening.size();
    // The closing quote is looked for no further than a path may reach.
    const std::size_t close = text_.substr(0, std::min(text_.size(), start + kMaxPathBytes + 1)).find('"', start);
    if (close == npos || close == start) return;
    const std::string_view path = text_.substr(start, close - start);
    if (literals_.holds({path, close + 1})) emit(method, path);
  });
}

// A string opens an entry of a route vector when a "[" comes before it, not far back and with no
// "]", ")" or line break in between.
bool RouteScan::opens_vector_entry(std::size_t quote) const {
  const std::size_t floor = quote > kLookBehindBytes ? quote - kLookBehindBytes : 0;
  for (std::size_t at = quote; at > floor; --at) {
    switch (text_[at - 1]) {
      case '[':
        return true;
      case ']':
      case ')':
      case '\n':
        return false;
      default:
        break;
    }
  }
  return false;
}

// ["/path" ... {:get h}]: the methods are the keys found in the first map after the path (the
// first "{" after it, up to the first "}" after that).
void RouteScan::route_vectors() {
  quarn_scan::NextFinder braces(text_, "{");
  quarn_scan::NextFinder closing_braces(text_, "}");
  // The map keys of route vectors: each method in lower case after a colon.
  std::vector<std::string> key_texts;
  for (const auto& method : kHttpMethods) key_texts.push_back(":" + std::string(method.lower));
  std::vector<quarn_scan::NextFinder> keys;
  for (const std::string& key : key_texts) keys.emplace_back(text_, key);

  std::size_t at = 0;
  while ((at = text_.find('"', at)) != npos) {
    if (!opens_vector_entry(at)) {
      ++at;
      continue;
    }
    const std::size_t close = text_.find('"', at + 1);
    if (close == npos) return;
    const std::string_view path = text_.substr(at + 1, close - at - 1);
    at = close + 1;
    if (!path.starts_with('/')) continue;
    const std::size_t open_brace = braces.find_from(close + 1);
    if (open_brace == npos) continue;
    const std::size_t close_brace = closing_braces.find_from(open_brace + 1);
    if (close_brace == npos) continue;
    // The first occurrence of a key after the "{" is the one that ends soonest.
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const std::size_t key = keys[k].find_from(open_brace + 1);
      if (key != npos && key + key_texts[k].size() <= close_brace) emit(kHttpMethods[k].upper, path);
    }
  }
}

}  // namespace

void scan_routes(ClojureFile& f) {
  RouteScan scan(f);
  scan.route_forms();
  scan.route_vectors();
}

}  // namespace quarn_parser_clojure
