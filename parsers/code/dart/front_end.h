#pragma once
// Internals of the Dart front end, shared by its source files: the syntax vocabulary it matches on,
// the per-file state beyond the kit's, and the entry points of each part of the work.
//
// entry (parse_file.cpp): the vocabulary, parsing, the MODULE node, the order of the parts.
// declarations.cpp: imports, enums, classes with their heritage and members, functions, constants.
// endpoints.cpp: HTTP client calls in method bodies.
// routes.cpp: server routes found in the raw text.

#include <string>
#include <string_view>
#include <unordered_map>

#include <tree_sitter/api.h>

#include "code-domain/file_parse.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_dart {

using quarn_core::NodeId;
using quarn_kit::field;
using quarn_kit::is;

// Node types and fields of the Dart grammar, looked up once by name.
struct Syntax {
  TSSymbol annotation, class_body, class_definition, comment, const_builtin, decimal_floating_point_literal,
      decimal_integer_literal, documentation_comment, enum_declaration, false_literal, final_builtin,
      function_body, function_expression, function_signature, function_type, hex_integer_literal, identifier,
      import_or_export, method_signature, mixins, null_literal, selector, static_final_declaration,
      static_final_declaration_list, string_literal, template_substitution, true_literal, type_identifier;
  TSSymbol close_brace, enum_keyword, late_keyword, open_brace;
  TSFieldId body, interfaces, name, superclass;

  // Every name above that the grammar lacks; empty for the pinned grammar.
  std::vector<std::string> unknown;

  static const Syntax& get();
};

// The first string literal of a subtree, in pre-order. Client calls nested in each other's
// arguments search subtrees that hold one another; the answer is remembered for every node of the
// searched type (`root_type`) that a search passed, so that all searches of a file together stay
// linear in its size. Searches are asked in the order of the call walk, outer calls first.
class FirstStringLiteral {
 public:
  FirstStringLiteral(TSSymbol string_literal, TSSymbol root_type)
      : string_literal_(string_literal), root_type_(root_type) {}
  // Null when the subtree holds none. `root` is of the type given at construction.
  TSNode find(TSNode root);

 private:
  TSSymbol string_literal_;
  TSSymbol root_type_;
  std::unordered_map<const void*, TSNode> known_;  // by node identity; a null answer: none inside
};

// The file being parsed: the kit's file and Dart's own per-file state.
struct DartFile : quarn_kit::File {
  explicit DartFile(const quarn_kit::FileInput& input) : File(input) {}

  const Syntax& syn = Syntax::get();
  FirstStringLiteral first_string{syn.string_literal, syn.selector};  // searched from argument selectors
};

// ---- declarations.cpp ----

// The declarations directly at file level; nothing inside a function body is visited, nor what lies
// inside a body that error recovery broke up into file-level nodes.
void visit_top(DartFile& f, TSNode root);

// ---- endpoints.cpp ----

// Whether a receiver's name denotes an HTTP client: without leading underscores and in lower case,
// it contains "dio", is "http", or ends with "client" or "api".
bool is_http_client_receiver(std::string_view name);
// The content of a string literal: its text between the quotes, each interpolation written as
// "${…}" and escape sequences left out.
std::string dart_string_path(const DartFile& f, TSNode literal);
// The HTTP client calls of a member's body (closures not entered), each an ENDPOINT node with a
// CALLS edge from `caller`.
void collect_client_endpoints(DartFile& f, TSNode body, NodeId caller);

// ---- routes.cpp ----

// Server routes registered in the file's text: GoRoute paths, then verb registrations on receivers
// that are not HTTP clients. Each method and path gives one ROUTE node per file.
void scan_routes(DartFile& f);

}  // namespace quarn_parser_dart
