/*
 * Looks up the C# grammar's symbols and fields, and runs the front end over one file. The kit's
 * `parse_with` hands the lambda a `CsFile` and the root of the first tree; the lambda tries a
 * second reading, then walks whichever tree it ends up with, and the results gather in the
 * `CsFile`. The vocabulary is built on first use and shared by every `CsFile` through a reference.
 */
#include "parsers/code/csharp/parse_file.h"

#include "parsers/code/csharp/front_end.h"

namespace quarn_parser_csharp {

const Syntax& Syntax::get() {
  // A function-local static is initialized once, even when several threads arrive together, and
  // lives until the program ends, so the references handed out stay valid.
  static const Syntax syntax = [] {
    quarn_kit::Vocabulary v(quarn_ts::Grammar::CSharp);
    // Designated initializers must keep the member order of `Syntax`. A member left out here still
    // compiles but holds 0, so a new name has to be added in both places.
    Syntax s{
        .anonymous_method_expression = v.symbol("anonymous_method_expression"),
        .argument_list = v.symbol("argument_list"),
        .base_list = v.symbol("base_list"),
        .boolean_literal = v.symbol("boolean_literal"),
        .character_literal = v.symbol("character_literal"),
        .class_declaration = v.symbol("class_declaration"),
        .constructor_declaration = v.symbol("constructor_declaration"),
        .declaration_list = v.symbol("declaration_list"),
        .enum_declaration = v.symbol("enum_declaration"),
        .enum_member_declaration_list = v.symbol("enum_member_declaration_list"),
        .field_declaration = v.symbol("field_declaration"),
        .file_scoped_namespace_declaration = v.symbol("file_scoped_namespace_declaration"),
        .identifier = v.symbol("identifier"),
        .integer_literal = v.symbol("integer_literal"),
        .interface_declaration = v.symbol("interface_declaration"),
        .invocation_expression = v.symbol("invocation_expression"),
        .lambda_expression = v.symbol("lambda_expression"),
        .local_function_statement = v.symbol("local_function_statement"),
        .member_access_expression = v.symbol("member_access_expression"),
        .method_declaration = v.symbol("method_declaration"),
        .namespace_declaration = v.symbol("namespace_declaration"),
        .null_literal = v.symbol("null_literal"),
        .parameter = v.symbol("parameter"),
        .predefined_type = v.symbol("predefined_type"),
        .preproc_elif = v.symbol("preproc_elif"),
        .preproc_else = v.symbol("preproc_else"),
        .preproc_if = v.symbol("preproc_if"),
        .raw_string_literal = v.symbol("raw_string_literal"),
        .real_literal = v.symbol("real_literal"),
        .record_declaration = v.symbol("record_declaration"),
        .string_literal = v.symbol("string_literal"),
        .struct_declaration = v.symbol("struct_declaration"),
        .using_directive = v.symbol("using_directive"),
        .variable_declaration = v.symbol("variable_declaration"),
        .variable_declarator = v.symbol("variable_declarator"),
        .verbatim_string_literal = v.symbol("verbatim_string_literal"),
        .body = v.field("body"),
        .expression = v.field("expression"),
        .function = v.field("function"),
        .name = v.field("name"),
        .parameters = v.field("parameters"),
        .type = v.field("type"),
    };
    // Read after the initializers above, since they make the lookups whose misses it reports.
    s.unknown = v.unknown();
    return s;
  }();
  return syntax;
}

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  return quarn_kit::parse_with<CsFile>(input, [](CsFile& f, TSNode parsed_root) {
    // Owns the second tree. A `TSNode` only points into its tree, so this must stay alive until
    // the walk returns.
    const std::optional<quarn_ts::Tree> recovered = reread_declarations(f, parsed_root);
    walk_declarations(f, recovered ? recovered->root() : parsed_root);
  });
}

const std::vector<std::string>& unknown_names(quarn_ts::Grammar) { return Syntax::get().unknown; }

}  // namespace quarn_parser_csharp
