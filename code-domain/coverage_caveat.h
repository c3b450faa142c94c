#pragma once
// A known blind spot of the extraction, as the coverage report states it. The language registry
// holds each language's own; the report adds those of every language.

#include <cstdint>
#include <string_view>

namespace quarn_code_domain {

// Edges of one category that the graph may lack, and how a reader finds them by hand.
struct CoverageCaveat {
  std::uint32_t edge_category = 0;
  std::string_view note;    // what is missed
  std::string_view verify;  // where to look instead
};

// A caveat of one language: the key of the registry row whose files bring it into the report.
struct LanguageCaveat {
  std::string_view language;
  CoverageCaveat caveat;
};

}  // namespace quarn_code_domain
