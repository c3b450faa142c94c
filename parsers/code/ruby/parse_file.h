#pragma once
// The Ruby front end: one .rb file to one per-file parse result.

#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_ruby {

// Records the file's classes, modules, methods, requires, call sites, the record models its methods
// query, and its routes: those of a routes file (a path ending in "routes.rb") with their
// controller actions, and verb blocks such as `get '/x' do ... end` elsewhere. Only a grammar that
// cannot be loaded or a parse without a tree fails.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

}  // namespace quarn_parser_ruby
