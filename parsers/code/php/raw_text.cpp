// Quoted strings, bracketed lists and parentheses in raw text, read as the route scans need them.

#include "parsers/code/common/scan/brackets.h"
#include "parsers/code/common/scan/finders.h"
#include "parsers/code/common/scan/quotes.h"
#include "parsers/code/php/front_end.h"

namespace quarn_parser_php {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// PHP strings: single- and double-quoted, a backslash protecting the byte after it.
constexpr quarn_scan::Nesting kLists{"[", "]", quarn_scan::kStringQuotesEscaped};
constexpr quarn_scan::Nesting kArguments{"(", ")", quarn_scan::kStringQuotesEscaped};

}  // namespace

// text_ is a view, not a copy: the caller's text must outlive the reader and the lists cut from
// it.
RawText::RawText(std::string_view text)
    : text_(text),
      literals_(text, "'\""),
      strings_(text, quarn_scan::kStringQuotesEscaped),
      lists_(text, kLists),
      arguments_(text, kArguments) {}

std::optional<Enclosed> RawText::first_string(std::size_t from) {
  const auto run = strings_.first_from(from);
  if (!run) return std::nullopt;
  return Enclosed{run->content, run->end};
}

bool RawText::is_literal(const Enclosed& string) { return literals_.holds({string.inner, string.end}); }

std::optional<Enclosed> RawText::bracket_list(std::size_t at) {
  // The size test comes first so that text_[at] stays in range; it also turns down a "[" that is
  // the last byte.
  if (at + 1 >= text_.size() || text_[at] != '[') return std::nullopt;
  const auto close = lists_.match_close(at + 1);
  if (!close) return std::nullopt;
  // For ['GET'] at 0, close is 6: inner is the 5 bytes from 1, quotes included, and end is 7.
  return Enclosed{text_.substr(at + 1, *close - at - 1), *close + 1};
}

// `from` lies past the opening parenthesis: in '/a', f(1)) read from 0, the one at 9 closes f( and
// 10 is returned.
std::size_t RawText::closing_paren(std::size_t from) { return arguments_.match_close(from).value_or(npos); }

std::size_t RawText::find(std::string_view pattern, std::size_t from) {
  auto slot = finds_.find(pattern);
  if (slot == finds_.end()) {
    // Two steps, since the finder must view the key stored in the map, which exists only after
    // insertion; a view of the caller's pattern could dangle.
    slot = finds_.try_emplace(std::string(pattern), text_, std::string_view()).first;
    slot->second = quarn_scan::NextFinder(text_, slot->first);
  }
  return slot->second.find_from(from);
}

std::optional<Enclosed> extract_first_string(std::string_view text) { return RawText(text).first_string(0); }

// The reader is a temporary, but inner views the caller's text and outlives it.
std::optional<Enclosed> extract_bracket_list(std::string_view text) { return RawText(text).bracket_list(0); }

}  // namespace quarn_parser_php
