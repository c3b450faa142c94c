// HTTP routes found in the file's raw text, comments and strings included: routing directives that
// name a path (path("users")), and routes matched on the request's method and path
// (GET -> Root / "users" / IntVar(id)). Each route is Medium and linked to no handler; a file holds
// each method and path once.

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "code-domain/endpoint.h"
#include "core/text.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/common/scan/finders.h"
#include "parsers/code/scala/front_end.h"

namespace quarn_parser_scala {

namespace {

constexpr std::string_view kPathDirective = "path(";
// A path directive's literal longer than this is no path.
constexpr std::size_t kMaxDirectivePath = 256;

constexpr std::string_view kPatternArrow = " -> Root";
// Extractors of a path parameter: the segment "/:id".
constexpr std::array<std::string_view, 5> kParameterExtractors = {"IntVar", "LongVar", "UUIDVar", "IntPathVar",
                                                                  "LongPathVar"};
// A pattern route spans at most this much text after its arrow: a longer one is no route. Scans of
// routes nested in one another's parameter lists would otherwise read the same text once each.
constexpr std::size_t kMaxPatternSpan = 1024;

using quarn_scan::is_ascii_alpha;
using quarn_scan::is_word_byte;

bool is_directive_path(std::string_view literal) {
  return std::all_of(literal.begin(), literal.end(), [](char c) {
    return is_word_byte(c) || c == '*' || c == '-' || c == '.' || c == '/' || c == ':';
  });
}

class RouteScan {
 public:
  explicit RouteScan(ScalaFile& f) : f_(f), text_(f.source()) {}

  void run() {
    scan_path_directives();
    for (const auto& method : quarn_code_domain::endpoint::kHttpMethods) scan_pattern_routes(method.upper);
  }

 private:
  // For each path( : a double-quoted literal right after it, or after other text on the same line
  // before any ')', ';' or '{', is the path.
  void scan_path_directives() {
    // Where the text before a literal ends (a line feed, ')', ';', '{') or the literal starts.
    constexpr std::string_view kStops = "\n);{\"";
    bool searched = false;
    std::size_t next_stop = std::string_view::npos;  // the first stop after the last search's start
    quarn_scan::for_each_occurrence(text_, kPathDirective, [&](std::size_t at) {
      const std::size_t rest = at + kPathDirective.size();
      if (rest >= text_.size()) return;
      std::size_t open = rest;
      if (text_[rest] != '"') {
        // The occurrences come in text order: the stop found for an earlier one serves a later one
        // until it is passed (none found serves all), so the text is searched once.
        const std::size_t from = rest + 1;
        if (!searched || from > next_stop) {
          next_stop = text_.find_first_of(kStops, from);
          searched = true;
        }
        if (next_stop == std::string_view::npos || text_[next_stop] != '"') return;
        open = next_stop;
      }
      const std::string_view window = text_.substr(open + 1, kMaxDirectivePath + 1);
      const std::size_t close = window.find('"');
      if (close == std::string_view::npos || close == 0) return;  // unclosed, too long, or empty
      const std::string_view literal = window.substr(0, close);
      if (is_directive_path(literal)) emit("ANY", literal);
    });
  }

  void scan_pattern_routes(std::string_view verb) {
    std::string needle;
    needle.append(verb).append(kPatternArrow);
    quarn_scan::for_each_occurrence(text_, needle, [&](std::size_t at) {
      if (auto path = pattern_path(at + needle.size())) emit(verb, path->empty() ? "/" : *path);
    });
  }

  // The path of the segments after a pattern's Root: "/" and a quoted text, or "/:" and a name, or
  // "/:id" for a parameter extractor (with its argument list). None when it spans too much text.
  std::optional<std::string> pattern_path(std::size_t start) {
    const std::size_t limit = std::min(text_.size(), start + kMaxPatternSpan);
    const bool bounded = limit < text_.size();
    std::string path;
    std::size_t pos = start;
    // The position after the white space at `from`; npos when that reaches the span's limit.
    const auto skip_ws = [&](std::size_t from) {
      const std::string_view rest = text_.substr(from, limit - from);
      const std::size_t after = from + (rest.size() - quarn_core::trim_ws_start(rest).size());
      return after == limit && bounded ? std::string_view::npos : after;
    };
    // The first `c` at or after `from`: npos when there is none at all, limit when it lies beyond.
    const auto find_within = [&](char c, std::size_t from) {
      const std::size_t at = text_.substr(from, limit - from).find(c);
      if (at != std::string_view::npos) return from + at;
      const std::size_t last_at = bounded ? last(c) : std::string_view::npos;
      return last_at != std::string_view::npos && last_at >= limit ? limit : std::string_view::npos;
    };
    while (true) {
      pos = skip_ws(pos);
      if (pos == std::string_view::npos) return std::nullopt;
      if (pos >= text_.size() || text_[pos] != '/') return path;
      pos = skip_ws(pos + 1);
      if (pos == std::string_view::npos) return std::nullopt;
      if (pos >= text_.size()) return path;
      const char c = text_[pos];
      if (c == '"') {
        const std::size_t close = find_within('"', pos + 1);
        if (close == std::string_view::npos) return path;
        if (close == limit) return std::nullopt;
        path.append("/").append(text_.substr(pos + 1, close - pos - 1));
        pos = close + 1;
      } else if (is_ascii_alpha(c) || c == '_') {
        std::size_t end = pos;
        while (end < limit && is_word_byte(text_[end])) ++end;
        if (end == limit && bounded) return std::nullopt;
        const std::string_view name = text_.substr(pos, end - pos);
        pos = end;
        if (quarn_core::is_one_of(name, kParameterExtractors)) {
          path.append("/:id");
          pos = skip_ws(pos);
          if (pos == std::string_view::npos) return std::nullopt;
          if (pos < text_.size() && text_[pos] == '(') {
            const std::size_t close = find_within(')', pos + 1);
            if (close == limit) return std::nullopt;
            if (close != std::string_view::npos) pos = close + 1;
          }
        } else {
          path.append("/:").append(name);
        }
      } else {
        return path;
      }
    }
  }

  // The last offset of `c` in the text (found once); npos when none.
  std::size_t last(char c) {
    auto [it, added] = last_.try_emplace(c, 0);
    if (added) it->second = text_.rfind(c);
    return it->second;
  }

  void emit(std::string_view method, std::string_view path) {
    // A path that is not text would make a qualified name that is not text either.
    if (!quarn_core::is_valid_utf8(path)) return;
    std::string normalised;
    normalised.reserve(path.size() + 1);
    if (!path.starts_with('/')) normalised.push_back('/');
    normalised.append(path);
    if (!seen_.emplace(std::string(method), normalised).second) return;
    f_.add_route(method, normalised, quarn_core::Confidence::Medium);
  }

  ScalaFile& f_;
  std::string_view text_;
  std::set<std::pair<std::string, std::string>> seen_;  // (method, normalised path)
  std::map<char, std::size_t> last_;
};

}  // namespace

void scan_routes(ScalaFile& f) { RouteScan(f).run(); }

}  // namespace quarn_parser_scala
