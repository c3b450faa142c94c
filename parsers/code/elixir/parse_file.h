#pragma once
// The Elixir front end: one .ex or .exs file to one per-file parse result.

#include <string>
#include <string_view>
#include <vector>

#include "core/ids.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_elixir {

// Parses the input's text and records its modules (nested ones too), structs, protocols and
// functions, the call sites of function bodies, use/alias/import as imports, and the routes of
// router declarations found in the text. Syntax errors never fail the file: only a grammar that
// cannot be loaded or a parse without a tree does.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

// The same for a text, with the Elixir grammar.
quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo);

// The names the front end looks up that its grammar lacks, for the language registry's check of
// every row: the front end reads the Elixir grammar alone, whatever `grammar` says.
const std::vector<std::string>& unknown_names(quarn_ts::Grammar grammar);

}  // namespace quarn_parser_elixir
