#pragma once
// The Python front end: one .py file to one per-file parse result.

#include <string>
#include <string_view>
#include <vector>

#include "core/ids.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_python {

// Parses the input's text and records its module, classes, methods, functions, class attributes,
// module constants, routes, HTTP client endpoints, data access, imports, calls and named references.
// `rel_path` is the repository-relative path written into POSITION and ENDPOINT_HIT cells;
// `module_qname` prefixes every qualified name. Syntax errors never fail the file: only a grammar that
// cannot be loaded or a parse without a tree does.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

// The same for a text, with the Python grammar.
quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo);

// The names the front end looks up that its grammar lacks, for the language registry's check of
// every row: the front end reads the Python grammar alone, whatever `grammar` says.
const std::vector<std::string>& unknown_names(quarn_ts::Grammar grammar);

}  // namespace quarn_parser_python
