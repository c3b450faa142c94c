#pragma once
// The outside libraries a file imports, one name per library, and the IMPORTS cell that carries them
// on every node of a freshly parsed file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/file_parse.h"

namespace quarn_code_domain {

// How a language's import paths name libraries; the language registry gives each language its rule.
enum class LibraryRule : std::uint8_t {
  FirstPiece,  // the first piece between ':' and '/'; relative paths (".") name none
  Go,          // host-qualified module paths, up to three pieces; the standard library names none
  Rust,        // the crate before "::"; std, core, alloc, self, super and crate name none
  Dart,        // "package:<name>/..." only
  Java,        // the first two segments of a package path written with "." or "::"
  CSharp,      // the first two segments of a namespace path written with "." or "::"
  Dotted,      // the first two "."-separated segments
  Python,      // the text before the first "."
  CCpp,        // an include path without its angle brackets, up to the first "/"; relative names none
  Npm,         // "@scope/package" or "package"; relative paths name none
};

// The library an import path names under `rule`; absent for relative imports and standard
// libraries.
std::optional<std::string> library_name(std::string_view path, LibraryRule rule);

// The library names of a file's imports, ascending by bytes, each once. Relative symbol imports
// (level above 0) name no library.
std::vector<std::string> library_names(const std::vector<ImportStmt>& imports, LibraryRule rule);

// Appends to every entry of parse.nodes an IMPORTS cell: the JSON list of library_names, "[]" when none.
void attach_imports_cell(FileParse& parse, LibraryRule rule);

}  // namespace quarn_code_domain
