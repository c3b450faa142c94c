#pragma once
// The declaration a decorator or annotation stands on: the first line past it that is no blank line,
// comment or other decorator (DeclarationLines), and that line under every use of a decorator
// (decorated_declarations).

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "parsers/code/common/scan/finders.h"

namespace quarn_scan {

// The declaration a decorator or annotation stands on: starting with the rest of the line that holds
// a given position, the first line that, after its leading white space, is not empty, does not start
// with "//" or "/*" and does not start with one of `skipped_first_bytes` (such as ")*@"). Returned
// without its leading white space; none when the text ends first. Remembers its last answer, so a
// loop over decorators with increasing positions stays linear.
class DeclarationLines {
 public:
  DeclarationLines(std::string_view text, std::string_view skipped_first_bytes);
  std::optional<std::string_view> after(std::size_t pos);

 private:
  bool skipped(std::string_view piece) const;
  // The piece from `start` to the end of its line, without a carriage return before the line feed,
  // and the offset of the next line (the text's size after the last line).
  std::pair<std::string_view, std::size_t> piece_at(std::size_t start, NextFinder& line_feeds) const;

  std::string_view text_;
  std::string_view skipped_first_bytes_;
  NextFinder first_line_feeds_;  // for the first piece of each call, whose starts only grow
  NextFinder line_feeds_;        // for the whole lines after it
  // The last call that went past its first piece: its start, the start of the line it found (npos:
  // none up to the end of the text) and that line without its leading white space.
  std::size_t last_from_ = npos;
  std::size_t last_found_ = npos;
  std::string_view last_piece_;
};

// The declaration under every use of `decorator` (such as "@Injectable("): for each closed call of
// it, read with kAnyBracket, the first line from its closing bracket on that DeclarationLines with
// ")*@" does not skip, in text order; a decorator with no such line gives nothing. An argument list
// ends at whichever closing bracket brings the depth to 0.
std::vector<std::string_view> decorated_declarations(std::string_view text, std::string_view decorator);

}  // namespace quarn_scan
