// Routes of router declarations, found word by word in the raw text (strings and comments
// included): verb macros (get "/path", Controller, :action), resources, and scope blocks whose
// prefix applies to the routes inside them. Each do ... end (and fn ... end) is counted, so that a
// scope's prefix ends at the end of its own block.

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "code-domain/endpoint.h"
#include "core/text.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/common/scan/finders.h"
#include "parsers/code/common/scan/quotes.h"
#include "parsers/code/elixir/front_end.h"

namespace quarn_parser_elixir {

namespace endpoint = quarn_code_domain::endpoint;

namespace {

constexpr std::size_t npos = std::string_view::npos;
using quarn_core::Confidence;
using quarn_scan::is_ascii_alpha;
using quarn_scan::is_word_byte;
using quarn_scan::QuotedRun;

// A longer string is no path or scope prefix, and a longer joined path no route: hostile text could
// otherwise make every route of a file as long as the file.
constexpr std::size_t kMaxLiteralBytes = 256;
constexpr std::size_t kMaxRoutePathBytes = 1024;


// Route paths and scope prefixes are double-quoted strings, in which a backslash escapes the byte
// after it.
constexpr quarn_scan::QuoteRules kStrings{"\"", true};

class RouterScan {
 public:
  explicit RouterScan(ElixirFile& f)
      : f_(f),
        text_(f.source()),
        literals_(text_, "\"'"),
        strings_(text_, kStrings),
        newlines_(text_, "\n"),
        dos_(text_, " do") {}

  void run();

 private:
  // Each lookup below is asked at offsets that only grow, so each reads the text about once.
  std::optional<QuotedRun> first_quoted(std::size_t from);
  std::size_t line_end(std::size_t from);
  std::optional<std::string_view> handler(const QuotedRun& path, std::size_t line_end);
  std::size_t scope_do(std::size_t from);

  std::size_t scope(std::size_t from);
  void verb(std::string_view word, std::size_t from);
  void resources(std::size_t from);
  void emit(std::string_view method, const std::string& path, std::optional<std::string_view> handler);
  std::optional<std::string_view> content(const QuotedRun& q);
  std::optional<std::string> route_path(std::string_view path) const;

