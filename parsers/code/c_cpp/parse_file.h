#pragma once
// The C and C++ front end: one .c, .h, .cc, .cpp, .cxx or .hpp file to one per-file parse result.

#include <string>
#include <string_view>
#include <vector>

#include "core/ids.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_c_cpp {

// Parses the input's text with its grammar (C++ for the C++ extensions, C otherwise) and records
// its module, namespaces, classes, structs, enums, functions, member functions defined in a class
// body, their call sites and the file's quoted includes. Both grammars go through the same walk.
// Syntax errors never fail the file: only a grammar that cannot be loaded or a parse without a tree
// does.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

// The same for a text, with the C++ grammar when `is_cpp`, else the C grammar.
quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  bool is_cpp, quarn_core::RepoId repo);

// The names the front end looks up that `grammar` lacks (the C++ grammar for Grammar::Cpp, the C
// grammar for any other), for the language registry's check of every row.
const std::vector<std::string>& unknown_names(quarn_ts::Grammar grammar);

}  // namespace quarn_parser_c_cpp
