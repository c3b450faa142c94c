#pragma once
// The C# front end: one .cs file to one per-file parse result.

#include <string>
#include <vector>

#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_csharp {

// Records the file's namespaces, types (nested to any depth), methods and constructors, constant-like
// fields, using directives, the call sites of method bodies, base-type and constructor-injection
// references, and the routes of route attributes and minimal-API registrations. Only a grammar that
// cannot be loaded or a parse without a tree fails.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

// The names the front end looks up that its grammar lacks, for the language registry's check of
// every row: the front end reads the C# grammar alone, whatever `grammar` says.
const std::vector<std::string>& unknown_names(quarn_ts::Grammar grammar);

}  // namespace quarn_parser_csharp
