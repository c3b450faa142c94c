// Quoted strings, bracketed lists and parentheses in raw text, read as the route scans need them.

#include <algorithm>

#include "parsers/code/common/scan/finders.h"
#include "parsers/code/common/scan/quotes.h"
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
    : text_(text),
      literals_(text, "'\""),
      budget_(text.size() * kScanBytesPerByte + kScanBytesFloor),
      strings_(text, quarn_scan::kStringQuotesEscaped) {}

std::optional<Enclosed> RawText::first_string(std::size_t from) {
  const auto run = strings_.first_from(from);
  if (!run) return std::nullopt;
  return Enclosed{run->content, run->end};
}

bool RawText::is_literal(const Enclosed& string) { return literals_.holds({string.inner, string.end}); }

std::size_t RawText::scan_limit(std::size_t from) const {
  return from + std::min(budget_, text_.size() - std::min(from, text_.size()));
}

std::size_t RawText::skip_string(std::size_t open, std::size_t limit) {
  const std::size_t close = quarn_scan::closing_quote(text_.substr(0, limit), open + 1, text_[open], true);
  return close == npos ? npos : close + 1;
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
  auto slot = finds_.find(pattern);
  if (slot == finds_.end()) {
    slot = finds_.try_emplace(std::string(pattern), text_, std::string_view()).first;
    slot->second = quarn_scan::NextFinder(text_, slot->first);
  }
  return slot->second.find_from(from);
}

std::optional<Enclosed> extract_first_string(std::string_view text) { return RawText(text).first_string(0); }

std::optional<Enclosed> extract_bracket_list(std::string_view text) { return RawText(text).bracket_list(0); }

}  // namespace quarn_parser_php
