// A second reading of a file whose declarations the grammar's error recovery broke: it drops a type,
// cuts it short, or hangs its members on the module where the grammar meets, inside a type's body,
//   - compiler-control lines: `#if`, `#elseif`, `#else`, `#endif`, `#warning`, `#error` and
//     `#sourceLocation`, which it reads only where a statement may stand (even an empty
//     `#if os(macOS) #endif` in a class or an extension);
//   - a name in backticks that holds more than identifier characters (func `adds two numbers`()).
// The file is parsed again with those lines blanked out and the odd characters of such names made
// '_': every byte keeps its offset, row and column, and the nodes' texts (names included) are still
// read from the file's own text. The branches of an #if are all read, as at the top level; where
// they only parse apart (a superclass written once per branch) the first branch alone is. A file
// whose own tree breaks its declarations takes the new tree even when an error of another cause
// stays in it, as long as that one leaves the declarations whole.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/code/common/kit/rereading.h"
#include "parsers/code/common/node.h"
#include "parsers/code/common/parser.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/common/scan/text_shape.h"
#include "parsers/code/swift/front_end.h"

namespace quarn_parser_swift {

namespace {

using quarn_kit::Directive;

// What the line's first word says, when it starts with '#'. Diagnostics open and close nothing.
Directive directive_of(std::string_view line) {
  if (!line.starts_with('#')) return Directive::None;
  const std::string_view word = quarn_scan::word_prefix(line.substr(1));
  if (word == "if") return Directive::If;
  if (word == "elseif" || word == "else") return Directive::Branch;
  if (word == "endif") return Directive::EndIf;
  if (word == "warning" || word == "error" || word == "sourceLocation") return Directive::Other;
  return Directive::None;
}

// Where a condition's line ends: at a comment it carries (which may run on past the line), else at
// the line's end. A diagnostic's message is a string and may hold "//": its whole line goes.
std::size_t blanked_end(std::string_view line, Directive directive) {
  if (directive == Directive::Other) return line.size();
  return std::min({line.size(), line.find("//"), line.find("/*")});
}

// Makes '_' of the bytes that are no identifier character in each pair of backticks within
// [begin, end) of the text, one line; returns whether it changed any. Names in backticks that are
// plain identifiers (`default`) are left as the grammar reads them.
bool plain_raw_names(std::string& text, std::size_t begin, std::size_t end) {
  const std::string_view line(text.data() + begin, end - begin);
  bool changed = false;
  for (std::size_t open = line.find('`'); open != std::string_view::npos;) {
    const std::size_t close = line.find('`', open + 1);
    if (close == std::string_view::npos) break;
    for (std::size_t i = begin + open + 1; i < begin + close; ++i) {
      if (static_cast<unsigned char>(text[i]) < 0x80 && !quarn_scan::is_word_byte(text[i])) {
        text[i] = '_';
        changed = true;
      }
    }
    open = line.find('`', close + 1);
  }
  return changed;
}

// The file's text with every compiler-control line blanked, the odd characters of raw names made
// '_', and with `first_branch_only` the lines of every branch after an #if's first one blanked too.
// None when there is nothing to change.
std::optional<std::string> rewritten(std::string_view source, bool first_branch_only) {
  std::string text(source);
  bool changed = false;
  quarn_kit::for_each_conditional_line(source, directive_of, [&](const quarn_kit::SourceLine& line, Directive directive) {
    if (directive != Directive::None) {
      const auto offset = static_cast<std::size_t>(line.shown.data() - source.data());
      std::fill_n(text.begin() + offset, blanked_end(line.shown, directive), ' ');
      changed = true;
    } else if (first_branch_only && line.in_later_branch) {
      std::fill_n(text.begin() + line.begin, line.text.size(), ' ');
      changed = true;
    } else {
      changed |= plain_raw_names(text, line.begin, line.begin + line.text.size());
    }
  });
  if (!changed) return std::nullopt;
  return text;
}

// Whether an ERROR or MISSING node stands where declarations do: among the children of the root,
// or of a type's body at any depth. Those are what recovery makes of a broken type; errors deeper
// down (an expression the grammar does not know) leave every declaration in place.
bool error_among_declarations(const Syntax& syn, TSNode root) {
  return quarn_kit::error_among_declarations(root, [&](TSNode child) {
    const bool type = is(child, syn.class_declaration) || is(child, syn.protocol_declaration);
    return type ? type_body(child) : TSNode{};
  });
}

}  // namespace

std::optional<quarn_ts::Tree> reread_declarations(const SwiftFile& f, TSNode root) {
  if (!quarn_ts::has_error(root)) return std::nullopt;
  std::optional<std::string> every_branch = rewritten(f.source(), false);
  if (!every_branch) return std::nullopt;
  std::vector<std::string> texts{std::move(*every_branch)};
  if (std::string first_branch = *rewritten(f.source(), true); first_branch != texts.front()) {
    texts.push_back(std::move(first_branch));
  }
  std::optional<quarn_ts::Tree> declarations_whole;  // the first with errors deeper down only
  for (const std::string& text : texts) {
    auto tree = quarn_ts::parse(quarn_ts::Grammar::Swift, text);
    if (!tree) continue;
    if (!quarn_ts::has_error(tree->root())) return std::move(*tree);
    if (!declarations_whole && !error_among_declarations(f.syn, tree->root())) declarations_whole = std::move(*tree);
  }
  if (!error_among_declarations(f.syn, root)) return std::nullopt;
  return declarations_whole;
}

}  // namespace quarn_parser_swift
