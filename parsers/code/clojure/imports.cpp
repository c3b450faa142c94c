// Imports: the namespaces an ns form's :require and :use clauses and top-level require forms load,
// each by its name as written. Quoted names ((require 'app.util)) and prefix lists are not read.

#include <string>

#include "parsers/code/clojure/front_end.h"

namespace quarn_parser_clojure {

void collect_ns(ClojureFile& f, TSNode ns_form) {
  for (TSNode clause : quarn_ts::named_children(ns_form)) {
    if (!is(clause, f.syn.list_lit)) continue;
    for (TSNode child : quarn_ts::named_children(clause)) {
      if (!is(child, f.syn.kwd_lit)) continue;
      const std::string_view keyword = f.text(child);
      if (keyword == ":require" || keyword == ":use") collect_require(f, clause);
      break;
    }
  }
}

void collect_require(ClojureFile& f, TSNode list) {
  for (TSNode child : quarn_ts::named_children(list)) {
    if (is(child, f.syn.vec_lit)) {
      for (TSNode element : quarn_ts::named_children(child)) {
        if (!is(element, f.syn.sym_lit)) continue;
        const std::string_view name = symbol_text(f, element);
        if (!name.empty()) f.add_module_import(std::string(name));
        break;
      }
    } else if (is(child, f.syn.sym_lit)) {
      const std::string_view name = symbol_text(f, child);
      if (!name.empty() && name != "require") f.add_module_import(std::string(name));
    }
  }
}

}  // namespace quarn_parser_clojure
