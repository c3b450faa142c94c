#include "parsers/code/c_cpp/parse_file.h"

#include "parsers/code/c_cpp/front_end.h"

namespace quarn_parser_c_cpp {

namespace {

Syntax look_up(quarn_ts::Grammar grammar) {
  quarn_kit::Vocabulary v(grammar);
  Syntax s;
  s.attribute_declaration = v.symbol("attribute_declaration");
  s.attribute_specifier = v.symbol("attribute_specifier");
  s.attributed_declarator = v.symbol("attributed_declarator");
  s.call_expression = v.symbol("call_expression");
  s.class_specifier = v.symbol("class_specifier");
  s.declaration = v.symbol("declaration");
  s.destructor_name = v.symbol("destructor_name");
  s.enum_specifier = v.symbol("enum_specifier");
  s.field_expression = v.symbol("field_expression");
  s.field_identifier = v.symbol("field_identifier");
  s.function_declarator = v.symbol("function_declarator");
  s.function_definition = v.symbol("function_definition");
  s.identifier = v.symbol("identifier");
  s.lambda_expression = v.symbol("lambda_expression");
  s.linkage_specification = v.symbol("linkage_specification");
  s.ms_call_modifier = v.symbol("ms_call_modifier");
  s.namespace_definition = v.symbol("namespace_definition");
  s.operator_cast = v.symbol("operator_cast");
  s.operator_name = v.symbol("operator_name");
  s.parenthesized_declarator = v.symbol("parenthesized_declarator");
  s.preproc_elif = v.symbol("preproc_elif");
  s.preproc_elifdef = v.symbol("preproc_elifdef");
  s.preproc_else = v.symbol("preproc_else");
  s.preproc_if = v.symbol("preproc_if");
  s.preproc_ifdef = v.symbol("preproc_ifdef");
  s.preproc_include = v.symbol("preproc_include");
  s.qualified_identifier = v.symbol("qualified_identifier");
  s.reference_declarator = v.symbol("reference_declarator");
  s.struct_specifier = v.symbol("struct_specifier");
  s.template_declaration = v.symbol("template_declaration");
  s.type_qualifier = v.symbol("type_qualifier");
  s.argument = v.field("argument");
  s.body = v.field("body");
  s.declarator = v.field("declarator");
  s.field = v.field("field");
  s.function = v.field("function");
  s.name = v.field("name");
  s.path = v.field("path");
  s.unknown = v.unknown();
  return s;
}

}  // namespace

const Syntax& Syntax::get(quarn_ts::Grammar grammar) {
  static const Syntax c = look_up(quarn_ts::Grammar::C);
  static const Syntax cpp = look_up(quarn_ts::Grammar::Cpp);
  return grammar == quarn_ts::Grammar::Cpp ? cpp : c;
}

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  return quarn_kit::parse_with<CFile>(input, [](CFile& f, TSNode root) { visit_translation_unit(f, root); });
}

quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  bool is_cpp, quarn_core::RepoId repo) {
  return parse_file(
      {source, rel_path, module_qname, {}, repo, is_cpp ? quarn_ts::Grammar::Cpp : quarn_ts::Grammar::C});
}

const std::vector<std::string>& unknown_names(quarn_ts::Grammar grammar) { return Syntax::get(grammar).unknown; }

}  // namespace quarn_parser_c_cpp
