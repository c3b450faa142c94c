/*
 * Reduces the import paths of a parsed file to library names and puts them on its nodes.
 * library_name strips the path, library_by_rule picks the helper for the rule, and an empty Name
 * means that the path names no library. library_names gathers the results, and attach_imports_cell
 * writes them as one JSON array for every node. Fill parse.imports and parse.nodes before
 * attaching: nodes added later get no cell, and a second call appends a second one.
 */
#include "code-domain/library_names.h"

#include <algorithm>
#include <array>
#include <set>

#include "code-domain/cell_type.h"
#include "core/json.h"
#include "core/text.h"

namespace quarn_code_domain {
namespace {

using Name = std::optional<std::string>;

// An absent separator makes find return npos, which substr cuts to the length, so "numpy" before
// "." stays "numpy".
std::string_view before_first(std::string_view text, std::string_view separator) {
  return text.substr(0, text.find(separator));
}

// Pieces between the separators, empty pieces included.
std::vector<std::string_view> split_at_any(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find_first_of(separators, start);
    // For the last piece end is npos, and npos - start is still at least the length left, so
    // substr takes the rest. The pieces are views into text and must not outlive it.
    pieces.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

std::string join(const std::vector<std::string_view>& pieces, std::size_t count, std::string_view glue) {
  std::string joined;
  // count is a ceiling: with fewer pieces than that, all of them are joined.
  for (std::size_t i = 0; i < std::min(count, pieces.size()); ++i) {
    if (i > 0) joined += glue;
    joined += pieces[i];
  }
  return joined;
}

// Host-qualified module paths (example.com/x/y) are libraries; the standard library has no dot.
Name go_library(std::string_view path) {
  std::vector<std::string_view> pieces = split_at_any(path, "/:");
  // Empty pieces would use up places in the limit of three: "example.com//x/y" must give
  // "example.com/x/y".
  std::erase_if(pieces, [](std::string_view piece) { return piece.empty(); });
  if (pieces.empty() || pieces.front().find('.') == std::string_view::npos) return std::nullopt;
  return join(pieces, 3, "/");
}

Name rust_library(std::string_view path) {
  static constexpr std::array<std::string_view, 6> kBuiltIn = {"std", "core", "alloc", "self", "super", "crate"};
  std::string_view crate = before_first(path, "::");
  // The whole crate name is compared, so "core::fmt" names none while "core_utils::fs" gives
  // "core_utils".
  if (std::find(kBuiltIn.begin(), kBuiltIn.end(), crate) != kBuiltIn.end()) return std::nullopt;
  return std::string(crate);
}

Name dart_library(std::string_view path) {
  static constexpr std::string_view kPackage = "package:";
  // "dart:io" lacks the prefix and names none; "package:http/http.dart" gives "http".
  if (!path.starts_with(kPackage)) return std::nullopt;
  return std::string(before_first(path.substr(kPackage.size()), "/"));
}

// Reverse-domain packages: the first two segments name the library.
Name dotted_library(std::string_view path) { return join(split_at_any(path, "."), 2, "."); }

// The Java and C# front ends write package and namespace paths with "::" between the segments.
Name colon_dotted_library(std::string_view path) { return dotted_library(quarn_core::replace_all(path, "::", ".")); }

Name c_cpp_library(std::string_view path) {
  std::string_view header = quarn_core::trim_chars(path, "<>");
  if (header.empty() || header.starts_with('.')) return std::nullopt;  // a relative include
  // "<boost/asio.hpp>" gives "boost"; a header without a directory, such as "<vector>", is its own
  // name.
  return std::string(before_first(header, "/"));
}

// npm packages: "@scope/package" or "package".
Name npm_library(std::string_view path) {
  if (path.starts_with('.')) return std::nullopt;
  if (path.starts_with('@')) {
    std::vector<std::string_view> pieces = split_at_any(path.substr(1), "/");
    // The "@" was cut off before splitting and goes back here: "@scope/package/sub" gives
    // "@scope/package". A scope without a "/" falls through and comes back whole.
    if (pieces.size() >= 2) return "@" + join(pieces, 2, "/");
  }
  return std::string(before_first(path, "/"));
}

Name generic_library(std::string_view path) {
  if (path.starts_with('.')) return std::nullopt;
  for (std::string_view piece : split_at_any(path, ":/")) {
    // Skipping empty pieces lets "::a/b" give "a".
    if (!piece.empty()) return std::string(piece);
  }
  return std::nullopt;
}

Name library_by_rule(std::string_view path, LibraryRule rule) {
  switch (rule) {
    case LibraryRule::Go:
      return go_library(path);
    case LibraryRule::Rust:
      return rust_library(path);
    case LibraryRule::Dart:
      return dart_library(path);
    case LibraryRule::Java:
    case LibraryRule::CSharp:
      return colon_dotted_library(path);
    case LibraryRule::Dotted:
      return dotted_library(path);
    case LibraryRule::Python:
      // Standard modules are not filtered out here: "os.path" gives "os".
      return std::string(before_first(path, "."));
    case LibraryRule::CCpp:
      return c_cpp_library(path);
    case LibraryRule::Npm:
      return npm_library(path);
    case LibraryRule::FirstPiece:
      break;
  }
  return generic_library(path);
}

}  // namespace

std::optional<std::string> library_name(std::string_view path, LibraryRule rule) {
  // Whitespace goes first, because blanks outside the quotes would keep the quotes from being
  // trimmed.
  std::string_view text = quarn_core::trim_chars(quarn_core::trim_ws(path), "'\"");
  if (text.empty()) return std::nullopt;
  return library_by_rule(text, rule);
}

std::vector<std::string> library_names(const std::vector<ImportStmt>& imports, LibraryRule rule) {
  // The set both sorts the names and drops repeats, so the order of the imports does not show in
  // the result.
  std::set<std::string> names;
  for (const ImportStmt& import : imports) {
    Name name;
    if (const auto* module = std::get_if<ModuleImport>(&import.target)) {
      name = library_name(module->path, rule);
    } else if (const auto& symbol = std::get<SymbolImport>(import.target); symbol.level == 0) {
      name = library_name(symbol.module, rule);
    }
    if (name) names.insert(std::move(*name));
  }
  return {names.begin(), names.end()};
}

void attach_imports_cell(FileParse& parse, LibraryRule rule) {
  quarn_core::JsonWriter json;
  json.begin_array();
  for (const std::string& name : library_names(parse.imports, rule)) json.string(name);
  json.end_array();
  // One text for the whole file, shared by the cell of every node.
  const quarn_core::CellText text = quarn_core::CellText(json.take());
  for (Node& node : parse.nodes) {
    // A node's cell list is mostly full by now; growing it by doubling would leave room that stays
    // unused while every parse waits for the graph build.
    node.cells.reserve(node.cells.size() + 1);
    node.cells.push_back(Cell::json(cell_type::IMPORTS, text));
  }
}

}  // namespace quarn_code_domain
