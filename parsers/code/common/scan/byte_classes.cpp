/*
 * Finds where names start and end in source text: ASCII names byte by byte, Unicode names by
 * decoded code points. The functions keep no state, and the pieces they return are views into the
 * caller's text, valid only while it lives. The Unicode check tests the first character itself and
 * leaves the rest to the prefix search.
 */
#include "parsers/code/common/scan/byte_classes.h"

#include <algorithm>

#include "core/text.h"
#include "core/unicode.h"

namespace quarn_scan {

namespace {

bool is_unicode_word_char(char32_t cp) {
  return cp == U'_' || quarn_core::is_alphabetic(cp) || quarn_core::is_numeric(cp);
}

}  // namespace

bool preceded_by_ident(std::string_view text, std::size_t pos) {
  return pos > 0 && pos <= text.size() && is_ident_byte(text[pos - 1]);
}

bool starts_own_name(std::string_view text, std::size_t pos) {
  if (pos > text.size() || preceded_by_ident(text, pos)) return false;
  const std::string_view before = text.substr(0, pos);
  // "this." is five bytes, so pos - 5 is where it starts. In "xthis.io" with pos 6 the byte before
  // it is 'x', so the name is refused.
  if (before.ends_with("this.")) return !preceded_by_ident(text, pos - 5);
  return !before.ends_with('.') && !before.ends_with("->") && !before.ends_with("::");
}

std::optional<std::string_view> take_ident(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && is_ident_byte(text[end])) ++end;
  if (end == 0) return std::nullopt;
  return text.substr(0, end);
}

std::string_view word_prefix(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && is_word_byte(text[end])) ++end;
  return text.substr(0, end);
}

std::string_view word_before(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  std::size_t start = pos;
  while (start > 0 && is_word_byte(text[start - 1])) --start;
  return text.substr(start, pos - start);
}

std::string_view unicode_word_prefix(std::string_view text) {
  std::size_t end = 0;
  char32_t cp;
  // next_code_point has already moved pos past a character when it is tested, so end follows only
  // the accepted ones.
  for (std::size_t pos = 0; quarn_core::next_code_point(text, pos, cp) && is_unicode_word_char(cp);) end = pos;
  return text.substr(0, end);
}

bool is_unicode_ident(std::string_view text) {
  std::size_t pos = 0;
  char32_t cp;
  if (!quarn_core::next_code_point(text, pos, cp)) return false;
  if (cp != U'_' && !quarn_core::is_alphabetic(cp)) return false;
  return unicode_word_prefix(text.substr(pos)).size() == text.size() - pos;
}

}  // namespace quarn_scan
