/*
 * Drives the parse of one Java file, from the syntax tree root down to the parts that record what
 * they find. The kit hands a JavaFile and the root to a callback, which sends each top-level type
 * and import to its own collector and then scans the raw text for routes. The collectors report
 * through that one JavaFile, so it carries the results from step to step. Node types are compared
 * as integers from a single Syntax table, which must be filled before the first comparison.
 */
#include "parsers/code/java/parse_file.h"

#include <utility>

#include "parsers/code/common/node.h"
#include "parsers/code/java/front_end.h"

namespace quarn_parser_java {

// The function-local static is built on the first call, once even when threads race for it, and is
// never changed afterwards. Each JavaFile keeps a reference to it, so it has to outlive them all.
const Syntax& Syntax::get() {
  static const Syntax syntax = [] {
    quarn_kit::Vocabulary v(quarn_ts::Grammar::Java);
    Syntax s;
    s.argument_list = v.symbol("argument_list");
    s.binary_expression = v.symbol("binary_expression");
    s.binary_integer_literal = v.symbol("binary_integer_literal");
    s.block_comment = v.symbol("block_comment");
    s.character_literal = v.symbol("character_literal");
    s.class_declaration = v.symbol("class_declaration");
    s.constructor_declaration = v.symbol("constructor_declaration");
    s.decimal_floating_point_literal = v.symbol("decimal_floating_point_literal");
    s.decimal_integer_literal = v.symbol("decimal_integer_literal");
    s.enum_body_declarations = v.symbol("enum_body_declarations");
    s.enum_declaration = v.symbol("enum_declaration");
    s.extends_interfaces = v.symbol("extends_interfaces");
    // The grammar calls the boolean nodes plainly "false" and "true", without the suffix that
    // "null_literal" has.
    s.false_literal = v.symbol("false");
    s.field_declaration = v.symbol("field_declaration");
    s.formal_parameter = v.symbol("formal_parameter");
    s.generic_type = v.symbol("generic_type");
    s.hex_floating_point_literal = v.symbol("hex_floating_point_literal");
    s.hex_integer_literal = v.symbol("hex_integer_literal");
    s.identifier = v.symbol("identifier");
    s.import_declaration = v.symbol("import_declaration");
    s.interface_declaration = v.symbol("interface_declaration");
    s.lambda_expression = v.symbol("lambda_expression");
    s.line_comment = v.symbol("line_comment");
    s.method_declaration = v.symbol("method_declaration");
    s.method_invocation = v.symbol("method_invocation");
    s.modifiers = v.symbol("modifiers");
    s.null_literal = v.symbol("null_literal");
    s.octal_integer_literal = v.symbol("octal_integer_literal");
    s.record_declaration = v.symbol("record_declaration");
    s.scoped_type_identifier = v.symbol("scoped_type_identifier");
    s.string_literal = v.symbol("string_literal");
    s.super_interfaces = v.symbol("super_interfaces");
    s.superclass = v.symbol("superclass");
    s.true_literal = v.symbol("true");
    s.type_arguments = v.symbol("type_arguments");
    s.type_identifier = v.symbol("type_identifier");
    s.arguments = v.field("arguments");
    s.body = v.field("body");
    s.declarator = v.field("declarator");
    s.interfaces = v.field("interfaces");
    s.name = v.field("name");
    s.object = v.field("object");
    s.parameters = v.field("parameters");
    // "superclass" is both a node type and a field name in the grammar; the two ids have different
    // types and are not interchangeable, hence the separate member.
    s.superclass_field = v.field("superclass");
    s.type = v.field("type");
    s.value = v.field("value");
    // Taken after the last lookup, so that a name missing from any of them can be listed.
    s.unknown = v.unknown();
    return s;
  }();
  return syntax;
}

// Decides for top-level declarations and for members alike. A kind added here also needs a look at
// type_kind, which files whatever is neither interface nor enum, records included, as CLASS.
bool Syntax::is_type_declaration(TSNode node) const {
  return is(node, class_declaration) || is(node, record_declaration) || is(node, interface_declaration) ||
         is(node, enum_declaration);
}

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  return quarn_kit::parse_with<JavaFile>(input, [](JavaFile& f, TSNode root) {
    // Only declarations directly at the top level are looked at; anything else there (the package,
    // annotation types, what error recovery could not place) is passed over.
    for (TSNode top : quarn_ts::named_children(root)) {
      // With a package line, two imports and a class, the package matches neither branch,
      // collect_import runs twice and visit_top_level_type once; nested types are reached from
      // inside that one visit.
      if (f.syn.is_type_declaration(top)) {
        visit_top_level_type(f, top, root);
      } else if (is(top, f.syn.import_declaration)) {
        collect_import(f, top);
      }
    }
    // Works on the text rather than the tree, so it runs once per file, outside the loop.
    scan_raw_routes(f);
  });
}

// The braces fill FileInput by position, so the order here must follow its members. The grammar is
// Java whatever the extension of rel_path.
quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo) {
  return parse_file({source, rel_path, module_qname, {}, repo, quarn_ts::Grammar::Java});
}

const std::vector<std::string>& unknown_names(quarn_ts::Grammar) { return Syntax::get().unknown; }

}  // namespace quarn_parser_java
