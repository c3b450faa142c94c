#pragma once
// Internals of the C# front end, shared by its source files.
//
// entry (parse_file.cpp): the grammar's vocabulary, the MODULE node, the declaration walk.
// declarations.cpp: that walk; namespaces, types, members, constants, base lists and injection.
// calls.cpp: the call sites of a method body.
// imports.cpp: using directives.
// routes.cpp: routes found in the text of a declaration.
// rereading.cpp: a second parse of a file whose preprocessor directives broke its declarations.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "code-domain/file_parse.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_csharp {

using quarn_core::NodeId;
using quarn_kit::field;
using quarn_kit::is;

// Node types and fields of the C# grammar, looked up once by name.
struct Syntax {
  TSSymbol anonymous_method_expression, argument_list, base_list, boolean_literal, character_literal,
      class_declaration, constructor_declaration, declaration_list, enum_declaration, enum_member_declaration_list,
      field_declaration,
      file_scoped_namespace_declaration, identifier, integer_literal, interface_declaration, invocation_expression,
      lambda_expression, local_function_statement, member_access_expression, method_declaration,
      namespace_declaration, null_literal, parameter, predefined_type, preproc_elif, preproc_else, preproc_if,
      raw_string_literal, real_literal, record_declaration, string_literal, struct_declaration, using_directive,
      variable_declaration, variable_declarator, verbatim_string_literal;
  TSFieldId body, expression, function, name, parameters, type;
  std::vector<std::string> unknown;  // the names above that the grammar lacks: none

  static const Syntax& get();
};

struct CsFile : quarn_kit::File {
  explicit CsFile(const quarn_kit::FileInput& input) : File(input) {}

  const Syntax& syn = Syntax::get();
};

// ---- rereading.cpp ----

// The tree of the file's text with its preprocessor directives blanked (every branch kept, else the
// first branch of each conditional alone), when the file's own tree holds an error and that text
// parses without one; none otherwise.
std::optional<quarn_ts::Tree> reread_declarations(const CsFile& f, TSNode root);

// ---- declarations.cpp ----

// Namespaces, types and their members, from the file's top level down.
void walk_declarations(CsFile& f, TSNode root);

// ---- calls.cpp ----

// The call sites of a method body, the method as caller.
void collect_calls(CsFile& f, TSNode body, NodeId method);

// ---- imports.cpp ----

// The import of a using directive standing in the scope `from_module`; none for an alias.
void collect_using(CsFile& f, TSNode directive, std::string_view from_module);

// ---- routes.cpp ----

// The routes in the whole text of a declaration (attributes, signature, body and, for a type, its
// members), each handled by `handler`.
void check_route_attrs(CsFile& f, TSNode declaration, NodeId handler);

}  // namespace quarn_parser_csharp
