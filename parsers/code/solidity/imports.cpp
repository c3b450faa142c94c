// Import directives: the imported path, as the file names it.

#include <string>

#include "core/text.h"
#include "parsers/code/solidity/front_end.h"

namespace quarn_parser_solidity {

namespace {

// The path of a directive the grammar could not split: its text less the keyword, the semicolon
// and the double quotes.
std::string_view directive_path(std::string_view text) {
  text = quarn_core::trim_ws(text);
  while (text.starts_with("import ")) text.remove_prefix(7);
  while (text.ends_with(';')) text.remove_suffix(1);
  return quarn_core::trim_chars(quarn_core::trim_ws(text), "\"");
}

}  // namespace

// The source string names the path in every form (import "p"; import {A} from "p"; import * as X
// from "p"); double quotes come off, single quotes stay.
void record_import(SolidityFile& f, TSNode directive) {
  const TSNode source = field(directive, f.syn.source);
  const std::string_view path = ts_node_is_null(source) ? directive_path(f.text(directive))
                                                        : quarn_core::trim_chars(f.text(source), "\"");
  f.add_module_import(std::string(path));
}

}  // namespace quarn_parser_solidity
