/*
 * Turns one source text into one per-file result. An entry settles the dialect and gets a tree,
 * and walk_tree then fills a TsFile from it: the module first, then the top-level statements, then
 * the steps that need the whole file. The node type and field numbers come from two tables, one
 * per dialect, built on first use and shared by later files, so the dialect that parses a text
 * must also be the one whose table reads its tree. The React and Angular entries forward to the
 * TypeScript one, while the Vue entry cuts out a script block and calls walk_tree itself.
 */
#include "parsers/code/typescript/parse_file.h"

#include <optional>
#include <string_view>
#include <utility>

#include "parsers/code/common/node.h"
#include "parsers/code/common/parser.h"
#include "parsers/code/typescript/front_end.h"

namespace quarn_parser_typescript {

namespace {

using quarn_ts::Grammar;

// Fills the table for one dialect by hand. A member added to Syntax needs its own line here:
// `Syntax s` does not zero the numeric members, so a forgotten one would hold an indeterminate
// number and match nodes at random.
Syntax look_up(Grammar dialect) {
  quarn_kit::Vocabulary v(dialect);
  Syntax s;
  s.abstract_class_declaration = v.symbol("abstract_class_declaration");
  s.arrow_function = v.symbol("arrow_function");
  s.call_expression = v.symbol("call_expression");
  s.class_declaration = v.symbol("class_declaration");
  // The grammar's node type for a class expression is plain "class", without the "_expression" of
  // the member's name.
  s.class_expression = v.symbol("class");
  s.class_heritage = v.symbol("class_heritage");
  s.comment = v.symbol("comment");
  // The `const` token is an anonymous node of the grammar, not a named one, hence the separate
  // lookup.
  s.const_keyword = v.keyword("const");
  s.decorator = v.symbol("decorator");
  s.export_statement = v.symbol("export_statement");
  s.expression_statement = v.symbol("expression_statement");
  s.extends_clause = v.symbol("extends_clause");
  s.false_ = v.symbol("false");
  s.function_declaration = v.symbol("function_declaration");
  s.function_expression = v.symbol("function_expression");
  s.generator_function_declaration = v.symbol("generator_function_declaration");
  s.generic_type = v.symbol("generic_type");
  s.identifier = v.symbol("identifier");
  s.implements_clause = v.symbol("implements_clause");
  s.import_clause = v.symbol("import_clause");
  s.import_specifier = v.symbol("import_specifier");
  s.import_statement = v.symbol("import_statement");
  s.interface_declaration = v.symbol("interface_declaration");
  s.lexical_declaration = v.symbol("lexical_declaration");
  s.member_expression = v.symbol("member_expression");
  s.method_definition = v.symbol("method_definition");
  s.named_imports = v.symbol("named_imports");
  s.namespace_import = v.symbol("namespace_import");
  s.number = v.symbol("number");
  s.object = v.symbol("object");
  s.optional_parameter = v.symbol("optional_parameter");
  s.pair = v.symbol("pair");
  s.predefined_type = v.symbol("predefined_type");
  s.property_identifier = v.symbol("property_identifier");
  s.required_parameter = v.symbol("required_parameter");
  s.string = v.symbol("string");
  s.string_fragment = v.symbol("string_fragment");
  s.template_string = v.symbol("template_string");
  s.template_substitution = v.symbol("template_substitution");
  s.this_ = v.symbol("this");
  s.true_ = v.symbol("true");
  s.variable_declaration = v.symbol("variable_declaration");
  s.variable_declarator = v.symbol("variable_declarator");
  s.alias = v.field("alias");
  s.arguments_field = v.field("arguments");
  s.body = v.field("body");
  s.declaration = v.field("declaration");
  s.function = v.field("function");
  s.key = v.field("key");
  s.kind = v.field("kind");
  s.name = v.field("name");
  s.object_field = v.field("object");
  s.parameters = v.field("parameters");
  s.property = v.field("property");
  s.source = v.field("source");
  s.type = v.field("type");
  s.value = v.field("value");
  // Taken after the last lookup so that the list can cover the names of both groups, symbols and
  // fields.
  s.unknown = v.unknown();
  return s;
}

// Folds the grammar to the two values that have a table: Tsx stays, and anything else becomes
// TypeScript.
Grammar dialect_of(Grammar grammar) { return grammar == Grammar::Tsx ? Grammar::Tsx : Grammar::TypeScript; }

// The input with a dialect this front end reads.
quarn_kit::FileInput with_dialect(const quarn_kit::FileInput& input) {
  quarn_kit::FileInput in = input;
  in.grammar = dialect_of(input.grammar);
  return in;
}

// The walk over one parsed tree: the MODULE node, each top-level statement, then what needs the
// whole file (in-file call resolution, the client endpoints whose receivers must be imported).
// A file read whole may be read again where error recovery broke its declarations; a Vue script
// block, parsed as a range of its file, is not.
quarn_kit::EntryResult walk_tree(const quarn_kit::FileInput& input,
                                 quarn_core::Result<quarn_ts::Tree, quarn_ts::ParseError> tree, bool whole_file) {
  // A syntax error does not end here, since the parser still gives a tree for it; only a failed
  // parse leaves early, before any record is made.
  if (!tree) return quarn_core::Err(std::move(tree.error()));
  TsFile f(input);
  // Kept in a local of this scope because `root` may point into this tree, and a node is valid
  // only as long as its tree lives.
  const std::optional<quarn_ts::Tree> recovered =
      whole_file ? reread_declarations(input, tree->root()) : std::nullopt;
  const TSNode root = recovered ? recovered->root() : tree->root();
  // The module goes in before the statements, so it is the first node of the result and the parent
  // is there for what the walk adds.
  f.add_module(root);
  for (TSNode top : quarn_ts::named_children(root)) visit_top(f, top, root, TSNode{});
  quarn_kit::note_comments(input, root);
  // Must follow the whole loop: a call may name a function declared further down, which is known
  // only once the last statement has been visited.
  f.calls.resolve_into(f);
  // Runs after the loop for the imports' sake, as an import may stand below the call that uses its
  // name.
  push_endpoints(f);
  return std::move(f).finish();
}

}  // namespace

// The first call builds both tables, whichever dialect it asks for, and the language makes that
// initialization safe across threads. The tables live until the program ends, so the references
// kept in TsFile and returned by unknown_names stay valid.
const Syntax& Syntax::get(Grammar dialect) {
  static const Syntax typescript = look_up(Grammar::TypeScript);
  static const Syntax tsx = look_up(Grammar::Tsx);
  return dialect_of(dialect) == Grammar::Tsx ? tsx : typescript;
}

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  const quarn_kit::FileInput in = with_dialect(input);
  return walk_tree(in, quarn_kit::parse_tree(in), true);
}

