// Routes found in the text of a declaration: verb and route attributes, and minimal-API
// registrations such as app.MapGet("/health", ...). Each find is its own Strong route, handled by the
// declaration whose text was scanned; a method's route is therefore found again by the scan of every
// type around it.

#include <string_view>

#include "parsers/code/csharp/front_end.h"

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

// Each find of `needle` whose text up to the next double quote is a path: that path, when the
// quote exists.
template <class Found>
void for_each_quoted(std::string_view text, std::string_view needle, Found&& found) {
  quarn_scan::for_each_occurrence(text, needle, [&](std::size_t at) {
    const std::size_t open = at + needle.size();
    const std::size_t close = text.find('"', open);
    if (close != std::string_view::npos) found(text.substr(open, close - open));
  });
}

}  // namespace

void check_route_attrs(CsFile& f, TSNode declaration, NodeId handler) {
  const std::string_view text = f.text(declaration);
  // [HttpGet] or [HttpGet(Name = ...)] has the path "/"; [HttpGet("p")] has p.
  for (const Marker& marker : kVerbAttributes) {
    quarn_scan::for_each_occurrence(text, marker.text, [&](std::size_t at) {
      const std::string_view after = text.substr(at + marker.text.size());
      if (!after.starts_with("(\"")) return emit_route(f, marker.verb, "/", handler);
      const std::size_t close = after.find('"', 2);
      if (close != std::string_view::npos) emit_route(f, marker.verb, after.substr(2, close - 2), handler);
    });
  }
  for_each_quoted(text, kRouteAttribute, [&](std::string_view path) { emit_route(f, "ANY", path, handler); });
  for (const Marker& marker : kMinimalApis) {
    for_each_quoted(text, marker.text, [&](std::string_view path) { emit_route(f, marker.verb, path, handler); });
  }
}

}  // namespace quarn_parser_csharp
