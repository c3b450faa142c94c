// Package clauses and import declarations, each one import of the path as written: dots, selectors,
// braces and wildcards included.

#include <algorithm>
#include <string>

#include "core/text.h"
#include "parsers/code/scala/front_end.h"

namespace quarn_parser_scala {

void collect_import(ScalaFile& f, TSNode clause) {
  const bool package = is(clause, f.syn.package_clause);
  std::string_view text = f.text(clause);
  if (const TSNode body = field(clause, f.syn.body); package && !quarn_ts::is_null(body)) {
    // package a.b { ... } names its package before the braces, whose definitions are not read.
    text = text.substr(0, std::min<std::size_t>(text.size(), ts_node_start_byte(body) - ts_node_start_byte(clause)));
  }
  text = quarn_core::without_leading(quarn_core::trim_ws(text), package ? "package " : "import ");
  f.add_module_import(std::string(quarn_core::trim_ws(text)));
}

}  // namespace quarn_parser_scala
