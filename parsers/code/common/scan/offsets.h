#pragma once
// The text scanners the front ends and the framework extractors share, one concern a header: byte
// classes and identifier runs (byte_classes.h), the shape of a text (text_shape.h), quoted strings
// (quotes.h), bracket matching (brackets.h), searches for one pattern (finders.h), marker sets
// (markers.h) and the line under a decorator (decorators.h). All of them read bytes of a UTF-8 text
// and return views into it or byte offsets into the text they were given, npos for none; none
// throws, none reads past its text.
//
// Linearity: a free function costs at most one pass over the bytes it looks at. A loop that repeats a
// search from increasing positions (every occurrence of a marker, then the first quote or '=' after
// it) uses a finder (NextFinder, QuoteFinder, DeclarationLines), which remembers its last answer so
// that the whole loop stays linear in the text; a loop that matches brackets from many openers uses
// BracketMatcher, which remembers what every match read.

#include <cstddef>
#include <string_view>

namespace quarn_scan {

// The offset a scanner gives for "none".
inline constexpr std::size_t npos = std::string_view::npos;

}  // namespace quarn_scan
