// Routes found in the text of a declaration: verb and route attributes, and minimal-API
// registrations such as app.MapGet("/health", ...). Each find is its own Strong route, handled by the
// declaration whose text was scanned; a method's route is therefore found again by the scan of every
// type around it.

#include <optional>
#include <string_view>

#include "parsers/code/csharp/front_end.h"
#include "parsers/code/common/scan/finders.h"
#include "parsers/code/common/scan/quotes.h"

namespace quarn_parser_csharp {

using quarn_core::Confidence;

namespace {

// A text to find and the HTTP verb of the routes it gives.
struct Marker {
  std::string_view text;
  std::string_view verb;
};

constexpr Marker kVerbAttributes[] = {
    {"[HttpGet", "GET"},       {"[HttpPost", "POST"}, {"[HttpPut", "PUT"},         {"[HttpDelete", "DELETE"},
    {"[HttpPatch", "PATCH"}, {"[HttpHead", "HEAD"}, {"[HttpOptions", "OPTIONS"},
};

constexpr std::string_view kRouteAttribute = "[Route(\"";

constexpr Marker kMinimalApis[] = {
    {".MapGet(\"", "GET"},       {".MapPost(\"", "POST"}, {".MapPut(\"", "PUT"},         {".MapDelete(\"", "DELETE"},
    {".MapPatch(\"", "PATCH"}, {".MapHead(\"", "HEAD"}, {".MapOptions(\"", "OPTIONS"},
};

void emit_route(CsFile& f, std::string_view verb, std::string_view path, NodeId handler) {
  if (const auto route = f.add_route(verb, path, Confidence::Strong)) f.add_handled_by(*route, handler);
}

// The path whose opening double quote is at `open`: the text up to the next double quote, when that
// makes it a string literal of its own (a marker written inside a string is followed by the quote
// that ends that string); none otherwise.
std::optional<std::string_view> path_at(quarn_scan::LineLiterals& literals, std::size_t open) {
  const std::string_view text = literals.text();
  const std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view path = text.substr(open + 1, close - open - 1);
  if (!literals.holds({path, close + 1})) return std::nullopt;
  return path;
}

// Each find of `needle` (which ends with a double quote) followed by a path: that path.
template <class Found>
void for_each_quoted(quarn_scan::LineLiterals& literals, std::string_view needle, Found&& found) {
  quarn_scan::for_each_occurrence(literals.text(), needle, [&](std::size_t at) {
    if (auto path = path_at(literals, at + needle.size() - 1)) found(*path);
  });
}

}  // namespace

void check_route_attrs(CsFile& f, TSNode declaration, NodeId handler) {
  const std::string_view text = f.text(declaration);
  quarn_scan::LineLiterals literals(text, "\"'");
  // [HttpGet] or [HttpGet(Name = ...)] has the path "/"; [HttpGet("p")] has p. A marker written
  // inside a string literal is no attribute: a bare one would otherwise give "/" whatever follows it.
  for (const Marker& marker : kVerbAttributes) {
    quarn_scan::for_each_occurrence(text, marker.text, [&](std::size_t at) {
      if (literals.open_before(at)) return;
      const std::size_t after = at + marker.text.size();
      if (!text.substr(after).starts_with("(\"")) return emit_route(f, marker.verb, "/", handler);
      if (auto path = path_at(literals, after + 1)) emit_route(f, marker.verb, *path, handler);
    });
  }
  for_each_quoted(literals, kRouteAttribute, [&](std::string_view path) { emit_route(f, "ANY", path, handler); });
  for (const Marker& marker : kMinimalApis) {
    for_each_quoted(literals, marker.text, [&](std::string_view path) { emit_route(f, marker.verb, path, handler); });
  }
}

}  // namespace quarn_parser_csharp
