/*
 * Trims, cuts and checks text without copying: returned views point into the caller's buffer and
 * last only as long.
 */
#include "parsers/code/common/scan/text_shape.h"

#include <algorithm>

#include "core/text.h"
#include "parsers/code/common/scan/offsets.h"

namespace quarn_scan {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The first offset at or after `pos` that is not inside a UTF-8 character (`pos` itself when it
// starts one).
std::size_t ceil_char_boundary(std::string_view text, std::size_t pos) {
  const std::size_t start = quarn_core::floor_char_boundary(text, pos);
  if (start == pos) return pos;
  // Decoding from the character's first byte moves next past its last.
  std::size_t next = start;
  char32_t cp;
  quarn_core::next_code_point(text, next, cp);
  return next;
}

}  // namespace

std::string_view without_bom(std::string_view text) {
  return text.starts_with(kBom) ? text.substr(kBom.size()) : text;
}

std::string_view strip_repeated_prefix(std::string_view text, std::string_view prefix) {
  // An empty prefix always matches and removes nothing, so the loop would never end.
  if (prefix.empty()) return text;
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

std::string_view skip_chars(std::string_view text, std::string_view chars) {
  // If every byte is skipped, the search gives npos, where substr would throw; the minimum yields
  // an empty view.
  return text.substr(std::min(text.find_first_not_of(chars), text.size()));
}

std::string_view window_after(std::string_view text, std::size_t start, std::size_t size) {
  start = std::min(start, text.size());
  // Subtracting avoids the wrap of start + size for a huge size.
  const std::size_t end = size >= text.size() - start ? text.size() : start + size;
  return text.substr(start, quarn_core::floor_char_boundary(text, end) - start);
}

std::string_view window_before(std::string_view text, std::size_t end, std::size_t size) {
  end = std::min(end, text.size());
  const std::size_t start = ceil_char_boundary(text, end > size ? end - size : 0);
  // With end 7 and size 2, a character at bytes 4 to 6 pushes start from 5 to 7, leaving nothing.
  return start >= end ? std::string_view() : text.substr(start, end - start);
}

bool is_plain_route_path(std::string_view path) {
  constexpr std::size_t kMaxBytes = 256;
  if (path.empty() || path.size() > kMaxBytes || path.front() != '/') return false;
  const bool plain = std::none_of(path.begin(), path.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and pass as control bytes without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || std::string_view("\"'`(),;").find(c) != npos;
  });
  return plain && path.find("${") == npos;
}

}  // namespace quarn_scan
