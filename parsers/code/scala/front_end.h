#pragma once
// Internals of the Scala front end, shared by its source files: the syntax vocabulary it matches on
// and the entry points of each part of the walk.
//
// entry (parse_file.cpp): the vocabulary, the MODULE node, the top-level walk, then the route scans.
// declarations.cpp: classes, objects, traits, functions and methods, and extends clauses.
// imports.cpp: package clauses and import declarations.
// calls.cpp: call sites of function bodies.
// routes.cpp: path directives and pattern-matching routes found in the raw text.

#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parsers/code/common/kit/front_end.h"
#include "parsers/code/common/kit/nested_types.h"

namespace quarn_parser_scala {

using quarn_core::NodeId;
using quarn_kit::field;
using quarn_kit::is;

// Node types and fields of the Scala grammar, looked up once by name so that the walks compare
// integers.
struct Syntax {
  TSSymbol call_expression, class_definition, field_expression, function_definition, identifier,
      import_declaration, lambda_expression, object_definition, package_clause, trait_definition;
  // Brackets, counted where error recovery leaves them unmatched.
  TSSymbol open_brace, close_brace, open_paren, close_paren, open_bracket, close_bracket;
  TSFieldId body, extend, field, function, name, value;

  // Every name above that the grammar lacks; empty for the pinned grammar.
  std::vector<std::string> unknown;

  static const Syntax& get();

  bool is_type_definition(TSNode node) const {
    return is(node, class_definition) || is(node, object_definition) || is(node, trait_definition);
  }
  // What a body, or the file, declares: the definitions the walk turns into nodes.
  bool is_member(TSNode node) const { return is_type_definition(node) || is(node, function_definition); }
};

// The file being parsed: the kit's file (text, identities, the FileParse it records) and the vocabulary.
struct ScalaFile : quarn_kit::File {
  explicit ScalaFile(const quarn_kit::FileInput& input) : File(input) {}

  const Syntax& syn = Syntax::get();
};

// How a call of a plain name is qualified: a free call in a file-level function, a call on the
// enclosing object in a member.
enum class PlainCalls { Bare, SelfMethod };

// ---- declarations.cpp ----

// The definitions directly in `body` (a type's body, or the file's root), with those error recovery
// wrapped in ERROR nodes there, in source order; `grandparent` holds the body.
std::vector<quarn_kit::Member> body_members(const ScalaFile& f, TSNode body, TSNode grandparent);
// A class, object or trait at the file's top level, with everything nested in it.
void visit_top_level_type(ScalaFile& f, const quarn_kit::Member& definition);
// A function at the file's top level.
void visit_top_level_function(ScalaFile& f, const quarn_kit::Member& definition);

// ---- imports.cpp ----

// The import of a package clause or an import declaration.
void collect_import(ScalaFile& f, TSNode clause);

// ---- calls.cpp ----

void collect_calls_in(ScalaFile& f, TSNode body, NodeId caller, PlainCalls plain);

// ---- routes.cpp ----

// Routes of path directives and of pattern matches on the request, anywhere in the file's text.
void scan_routes(ScalaFile& f);

}  // namespace quarn_parser_scala
