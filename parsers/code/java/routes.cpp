// HTTP routes: mapping, verb and path annotations on methods and types (Strong, handled by the
// annotated declaration), and routing calls found anywhere in the file's raw text (Medium, no
// handler), which is also what finds the routes of files the grammar cannot read.

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>

#include "code-domain/endpoint.h"
#include "core/text.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/common/scan/finders.h"
#include "parsers/code/common/scan/quotes.h"
#include "parsers/code/java/front_end.h"

namespace quarn_parser_java {

namespace {

using quarn_code_domain::endpoint::HttpMethod;
using quarn_code_domain::endpoint::kHttpMethods;

struct RouteMarker {
  std::string_view annotation;
  std::string_view verb;  // "" for the path annotation, whose verb is read from the other annotations
};

// Tried in this order, each at its first whole occurrence only.
constexpr std::array<RouteMarker, 15> kRouteMarkers = {{
    {"@GetMapping", "GET"},
    {"@PostMapping", "POST"},
    {"@PutMapping", "PUT"},
    {"@DeleteMapping", "DELETE"},
    {"@PatchMapping", "PATCH"},
    {"@Get(", "GET"},
    {"@Post(", "POST"},
    {"@Put(", "PUT"},
    {"@Delete(", "DELETE"},
    {"@Patch(", "PATCH"},
    {"@Head(", "HEAD"},
    {"@Options(", "OPTIONS"},
    {"@Controller(", "ANY"},
    {"@RequestMapping", "ANY"},
    {"@Path", ""},
}};

// The verb a path annotation serves: the first verb annotation beside it, else any.
std::string_view path_annotation_verb(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kVerbAnnotations = {{
      {"@GET", "GET"},
      {"@POST", "POST"},
      {"@PUT", "PUT"},
      {"@DELETE", "DELETE"},
  }};
  for (const auto& [annotation, verb] : kVerbAnnotations) {
    if (has_annotation(text, annotation)) return verb;
  }
  return "ANY";
}

// The path of the annotation whose name `name` starts `text`: the first double-quoted text inside its
// own argument list, possibly empty, backslashes being plain characters here. An annotation without
// an argument list maps the empty path (@GetMapping alone serves its class's path); a list that
// holds no quoted text, or is not closed before it, gives none. Only the annotation's own list is
// read: a quoted text after it belongs to a parameter's annotation or to the method's body.
std::optional<std::string_view> annotation_path(std::string_view text, std::string_view name) {
  // A marker such as "@Get(" holds the list's opening parenthesis.
  const std::string_view after = text.substr(name.ends_with('(') ? name.size() - 1 : name.size());
  const std::string_view list = quarn_core::trim_ws_start(after);
  if (!list.starts_with('(')) return std::string_view();
  std::size_t depth = 0;
  for (std::size_t at = 0; at < list.size(); ++at) {
    if (list[at] == '(') {
      ++depth;
    } else if (list[at] == ')') {
      if (--depth == 0) return std::nullopt;
    } else if (list[at] == '"') {
      const std::size_t close = list.find('"', at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return list.substr(at + 1, close - at - 1);
    }
  }
  return std::nullopt;
}

// ---- routing calls in raw text ----

enum class CallForm {
  Block,      // get("/path") { ... }, not preceded by a name or a '.'
  UpperCase,  // r.GET("/path" ...
  LowerCase,  // app.get("/path", ...
};
constexpr std::array<CallForm, 3> kCallForms = {CallForm::Block, CallForm::UpperCase, CallForm::LowerCase};

// A routing call is a method's lower-case or upper-case name followed by the opening parenthesis and
// the path's opening quote.
constexpr std::string_view kCallOpening = "(\"";

// Whether a block follows the closing ')' of a block route: only white space and ')' before '{'.
bool block_follows(std::string_view rest) {
  std::size_t at = 0;
  for (char32_t cp; quarn_core::next_code_point(rest, at, cp);) {
    if (cp != U')' && !quarn_core::is_white_space(cp)) return cp == U'{';
  }
  return false;
}

bool form_fits(CallForm form, std::string_view rest) {
  switch (form) {
    case CallForm::Block:
      return block_follows(rest);
    case CallForm::LowerCase:
      return quarn_core::trim_ws_start(rest).starts_with(',');
    case CallForm::UpperCase:
      return true;
  }
  return false;
}

// Where each form's pattern for each verb occurs in the text ("get(\"", ".GET(\"", ".get(\""), in
// text order: found in one pass over the call openings rather than one search per pattern.
struct Occurrences {
  std::array<std::array<std::vector<std::size_t>, kHttpMethods.size()>, kCallForms.size()> at;

  explicit Occurrences(std::string_view text) {
    quarn_scan::for_each_occurrence(text, kCallOpening, [&](std::size_t opening) {
      const std::string_view before = text.substr(0, opening);
      for (std::size_t row = 0; row < kHttpMethods.size(); ++row) {
        const HttpMethod& r = kHttpMethods[row];
        if (before.ends_with(r.lower)) {
          const std::size_t start = opening - r.lower.size();
          at[static_cast<std::size_t>(CallForm::Block)][row].push_back(start);
          if (start > 0 && text[start - 1] == '.')
            at[static_cast<std::size_t>(CallForm::LowerCase)][row].push_back(start - 1);
        } else if (before.ends_with(r.upper) && opening > r.upper.size() && text[opening - r.upper.size() - 1] == '.') {
          at[static_cast<std::size_t>(CallForm::UpperCase)][row].push_back(opening - r.upper.size() - 1);
        }
      }
    });
  }
};

// The routes of one call form, each verb's pattern scanned from the start of the text in turn;
// the same verb and path is recorded once per form.
void scan_call_form(JavaFile& f, CallForm form, const Occurrences& occurrences) {
  const std::string_view text = f.source();
  std::set<std::string, std::less<>> seen;
  for (std::size_t row = 0; row < kHttpMethods.size(); ++row) {
    const HttpMethod& r = kHttpMethods[row];
    const std::size_t name_size = form == CallForm::UpperCase ? r.upper.size() : r.lower.size();
    const std::size_t pattern_size = (form == CallForm::Block ? 0 : 1) + name_size + kCallOpening.size();
    std::size_t resume = 0;  // the scan goes on after the pattern, or after the path's closing quote
    for (std::size_t at : occurrences.at[static_cast<std::size_t>(form)][row]) {
      if (at < resume) continue;
      if (form == CallForm::Block && at > 0 && (quarn_scan::is_word_byte(text[at - 1]) || text[at - 1] == '.')) {
        resume = at + pattern_size;
        continue;
      }
      const std::size_t open = at + pattern_size;
      const std::size_t close = quarn_scan::closing_quote(text, open, '"', true);
      if (close == std::string_view::npos) break;
      resume = close + 1;
      const std::string_view path = text.substr(open, close - open);
      if (!path.starts_with('/') || !quarn_core::is_valid_utf8(path) || !form_fits(form, text.substr(close + 1))) {
        continue;
      }
      std::string key;
      key.append(r.upper).append(" ").append(path);
      if (seen.insert(std::move(key)).second) f.add_route(r.upper, path, Confidence::Medium);
    }
  }
}

}  // namespace

void check_route_annotations(JavaFile& f, std::string_view text, NodeId handler) {
  // Every marker starts with '@': one search spares a text without any the search for each.
  static_assert(std::ranges::all_of(kRouteMarkers,
                                    [](const RouteMarker& marker) { return marker.annotation.starts_with('@'); }));
  if (text.find('@') == std::string_view::npos) return;
  for (const RouteMarker& marker : kRouteMarkers) {
    const std::size_t at = find_annotation(text, marker.annotation);
    if (at == std::string_view::npos) continue;
    const auto path = annotation_path(text.substr(at), marker.annotation);
    if (!path) continue;
    const std::string_view verb = marker.verb.empty() ? path_annotation_verb(text) : marker.verb;
    if (const auto route = f.add_route(verb, *path, Confidence::Strong)) f.add_handled_by(*route, handler);
  }
}

void scan_raw_routes(JavaFile& f) {
  const Occurrences occurrences(f.source());
  for (CallForm form : kCallForms) scan_call_form(f, form, occurrences);
}

}  // namespace quarn_parser_java
