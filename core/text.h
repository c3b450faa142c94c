#pragma once
// Byte-level text helpers: UTF-8 validity and lossy decoding, Unicode White_Space trimming and
// splitting, trimming of given bytes, line splitting, ASCII case, word-list tests (exact or with ASCII
// case ignored), decimal numbers and substring replacement.

#include <charconv>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_core {

// ASCII classes of a byte or a code point; nothing outside ASCII is in any of them.
constexpr bool is_ascii_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(char32_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_alpha(char32_t c) { return is_ascii_upper(c) || is_ascii_lower(c); }
constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
// ASCII letter, digit or '_'.
constexpr bool is_word_byte(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c) || c == '_'; }

// Decodes the code point at `pos` and advances `pos` past it. An ill-formed sequence yields U+FFFD
// and advances over its maximal subpart (at least one byte). Returns false only when pos >= s.size().
bool next_code_point(std::string_view s, std::size_t& pos, char32_t& cp);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);
// The length of the longest well-formed prefix: where the first ill-formed sequence starts, or the
// size when there is none.
std::size_t valid_utf8_prefix(std::string_view bytes);

// Each ill-formed sequence becomes U+FFFD, one per maximal subpart (the W3C/Unicode practice).
std::string decode_utf8_lossy(std::string_view bytes);

// The largest index <= pos (clamped to size) that does not fall inside a UTF-8 sequence.
std::size_t floor_char_boundary(std::string_view text, std::size_t pos);

// Whether `part` views bytes inside those `whole` views (not merely equal ones).
bool is_part_of(std::string_view part, std::string_view whole);

// Unicode White_Space property (U+0009-000D, 0020, 0085, 00A0, 1680, 2000-200A, 2028, 2029, 202F,
// 205F, 3000).
bool is_white_space(char32_t cp);

std::string_view trim_ws(std::string_view text);
std::string_view trim_ws_start(std::string_view text);
std::string_view trim_ws_end(std::string_view text);

// Without any run of the given bytes at either end: trim_chars("<a.h>", "<>") is "a.h".
std::string_view trim_chars(std::string_view text, std::string_view chars);

// Without every leading repetition of `word`: without_leading("use use x", "use ") is "x". An empty
// word removes nothing.
std::string_view without_leading(std::string_view text, std::string_view word);

// Pieces between runs of White_Space; never an empty piece.
std::vector<std::string_view> split_ws(std::string_view text);

// Every piece between `separator` bytes, empty ones included: "a//b/" gives a, "", b, "".
std::vector<std::string_view> split_on(std::string_view text, char separator);

// The text after the last of the `separators` bytes in it, all of it when it holds none: a path's last
// component, after_last_of("a/b/c.py", "/") is "c.py".
std::string_view after_last_of(std::string_view text, std::string_view separators);

// The position right after the `count`-th LF at or after `from`, or npos when fewer follow; `from`
// itself when count is 0.
std::size_t skip_lines(std::string_view text, std::size_t from, std::size_t count);

// `text` with each CR that no LF follows (old Mac line endings, which the languages read as line
// ends) made an LF: of the same length, so every offset holds, and with the rows of its lines counted
// at LFs alone. Empty when the text holds no such CR, a CRLF text included.
std::optional<std::string> line_fed_copy(std::string_view text);

// Lines split at LF; a CR right before the LF is dropped; a final LF does not start an empty line.
// A lone CR stays in its line.
std::vector<std::string_view> split_lines(std::string_view text);

// Copies with only A-Z / a-z changed.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Byte-exact tests of a text against a list of words.
bool is_one_of(std::string_view text, std::span<const std::string_view> words);
bool starts_with_one_of(std::string_view text, std::span<const std::string_view> prefixes);
bool ends_with_one_of(std::string_view text, std::span<const std::string_view> suffixes);
bool contains_one_of(std::string_view text, std::span<const std::string_view> parts);

// Equal once both are lower-cased as ascii_lower does: A-Z match a-z, every other byte only itself.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The word-list tests above with ASCII case ignored, without copying the text. contains_one_of_...
// tries every part at each position where one could start: meant for short parts.
bool is_one_of_ignoring_ascii_case(std::string_view text, std::span<const std::string_view> words);
bool starts_with_one_of_ignoring_ascii_case(std::string_view text, std::span<const std::string_view> prefixes);
bool ends_with_one_of_ignoring_ascii_case(std::string_view text, std::span<const std::string_view> suffixes);
bool contains_one_of_ignoring_ascii_case(std::string_view text, std::span<const std::string_view> parts);

// Appends `value` in decimal, independent of any locale.
template <std::integral Int>
void append_decimal(std::string& out, Int value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Every non-overlapping occurrence of `from`, left to right. An empty `from` returns the text unchanged.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace quarn_core
