/*
 * Splits a path at its last slash and dot to answer questions about the file's name, never
 * touching the disk. Extension, language key and qualified name rest on extension_dot, so they
 * agree on where the stem ends. Only language detection and the manifest test reach outside, to
 * the language table and the packages extractor.
 */
#include "engine/file_paths.h"

#include "core/text.h"
#include "engine/language_registry.h"
#include "parsers/code/extractors/packages.h"

namespace quarn_engine {

namespace {

// Index of the extension's dot in `path`, or npos when the file name has none besides a leading one.
std::size_t extension_dot(std::string_view path) {
  const std::size_t name_start = path.size() - file_name_of(path).size();
  const std::size_t dot = path.rfind('.');
  // The second test drops a dot in a directory and a dot that opens the name. For "a.b/c" the name
  // starts at 4 and the dot is at 1; for ".env" both are 0.
  if (dot == std::string_view::npos || dot <= name_start) return std::string_view::npos;
  return dot;
}

}  // namespace

std::string_view file_name_of(std::string_view path) { return quarn_core::after_last_of(path, "/"); }

std::optional<std::string_view> file_extension(std::string_view path) {
  const std::size_t dot = extension_dot(path);
  if (dot == std::string_view::npos) return std::nullopt;
  return path.substr(dot + 1);
}

std::optional<std::string_view> detect_language(std::string_view rel_path) {
  const auto extension = file_extension(rel_path);
  if (!extension) return std::nullopt;
  for (const LanguageRow& row : language_rows()) {
    if (!in_word_list(row.extensions, *extension)) continue;
    // The extension alone does not settle it: a row may also ask for a piece of the path, and a
    // miss moves on to later rows.
    if (!row.path_contains.empty() && rel_path.find(row.path_contains) == std::string_view::npos) continue;
    return row.key;
  }
  return std::nullopt;
}

std::string path_to_qname(std::string_view rel_path) {
  // Without an extension this is npos, and substr(0, npos) keeps the whole path.
  const std::size_t dot = extension_dot(rel_path);
  // A qualified name is text: bytes that are not UTF-8 become U+FFFD.
  const std::string stem = quarn_core::decode_utf8_lossy(rel_path.substr(0, dot));
  std::string qname;
  // Each separator grows by one byte, so eight fit before the string must reallocate.
  qname.reserve(stem.size() + 8);
  for (char c : stem) {
    if (c == '/' || c == '\\') {
      qname += "::";
    } else {
      qname += c;
    }
  }
  return qname;
}

bool is_dockerfile_path(std::string_view path) {
  const std::string name = quarn_core::ascii_lower(file_name_of(path));
  if (name == "dockerfile") return true;
  return name.size() > 10 && (name.ends_with(".dockerfile") || name.starts_with("dockerfile."));
}

bool is_manifest_path(std::string_view path) { return quarn_code_extractors::packages::is_manifest_path(path); }

bool is_yaml_path(std::string_view path) {
  const auto extension = file_extension(path);
  return extension && (*extension == "yaml" || *extension == "yml");
}

bool is_dotenv_path(std::string_view path) {
  const std::string_view name = file_name_of(path);
  return name == ".env" || name.starts_with(".env.");
}

}  // namespace quarn_engine
