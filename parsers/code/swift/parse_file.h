#pragma once
// The Swift front end: one .swift file to one per-file parse result.

#include <string>
#include <string_view>
#include <vector>

#include "core/ids.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_swift {

// Parses the input's text and records its module, types (classes, structures, enumerations,
// actors, extensions, protocols) with their nested types and methods, top-level functions, import
// declarations, the call sites and outgoing HTTP calls of function bodies, and the HTTP routes
// found in its raw text. Syntax errors never fail the file: only a grammar that cannot be loaded or
// a parse without a tree does.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

// The same for a text, with the Swift grammar.
quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo);

// The names the front end looks up that its grammar lacks, for the language registry's check of
// every row: the front end reads the Swift grammar alone, whatever `grammar` says.
const std::vector<std::string>& unknown_names(quarn_ts::Grammar grammar);

}  // namespace quarn_parser_swift
