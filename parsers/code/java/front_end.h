#pragma once
// Internals of the Java front end, shared by its source files: the syntax vocabulary it matches on,
// the per-file state beyond the front-end kit's, and the entry points of each part of the walk.
//
// entry (parse_file.cpp): the syntax vocabulary, the MODULE node, the top-level walk.
// declarations.cpp: types, methods, constructors and constants, and the annotation tests.
// imports.cpp: import declarations.
// calls.cpp: call sites and HTTP client endpoints of method bodies.
// routes.cpp: route annotations and routing calls found in the raw text.
// references.cpp: inheritance, injection, data entities and repository access.

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "code-domain/file_parse.h"
#include "parsers/code/common/kit/front_end.h"
#include "parsers/code/common/scan/finders.h"

namespace quarn_parser_java {

using quarn_code_domain::NodeSet;
using quarn_core::Confidence;
using quarn_core::NodeId;
using quarn_kit::field;
using quarn_kit::is;

// Node types and fields of the Java grammar, looked up once by name so that the walks compare
// integers.
struct Syntax {
  TSSymbol argument_list, binary_expression, binary_integer_literal, block_comment, character_literal,
      class_declaration, constructor_declaration, decimal_floating_point_literal, decimal_integer_literal,
      enum_body_declarations, enum_declaration, extends_interfaces, false_literal, field_declaration, formal_parameter, generic_type,
      hex_floating_point_literal, hex_integer_literal, identifier, import_declaration, interface_declaration,
      lambda_expression, line_comment, method_declaration, method_invocation, modifiers, null_literal,
      octal_integer_literal, record_declaration, scoped_type_identifier, string_literal, super_interfaces, superclass,
      true_literal, type_arguments, type_identifier;
  TSFieldId arguments, body, declarator, interfaces, name, object, parameters, superclass_field, type, value;

  // Every name above that the grammar lacks; empty for the pinned grammar.
  std::vector<std::string> unknown;

  static const Syntax& get();

  bool is_comment(TSNode node) const { return is(node, line_comment) || is(node, block_comment); }
  bool is_type_declaration(TSNode node) const;
};

// The file being parsed: the kit's file (text, identities, the FileParse it records) and Java's own state.
struct JavaFile : quarn_kit::File {
  explicit JavaFile(const quarn_kit::FileInput& input) : File(input) {}

  const Syntax& syn = Syntax::get();
  // The verb each walked receiver of a uri(...) chain leads to ("" for none), by node, so that a
  // chain of n calls is walked once rather than once per call.
  std::unordered_map<const void*, std::string_view> chain_verbs;
  // Nested calls ask about ever shorter stretches of the file.
  quarn_scan::OccurrenceIndex http_method_refs = quarn_scan::OccurrenceIndex::of(source(), "HttpMethod.");
};

// ---- declarations.cpp ----

// A type declaration at the file's top level, with everything inside it.
void visit_top_level_type(JavaFile& f, TSNode decl, TSNode root);
// The text of the declaration's "modifiers" child (annotations and keywords); none without one.
std::optional<std::string_view> modifiers_text(const JavaFile& f, TSNode decl);
// Where the annotation name first occurs in `text` as a whole name: not followed by a letter, digit
// or '_' (a marker ending in '(' is whole by itself). npos when nowhere.
std::size_t find_annotation(std::string_view text, std::string_view name);
inline bool has_annotation(std::string_view text, std::string_view name) {
  return find_annotation(text, name) != std::string_view::npos;
}

// ---- imports.cpp ----

void collect_import(JavaFile& f, TSNode declaration);

// ---- calls.cpp ----

// Call sites and HTTP client endpoints of one method or constructor body.
void walk_calls(JavaFile& f, TSNode body, NodeId caller);

// ---- routes.cpp ----

// Routes named by the annotations in `text` (a method's whole declaration, or a type's annotations
// and header), each handled by `handler`.
void check_route_annotations(JavaFile& f, std::string_view text, NodeId handler);
// Routing calls anywhere in the file's text: block routes, and verb calls on a receiver.
void scan_raw_routes(JavaFile& f);

// ---- references.cpp ----

// INHERITS_FROM and IMPLEMENTS references of a type declaration.
void collect_heritage(JavaFile& f, TSNode decl, NodeId type);
// The DATA_ENTITY node of a type annotated as an entity or document.
void collect_data_entity(JavaFile& f, TSNode decl, NodeId type, std::string_view name);
// ACCESSES_DATA edges from a repository type to the entity it manages.
void collect_repository_access(JavaFile& f, TSNode decl, NodeId type);
// Whether a type's annotations make it a managed component, whose constructors are injected.
bool is_managed(const JavaFile& f, TSNode decl);
void collect_field_injection(JavaFile& f, TSNode field_decl, NodeId type);
void collect_constructor_injection(JavaFile& f, TSNode constructor, NodeId type);

}  // namespace quarn_parser_java
