/*
 * Runs the Scala walk over one parsed file and records what it finds in the ScalaFile that the kit
 * hands to the callback. Imports come first, then top-level definitions with what they nest, then
 * routes read from the raw text. All steps match nodes against one shared vocabulary, built on
 * first use.
 */
#include "parsers/code/scala/parse_file.h"

#include "parsers/code/common/node.h"
#include "parsers/code/scala/front_end.h"

namespace quarn_parser_scala {

const Syntax& Syntax::get() {
  // A function-local static is initialised once, even when several threads make the first call.
  static const Syntax syntax = [] {
    quarn_kit::Vocabulary v(quarn_ts::Grammar::Scala);
    Syntax s;
    s.call_expression = v.symbol("call_expression");
    s.class_definition = v.symbol("class_definition");
    s.field_expression = v.symbol("field_expression");
    s.function_definition = v.symbol("function_definition");
    s.identifier = v.symbol("identifier");
    s.import_declaration = v.symbol("import_declaration");
    s.lambda_expression = v.symbol("lambda_expression");
    s.object_definition = v.symbol("object_definition");
    s.package_clause = v.symbol("package_clause");
    s.trait_definition = v.symbol("trait_definition");
    s.open_brace = v.keyword("{");
    s.close_brace = v.keyword("}");
    s.open_paren = v.keyword("(");
    s.close_paren = v.keyword(")");
    s.open_bracket = v.keyword("[");
    s.close_bracket = v.keyword("]");
    s.body = v.field("body");
    s.extend = v.field("extend");
    s.function = v.field("function");
    s.name = v.field("name");
    s.value = v.field("value");
    s.field = v.field("field");
    // Read after the last lookup, so that a name missing from the grammar is listed whichever line
    // asked for it.
    s.unknown = v.unknown();
    return s;
  }();
  return syntax;
}

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  return quarn_kit::parse_with<ScalaFile>(input, [](ScalaFile& f, TSNode root) {
    // Only imports and definitions at the top level are looked at; statements and values there are
    // passed over. Imports and definitions fill lists of their own, each in source order.
    for (TSNode top : quarn_ts::named_children(root)) {
      if (is(top, f.syn.package_clause) || is(top, f.syn.import_declaration)) collect_import(f, top);
    }
    // The root has no parent, hence the null grandparent.
    for (const quarn_kit::Member& definition : body_members(f, root, TSNode{})) {
      if (f.syn.is_type_definition(definition.node)) {
        visit_top_level_type(f, definition);
      } else {
        // body_members yields only types and functions, so what is not a type here is a function.
        visit_top_level_function(f, definition);
      }
    }
    scan_routes(f);
  });
}

quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo) {
  // The braces build a FileInput, which selects the overload above rather than this one.
  return parse_file({source, rel_path, module_qname, {}, repo, quarn_ts::Grammar::Scala});
}

const std::vector<std::string>& unknown_names(quarn_ts::Grammar) { return Syntax::get().unknown; }

}  // namespace quarn_parser_scala
