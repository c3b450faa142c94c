#pragma once
// Unicode case mapping and character properties (backed by ICU; no locale dependence).

#include <string>
#include <string_view>

#include "core/text.h"  // next_code_point, the UTF-8 decode step

namespace quarn_core {

// Full case mapping in the root locale (e.g. "ß" -> "SS", final sigma in lower case).
// Ill-formed input is decoded lossily first.
std::string to_upper_full(std::string_view utf8);
std::string to_lower_full(std::string_view utf8);

bool is_alphabetic(char32_t cp);  // Unicode Alphabetic property
bool is_numeric(char32_t cp);     // general category Nd, Nl or No
bool is_uppercase(char32_t cp);   // Unicode Uppercase property

}  // namespace quarn_core
