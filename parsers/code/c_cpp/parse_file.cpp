#include "parsers/code/c_cpp/parse_file.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

namespace {

// The tree of the file's text with its conditionals that do not balance, and those starting at
// `misplaced`, read one branch each: every byte stands where it was, so the walk reads that tree
// over the file's text. None when the text holds no such conditional or gives no tree.
std::optional<quarn_ts::Tree> tree_with_conditionals_read_once(const quarn_kit::FileInput& input,
                                                               const std::vector<std::uint32_t>& misplaced) {
  const std::optional<std::string> text = with_conditionals_read_once(input.source, misplaced);
  if (!text) return std::nullopt;
  auto tree = quarn_ts::parse(input.grammar, *text);
  if (!tree) return std::nullopt;
  return std::move(*tree);
}

// The declarations of a file read from the best of its trees. Reading one branch of a conditional
// leaves the others' declarations out, and the branch read is a guess: a tree with conditionals
// read once is taken over the one before it when it gives more declarations, or as many and no
// error at all (the same declarations then end where their own braces do).
class BestReading {
 public:
  BestReading(const quarn_kit::FileInput& input, TSNode root) : input_(input), root_(root) {
    best_ = walk(root);
  }

  void consider(const std::optional<quarn_ts::Tree>& tree) {
    if (!tree) return;
    quarn_code_domain::FileParse other = walk(tree->root());
    const bool clean = !ts_node_has_error(tree->root());
    if (other.nodes.size() > best_.nodes.size() || (other.nodes.size() == best_.nodes.size() && clean)) {
      best_ = std::move(other);
    }
  }

  quarn_code_domain::FileParse take() && { return std::move(best_); }

 private:
  // The MODULE node is always the file's own root's.
  quarn_code_domain::FileParse walk(TSNode walked) const {
    CFile f(input_);
    f.add_module(root_);
    visit_translation_unit(f, walked);
    return std::move(f).finish();
  }

  const quarn_kit::FileInput& input_;
  TSNode root_;
  quarn_code_domain::FileParse best_;
};

}  // namespace

// A file whose tree holds an error is read again with its unbalanced conditionals read once; where
// that tree still holds one, again with the conditionals whose directives recovery could not place
// in it read once too. Those are found in the tree without the unbalanced ones, which leave the
// directives of conditionals around them in error nodes.
quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  auto tree = quarn_kit::parse_tree(input);
  if (!tree) return quarn_core::Err(std::move(tree.error()));
  const TSNode root = tree->root();
  BestReading reading(input, root);
  if (ts_node_has_error(root)) {
    const std::optional<quarn_ts::Tree> balanced = tree_with_conditionals_read_once(input, {});
    reading.consider(balanced);
    const TSNode latest = balanced ? balanced->root() : root;
    const std::vector<std::uint32_t> misplaced =
        misplaced_directives(Syntax::get(input.grammar), latest, input.source);
    if (!misplaced.empty()) reading.consider(tree_with_conditionals_read_once(input, misplaced));
  }
  quarn_kit::note_comments(input, root);
  return std::move(reading).take();
}

quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  bool is_cpp, quarn_core::RepoId repo) {
  return parse_file(
      {source, rel_path, module_qname, {}, repo, is_cpp ? quarn_ts::Grammar::Cpp : quarn_ts::Grammar::C});
}

const std::vector<std::string>& unknown_names(quarn_ts::Grammar grammar) { return Syntax::get(grammar).unknown; }

}  // namespace quarn_parser_c_cpp
