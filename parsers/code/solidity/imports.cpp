// Import directives: the imported path, as the file names it.

#include <string>

#include "core/text.h"
#include "parsers/code/solidity/front_end.h"

namespace quarn_parser_solidity {

// The source string names the path in every form (import "p"; import {A} from "p"; import * as X
// from "p"; import "p" as X); double quotes come off, single quotes stay.
void record_import(SolidityFile& f, TSNode directive) {
  const TSNode source = field(directive, f.syn.source);
  if (quarn_ts::is_null(source)) return;
  f.add_module_import(std::string(quarn_core::trim_chars(f.text(source), "\"")));
}

}  // namespace quarn_parser_solidity
