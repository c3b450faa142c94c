#pragma once
// The TypeScript and JavaScript front end: one source file to one per-file parse result, and the
// entries of the Vue, React and Angular forms, which read their files through it.

#include <string>
#include <vector>

#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_typescript {

// Parses the input's text and records its module, top-level functions, interfaces, documented or
// substantial exported constants, classes with their methods, heritage and constructor injection,
// imports, calls and HTTP client endpoints. The input's grammar picks the dialect: the tsx one for
// files with JSX, the typescript one for all others. Syntax errors never fail the file: only a
// grammar that cannot be loaded or a parse without a tree does.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

// The names the front end looks up that the dialect of `grammar` lacks (tsx for Grammar::Tsx,
// typescript for any other), for the language registry's check of every row; the Vue, React and
// Angular entries read their files with the same vocabulary.
const std::vector<std::string>& unknown_names(quarn_ts::Grammar grammar);

}  // namespace quarn_parser_typescript

namespace quarn_parser_vue {

// A single-file component: the content of its first script block, parsed as TypeScript, with rows
// and columns counted from the start of the .vue file. A file without a complete script block is
// parsed whole.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

}  // namespace quarn_parser_vue

namespace quarn_parser_react {

// A React source file: exactly the TypeScript front end's result.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

}  // namespace quarn_parser_react

namespace quarn_parser_angular {

// An Angular source file: exactly the TypeScript front end's result.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

}  // namespace quarn_parser_angular
