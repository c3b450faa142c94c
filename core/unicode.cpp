#include "core/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <memory>

namespace quarn_core {
namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};
using CaseMapPtr = std::unique_ptr<UCaseMap, CaseMapCloser>;

// The root locale: no Turkish, Lithuanian or other language-specific rules. The mapping functions take
// the map as const, so one map serves every thread.
const UCaseMap* root_case_map() {
  static const CaseMapPtr map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return CaseMapPtr(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
  }();
  return map.get();
}

using Utf8CaseFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view input, Utf8CaseFn fn) {
  const std::string text = decode_utf8_lossy(input);
  const UCaseMap* map = root_case_map();
  // ICU counts in int32_t; texts that large never reach here (every read is capped far below).
  if (map == nullptr || text.size() > static_cast<std::size_t>(INT32_MAX / 4)) return text;
  // Full case mapping grows a text by at most three times; one call usually suffices.
  std::string out(text.size() + text.size() / 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = fn(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                              static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return text;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return text;
}

}  // namespace

std::string to_upper_full(std::string_view utf8) { return map_case(utf8, ucasemap_utf8ToUpper); }
std::string to_lower_full(std::string_view utf8) { return map_case(utf8, ucasemap_utf8ToLower); }

bool is_alphabetic(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC); }

bool is_uppercase(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_UPPERCASE); }

bool is_numeric(char32_t cp) {
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace quarn_core
