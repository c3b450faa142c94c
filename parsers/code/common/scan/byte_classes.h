#pragma once
// Byte classes and identifier runs: what a rule asks of one byte, the names such bytes make up, and
// the Unicode words of languages whose names go past ASCII.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/text.h"

namespace quarn_scan {

using quarn_core::is_ascii_alpha;
using quarn_core::is_ascii_digit;
using quarn_core::is_ascii_upper;
using quarn_core::is_word_byte;
// ASCII letter, digit, '_' or '$': the identifier characters of JavaScript-like rules.
constexpr bool is_ident_byte(char c) { return is_word_byte(c) || c == '$'; }

// Whether the byte before `pos` is an identifier byte (false at the start of the text): a key or
// marker found at `pos` is then the tail of a longer name.
bool preceded_by_ident(std::string_view text, std::size_t pos);
// Whether a name found at `pos` stands for itself: neither the tail of a longer name nor a member of
// another object (a.io(, a->io(, A::io(); a member of `this` is the object's own, and counts.
bool starts_own_name(std::string_view text, std::size_t pos);

// The longest run of identifier bytes (letters, digits, '_', '$') at the start of `text`; none when
// it is empty. A leading digit is accepted.
std::optional<std::string_view> take_ident(std::string_view text);
// The longest run of word bytes (letters, digits, '_') at the start of `text`, possibly empty.
std::string_view word_prefix(std::string_view text);
// The longest run of word bytes that ends right before `pos`, possibly empty.
std::string_view word_before(std::string_view text, std::size_t pos);

// The longest prefix of characters that are Unicode Alphabetic or Numeric, or '_'.
std::string_view unicode_word_prefix(std::string_view text);
// A non-empty text whose first character is Alphabetic or '_' and whose others are Alphabetic,
// Numeric or '_' (Unicode properties, never the locale).
bool is_unicode_ident(std::string_view text);

}  // namespace quarn_scan
