#pragma once
// Unicode case mapping and character properties (backed by ICU; no locale dependence).

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn_core {

// Decodes the code point at `pos` and advances `pos` past it. An ill-formed sequence yields U+FFFD
// and advances over its maximal subpart. Returns false only when pos >= s.size().
bool next_code_point(std::string_view s, std::size_t& pos, char32_t& cp);

// Full case mapping in the root locale (e.g. "ß" -> "SS", final sigma in lower case).
// Ill-formed input is decoded lossily first.
std::string to_upper_full(std::string_view utf8);
std::string to_lower_full(std::string_view utf8);

bool is_alphabetic(char32_t cp);  // Unicode Alphabetic property
bool is_numeric(char32_t cp);     // general category Nd, Nl or No

}  // namespace quarn_core
