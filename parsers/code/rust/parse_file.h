#pragma once
// The Rust front end: one .rs file to one per-file parse result.

#include <string>
#include <vector>

#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_rust {

// Records the items at the file's top level (structs, enums, traits, functions, constants and
// statics), the methods of its impl blocks hung on their type, IMPLEMENTS edges between the file's
// own types and traits, crate and super imports, the call sites of function bodies, and the routes
// of route attributes and of router-building calls anywhere in the text. Only a grammar that cannot
// be loaded or a parse without a tree fails.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

// The names the front end looks up that its grammar lacks, for the language registry's check of
// every row: the front end reads the Rust grammar alone, whatever `grammar` says.
const std::vector<std::string>& unknown_names(quarn_ts::Grammar grammar);

}  // namespace quarn_parser_rust
