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
#include "parsers/code/elixir/front_end.h"

namespace quarn_parser_elixir {

namespace endpoint = quarn_code_domain::endpoint;

namespace {

constexpr std::size_t npos = std::string_view::npos;
using quarn_core::Confidence;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_word_char(char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_'; }

// A longer string is no path or scope prefix, and a longer joined path no route: hostile text could
// otherwise make every route of a file as long as the file.
constexpr std::size_t kMaxLiteralBytes = 256;
constexpr std::size_t kMaxRoutePathBytes = 1024;

constexpr std::string_view kResourceMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};

// A string literal: the offsets of its opening and closing double quotes.
struct Quoted {
  std::size_t open;
  std::size_t close;
};

class RouterScan {
 public:
  explicit RouterScan(ElixirFile& f)
      : f_(f), text_(f.source()), opens_(text_, "\""), closes_(text_, "\""), newlines_(text_, "\n"), dos_(text_, " do") {}

  void run();

 private:
  // Each lookup below is asked at offsets that only grow, so each reads the text about once.
  std::optional<Quoted> first_quoted(std::size_t from);
  std::size_t string_end(std::size_t open);
  std::size_t line_end(std::size_t from);
  std::optional<std::string_view> handler(Quoted path, std::size_t line_end);
  std::size_t scope_do(std::size_t from);

  std::size_t scope(std::size_t from);
  void verb(std::string_view word, std::size_t from);
  void resources(std::size_t from);
  void emit(std::string_view method, const std::string& path, std::optional<std::string_view> handler);
  std::optional<std::string_view> content(Quoted q) const;
  std::optional<std::string> route_path(std::string_view path) const;

  ElixirFile& f_;
  std::string_view text_;
  quarn_scan::NextFinder opens_, closes_, newlines_, dos_;
  // The first closing quote at or after close_from_ (string_end).
  std::size_t close_from_ = npos, close_ = npos;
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
    const bool starts_word = (is_letter(text_[i]) || text_[i] == '_') &&
                             (i == 0 || !(is_word_char(text_[i - 1]) || text_[i - 1] == ':' || text_[i - 1] == '.'));
    if (!starts_word) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text_.size() && is_word_char(text_[end])) ++end;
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
  for (const std::string_view method : kResourceMethods) emit(method, *full, std::nullopt);
}

void RouterScan::emit(std::string_view method, const std::string& path, std::optional<std::string_view> handler) {
  std::string qname;
  qname.append(method).append(" ").append(path);
  if (!emitted_.insert(qname).second) return;
  const auto route = f_.add_route(method, path, Confidence::Medium);
  if (route && handler && !handler->empty()) f_.add_handler_ref(*route, quarn_code_domain::Bare{*handler});
}

// The string's content; none when it is too long or not UTF-8 (a route's name must be text).
std::optional<std::string_view> RouterScan::content(Quoted q) const {
  const std::string_view text = text_.substr(q.open + 1, q.close - q.open - 1);
  if (text.size() > kMaxLiteralBytes || !quarn_core::is_valid_utf8(text)) return std::nullopt;
  return text;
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
std::optional<Quoted> RouterScan::first_quoted(std::size_t from) {
  const std::size_t open = opens_.find_from(from);
  if (open == npos || open >= line_end(from)) return std::nullopt;
  const std::size_t close = string_end(open);
  if (close == npos) return std::nullopt;
  return Quoted{open, close};
}

// The double quote closing the string opened at `open`: the first one after it that no backslash
// escapes. Whether a quote is escaped depends only on the backslashes right before it, which never
// reach back over the opening quote, so one answer serves every string opened before it.
std::size_t RouterScan::string_end(std::size_t open) {
  const std::size_t from = open + 1;
  if (close_from_ != npos && from >= close_from_ && (close_ == npos || close_ >= from)) return close_;
  close_from_ = from;
  for (std::size_t at = closes_.find_from(from); at != npos; at = closes_.find_from(at + 1)) {
    std::size_t backslashes = 0;
    while (at - backslashes > from && text_[at - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return close_ = at;
  }
  return close_ = npos;
}

std::size_t RouterScan::line_end(std::size_t from) {
  const std::size_t newline = newlines_.find_from(from);
  return newline == npos ? text_.size() : newline;
}

// The action of a verb's line: the last :atom after the path's string, on the same line.
std::optional<std::string_view> RouterScan::handler(Quoted path, std::size_t line_end) {
  if (path.close >= line_end) return std::nullopt;
  const std::size_t floor = path.close + 1;
  const bool known = handler_line_end_ == line_end && (handler_colon_ != npos || floor >= handler_floor_);
  if (!known) {
    handler_line_end_ = line_end;
    handler_floor_ = floor;
    handler_colon_ = npos;
    for (std::size_t at = line_end; at > floor; --at) {
      const std::size_t colon = at - 1;
      if (text_[colon] == ':' && colon + 1 < line_end && is_word_char(text_[colon + 1])) {
        handler_colon_ = colon;
        break;
      }
    }
  }
  if (handler_colon_ == npos || handler_colon_ < floor) return std::nullopt;
  std::size_t end = handler_colon_ + 1;
  while (end < line_end && is_word_char(text_[end])) ++end;
  return text_.substr(handler_colon_ + 1, end - handler_colon_ - 1);
}

// The " do" that opens a scope's block (not the start of " done" or " double").
std::size_t RouterScan::scope_do(std::size_t from) {
  std::size_t at = dos_.find_from(from);
  while (at != npos && at + 3 < text_.size() && is_word_char(text_[at + 3])) at = dos_.find_from(at + 1);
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
