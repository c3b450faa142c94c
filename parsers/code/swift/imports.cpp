// Import declarations: the imported module as written (import struct Foundation.Date gives
// "struct Foundation.Date").

#include <algorithm>
#include <string>

#include "core/text.h"
#include "parsers/code/swift/front_end.h"

namespace quarn_parser_swift {

void collect_import(SwiftFile& f, TSNode declaration) {
  std::string_view text = f.text(declaration);
  // @testable import App: the attributes before the keyword are no part of the module's name.
  if (const TSNode first = ts_node_named_child(declaration, 0); is(first, f.syn.modifiers)) {
    text.remove_prefix(std::min<std::size_t>(text.size(), ts_node_end_byte(first) - ts_node_start_byte(declaration)));
  }
  text = quarn_core::without_leading(quarn_core::trim_ws(text), "import ");
  f.add_module_import(std::string(quarn_core::trim_ws(text)));
}

}  // namespace quarn_parser_swift
