#pragma once
// Internals of the Swift front end, shared by its source files: the syntax vocabulary it matches on,
// the per-file state beyond the front-end kit's, and the entry points of each part of the walk.
//
// entry (parse_file.cpp): the vocabulary, the MODULE node, the top-level walk, then the route scan.
// rereading.cpp: the tree of a file whose #if lines or raw names in a type's body broke its parse.
// declarations.cpp: types, their nested types and methods, and top-level functions.
// imports.cpp: import declarations.
// calls.cpp: the one walk over each function body, and the call sites it finds.
// endpoints.cpp: the URLs a function body builds from string literals, as outgoing HTTP calls.
// routes.cpp: routing calls found in the raw text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "code-domain/file_parse.h"
#include "parsers/code/common/kit/front_end.h"
#include "parsers/code/common/parser.h"

namespace quarn_parser_swift {

using quarn_core::NodeId;
using quarn_kit::field;
using quarn_kit::is;

// Node types, keywords and fields of the Swift grammar, looked up once by name so that the walks
// compare integers.
struct Syntax {
  TSSymbol assignment, call_expression, class_declaration, function_declaration, import_declaration,
      interpolated_expression, lambda_literal, line_str_text, line_string_literal, modifiers, navigation_expression,
      protocol_declaration, simple_identifier;
  TSSymbol kw_actor, kw_enum, kw_protocol, kw_struct;
  TSFieldId body, name, result, suffix, target;

  // Every name above that the grammar lacks; empty for the pinned grammar.
  std::vector<std::string> unknown;

  static const Syntax& get();
};

// The file being parsed: the kit's file (text, identities, the FileParse it records) and Swift's own sets.
struct SwiftFile : quarn_kit::File {
  explicit SwiftFile(const quarn_kit::FileInput& input) : File(input) {}

  const Syntax& syn = Syntax::get();
};

// ---- rereading.cpp ----

// When the file's tree has an error: the tree of its text with the compiler-control lines (#if,
// #else, #endif, #warning ...) blanked out and names in backticks made plain identifiers (func
// `adds two numbers`), or of that text with the branches after each #if's first blanked too. The
// first of them without error, else, when the file's tree has an error where declarations stand (a
// child of the file or of a type's body), the first without one there. None otherwise.
std::optional<quarn_ts::Tree> reread_declarations(const SwiftFile& f, TSNode root);

// ---- declarations.cpp ----

// The body of a type: its first named child whose type name ends in "_body"; null when none.
TSNode type_body(TSNode declaration);
// A class-like or protocol declaration at the file's top level, with everything nested in it.
void visit_top_level_type(SwiftFile& f, TSNode declaration, TSNode root);
// A function at the file's top level.
void visit_top_level_function(SwiftFile& f, TSNode declaration, TSNode root);

// ---- imports.cpp ----

void collect_import(SwiftFile& f, TSNode declaration);

// ---- calls.cpp ----

// The call sites and the outgoing HTTP calls of one function or method body, each with `caller`.
void walk_body(SwiftFile& f, TSNode body, NodeId caller);

// ---- endpoints.cpp ----

// The outgoing HTTP calls of one body, gathered while the body's walk passes its nodes: the method
// that an assignment to a .httpMethod property sets anywhere in the body, and the URL(...) calls
// outside nested types and local functions (closures included). finish() makes them ENDPOINT nodes
// with CALLS edges from the caller, in the walk's order.
class ClientEndpoints {
 public:
  ClientEndpoints(SwiftFile& f, NodeId caller) : f_(f), caller_(caller) {}

  // A node of the body, in the walk's order; `in_declaration`: inside a nested type or local function.
  void examine(TSNode node, bool in_declaration);
  void finish();

 private:
  SwiftFile& f_;
  NodeId caller_;
  std::optional<std::string_view> assigned_method_;  // of the first assignment the walk meets
  std::vector<TSNode> url_calls_;
};

// ---- routes.cpp ----

// Routes registered by .get(...), .post(...) ... calls anywhere in the file's text.
void scan_routes(SwiftFile& f);

}  // namespace quarn_parser_swift
