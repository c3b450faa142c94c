#include "engine/import_resolvers.h"

#include <span>
#include <vector>

#include "core/text.h"
#include "code-domain/qname.h"

namespace quarn_engine {

namespace {

constexpr std::string_view kScriptEndings[] = {".ts", ".tsx", ".js", ".jsx"};
constexpr std::string_view kSourceEndings[] = {".dart", ".h",   ".hh", ".hpp", ".hxx", ".sol",
                                               ".swift", ".ts", ".tsx", ".js", ".jsx"};

using Endings = std::span<const std::string_view>;

// White space first, then any run of the quoting characters at both ends.
std::string_view unquote(std::string_view specifier, std::string_view quotes) {
  return quarn_core::trim_chars(quarn_core::trim_ws(specifier), quotes);
}

bool has_ending(std::string_view text, Endings endings) {
  for (std::string_view ending : endings) {
    if (text.ends_with(ending)) return true;
  }
  return false;
}

std::string_view without_ending(std::string_view piece, Endings endings) {
  for (std::string_view ending : endings) {
    if (piece.ends_with(ending)) return piece.substr(0, piece.size() - ending.size());
  }
  return piece;
}

// Applies the "/"-separated pieces of `path` to the importer's directory (its qname without the last
// segment): "." and empty pieces stay put, ".." goes up while there is something to leave.
std::optional<std::string> walk_from(std::string_view importer, std::string_view path, Endings endings) {
  std::vector<std::string_view> segments = quarn_code_domain::split_qname(importer);
  segments.pop_back();  // the importing file itself
  for (std::string_view piece : quarn_core::split_on(path, '/')) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(without_ending(piece, endings));
  }
  if (segments.empty()) return std::nullopt;
  return quarn_code_domain::join_qname(segments);
}

}  // namespace

std::optional<std::string> resolve_ts_source(std::string_view importer, std::string_view specifier) {
  const std::string_view path = unquote(specifier, "\"'");
  if (!path.starts_with('.')) return std::nullopt;
  return walk_from(importer, path, kScriptEndings);
}

std::optional<std::string> resolve_relative_source(std::string_view importer, std::string_view specifier) {
  const std::string_view path = unquote(specifier, "\"'<>");
  if (path.empty() || !(path.starts_with('.') || has_ending(path, kSourceEndings))) return std::nullopt;
  return walk_from(importer, path, kSourceEndings);
}

}  // namespace quarn_engine
