#pragma once
// The shape of a text around a rule: a byte-order mark, prefixes and leading bytes to skip, byte
// windows that never split a UTF-8 character, and the shape of a plain route path.

#include <cstddef>
#include <string_view>

namespace quarn_scan {

// The text without a UTF-8 byte-order mark at its start: a file that begins with one still matches
// the rules that look at its first line.
std::string_view without_bom(std::string_view text);

// The text without `prefix` at its start, removed again and again while it repeats.
std::string_view strip_repeated_prefix(std::string_view text, std::string_view prefix);

// The text without any run of the given bytes at its start ("skip blanks and tabs").
std::string_view skip_chars(std::string_view text, std::string_view chars);

// The `size` bytes from `start` (fewer at the end of the text); an end that would split a UTF-8
// character moves back to the character's first byte.
std::string_view window_after(std::string_view text, std::size_t start, std::size_t size);
// The `size` bytes that end right before `end` (fewer at the start of the text); a start that would
// split a UTF-8 character moves forward past it.
std::string_view window_before(std::string_view text, std::size_t end, std::size_t size);

// A route path as servers and routers write it: 1 to 256 bytes, starting with '/', with no byte of
// 0x20 or below, no DEL, no quote, none of '(', ')', ',' and ';', and no template placeholder "${".
bool is_plain_route_path(std::string_view path);

}  // namespace quarn_scan
