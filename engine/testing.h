#pragma once
// What the per-file loop makes of one code file, for the tests and fuzz targets that feed arbitrary
// text to every front end: a path for each grammar a registry row chooses, the file's whole unit
// (front end, code extractors, IMPORTS cell), and the properties its result keeps whatever the text.

#include <string>
#include <string_view>
#include <vector>

#include "code-domain/file_parse.h"
#include "core/ids.h"
#include "core/result.h"
#include "engine/language_registry.h"

namespace quarn_engine::testing {

using quarn_code_domain::FileParse;
using quarn_core::RepoId;

// A registry row with a front end and a repository-relative path that the row's detection accepts
// (for a row without extensions, a path named after its key) and that selects one of its grammars.
struct CodeFileCase {
  const LanguageRow* row = nullptr;
  std::string rel_path;
};

// Every row with a front end, once per grammar its extensions select, in registry order.
std::vector<CodeFileCase> code_file_cases();

// What a build runs on a code file: the row's front end through the dispatch, the code extractors
// in table order, then the IMPORTS cell on every node.
quarn_core::Result<FileParse, std::string> build_code_file(const CodeFileCase& file, std::string_view text,
                                                           RepoId repo);

// What breaks the properties of such a result, one line each (none for a sound result): the file's
// MODULE node first; every node recorded with its name, qname and kind; every edge from a recorded
// node; exactly one IMPORTS cell per node entry, the same text on all; CODE and DOC texts no longer
// than the file and names bounded by it; and, for a text of valid UTF-8 (no other reaches a build),
// every JSON cell valid JSON and every POSITION naming the file with rows inside it.
std::vector<std::string> code_file_breaks(const FileParse& parse, const CodeFileCase& file, std::string_view text,
                                          RepoId repo);

}  // namespace quarn_engine::testing
