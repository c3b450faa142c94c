/*
 * Turns one Rust source file into a parse result by handing the shared kit a callback that walks
 * the syntax tree's items and then scans the raw text for routes. The grammar's symbols and fields
 * are looked up once, on first use, and the names that lookup missed are kept beside them for
 * unknown_names to return.
 */
#include "parsers/code/rust/parse_file.h"

#include "parsers/code/rust/front_end.h"

namespace quarn_parser_rust {

const Syntax& Syntax::get() {
  // A function-local static is initialised once even when several threads call get() first at the
  // same time; later calls return the same object.
  static const Syntax syntax = [] {
    quarn_kit::Vocabulary v(quarn_ts::Grammar::Rust);
    Syntax s{
        .attribute_item = v.symbol("attribute_item"),
        .boolean_literal = v.symbol("boolean_literal"),
        .call_expression = v.symbol("call_expression"),
        .const_item = v.symbol("const_item"),
        .declaration_list = v.symbol("declaration_list"),
        .enum_item = v.symbol("enum_item"),
        .field_expression = v.symbol("field_expression"),
        .float_literal = v.symbol("float_literal"),
        .function_item = v.symbol("function_item"),
        .identifier = v.symbol("identifier"),
        .impl_item = v.symbol("impl_item"),
        .integer_literal = v.symbol("integer_literal"),
        .mod_item = v.symbol("mod_item"),
        .reference_type = v.symbol("reference_type"),
        .scoped_identifier = v.symbol("scoped_identifier"),
        .static_item = v.symbol("static_item"),
        .string_literal = v.symbol("string_literal"),
        .struct_item = v.symbol("struct_item"),
        .trait_item = v.symbol("trait_item"),
        .use_declaration = v.symbol("use_declaration"),
        .body = v.field("body"),
        .field_name = v.field("field"),
        .function = v.field("function"),
        .name = v.field("name"),
        .path = v.field("path"),
        .trait = v.field("trait"),
        .type = v.field("type"),
        .value = v.field("value"),
    };
    // Read after the lookups above, so that it covers all of them.
    s.unknown = v.unknown();
    return s;
  }();
  return syntax;
}

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  // The order shows in the result: nodes of attribute routes come before those the text scans add.
  return quarn_kit::parse_with<RustFile>(input, [](RustFile& f, TSNode root) {
    walk_items(f, root);
    scan_text_routes(f);
  });
}

const std::vector<std::string>& unknown_names(quarn_ts::Grammar) { return Syntax::get().unknown; }

}  // namespace quarn_parser_rust
