#pragma once
// The Clojure front end: one .clj, .cljs or .cljc file to one per-file parse result.

#include <string>
#include <string_view>
#include <vector>

#include "core/ids.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_clojure {

// Parses the input's text and records its top-level definitions (functions and other defs, records
// and types, protocols with their methods), the call sites of function definitions, the namespaces
// its ns and require forms load, and the routes of route forms and route vectors found in the text.
// Syntax errors never fail the file: only a grammar that cannot be loaded or a parse without a tree
// does.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input);

// The same for a text, with the Clojure grammar.
quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo);

// The names the front end looks up that its grammar lacks, for the language registry's check of
// every row: the front end reads the Clojure grammar alone, whatever `grammar` says.
const std::vector<std::string>& unknown_names(quarn_ts::Grammar grammar);

}  // namespace quarn_parser_clojure
