#pragma once
// The Python front end: one .py file to one per-file parse result.

#include <string_view>

#include "code-domain/file_parse.h"
#include "core/ids.h"
#include "core/result.h"

namespace quarn_parser_python {

// Parses `source` (the file's text) and records its module, classes, methods, functions, class
// attributes, module constants, routes, HTTP client endpoints, data access, imports, calls and named
// references. `rel_path` is the repository-relative path written into POSITION and ENDPOINT_HIT cells;
// `module_qname` prefixes every qualified name. Syntax errors never fail the file: only a grammar that
// cannot be loaded or a parse without a tree does.
quarn_core::Result<quarn_code_domain::FileParse, quarn_code_domain::ParseError> parse_file(
    std::string_view source, std::string_view rel_path, std::string_view module_qname,
    quarn_core::RepoId repo);

}  // namespace quarn_parser_python
