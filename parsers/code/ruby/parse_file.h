#pragma once
// The Ruby front end: one .rb file to one per-file parse result.

#include <string>
#include <vector>

#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_ruby {

// Records the file's classes, modules, methods, requires, call sites, the record models its methods
// query, and its routes: those of a routes file (a path ending in "routes.rb") with their
// controller actions, and verb blocks such as `get '/x' do ... end` elsewhere. Only a grammar that
// cannot be loaded or a parse without a tree fails.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

// The names the front end looks up that its grammar lacks, for the language registry's check of
// every row: the front end reads the Ruby grammar alone, whatever `grammar` says.
const std::vector<std::string>& unknown_names(quarn_ts::Grammar grammar);

}  // namespace quarn_parser_ruby
