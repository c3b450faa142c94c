// Routes, read from raw text (comments and strings count like code): the "#[Route(" attributes of
// classes and methods give Strong routes handled by their declaration; router calls anywhere in the
// file give Medium ones, and Laravel's verb calls a reference to the controller action they name.
// No route is merged with another: every match appends its own node.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "code-domain/endpoint.h"
#include "core/text.h"
#include "parsers/code/common/scan/quotes.h"
#include "parsers/code/php/front_end.h"

namespace quarn_parser_php {

using quarn_code_domain::Attribute;
using quarn_core::Confidence;

namespace {

constexpr std::size_t npos = std::string_view::npos;

struct VerbMarker {
  std::string_view marker;
  std::string_view method;
};

constexpr VerbMarker kLaravelVerbs[] = {
    {"Route::get(", "GET"},         {"Route::post(", "POST"}, {"Route::put(", "PUT"}, {"Route::patch(", "PATCH"},
    {"Route::delete(", "DELETE"}, {"Route::options(", "OPTIONS"}, {"Route::any(", "ANY"}};
constexpr VerbMarker kSlimVerbs[] = {{"->get(", "GET"},         {"->post(", "POST"}, {"->put(", "PUT"},
                                     {"->patch(", "PATCH"},     {"->delete(", "DELETE"},
                                     {"->options(", "OPTIONS"}, {"->any(", "ANY"}};
constexpr std::string_view kResourceMarkers[] = {"Route::resource(", "Route::apiResource("};
constexpr std::string_view kAttributeMarker = "#[Route(";
constexpr std::string_view kMapMarker = "->map(";

// A piece of the file's raw text as a name: "" when it is not valid UTF-8.
std::string_view utf8_or_empty(std::string_view text) {
  return quarn_core::is_valid_utf8(text) ? text : std::string_view();
}

std::string_view after_last_backslash(std::string_view text) {
  const std::size_t last = text.rfind('\\');
  return last == npos ? text : text.substr(last + 1);
}

std::string_view trim_quotes(std::string_view text) { return quarn_core::trim_chars(text, "'\""); }

std::optional<NodeId> emit_route_medium(PhpFile& f, std::string_view method, std::string_view path) {
  return f.add_route(method, path, Confidence::Medium);
}

void emit_route_strong(PhpFile& f, std::string_view method, std::string_view path, NodeId handler) {
  if (const auto route = f.add_route(method, path, Confidence::Strong)) f.add_handled_by(*route, handler);
}

// ---- attributes ----

// The non-empty quoted items of a list's text (no escapes), upper-cased, in order.
std::vector<std::string> quoted_items(std::string_view list) {
  std::vector<std::string> items;
  for (std::size_t at = 0;;) {
    const auto item = quarn_scan::first_quoted(list, at, quarn_scan::kStringQuotesRaw);
    if (!item) break;
    if (!item->content.empty()) items.push_back(quarn_core::ascii_upper(item->content));
    at = item->end;
  }
  return items;
}

// The methods an attribute's argument text [from, end) lists: the items between the first "["
// after its first "methods:" and the first "]" after that, all within the text. Attributes that
// reach the same list read it once.
class AttributeMethods {
 public:
  const std::vector<std::string>& in(RawText& raw, std::size_t from, std::size_t end) {
    constexpr std::string_view kLabel = "methods:";
    static const std::vector<std::string> kNone;
    const std::size_t label = raw.find(kLabel, from);
    if (label == npos || label + kLabel.size() > end) return kNone;
    const std::size_t open = raw.find("[", label + kLabel.size());
    if (open == npos || open >= end) return kNone;
    const std::size_t close = raw.find("]", open + 1);
    if (close == npos || close >= end) return kNone;
    if (open != read_open_) {
      read_open_ = open;
      methods_ = quoted_items(raw.text().substr(open + 1, close - open - 1));
    }
    return methods_;
  }

