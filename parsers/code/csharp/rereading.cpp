// A second reading of a file whose declarations the grammar's error recovery broke where a
// preprocessor directive stands in a place the grammar takes none: inside a type's base list
// (`class A : B` `#if X` `, C` `#endif` `{`), between the lines of one expression, or in conditional
// branches that each open a different type header (`#if X` `class A {` `#else` `class B {`
// `#endif`). Recovery then drops the type and often every declaration after it.
//
// The file is parsed again with every directive line blanked, every branch of each conditional
// kept: every byte keeps its offset, row and column, and the nodes' texts are still read from the
// file's own text. Where the branches only parse apart, and the first tree's errors stand among the
// declarations (not deep inside a body), the first branch of each conditional alone is read, as a
// compiler reads one, when that loses none of the declarations the file's own tree holds (a type
// whose header differs by branch: `#if X` `class A` `#else` `class B` `#endif` `{`). A new tree is
// taken only when it parses without error.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/code/common/kit/rereading.h"
#include "parsers/code/common/node.h"
#include "parsers/code/common/parser.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/common/scan/text_shape.h"
#include "parsers/code/csharp/front_end.h"

namespace quarn_parser_csharp {

namespace {

using quarn_kit::Directive;

// What a line, white space at its start skipped, says when it is a directive.
Directive directive_of(std::string_view line) {
  if (!line.starts_with('#')) return Directive::None;
  const std::string_view word = quarn_scan::word_prefix(quarn_scan::skip_chars(line.substr(1), " \t"));
  if (word == "if") return Directive::If;
  if (word == "elif" || word == "else") return Directive::Branch;
  if (word == "endif") return Directive::EndIf;
  return Directive::Other;
}

// The file's text with every directive line blanked and, with `first_branch_only`, the lines of
// every branch after a conditional's first one too; none when no line is a directive.
std::optional<std::string> rewritten(std::string_view source, bool first_branch_only) {
  std::string text(source);
  bool changed = false;
  quarn_kit::for_each_conditional_line(source, directive_of, [&](const quarn_kit::SourceLine& line, Directive directive) {
    if (directive == Directive::None && !(first_branch_only && line.in_later_branch)) return;
    std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(line.begin), line.text.size(), ' ');
    changed = true;
  });
  if (!changed) return std::nullopt;
  return text;
}

// Whether a node lists declarations, or is one whose children are its header and body.
bool holds_declarations(const Syntax& syn, TSNode node) {
  return is(node, syn.namespace_declaration) || is(node, syn.file_scoped_namespace_declaration) ||
         is(node, syn.class_declaration) || is(node, syn.struct_declaration) ||
         is(node, syn.interface_declaration) || is(node, syn.record_declaration) ||
         is(node, syn.enum_declaration) || is(node, syn.declaration_list) ||
         is(node, syn.enum_member_declaration_list) || is(node, syn.preproc_if) || is(node, syn.preproc_elif) ||
         is(node, syn.preproc_else);
}

// The types, methods and constructors a tree holds where declarations stand.
std::size_t declarations_in(const Syntax& syn, TSNode root) {
  std::size_t count = 0;
  std::vector<TSNode> levels{root};
  while (!levels.empty()) {
    const TSNode level = levels.back();
    levels.pop_back();
    for (TSNode child : quarn_ts::named_children(level)) {
      if (holds_declarations(syn, child)) levels.push_back(child);
      count += is(child, syn.class_declaration) || is(child, syn.struct_declaration) ||
               is(child, syn.interface_declaration) || is(child, syn.record_declaration) ||
               is(child, syn.enum_declaration) || is(child, syn.method_declaration) ||
               is(child, syn.constructor_declaration);
    }
  }
  return count;
}

std::optional<quarn_ts::Tree> error_free_tree(const std::string& text) {
  auto tree = quarn_ts::parse(quarn_ts::Grammar::CSharp, text);
  if (!tree || quarn_ts::has_error(tree->root())) return std::nullopt;
  return std::move(*tree);
}

}  // namespace

std::optional<quarn_ts::Tree> reread_declarations(const CsFile& f, TSNode root) {
  if (!quarn_ts::has_error(root)) return std::nullopt;
  const std::optional<std::string> every_branch = rewritten(f.source(), false);
  if (!every_branch) return std::nullopt;
  if (auto tree = error_free_tree(*every_branch)) return tree;
  const auto inner_level = [&f](TSNode child) { return holds_declarations(f.syn, child) ? child : TSNode{}; };
  if (!quarn_kit::error_among_declarations(root, inner_level)) return std::nullopt;
  const std::string first_branch = *rewritten(f.source(), true);
  if (first_branch == *every_branch) return std::nullopt;
  std::optional<quarn_ts::Tree> tree = error_free_tree(first_branch);
  if (!tree || declarations_in(f.syn, tree->root()) < declarations_in(f.syn, root)) return std::nullopt;
  return tree;
}

}  // namespace quarn_parser_csharp
