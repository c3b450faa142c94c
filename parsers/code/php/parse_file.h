#pragma once
// The PHP front end: one .php file to one per-file parse result.

#include <string>
#include <string_view>
#include <vector>

#include "core/ids.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_php {

// Parses the input's text and records its module, namespaces, classes, interfaces, enums,
// functions and methods, the calls of function and method bodies, its use declarations, and the
// routes of route attributes and of router calls in its text. Syntax errors never fail the file:
// only a grammar that cannot be loaded or a parse without a tree does.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

// The same for a text, with the PHP grammar.
quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo);

// The names the front end looks up that its grammar lacks, for the language registry's check of
// every row: the front end reads the PHP grammar alone, whatever `grammar` says.
const std::vector<std::string>& unknown_names(quarn_ts::Grammar grammar);

}  // namespace quarn_parser_php
