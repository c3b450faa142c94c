#pragma once
// The outside libraries a file imports, one name per library, and the IMPORTS cell that carries them
// on every node of a freshly parsed file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/file_parse.h"

namespace quarn_code_domain {

// The library an import path names under the conventions of `language` (a language key such as
// "go", "rust", "python", "typescript"); absent for relative imports and standard libraries.
std::optional<std::string> library_name(std::string_view path, std::string_view language);

// The library names of a file's imports, ascending by bytes, each once. Relative symbol imports
// (level above 0) name no library.
std::vector<std::string> library_names(const std::vector<ImportStmt>& imports, std::string_view language);

// Appends to every entry of parse.nodes an IMPORTS cell: the JSON list of library_names, "[]" when none.
void attach_imports_cell(FileParse& parse, std::string_view language);

}  // namespace quarn_code_domain
