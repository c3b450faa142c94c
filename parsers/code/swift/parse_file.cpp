/*
 * Turns one Swift source into a parse result. The syntax tree, or a reread one when its
 * declarations broke, is walked one level deep, and each declaration goes to the visitor for its
 * kind, which records into the shared SwiftFile. A scan of the raw text for routes comes last. The
 * symbol table the walk compares against is built once and shared by every file.
 */
#include "parsers/code/swift/parse_file.h"

#include "parsers/code/common/node.h"
#include "parsers/code/swift/front_end.h"

namespace quarn_parser_swift {

const Syntax& Syntax::get() {
  static const Syntax syntax = [] {
    quarn_kit::Vocabulary v(quarn_ts::Grammar::Swift);
    Syntax s;
    s.assignment = v.symbol("assignment");
    s.call_expression = v.symbol("call_expression");
    s.class_declaration = v.symbol("class_declaration");
    s.function_declaration = v.symbol("function_declaration");
    s.import_declaration = v.symbol("import_declaration");
    s.interpolated_expression = v.symbol("interpolated_expression");
    s.lambda_literal = v.symbol("lambda_literal");
    s.line_str_text = v.symbol("line_str_text");
    s.line_string_literal = v.symbol("line_string_literal");
    s.modifiers = v.symbol("modifiers");
    s.navigation_expression = v.symbol("navigation_expression");
    s.protocol_declaration = v.symbol("protocol_declaration");
    s.simple_identifier = v.symbol("simple_identifier");
    s.kw_actor = v.keyword("actor");
    s.kw_enum = v.keyword("enum");
    s.kw_protocol = v.keyword("protocol");
    s.kw_struct = v.keyword("struct");
    s.body = v.field("body");
    s.name = v.field("name");
    s.result = v.field("result");
    s.suffix = v.field("suffix");
    s.target = v.field("target");
    // Taken after the last lookup: a name looked up below this line would be missing from the
    // list.
    s.unknown = v.unknown();
    return s;
  }();
  return syntax;
}

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  return quarn_kit::parse_with<SwiftFile>(input, [](SwiftFile& f, TSNode parsed_root) {
    const std::optional<quarn_ts::Tree> recovered = reread_declarations(f, parsed_root);
    // The root points into the tree that `recovered` owns, so `recovered` must outlive the loop.
    const TSNode root = recovered ? recovered->root() : parsed_root;
    // Only declarations directly at the top level are looked at; statements, variables, type
    // aliases and operators there are passed over.
    for (TSNode top : quarn_ts::named_children(root)) {
      // Structs, enums, actors and extensions are class_declaration nodes too; swift_type_kind
      // tells them apart by keyword.
      if (is(top, f.syn.class_declaration) || is(top, f.syn.protocol_declaration)) {
        visit_top_level_type(f, top, root);
      } else if (is(top, f.syn.function_declaration)) {
        visit_top_level_function(f, top, root);
      } else if (is(top, f.syn.import_declaration)) {
        collect_import(f, top);
      }
    }
    // Reads f's own text, not the tree, so routes inside blanked #if branches are still found.
    scan_routes(f);
  });
}

quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo) {
  return parse_file({source, rel_path, module_qname, {}, repo, quarn_ts::Grammar::Swift});
}

const std::vector<std::string>& unknown_names(quarn_ts::Grammar) { return Syntax::get().unknown; }

}  // namespace quarn_parser_swift
