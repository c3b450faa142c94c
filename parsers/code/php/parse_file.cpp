/*
 * Turns one PHP source into a per-file result. Both parse_file overloads meet in parse_with, whose
 * callback first walks the syntax tree for declarations, imports, body calls and route attributes,
 * then scans the raw text for router calls. The walk matches nodes against one table of symbols
 * and field ids, looked up by name and shared by all files.
 */
#include "parsers/code/php/parse_file.h"

#include "parsers/code/php/front_end.h"

namespace quarn_parser_php {

namespace {

Syntax look_up(quarn_ts::Grammar grammar) {
  quarn_kit::Vocabulary v(grammar);
  Syntax s;
  s.anonymous_function = v.symbol("anonymous_function");
  s.class_declaration = v.symbol("class_declaration");
  s.enum_declaration = v.symbol("enum_declaration");
  s.function_call_expression = v.symbol("function_call_expression");
  s.function_definition = v.symbol("function_definition");
  s.interface_declaration = v.symbol("interface_declaration");
  s.member_call_expression = v.symbol("member_call_expression");
  s.method_declaration = v.symbol("method_declaration");
  s.namespace_definition = v.symbol("namespace_definition");
  s.namespace_use_declaration = v.symbol("namespace_use_declaration");
  s.scoped_call_expression = v.symbol("scoped_call_expression");
  s.trait_declaration = v.symbol("trait_declaration");
  s.body = v.field("body");
  s.function = v.field("function");
  s.name = v.field("name");
  s.object = v.field("object");
  s.scope = v.field("scope");
  // Read after the last lookup: a name looked up below this line would be missing from what
  // unknown_names reports.
  s.unknown = v.unknown();
  return s;
}

}  // namespace

const Syntax& Syntax::get() {
  // Built on the first call, which C++ makes safe across threads, and kept until exit, so the
  // reference each PhpFile holds stays valid.
  static const Syntax syntax = look_up(quarn_ts::Grammar::Php);
  return syntax;
}

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  return quarn_kit::parse_with<PhpFile>(input, [](PhpFile& f, TSNode root) {
    visit_children(f, root);
    scan_router_calls(f);
  });
}

quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo) {
  return parse_file({source, rel_path, module_qname, {}, repo, quarn_ts::Grammar::Php});
}

const std::vector<std::string>& unknown_names(quarn_ts::Grammar) { return Syntax::get().unknown; }

}  // namespace quarn_parser_php
