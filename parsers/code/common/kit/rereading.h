#pragma once
// What a front end needs to read a file again whose tree error recovery broke: the lines of a text
// read as a language with line-based conditional compilation writes them (`#if` ... `#elif`/`#else`
// ... `#endif`, each on a line of its own), to blank its directive lines, every branch kept or the
// first branch of each conditional alone, every byte keeping its offset and row; and whether the
// first tree's errors stand where declarations do.

#include <cstddef>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parsers/code/common/node.h"
#include "parsers/code/common/scan/text_shape.h"

namespace quarn_kit {

// What a directive line does to the conditionals around it; Other for a directive that opens or
// closes none (a diagnostic, a region, a pragma).
enum class Directive { None, If, Branch, EndIf, Other };

struct SourceLine {
  std::size_t begin = 0;     // its first byte's offset in the text (past a byte-order mark)
  std::string_view text;     // without its line break and a '\r' before it
  std::string_view shown;    // `text` past the white space at its start
  bool in_later_branch = false;  // inside a branch after the first of an open conditional
};

// Calls visit(line, directive) for each line of `text` in order, `directive_of(line.shown)` telling
// what the line is. The directive that ends a conditional's first branch is itself in a later
// branch, the #endif that closes the conditional is not; an #endif without its #if, or a second
// #else, changes nothing.
template <class DirectiveOf, class Visit>
void for_each_conditional_line(std::string_view text, DirectiveOf&& directive_of, Visit&& visit) {
  std::vector<bool> in_later_branch;  // by open conditional, innermost last
  std::size_t later_branches = 0;     // open conditionals whose later branch the line is in
  for (std::size_t start = 0; start < text.size();) {
    std::size_t stop = text.find('\n', start);
    if (stop == std::string_view::npos) stop = text.size();
    std::string_view line = text.substr(start, stop - start);
    if (start == 0) line = quarn_scan::without_bom(line);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view shown = quarn_scan::skip_chars(line, " \t\f\v");
    const Directive directive = directive_of(shown);
    if (directive == Directive::If) {
      in_later_branch.push_back(false);
    } else if (directive == Directive::Branch && !in_later_branch.empty() && !in_later_branch.back()) {
      in_later_branch.back() = true;
      ++later_branches;
    } else if (directive == Directive::EndIf && !in_later_branch.empty()) {
      if (in_later_branch.back()) --later_branches;
      in_later_branch.pop_back();
    }
    visit(SourceLine{static_cast<std::size_t>(line.data() - text.data()), line, shown, later_branches > 0},
          directive);
    start = stop + 1;
  }
}

// Whether an ERROR or MISSING node is a child of `root`, or of a node `inner_level(child)` gives for
// a child of a level (null: none), at any depth. The levels are where declarations stand (the file,
// a namespace, a type's body): errors deeper down (an expression the grammar does not know) leave
// every declaration in place.
template <class InnerLevel>
bool error_among_declarations(TSNode root, InnerLevel&& inner_level) {
  std::vector<TSNode> levels{root};
  while (!levels.empty()) {
    const TSNode level = levels.back();
    levels.pop_back();
    if (!quarn_ts::has_error(level)) continue;
    for (TSNode child : quarn_ts::children(level)) {
      if (quarn_ts::is_error(child) || quarn_ts::is_missing(child)) return true;
      const TSNode inner = inner_level(child);
      if (!quarn_ts::is_null(inner)) levels.push_back(inner);
    }
  }
  return false;
}

}  // namespace quarn_kit