 private:
  std::size_t read_open_ = npos;
  std::vector<std::string> methods_;
};

// ---- router calls ----

// The controller class (its last backslash segment) and action a Laravel verb call names after its
// path: 'Shop\UserController@store' or [UserController::class, 'store'].
std::optional<Attribute> laravel_handler(RawText& raw, std::size_t from) {
  const std::string_view text = raw.text();
  const std::size_t at = text.find_first_not_of(" \t\n\f\r,", from);
  if (at == npos) return std::nullopt;
  std::string_view cls;
  std::string_view action;
  if (text[at] == '\'' || text[at] == '"') {
    const auto handler = raw.first_string(at);
    if (!handler) return std::nullopt;
    const std::string_view named = utf8_or_empty(handler->inner);
    const std::size_t sign = named.find('@');
    if (sign == npos) return std::nullopt;
    cls = quarn_core::trim_ws(after_last_backslash(named.substr(0, sign)));
    action = quarn_core::trim_ws(named.substr(sign + 1));
  } else if (text[at] == '[') {
    const auto list = raw.bracket_list(at);
    if (!list) return std::nullopt;
    const std::string_view inner = utf8_or_empty(list->inner);
    const std::size_t comma = inner.find(',');
    if (comma == npos) return std::nullopt;
    cls = quarn_core::trim_ws(inner.substr(0, comma));
    while (cls.ends_with("::class")) cls.remove_suffix(std::string_view("::class").size());
    cls = after_last_backslash(quarn_core::trim_ws(cls));
    action = trim_quotes(quarn_core::trim_ws(inner.substr(comma + 1)));
  }
  if (cls.empty() || action.empty()) return std::nullopt;
  return Attribute{cls, action};
}

// The string literal that opens an argument at `from` once white space is skipped: a call's path is
// its own argument, so a variable there ($uri) makes no route out of some later string of the file.
std::optional<Enclosed> literal_argument(RawText& raw, std::size_t from) {
  const std::size_t at = raw.text().find_first_not_of(" \t\n\v\f\r", from);
  if (at == npos || (raw.text()[at] != '\'' && raw.text()[at] != '"')) return std::nullopt;
  auto path = raw.first_string(at);
  if (!path || !raw.is_literal(*path)) return std::nullopt;
  return path;
}

// Calls on_path(raw, path) for each `marker` whose first argument is a string literal of its own,
// each search resuming after the string (or after the marker when the argument is none).
template <class OnPath>
void for_each_marked_path(RawText& raw, std::string_view marker, OnPath&& on_path) {
  const std::string_view text = raw.text();
  for (std::size_t from = 0, at; (at = text.find(marker, from)) != npos;) {
    const std::size_t after = at + marker.size();
    const auto path = literal_argument(raw, after);
    if (!path) {
      from = after;
      continue;
    }
    on_path(raw, *path);
    from = path->end;
  }
}

void scan_laravel_verb(PhpFile& f, RawText& raw, const VerbMarker& verb) {
  for_each_marked_path(raw, verb.marker, [&](RawText& raw, const Enclosed& path) {
    const auto route = emit_route_medium(f, verb.method, utf8_or_empty(path.inner));
    if (!route) return;
    if (auto handler = laravel_handler(raw, path.end)) f.add_handler_ref(*route, std::move(*handler));
  });
}

void scan_resources(PhpFile& f, RawText& raw, std::string_view marker) {
  for_each_marked_path(raw, marker, [&](RawText&, const Enclosed& path) {
    for (const auto& method : quarn_code_domain::endpoint::kResourceMethods) emit_route_medium(f, method.upper, utf8_or_empty(path.inner));
  });
}

// Only a path that starts with "/" makes a route: $request->get('name') is no registration.
void scan_slim_verb(PhpFile& f, RawText& raw, const VerbMarker& verb) {
  for_each_marked_path(raw, verb.marker, [&](RawText&, const Enclosed& path) {
    const std::string_view route_path = utf8_or_empty(path.inner);
    if (route_path.starts_with('/')) emit_route_medium(f, verb.method, route_path);
  });
}

// $app->map(['GET', 'POST'], '/form', ...): one route per listed method.
void scan_slim_map(PhpFile& f, RawText& raw) {
  const std::string_view text = raw.text();
  for (std::size_t from = 0, at; (at = text.find(kMapMarker, from)) != npos;) {
    const std::size_t after = at + kMapMarker.size();
    from = after + 1;
    const auto list = raw.bracket_list(after);
    if (!list) continue;
    const std::size_t comma = raw.find(",", list->end);
    if (comma == npos) continue;
    const auto path = literal_argument(raw, comma + 1);
    if (!path) continue;
    const std::string_view route_path = utf8_or_empty(path->inner);
    if (route_path.starts_with('/')) {
      std::string_view methods = utf8_or_empty(list->inner);
      for (std::size_t start = 0; start <= methods.size();) {
        const std::size_t end = std::min(methods.find(',', start), methods.size());
        const std::string method = quarn_core::ascii_upper(trim_quotes(quarn_core::trim_ws(methods.substr(start, end - start))));
        if (!method.empty()) emit_route_medium(f, method, route_path);
        start = end + 1;
      }
    }
    from = path->end;
  }
}

}  // namespace

// The path is the first quoted string after the marker, wherever it stands among the arguments,
// used as written, when it is a string literal of its own. A class's text holds its methods' attributes, so a method's routes are made
// once more with the class as handler.
void check_route_attrs(PhpFile& f, TSNode declaration, NodeId handler) {
  const std::string_view text = f.text(declaration);
  if (text.find(kAttributeMarker) == npos) return;
  RawText raw(text);
  AttributeMethods methods;
  for (std::size_t from = 0, at; (at = text.find(kAttributeMarker, from)) != npos;) {
    const std::size_t args = at + kAttributeMarker.size();
    const auto path = raw.first_string(args);
    if (!path) {
      from = args;
      continue;
    }
    from = path->end;
    if (!raw.is_literal(*path)) continue;
    std::size_t end = raw.closing_paren(args);
    // Not closed: the arguments run to the end of the declaration.
    if (end == npos) end = text.size();
    const std::vector<std::string>& listed = methods.in(raw, args, end);
    if (listed.empty()) emit_route_strong(f, "ANY", path->inner, handler);
    for (const std::string& method : listed) emit_route_strong(f, method, path->inner, handler);
  }
}

// One reader of the file's text for every scan: what its searches and matches read is kept for the
// next scan's (each answer depends only on the text and the position asked about).
void scan_router_calls(PhpFile& f) {
  RawText raw(f.source());
  for (const VerbMarker& verb : kLaravelVerbs) scan_laravel_verb(f, raw, verb);
  for (std::string_view marker : kResourceMarkers) scan_resources(f, raw, marker);
  for (const VerbMarker& verb : kSlimVerbs) scan_slim_verb(f, raw, verb);
  scan_slim_map(f, raw);
}

}  // namespace quarn_parser_php
