#pragma once
// Internals of the C and C++ front end, shared by its source files: the syntax vocabulary it matches
// on and the entry points of each part of the walk.
//
// entry (parse_file.cpp): the vocabulary of both grammars, the MODULE node, the walk's start.
// conditionals.cpp: conditionals whose branches leave braces open, or that recovery could not place,
// read one branch each.
// declarations.cpp: namespaces, classes, structs, enums, functions and member functions.
// imports.cpp: quoted includes.
// calls.cpp: call sites of function bodies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_c_cpp {

using quarn_core::NodeId;
using quarn_kit::field;
using quarn_kit::is;

// Node types and fields of one of the two grammars, looked up once by name so that the walks
// compare integers. The C grammar lacks the C++ constructs (classes, namespaces, lambdas, qualified
// names ...): those symbols are 0 there and match no node, so one walk serves both.
struct Syntax {
  TSSymbol attribute_declaration, attribute_specifier, attributed_declarator, call_expression, class_specifier,
      declaration, destructor_name, enum_specifier, field_expression, field_identifier, function_declarator,
      function_definition, identifier, lambda_expression, linkage_specification, ms_call_modifier, namespace_definition,
      operator_cast, operator_name, parenthesized_declarator, preproc_elif, preproc_elifdef, preproc_else, preproc_if,
      preproc_ifdef, preproc_include, qualified_identifier, reference_declarator, struct_specifier,
      template_declaration, type_qualifier;
  TSFieldId argument, body, declarator, field, function, name, path;

  // Every name above that the grammar lacks: the C grammar lacks the C++ constructs.
  std::vector<std::string> unknown;

  // The C++ grammar's for Grammar::Cpp, the C grammar's for any other.
  static const Syntax& get(quarn_ts::Grammar grammar);

  // #if, #ifdef and #ifndef blocks and their #elif and #else branches, include guards among them.
  bool is_conditional_block(TSNode node) const {
    return is(node, preproc_if) || is(node, preproc_ifdef) || is(node, preproc_elif) || is(node, preproc_elifdef) ||
           is(node, preproc_else);
  }
};

// The file being parsed: the kit's file (text, identities, the FileParse it records) and the vocabulary
// of its grammar.
struct CFile : quarn_kit::File {
  explicit CFile(const quarn_kit::FileInput& input)
      : File(input), syn(Syntax::get(input.grammar)) {}

  const Syntax& syn;
};

// ---- declarations.cpp ----

// The file's declarations, namespaces and the declarations inside them in document order.
void visit_translation_unit(CFile& f, TSNode root);
// A function's name as its declarator spells it: f, Foo::bar, ~Foo, operator==; "" when none, and
// when the declarator declares no function (error recovery turns other text into definitions).
std::string_view extract_func_name(const CFile& f, TSNode declarator);
// A name as its declaration means it, whatever its line breaks: white space beside a "::" is dropped
// and every other run of it is one blank (`Foo::\n    bar` is Foo::bar, a template's arguments broken
// over lines read as on one line), so that the identity of a definition does not hang on its layout.
std::string declared_name(std::string_view text);

// ---- conditionals.cpp ----

// The start of every conditional that error recovery could not place: one right after an error
// node, where recovery gave up on what the conditional stands in, and one left inside an error node
// whose first branch opens a constructor's initializer list (`Foo::Foo()` `#if X` `: a(1)`) or a
// class's base clause. In
// ascending order. (Other directives left inside error nodes are many more, mostly beside a macro
// the grammar cannot read: reading them once too costs a parse for few declarations.)
std::vector<std::uint32_t> misplaced_directives(const Syntax& syn, TSNode root, std::string_view source);
// The text with each preprocessor conditional that has a branch not balancing its braces or
// parentheses, or a directive listed in `misplaced`, read as a compiler reads it, one branch alone
// (the first, the next after `#if 0`): the directives' lines and the other branches turned to
// blanks, line breaks and every other byte where they were. None when the text holds no such
// conditional.
std::optional<std::string> with_conditionals_read_once(std::string_view source,
                                                       const std::vector<std::uint32_t>& misplaced);

// ---- imports.cpp ----

// The import of a quoted include, from the scope `from_module`; nothing for <...> includes.
void collect_include(CFile& f, TSNode include, std::string_view from_module);

// ---- calls.cpp ----

// The call sites of one function body, each with `caller`.
void collect_calls_in(CFile& f, TSNode body, NodeId caller);

}  // namespace quarn_parser_c_cpp
