#pragma once
// Internals of the Rust front end, shared by its source files.
//
// entry (parse_file.cpp): the grammar's vocabulary, the MODULE node, the passes in order.
// declarations.cpp: the two passes over the top-level items, impl blocks and constants.
// calls.cpp: the call sites of a function body.
// imports.cpp: use declarations of the crate and of the parent module.
// routes.cpp: route attributes and the routes of router-building calls in the raw text.

#include <string>
#include <vector>

#include <tree_sitter/api.h>

#include "code-domain/file_parse.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_rust {

using quarn_core::NodeId;
using quarn_kit::field;
using quarn_kit::is;

// Node types and fields of the Rust grammar, looked up once by name.
struct Syntax {
  TSSymbol attribute_item, boolean_literal, call_expression, const_item, declaration_list, enum_item,
      field_expression, float_literal, function_item, identifier, impl_item, integer_literal, mod_item,
      reference_type, scoped_identifier, static_item, string_literal, struct_item, trait_item, use_declaration;
  TSFieldId body, field_name, function, name, path, trait, type, value;
  std::vector<std::string> unknown;  // the names above that the grammar lacks: none

  static const Syntax& get();
};

struct RustFile : quarn_kit::File {
  explicit RustFile(const quarn_kit::FileInput& input) : File(input) {}

  const Syntax& syn = Syntax::get();
};

// ---- declarations.cpp ----

// Both passes over the items of the file and of its inline mod blocks; route attributes are handed to
// attribute_route.
void walk_items(RustFile& f, TSNode root);

// ---- calls.cpp ----

// The call sites of a function or method body.
void collect_calls_in(RustFile& f, TSNode body, NodeId caller);

// ---- imports.cpp ----

void collect_use(RustFile& f, TSNode declaration);

// ---- routes.cpp ----

// A route attribute such as #[get("/users")] on an item: a Strong route handled by the file.
void attribute_route(RustFile& f, TSNode attribute);
// The routes of router-building calls anywhere in the text: .route(...), .at(...) and
// Router::with_path(...).
void scan_text_routes(RustFile& f);

}  // namespace quarn_parser_rust
