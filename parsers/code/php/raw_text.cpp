// Quoted strings, bracketed lists and parentheses in raw text, read as the route scans need them.

#include <algorithm>

#include "parsers/code/php/front_end.h"

namespace quarn_parser_php {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The bracket and parenthesis scans of one text together read at most this many times its size,
// plus a fixed allowance: real code closes what it opens within a few bytes.
constexpr std::size_t kScanBytesPerByte = 4;
constexpr std::size_t kScanBytesFloor = std::size_t{1} << 16;

bool is_quote(char c) { return c == '\'' || c == '"'; }

}  // namespace

RawText::RawText(std::string_view text)
    : text_(text), budget_(text.size() * kScanBytesPerByte + kScanBytesFloor) {}

std::size_t RawText::next_quote(std::size_t from) {
  if (!quote_.answers(from)) quote_ = {from, text_.find_first_of("'\"", from)};
  return quote_.found;
}

// A string opened inside the last one read of its quote character ends where that one ended: the
// reading from its opening quote on is the same (an opening quote is never the backslash that
// would make the next character escaped). So nested markers do not read one string again.
std::size_t RawText::closing_quote(std::size_t open) {
  const char quote = text_[open];
  Closing& last = closing_[quote == '"' ? 1 : 0];
  if (last.open != npos && last.open <= open && (last.close == npos || open < last.close)) return last.close;
  const char stops[] = {quote, '\\', '\0'};
  std::size_t at = open + 1;
  while ((at = text_.find_first_of(stops, at)) != npos && text_[at] == '\\') at += 2;
  last = {open, at < text_.size() ? at : npos};
  return last.close;
}

std::optional<Enclosed> RawText::first_string(std::size_t from) {
  const std::size_t open = next_quote(from);
  if (open == npos) return std::nullopt;
  const std::size_t close = closing_quote(open);
  if (close == npos) return std::nullopt;
  return Enclosed{text_.substr(open + 1, close - open - 1), close + 1};
}

std::size_t RawText::scan_limit(std::size_t from) const {
  return from + std::min(budget_, text_.size() - std::min(from, text_.size()));
}

std::size_t RawText::skip_string(std::size_t open, std::size_t limit) {
  const char quote = text_[open];
  for (std::size_t at = open + 1; at < limit;) {
    if (text_[at] == '\\') {
      at += 2;
    } else if (text_[at] == quote) {
      return at + 1;
    } else {
      ++at;
    }
  }
  return npos;
}

std::size_t RawText::closing(std::size_t from, char open, char close) {
  const std::size_t limit = scan_limit(from);
  std::size_t found = npos;
  std::size_t depth = 1;
  for (std::size_t i = from; i < limit && found == npos;) {
    const char c = text_[i];
    if (is_quote(c)) {
      i = skip_string(i, limit);
      if (i == npos) break;
      continue;
    }
    if (c == open) {
      ++depth;
    } else if (c == close && --depth == 0) {
      found = i;
    }
    ++i;
  }
  spend(from, found != npos ? found + 1 : limit);
  return found;
}

std::optional<Enclosed> RawText::bracket_list(std::size_t at) {
  if (at + 1 >= text_.size() || text_[at] != '[') return std::nullopt;
  const std::size_t close = closing(at + 1, '[', ']');
  if (close == npos) return std::nullopt;
  return Enclosed{text_.substr(at + 1, close - at - 1), close + 1};
}

std::size_t RawText::closing_paren(std::size_t from) { return closing(from, '(', ')'); }

std::size_t RawText::find(std::string_view pattern, std::size_t from) {
  auto slot = std::find_if(finds_.begin(), finds_.end(), [&](const auto& entry) { return entry.first == pattern; });
  if (slot == finds_.end()) slot = finds_.insert(finds_.end(), {std::string(pattern), Search{}});
  Search& search = slot->second;
  if (!search.answers(from)) search = {from, text_.find(pattern, from)};
  return search.found;
}

std::optional<Enclosed> extract_first_string(std::string_view text) { return RawText(text).first_string(0); }

std::optional<Enclosed> extract_bracket_list(std::string_view text) { return RawText(text).bracket_list(0); }

}  // namespace quarn_parser_php
