// A second reading of a file whose declarations the grammar's error recovery broke. The grammar takes
// a `<` on the line after a type for that type's type arguments, where the language starts a new
// member: an object type of overloads, each a generic call or construct signature on its own line,
//   export const dual: {
//     <A>(self: A): A
//     <A, B>(self: A, that: B): A
//   } = ...
// (common in libraries written in a functional style) becomes an ERROR that takes the whole file,
// and with it every declaration after it. The file is parsed again with a ';' in place of the blank
// that stands before such a line's `<`: every byte keeps its offset, row and column, and the nodes'
// texts are still read from the file's own text. The second tree is taken when it leaves less of
// the file to error recovery than the first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/code/common/node.h"
#include "parsers/code/common/parser.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/common/scan/text_shape.h"
#include "parsers/code/typescript/front_end.h"

namespace quarn_parser_typescript {

namespace {

// Whether a line that ends so may end a member of an object type: a type's last token (a name, a
// closing bracket or quote) or a documentation comment. A comma, an opening bracket or an operator
// leaves the `<` inside an expression or a list, where it is an argument's type parameters.
bool may_end_member(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) return false;
  if (line.ends_with("*/")) return true;
  const char last = line.back();
  return quarn_scan::is_ident_byte(last) || last == '>' || last == ']' || last == ')' || last == '}' ||
         last == '"' || last == '\'' || last == '`';
}

// Whether what follows a line's `<` opens a list of type parameters: a name, or the line's end (the
// list spread over the lines below).
bool opens_type_parameters(std::string_view after) {
  after = quarn_scan::skip_chars(after, " \t\r");
  if (after.empty()) return true;
  return quarn_scan::is_ident_byte(after[0]) && !quarn_scan::is_ascii_digit(after[0]);
}

// The file's text with ';' for the blank before every indented line that opens a list of type
// parameters after a line that may end a member (blank lines between them skipped). None when no
// line does.
std::optional<std::string> signatures_apart(std::string_view source) {
  std::string text(source);
  bool changed = false;
  std::string_view previous;  // the last line that was not blank
  for (std::size_t start = 0; start < source.size();) {
    std::size_t stop = source.find('\n', start);
    if (stop == std::string_view::npos) stop = source.size();
    const std::string_view line = source.substr(start, stop - start);
    const std::string_view shown = quarn_scan::skip_chars(line, " \t");
    const std::size_t indent = line.size() - shown.size();
    if (indent > 0 && shown.starts_with('<') && opens_type_parameters(shown.substr(1)) &&
        may_end_member(previous)) {
      text[start + indent - 1] = ';';
      changed = true;
    }
    if (!quarn_scan::skip_chars(shown, "\r").empty()) previous = line;
    start = stop + 1;
  }
  if (!changed) return std::nullopt;
  return text;
}

// The bytes error recovery wrapped in ERROR nodes (the outermost ones), and one for each MISSING node:
// how much of the file the tree fails to read. An ERROR around the root counts the whole file.
std::uint64_t unread_bytes(TSNode root) {
  std::uint64_t unread = 0;
  std::vector<TSNode> pending{root};
  while (!pending.empty()) {
    const TSNode node = pending.back();
    pending.pop_back();
    if (quarn_ts::is_error(node)) {
      unread += ts_node_end_byte(node) - ts_node_start_byte(node);
    } else if (quarn_ts::is_missing(node)) {
      ++unread;
    } else if (quarn_ts::has_error(node)) {
      for (TSNode child : quarn_ts::children(node)) pending.push_back(child);
    }
  }
  return unread;
}

}  // namespace

std::optional<quarn_ts::Tree> reread_declarations(const quarn_kit::FileInput& input, TSNode root) {
  if (!quarn_ts::has_error(root)) return std::nullopt;
  const std::optional<std::string> text = signatures_apart(input.source);
  if (!text) return std::nullopt;
  auto tree = quarn_ts::parse(input.grammar, *text);
  if (!tree || unread_bytes(tree->root()) >= unread_bytes(root)) return std::nullopt;
  return std::move(*tree);
}

}  // namespace quarn_parser_typescript