  ElixirFile& f_;
  std::string_view text_;
  quarn_scan::LineLiterals literals_;
  quarn_scan::QuoteFinder strings_;
  quarn_scan::NextFinder newlines_, dos_;
  // The last handler candidate of the line ending at handler_line_end_, searched down to
  // handler_floor_ (handler).
  std::size_t handler_line_end_ = npos, handler_floor_ = npos, handler_colon_ = npos;
  // The open blocks, each by the length of the joined scope prefixes before it opened, and the
  // prefixes of the open scopes joined (a block that is no scope adds nothing).
  std::vector<std::size_t> blocks_;
  std::string prefix_;
  std::unordered_set<std::string> emitted_;
};

void RouterScan::run() {
  std::size_t i = 0;
  while (i < text_.size()) {
    const bool starts_word = (is_ascii_alpha(text_[i]) || text_[i] == '_') &&
                             (i == 0 || !(is_word_byte(text_[i - 1]) || text_[i - 1] == ':' || text_[i - 1] == '.'));
    if (!starts_word) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text_.size() && is_word_byte(text_[end])) ++end;
    const std::string_view word = text_.substr(i, end - i);
    // do:, end: and fn: are keys of a keyword list, no block.
    const bool keyword = end < text_.size() && text_[end] == ':';
    i = end;
    if (word == "end") {
      if (!keyword && !blocks_.empty()) {
        prefix_.resize(blocks_.back());
        blocks_.pop_back();
      }
    } else if ((word == "do" || word == "fn") && !keyword) {
      blocks_.push_back(prefix_.size());
    } else if (word == "scope") {
      i = scope(end);
    } else if (word == "resources") {
      resources(end);
    } else if (endpoint::http_method_spelled(word, endpoint::Spelling::Lower)) {
      verb(word, end);
    }
  }
}

// scope "/prefix", Module do: the prefix holds until the end of the scope's do block; the scan goes
// on after that do.
std::size_t RouterScan::scope(std::size_t from) {
  const auto prefix = first_quoted(from);
  const auto text = prefix ? content(*prefix) : std::nullopt;
  blocks_.push_back(prefix_.size());
  append_scope(prefix_, text.value_or(""));
  const std::size_t at = scope_do(from);
  return at == npos ? from : at + 3;
}

void RouterScan::verb(std::string_view word, std::size_t from) {
  const auto quoted = first_quoted(from);
  if (!quoted) return;
  const auto path = content(*quoted);
  if (!path) return;
  if (const auto full = route_path(*path)) emit(quarn_core::ascii_upper(word), *full, handler(*quoted, line_end(from)));
}

void RouterScan::resources(std::size_t from) {
  const auto quoted = first_quoted(from);
  if (!quoted) return;
  const auto path = content(*quoted);
  if (!path) return;
  const auto full = route_path(*path);
  if (!full) return;
  for (const auto& method : endpoint::kResourceMethods) emit(method.upper, *full, std::nullopt);
}

void RouterScan::emit(std::string_view method, const std::string& path, std::optional<std::string_view> handler) {
  std::string qname;
  qname.append(method).append(" ").append(path);
  if (!emitted_.insert(qname).second) return;
  const auto route = f_.add_route(method, path, Confidence::Medium);
  if (route && handler && !handler->empty()) f_.add_handler_ref(*route, quarn_code_domain::Bare{*handler});
}

// The string's content; none when it is too long or not UTF-8 (a route's name must be text), or no
// string literal of its own: a verb or scope word written inside a string is followed by the quote
// that ends that string, and a string that spans a line break is no name.
std::optional<std::string_view> RouterScan::content(const QuotedRun& q) {
  if (q.content.size() > kMaxLiteralBytes || !quarn_core::is_valid_utf8(q.content)) return std::nullopt;
  if (!literals_.holds(q)) return std::nullopt;
  return q.content;
}

// `path` below the open scopes; none when that is too long.
std::optional<std::string> RouterScan::route_path(std::string_view path) const {
  // Checked before the copy too: the open scopes' prefixes may be far longer than any route.
  if (prefix_.size() + path.size() > kMaxRoutePathBytes) return std::nullopt;
  std::string full = prefix_;
  append_path(full, path);
  if (full.size() > kMaxRoutePathBytes) return std::nullopt;
  return full;
}

// The first string opened on the rest of the line at `from`; it may close on a later line.
std::optional<QuotedRun> RouterScan::first_quoted(std::size_t from) {
  const auto run = strings_.first_from(from);
  if (!run || run->open() >= line_end(from)) return std::nullopt;
  return run;
}

std::size_t RouterScan::line_end(std::size_t from) {
  const std::size_t newline = newlines_.find_from(from);
  return newline == npos ? text_.size() : newline;
}

// The action of a verb's line: the last :atom after the path's string, on the same line.
std::optional<std::string_view> RouterScan::handler(const QuotedRun& path, std::size_t line_end) {
  if (path.end > line_end) return std::nullopt;  // its closing quote lies on a later line
  const std::size_t floor = path.end;
  const bool known = handler_line_end_ == line_end && (handler_colon_ != npos || floor >= handler_floor_);
  if (!known) {
    handler_line_end_ = line_end;
    handler_floor_ = floor;
    handler_colon_ = npos;
    for (std::size_t at = line_end; at > floor; --at) {
      const std::size_t colon = at - 1;
      if (text_[colon] == ':' && colon + 1 < line_end && is_word_byte(text_[colon + 1])) {
        handler_colon_ = colon;
        break;
      }
    }
  }
  if (handler_colon_ == npos || handler_colon_ < floor) return std::nullopt;
  std::size_t end = handler_colon_ + 1;
  while (end < line_end && is_word_byte(text_[end])) ++end;
  return text_.substr(handler_colon_ + 1, end - handler_colon_ - 1);
}

// The " do" that opens a scope's block (not the start of " done" or " double").
std::size_t RouterScan::scope_do(std::size_t from) {
  std::size_t at = dos_.find_from(from);
  while (at != npos && at + 3 < text_.size() && is_word_byte(text_[at + 3])) at = dos_.find_from(at + 1);
  return at;
}

}  // namespace

void append_scope(std::string& prefix, std::string_view scope) {
  if (scope.empty()) return;
  if (scope.front() != '/') prefix += '/';
  while (scope.ends_with('/')) scope.remove_suffix(1);
  prefix += scope;
}

void append_path(std::string& prefix, std::string_view path) {
  if (path.empty() || path.front() != '/') prefix += '/';
  prefix += path;
}

std::string join_scope(const std::vector<std::string>& scopes, std::string_view path) {
  std::string full;
  for (const std::string& scope : scopes) append_scope(full, scope);
  append_path(full, path);
  return full;
}

void scan_routes(ElixirFile& f) { RouterScan(f).run(); }

}  // namespace quarn_parser_elixir
