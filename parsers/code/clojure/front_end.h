#pragma once
// Internals of the Clojure front end, shared by its source files: the syntax vocabulary it matches
// on, the reading of symbols and list heads, and the entry points of each part.
//
// entry (parse_file.cpp): the vocabulary, symbols, the walk over the file's top-level forms.
// declarations.cpp: definitions, records and types, protocols and their methods.
// imports.cpp: the namespaces of ns and require forms.
// calls.cpp: the call sites of a function definition.
// routes.cpp: routes found in the raw text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parsers/code/common/kit/front_end.h"
#include "parsers/code/common/node.h"

namespace quarn_parser_clojure {

using quarn_core::NodeId;
using quarn_kit::field;
using quarn_kit::is;

// Node types and fields of the Clojure grammar, looked up once by name so that the walks compare
// integers.
struct Syntax {
  TSSymbol kwd_lit, list_lit, sym_lit, vec_lit;
  TSFieldId name, namespace_, value;

  // Every name above that the grammar lacks; empty for the pinned grammar.
  std::vector<std::string> unknown;

  static const Syntax& get();
};

// The file being parsed: the kit's file and the vocabulary.
struct ClojureFile : quarn_kit::File {
  explicit ClojureFile(const quarn_kit::FileInput& input) : File(input) {}

  const Syntax& syn = Syntax::get();
  // Reused by every look at a list's head: a cursor costs an allocation to make.
  mutable std::optional<quarn_ts::Cursor> head_cursor;
};

// A symbol as written, namespace included (clojure.string/join), without the metadata before it
// (^:private, ^String); "" when not UTF-8.
std::string_view symbol_text(const ClojureFile& f, TSNode sym);
// The head of a list: its first element (comments, discarded forms and metadata aside) when that is
// a symbol. ((comp f g) x) and (:name user) have none.
std::optional<std::string_view> first_symbol(const ClojureFile& f, TSNode list);
// The name of a definition: the second symbol among the list's elements.
std::optional<std::string_view> second_symbol(const ClojureFile& f, TSNode list);

// ---- declarations.cpp ----

// A top-level def, defn, defn-, defmacro, defrecord, deftype or defprotocol form headed `head`; other
// forms make nothing.
void visit_definition(ClojureFile& f, TSNode form, TSNode root, std::string_view head);

// ---- imports.cpp ----

// The namespaces of an ns form's :require and :use clauses.
void collect_ns(ClojureFile& f, TSNode ns_form);
// The namespaces of one require clause or form: [clojure.string :as str] and clojure.set.
void collect_require(ClojureFile& f, TSNode list);

// ---- calls.cpp ----

// The call sites of a function definition's form, caller `function`.
void collect_calls(ClojureFile& f, TSNode form, NodeId function);

// ---- routes.cpp ----

// The routes of (GET "/path" ...) forms and ["/path" {:get handler}] vectors anywhere in the text.
void scan_routes(ClojureFile& f);

}  // namespace quarn_parser_clojure