const std::vector<std::string>& unknown_names(Grammar grammar) { return Syntax::get(grammar).unknown; }

}  // namespace quarn_parser_typescript

namespace quarn_parser_vue {

namespace {

// Byte offsets into the whole .vue text, `end` excluded.
struct ByteRange {
  std::size_t begin;
  std::size_t end;
};

// The content of the first script block: from the ">" that closes the first "<script" (whatever
// follows that text) to the next "</script>". None when any of the three is missing.
std::optional<ByteRange> script_block(std::string_view text) {
  // In `<script>f()</script>` the tag is found at 0 and its ">" at 7, so the range runs from 8 to
  // 11 and holds `f()`. An empty block gives a range whose two ends are equal, not none.
  const std::size_t tag = text.find("<script");
  if (tag == std::string_view::npos) return std::nullopt;
  const std::size_t close = text.find('>', tag);
  if (close == std::string_view::npos) return std::nullopt;
  const std::size_t end = text.find("</script>", close + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return ByteRange{close + 1, end};
}

}  // namespace

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  // The script is TypeScript whatever its lang attribute says.
  quarn_kit::FileInput in = input;
  in.grammar = quarn_ts::Grammar::TypeScript;
  const std::optional<ByteRange> script = script_block(in.source);
  if (!script) return quarn_parser_typescript::parse_file(in);
  // The source stays the whole file and only the range is parsed, which keeps offsets and rows
  // those of the .vue file. The last argument must be false: reread_declarations parses the
  // input's full source, so it would read the template's markup as code.
  return quarn_parser_typescript::walk_tree(
      in, quarn_ts::parse_range(in.grammar, in.source, script->begin, script->end), false);
}

}  // namespace quarn_parser_vue

namespace quarn_parser_react {

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) { return quarn_parser_typescript::parse_file(input); }

}  // namespace quarn_parser_react

namespace quarn_parser_angular {

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) { return quarn_parser_typescript::parse_file(input); }

}  // namespace quarn_parser_angular
