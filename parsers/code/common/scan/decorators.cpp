/*
 * Finds the line of code that stands under a decorator. decorated_declarations asks
 * DeclarationLines for the first line after each closed call; after() tests the rest of the
 * current line, then walks whole lines and remembers where that walk ended. Results are views into
 * the text, which must outlive them.
 */
#include "parsers/code/common/scan/decorators.h"

#include "core/text.h"
#include "parsers/code/common/scan/brackets.h"

namespace quarn_scan {

DeclarationLines::DeclarationLines(std::string_view text, std::string_view skipped_first_bytes)
    : text_(text), skipped_first_bytes_(skipped_first_bytes), first_line_feeds_(text, "\n"), line_feeds_(text, "\n") {}

bool DeclarationLines::skipped(std::string_view piece) const {
  piece = quarn_core::trim_ws_start(piece);
  // The empty test comes first because front() needs at least one byte.
  return piece.empty() || piece.starts_with("//") || piece.starts_with("/*") ||
         skipped_first_bytes_.find(piece.front()) != npos;
}

std::pair<std::string_view, std::size_t> DeclarationLines::piece_at(std::size_t start, NextFinder& line_feeds) const {
  const std::size_t line_feed = line_feeds.find_from(start);
  if (line_feed == npos) return {text_.substr(start), text_.size()};
  std::size_t end = line_feed;
  if (end > start && text_[end - 1] == '\r') --end;
  return {text_.substr(start, end - start), line_feed + 1};
}

std::optional<std::string_view> DeclarationLines::after(std::size_t pos) {
  if (pos >= text_.size()) return std::nullopt;
  const auto [first, next] = piece_at(pos, first_line_feeds_);
  if (!skipped(first)) return quarn_core::trim_ws_start(first);
  // The last search passed over every whole line from just after its own start up to what it found;
  // one that goes on inside that stretch ends where the last one did.
  const bool inside_last = last_from_ != npos && pos >= last_from_ &&
                           (last_found_ == npos || next <= last_found_);
  // In "@A()\n@B()\nclass C" with '@' skipped, after(4) walks from 5 and finds 10; after(9) has
  // next at 10, so it reuses that answer.
  if (!inside_last) {
    last_found_ = npos;
    for (std::size_t line = next; line < text_.size();) {
      const auto [piece, after_piece] = piece_at(line, line_feeds_);
      if (!skipped(piece)) {
        last_found_ = line;
        last_piece_ = quarn_core::trim_ws_start(piece);
        break;
      }
      line = after_piece;
    }
  }
  last_from_ = pos;
  if (last_found_ == npos) return std::nullopt;
  return last_piece_;
}

std::vector<std::string_view> decorated_declarations(std::string_view text, std::string_view decorator) {
  std::vector<std::string_view> declarations;
  // ')' passes over a line that starts with a leftover closing parenthesis, '*' the inner lines of
  // a block comment that start with a star, '@' further decorators.
  DeclarationLines lines(text, ")*@");
  for (const ClosedCall& call : closed_calls(text, decorator, kAnyBracket)) {
    if (auto line = lines.after(call.close + 1)) declarations.push_back(*line);
  }
  return declarations;
}

}  // namespace quarn_scan
