#pragma once
// The Go front end: one .go file to one per-file parse result.

#include <string>
#include <string_view>
#include <vector>

#include "core/ids.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_go {

// Parses the input's text and records its module, struct and interface types, functions, methods,
// package-level variables and constants, imports, call sites, HTTP client endpoints, SQL table access
// and HTTP routes. Imports of the repository's own packages are shortened by `go_prefix` (the module
// path of go.mod) so that they name modules of the repository. Syntax errors never fail the file:
// only a grammar that cannot be loaded or a parse without a tree does.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

// The same for a text, with the Go grammar.
quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  std::string_view go_prefix, quarn_core::RepoId repo);

// The names the front end looks up that its grammar lacks, for the language registry's check of
// every row: the front end reads the Go grammar alone, whatever `grammar` says.
const std::vector<std::string>& unknown_names(quarn_ts::Grammar grammar);

}  // namespace quarn_parser_go
