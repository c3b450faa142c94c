/*
 * Turns one Clojure source text into recorded definitions, calls, imports and routes. parse_file
 * gives the kit a callback that walks the root's direct list children, then scans for routes. In
 * the walk, each list's head symbol picks the collector: ns, require or definition. Node types and
 * fields are compared through one Syntax table, built on first use and shared by every file.
 */
#include "parsers/code/clojure/parse_file.h"

#include "parsers/code/clojure/front_end.h"

namespace quarn_parser_clojure {

const Syntax& Syntax::get() {
  static const Syntax syntax = [] {
    quarn_kit::Vocabulary v(quarn_ts::Grammar::Clojure);
    Syntax s;
    s.kwd_lit = v.symbol("kwd_lit");
    s.list_lit = v.symbol("list_lit");
    s.sym_lit = v.symbol("sym_lit");
    s.vec_lit = v.symbol("vec_lit");
    s.name = v.field("name");
    s.namespace_ = v.field("namespace");
    s.value = v.field("value");
    // Read after the lookups, so that it covers all the names asked for above.
    s.unknown = v.unknown();
    return s;
  }();
  return syntax;
}

std::string_view symbol_text(const ClojureFile& f, TSNode sym) {
  // The namespace precedes the name: starting at the name would cut clojure.string/join down to
  // join.
  TSNode start = field(sym, f.syn.namespace_);
  if (quarn_ts::is_null(start)) start = field(sym, f.syn.name);
  if (quarn_ts::is_null(start)) return {};
  const std::string_view whole = f.text(sym);
  const std::size_t skip = ts_node_start_byte(start) - ts_node_start_byte(sym);
  // For ^:private foo the skip is 10, leaving foo. When the text came back empty, the skip can
  // exceed its size, and substr would throw.
  return skip <= whole.size() ? whole.substr(skip) : std::string_view();
}

std::optional<std::string_view> first_symbol(const ClojureFile& f, TSNode list) {
  // A cursor tells the list's own elements: a field lookup would also find the form inside a
  // discarded #_form.
  if (f.head_cursor) {
    f.head_cursor->reset(list);
  } else {
    f.head_cursor.emplace(list);
  }
  quarn_ts::Cursor& cursor = *f.head_cursor;
  if (!cursor.goto_first_child()) return std::nullopt;
  do {
    // In a do-while, continue still runs the loop condition, so the cursor moves on to the next
    // sibling.
    if (cursor.field_id() != f.syn.value) continue;
    const TSNode head = cursor.node();
    if (!is(head, f.syn.sym_lit)) return std::nullopt;
    return symbol_text(f, head);
  } while (cursor.goto_next_sibling());
  return std::nullopt;
}

std::optional<std::string_view> second_symbol(const ClojureFile& f, TSNode list) {
  int seen = 0;
  for (TSNode child : quarn_ts::named_children(list)) {
    // The head counts as the first symbol, and other node types leave the count alone: (defn area
    // [s]) gives area.
    if (is(child, f.syn.sym_lit) && ++seen == 2) return symbol_text(f, child);
  }
  return std::nullopt;
}

namespace {

void walk_top_level(ClojureFile& f, TSNode root) {
  for (TSNode form : quarn_ts::named_children(root)) {
    if (!is(form, f.syn.list_lit)) continue;
    const auto head = first_symbol(f, form);
    if (!head) continue;
    if (*head == "ns") {
      collect_ns(f, form);
    } else if (*head == "require") {
      // The whole form serves as the clause; collect_require passes over its head symbol by name.
      collect_require(f, form);
    } else {
      // Unrecognised heads, "" included, also land here and record nothing.
      visit_definition(f, form, root, *head);
    }
  }
}

}  // namespace

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  return quarn_kit::parse_with<ClojureFile>(input, [](ClojureFile& f, TSNode root) {
    walk_top_level(f, root);
    scan_routes(f);
  });
}

quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo) {
  return parse_file({source, rel_path, module_qname, "", repo, quarn_ts::Grammar::Clojure});
}

const std::vector<std::string>& unknown_names(quarn_ts::Grammar) { return Syntax::get().unknown; }

}  // namespace quarn_parser_clojure
