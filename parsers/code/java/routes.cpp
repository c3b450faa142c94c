// HTTP routes: mapping, verb and path annotations on methods and types (Strong, handled by the
// annotated declaration), and routing calls found anywhere in the file's raw text (Medium, no
// handler), which is also what finds the routes of files the grammar cannot read.

#include <array>
#include <optional>
#include <set>
#include <string>

#include "core/text.h"
#include "parsers/code/java/front_end.h"

namespace quarn_parser_java {

namespace {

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

// The first double-quoted text after the first '(' of `text`, possibly empty; backslashes are
// plain characters here.
std::optional<std::string_view> annotation_string(std::string_view text) {
  const std::size_t paren = text.find('(');
  if (paren == std::string_view::npos) return std::nullopt;
  const std::size_t open = text.find('"', paren + 1);
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return text.substr(open + 1, close - open - 1);
}

// ---- routing calls in raw text ----

enum class CallForm {
  Block,      // get("/path") { ... }, not preceded by a name or a '.'
  UpperCase,  // r.GET("/path" ...
  LowerCase,  // app.get("/path", ...
};

struct RawRoute {
  std::string_view verb;
  std::string_view block, upper, lower;  // each pattern ends with the path's opening quote

  std::string_view pattern(CallForm form) const {
    switch (form) {
      case CallForm::Block:
        return block;
      case CallForm::UpperCase:
        return upper;
      case CallForm::LowerCase:
        return lower;
    }
    return {};
  }
};

constexpr std::array<RawRoute, 7> kRawRoutes = {{
    {"GET", "get(\"", ".GET(\"", ".get(\""},
    {"POST", "post(\"", ".POST(\"", ".post(\""},
    {"PUT", "put(\"", ".PUT(\"", ".put(\""},
    {"PATCH", "patch(\"", ".PATCH(\"", ".patch(\""},
    {"DELETE", "delete(\"", ".DELETE(\"", ".delete(\""},
    {"HEAD", "head(\"", ".HEAD(\"", ".head(\""},
    {"OPTIONS", "options(\"", ".OPTIONS(\"", ".options(\""},
}};

bool is_word_or_dot(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// The offset of the quote closing a literal whose content starts at `from`; a backslash escapes
// the byte after it. npos when the text ends first.
std::size_t closing_quote(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find_first_of("\"\\", from); at != std::string_view::npos;
       at = text.find_first_of("\"\\", at + 2)) {
    if (text[at] == '"') return at;
  }
  return std::string_view::npos;
}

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

// The routes of one call form; the same verb and path is recorded once per form.
void scan_call_form(JavaFile& f, CallForm form) {
  const std::string_view text = f.source();
  std::set<std::string, std::less<>> seen;
  for (const RawRoute& row : kRawRoutes) {
    const std::string_view pattern = row.pattern(form);
    std::size_t at = text.find(pattern);
    while (at != std::string_view::npos) {
      if (form == CallForm::Block && at > 0 && is_word_or_dot(text[at - 1])) {
        at = text.find(pattern, at + pattern.size());
        continue;
      }
      const std::size_t open = at + pattern.size();
      const std::size_t close = closing_quote(text, open);
      if (close == std::string_view::npos) break;
      const std::string_view path = text.substr(open, close - open);
      if (path.starts_with('/') && quarn_core::is_valid_utf8(path) && form_fits(form, text.substr(close + 1))) {
        std::string key;
        key.append(row.verb).append(" ").append(path);
        if (seen.insert(std::move(key)).second) f.add_route(row.verb, path, Confidence::Medium);
      }
      at = text.find(pattern, close + 1);
    }
  }
}

}  // namespace

void check_route_annotations(JavaFile& f, std::string_view text, NodeId handler) {
  for (const RouteMarker& marker : kRouteMarkers) {
    const std::size_t at = find_annotation(text, marker.annotation);
    if (at == std::string_view::npos) continue;
    const auto path = annotation_string(text.substr(at));
    if (!path) continue;
    const std::string_view verb = marker.verb.empty() ? path_annotation_verb(text) : marker.verb;
    f.add_handled_by(f.add_route(verb, *path, Confidence::Strong), handler);
  }
}

void scan_raw_routes(JavaFile& f) {
  for (CallForm form : {CallForm::Block, CallForm::UpperCase, CallForm::LowerCase}) scan_call_form(f, form);
}

}  // namespace quarn_parser_java
