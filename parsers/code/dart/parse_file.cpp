/*
 * Turns Dart source into a file's nodes and edges: grammar names are resolved to numeric ids, the
 * source is parsed, and the tree walk and the raw-text route scan then run in that order over one
 * DartFile. The ids sit in a single process-wide Syntax that each DartFile refers to.
 */
#include "parsers/code/dart/parse_file.h"

#include "parsers/code/dart/front_end.h"

namespace quarn_parser_dart {

namespace {

Syntax look_up(quarn_ts::Grammar grammar) {
  quarn_kit::Vocabulary v(grammar);
  Syntax s;
  s.annotation = v.symbol("annotation");
  s.class_body = v.symbol("class_body");
  s.class_definition = v.symbol("class_definition");
  s.comment = v.symbol("comment");
  s.const_builtin = v.symbol("const_builtin");
  s.decimal_floating_point_literal = v.symbol("decimal_floating_point_literal");
  s.decimal_integer_literal = v.symbol("decimal_integer_literal");
  s.documentation_comment = v.symbol("documentation_comment");
  s.enum_declaration = v.symbol("enum_declaration");
  // `false` and `true` are reserved words in C++, so these two fields carry a suffix that the
  // grammar's names lack.
  s.false_literal = v.symbol("false");
  s.final_builtin = v.symbol("final_builtin");
  s.function_body = v.symbol("function_body");
  s.function_expression = v.symbol("function_expression");
  s.function_signature = v.symbol("function_signature");
  s.function_type = v.symbol("function_type");
  s.hex_integer_literal = v.symbol("hex_integer_literal");
  s.identifier = v.symbol("identifier");
  s.import_or_export = v.symbol("import_or_export");
  s.method_signature = v.symbol("method_signature");
  s.mixins = v.symbol("mixins");
  s.null_literal = v.symbol("null_literal");
  s.selector = v.symbol("selector");
  s.static_final_declaration = v.symbol("static_final_declaration");
  s.static_final_declaration_list = v.symbol("static_final_declaration_list");
  s.string_literal = v.symbol("string_literal");
  s.template_substitution = v.symbol("template_substitution");
  s.true_literal = v.symbol("true");
  s.type_identifier = v.symbol("type_identifier");
  s.close_brace = v.keyword("}");
  s.enum_keyword = v.keyword("enum");
  s.late_keyword = v.keyword("late");
  s.open_brace = v.keyword("{");
  s.body = v.field("body");
  s.interfaces = v.field("interfaces");
  s.name = v.field("name");
  s.superclass = v.field("superclass");
  // Read last, since a lookup made after this copy could not be reported through `unknown`.
  s.unknown = v.unknown();
  return s;
}

}  // namespace

const Syntax& Syntax::get() {
  // The first call does the lookup, and concurrent first calls wait for it. Later calls return the
  // same object, so the reference held by a DartFile stays valid.
  static const Syntax syntax = look_up(quarn_ts::Grammar::Dart);
  return syntax;
}

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  return quarn_kit::parse_with<DartFile>(input, [](DartFile& f, TSNode root) {
    visit_top(f, root);
    scan_routes(f);
  });
}

quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo) {
  // The braces form one FileInput, which selects the overload above; its fourth member is left
  // value-initialized.
  return parse_file({source, rel_path, module_qname, {}, repo, quarn_ts::Grammar::Dart});
}

// The argument is ignored, as this front end looks up one grammar only.
const std::vector<std::string>& unknown_names(quarn_ts::Grammar) { return Syntax::get().unknown; }

}  // namespace quarn_parser_dart
