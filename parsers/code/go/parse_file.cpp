/*
 * Drives the parse of one Go file: a first pass over the top-level declarations registers struct
 * and interface types, and a second handles variables, constants, imports, functions and methods
 * in source order. Both passes write into one GoFile, and the second relies on the type ids the
 * first has stored there. The node types and fields they compare against are resolved once and
 * shared by later parses. The literal and argument readers defined here serve the collectors that
 * run over each body.
 */
#include "parsers/code/go/parse_file.h"

#include <utility>

#include "parsers/code/common/scan/quotes.h"
#include "parsers/code/go/front_end.h"

namespace quarn_parser_go {

namespace {

Syntax look_up(quarn_ts::Grammar grammar) {
  quarn_kit::Vocabulary v(grammar);
  // The symbol and field members have no initial value, so a member added to Syntax needs its own
  // lookup below; without one, comparisons would read an indeterminate number.
  Syntax s;
  s.call_expression = v.symbol("call_expression");
  s.comment = v.symbol("comment");
  s.const_declaration = v.symbol("const_declaration");
  s.const_spec = v.symbol("const_spec");
  s.func_literal = v.symbol("func_literal");
  s.function_declaration = v.symbol("function_declaration");
  s.generic_type = v.symbol("generic_type");
  s.identifier = v.symbol("identifier");
  s.import_declaration = v.symbol("import_declaration");
  s.import_spec = v.symbol("import_spec");
  s.import_spec_list = v.symbol("import_spec_list");
  s.interface_type = v.symbol("interface_type");
  s.interpreted_string_literal = v.symbol("interpreted_string_literal");
  s.method_declaration = v.symbol("method_declaration");
  s.parameter_declaration = v.symbol("parameter_declaration");
  s.pointer_type = v.symbol("pointer_type");
  s.qualified_type = v.symbol("qualified_type");
  s.raw_string_literal = v.symbol("raw_string_literal");
  s.selector_expression = v.symbol("selector_expression");
  s.short_var_declaration = v.symbol("short_var_declaration");
  s.struct_type = v.symbol("struct_type");
  s.type_declaration = v.symbol("type_declaration");
  s.type_spec = v.symbol("type_spec");
  s.var_declaration = v.symbol("var_declaration");
  s.var_spec = v.symbol("var_spec");
  s.var_spec_list = v.symbol("var_spec_list");
  s.nil = v.symbol("nil");
  // The members carry an underscore because true and false are C++ keywords; the grammar's names
  // have none.
  s.true_ = v.symbol("true");
  s.false_ = v.symbol("false");
  s.iota = v.symbol("iota");
  s.int_literal = v.symbol("int_literal");
  s.float_literal = v.symbol("float_literal");
  s.imaginary_literal = v.symbol("imaginary_literal");
  s.rune_literal = v.symbol("rune_literal");
  s.arguments = v.field("arguments");
  s.body = v.field("body");
  s.field = v.field("field");
  s.function = v.field("function");
  s.left = v.field("left");
  s.name = v.field("name");
  s.operand = v.field("operand");
  s.path = v.field("path");
  s.receiver = v.field("receiver");
  s.right = v.field("right");
  s.type = v.field("type");
  s.value = v.field("value");
  // Taken last, because the list is complete only when every lookup above has been made.
  s.unknown = v.unknown();
  return s;
}

}  // namespace

const Syntax& Syntax::get() {
  // Initialization of a local static runs once even when several threads arrive together, and the
  // object is const afterwards, so each GoFile can hold a plain reference to it.
  static const Syntax syntax = look_up(quarn_ts::Grammar::Go);
  return syntax;
}

// The two literal kinds differ in their delimiter, so each is stripped of its own. Callers use the
// empty result as the test for "not a literal": an identifier or "a" + b gives none.
std::optional<std::string_view> string_literal_text(const GoFile& f, TSNode node) {
  if (is(node, f.syn.interpreted_string_literal)) return quarn_scan::between_quotes(f.text(node), "\"");
  if (is(node, f.syn.raw_string_literal)) return quarn_scan::between_quotes(f.text(node), "`");
  return std::nullopt;
}

std::span<const TSNode> ArgumentReader::read(const GoFile& f, TSNode call) {
  // Clearing keeps the vector's capacity for the next call but overwrites what an earlier span
  // points to. Code that needs a second call's arguments while still using the first's must have a
  // reader of its own, as RouteWalk does.
  args_.clear();
  const TSNode list = field(call, f.syn.arguments);
  if (quarn_ts::is_null(list) || ts_node_named_child_count(list) == 0) return args_;
  cursor_.reset(list);
  if (!cursor_.goto_first_child()) return args_;
  do {
    const TSNode child = cursor_.node();
    if (ts_node_is_named(child) && !is(child, f.syn.comment)) args_.push_back(child);
  } while (cursor_.goto_next_sibling());
  return args_;
}

namespace {

// Types first, so that a method finds its receiver's type wherever in the file that is declared.
void define_all_types(GoFile& f, TSNode root) {
  // Only direct children of the root are visited, so types declared inside a function body are not
  // registered.
  for (TSNode declaration : quarn_ts::named_children(root)) {
    if (is(declaration, f.syn.type_declaration)) define_types(f, root, declaration);
  }
}

void walk_declarations(GoFile& f, TSNode root) {
  const Syntax& syn = f.syn;
  // Type declarations are passed over here because the first pass has defined them; handling them
  // again would define their nodes twice. Other children, such as the package clause and comments,
  // match no branch.
  for (TSNode declaration : quarn_ts::named_children(root)) {
    const TSSymbol type = ts_node_symbol(declaration);
    if (type == syn.var_declaration || type == syn.const_declaration) {
      define_state_vars(f, root, declaration);
    } else if (type == syn.import_declaration) {
      record_imports(f, declaration);
    } else if (type == syn.function_declaration) {
      define_function(f, root, declaration);
    } else if (type == syn.method_declaration) {
      define_method(f, root, declaration);
    }
  }
}

}  // namespace

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  return quarn_kit::parse_with<GoFile>(input, [](GoFile& f, TSNode root) {
    // The order matters: define_method looks its receiver up in type_ids and falls back to the
    // module as container when the type is not there yet.
    define_all_types(f, root);
    walk_declarations(f, root);
  });
}

quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  std::string_view go_prefix, quarn_core::RepoId repo) {
  // The fields are filled by position, and the first four are all string views, so a swapped pair
  // would still compile.
  return parse_file({source, rel_path, module_qname, go_prefix, repo, quarn_ts::Grammar::Go});
}

// The grammar argument is ignored, since this front end has a single vocabulary. The reference
// stays valid because that vocabulary is a static.
const std::vector<std::string>& unknown_names(quarn_ts::Grammar) { return Syntax::get().unknown; }

}  // namespace quarn_parser_go
