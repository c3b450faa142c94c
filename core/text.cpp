#include "core/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace quarn_core {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

char ascii_lower_byte(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// The well-formed byte sequences of the Unicode standard (Table 3-7). For a lead byte: the sequence
// length and the allowed range of the second byte; later bytes are always 80..BF.
struct LeadInfo {
  std::uint8_t length = 0;  // 0: never a lead byte
  unsigned char second_lo = 0x80;
  unsigned char second_hi = 0xBF;
};

LeadInfo lead_info(unsigned char b) {
  if (b < 0x80) return {1};
  if (b < 0xC2) return {0};
  if (b < 0xE0) return {2};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b < 0xF0) return {3};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b < 0xF4) return {4};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0};
}

// Length of the well-formed sequence at pos, or (negated) the length of its maximal ill-formed subpart.
// Never returns 0 for pos < size.
int sequence_at(std::string_view s, std::size_t pos, char32_t& cp) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  const LeadInfo info = lead_info(lead);
  if (info.length == 1) {
    cp = lead;
    return 1;
  }
  if (info.length == 0) return -1;
  char32_t value = lead & (0x7F >> info.length);
  for (int i = 1; i < info.length; ++i) {
    if (pos + i >= s.size()) return -i;
    const auto b = static_cast<unsigned char>(s[pos + i]);
    const unsigned char lo = i == 1 ? info.second_lo : 0x80;
    const unsigned char hi = i == 1 ? info.second_hi : 0xBF;
    if (b < lo || b > hi) return -i;
    value = (value << 6) | (b & 0x3F);
  }
  cp = value;
  return info.length;
}

// The first index at or after pos that holds a byte of 0x80 or above, or s.size(). Source files are
// mostly plain ASCII; 32 bytes are tested at a time, then eight.
std::size_t skip_ascii(std::string_view s, std::size_t pos) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  for (; pos + 32 <= s.size(); pos += 32) {
    std::uint64_t words[4];
    std::memcpy(words, s.data() + pos, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) & kHighBits) break;
  }
  for (; pos + 8 <= s.size(); pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + pos, 8);
    if (word & kHighBits) break;
  }
  while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
  return pos;
}

constexpr std::array<std::pair<char32_t, char32_t>, 10> kWhiteSpace = {{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

// The line feeds among the 64 bytes at `at`, counted in four blocks of 16 side by side.
std::size_t line_feeds_in_64(const char* at) {
  using ByteBlock = unsigned char __attribute__((vector_size(16)));
  ByteBlock counts = {};
  for (int part = 0; part < 4; ++part) {
    ByteBlock block;
    std::memcpy(&block, at + 16 * part, sizeof block);
    counts -= reinterpret_cast<ByteBlock>(block == '\n');  // a match is all ones: -1
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &counts, sizeof halves);
  // Each byte holds at most 8 once the halves are added, so the bytes' sum fits the top byte.
  return static_cast<std::size_t>(((halves[0] + halves[1]) * 0x0101010101010101ull) >> 56);
}

}  // namespace

namespace {

// The first CR at or after `from` that no LF follows; npos when there is none.
std::size_t lone_carriage_return(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find('\r', from); at != std::string_view::npos; at = text.find('\r', at + 1)) {
    if (at + 1 == text.size() || text[at + 1] != '\n') return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> line_fed_copy(std::string_view text) {
  std::size_t at = lone_carriage_return(text, 0);
  if (at == std::string_view::npos) return std::nullopt;
  std::string copy(text);
  for (; at != std::string_view::npos; at = lone_carriage_return(text, at + 1)) copy[at] = '\n';
  return copy;
}

std::size_t skip_lines(std::string_view text, std::size_t from, std::size_t count) {
  // Sixty-four bytes at a time while the count lies beyond them, then eight at a time, each word's
  // line feeds counted at once: code has a line feed every few dozen bytes, and a search per line
  // costs a call each.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  std::size_t at = std::min(from, text.size());
  if (count == 0) return at;
  for (; at + 64 <= text.size(); at += 64) {
    const std::size_t found = line_feeds_in_64(text.data() + at);
    if (found >= count) break;
    count -= found;
  }
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const std::uint64_t x = word ^ (kOnes * '\n');
    // The high bit of each byte that was a line feed, and of no other byte.
    std::uint64_t feeds = ~(((x & kLow7) + kLow7) | x | kLow7);
    // Their number: the sum of the bytes once each bit is moved down to its byte's bottom (a
    // multiplication, where the processor's baseline has no population count).
    const auto found = static_cast<std::size_t>(((feeds >> 7) * kOnes) >> 56);
    if (found < count) {
      count -= found;
      continue;
    }
    for (; count > 1; --count) feeds &= feeds - 1;
    return at + static_cast<std::size_t>(std::countr_zero(feeds)) / 8 + 1;
  }
  for (; at < text.size(); ++at) {
    if (text[at] == '\n' && --count == 0) return at + 1;
  }
  return std::string_view::npos;
}

bool next_code_point(std::string_view s, std::size_t& pos, char32_t& cp) {
  if (pos >= s.size()) return false;
  const int n = sequence_at(s, pos, cp);
  if (n < 0) cp = kReplacement;
  pos += static_cast<std::size_t>(n < 0 ? -n : n);
  return true;
}

std::size_t valid_utf8_prefix(std::string_view bytes) {
  char32_t cp;
  std::size_t pos = 0;
  while ((pos = skip_ascii(bytes, pos)) < bytes.size()) {
    const int n = sequence_at(bytes, pos, cp);
    if (n < 0) return pos;
    pos += static_cast<std::size_t>(n);
  }
  return bytes.size();
}

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix(bytes) == bytes.size(); }

std::string decode_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  char32_t cp;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const int n = sequence_at(bytes, pos, cp);
    if (n > 0) {
      out.append(bytes.substr(pos, static_cast<std::size_t>(n)));
      pos += static_cast<std::size_t>(n);
    } else {
      out.append("\xEF\xBF\xBD");
      pos += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

std::size_t floor_char_boundary(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  if (!is_continuation(static_cast<unsigned char>(text[pos]))) return pos;
  // pos lies inside a sequence only when a lead byte at most three bytes back starts a sequence
  // (well-formed or a maximal subpart) that reaches past pos; a stray continuation byte stands alone.
  for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
    const auto byte = static_cast<unsigned char>(text[pos - back]);
    if (is_continuation(byte)) continue;
    char32_t cp;
    const int n = sequence_at(text, pos - back, cp);
    const auto length = static_cast<std::size_t>(n < 0 ? -n : n);
    return length > back ? pos - back : pos;
  }
  return pos;
}

bool is_part_of(std::string_view part, std::string_view whole) {
  // Compared as addresses: the views may point into unrelated objects.
  const auto begin = reinterpret_cast<std::uintptr_t>(whole.data());
  const auto at = reinterpret_cast<std::uintptr_t>(part.data());
  return at >= begin && at - begin <= whole.size() && part.size() <= whole.size() - (at - begin);
}

bool is_white_space(char32_t cp) {
  if (cp > 0x3000) return false;
  return std::any_of(kWhiteSpace.begin(), kWhiteSpace.end(),
                     [cp](const auto& range) { return cp >= range.first && cp <= range.second; });
}

std::string_view trim_ws_start(std::string_view text) {
  // Leading ASCII is read byte by byte; decoding starts at the first byte that is not ASCII.
  std::size_t pos = 0;
  for (; pos < text.size(); ++pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) break;
    if (c != ' ' && (c < '\t' || c > '\r')) return text.substr(pos);
  }
  char32_t cp;
  for (std::size_t next = pos; next_code_point(text, next, cp) && is_white_space(cp);) pos = next;
  return text.substr(pos);
}

std::string_view trim_ws_end(std::string_view text) {
  // An ASCII byte is one character wherever it stands, so trailing ASCII is read from the end.
  std::size_t ascii_end = text.size();
  for (; ascii_end > 0; --ascii_end) {
    const auto c = static_cast<unsigned char>(text[ascii_end - 1]);
    if (c >= 0x80) break;
    if (c != ' ' && (c < '\t' || c > '\r')) return text.substr(0, ascii_end);
  }
  // Before that, a forward scan: decoding backwards cannot tell a maximal subpart from a stray byte.
  const std::string_view head = text.substr(0, ascii_end);
  std::size_t end = 0;
  char32_t cp;
  for (std::size_t pos = 0; next_code_point(head, pos, cp);) {
    if (!is_white_space(cp)) end = pos;
  }
  return text.substr(0, end);
}

std::string_view trim_ws(std::string_view text) { return trim_ws_end(trim_ws_start(text)); }

std::string_view trim_chars(std::string_view text, std::string_view chars) {
  const std::size_t first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

std::string_view without_leading(std::string_view text, std::string_view word) {
  if (word.empty()) return text;
  while (text.starts_with(word)) text.remove_prefix(word.size());
  return text;
}

std::vector<std::string_view> split_ws(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  bool in_piece = false;
  char32_t cp;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    next_code_point(text, pos, cp);
    const bool ws = is_white_space(cp);
    if (ws && in_piece) pieces.push_back(text.substr(piece_start, start - piece_start));
    if (!ws && !in_piece) piece_start = start;
    in_piece = !ws;
  }
  if (in_piece) pieces.push_back(text.substr(piece_start));
  return pieces;
}

std::vector<std::string_view> split_on(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::string_view after_last_of(std::string_view text, std::string_view separators) {
  const std::size_t last = text.find_last_of(separators);
  return last == std::string_view::npos ? text : text.substr(last + 1);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::size_t end = lf;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower_byte(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (is_ascii_lower(c)) c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_one_of(std::string_view text, std::span<const std::string_view> words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

bool starts_with_one_of(std::string_view text, std::span<const std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return text.starts_with(p); });
}

bool ends_with_one_of(std::string_view text, std::span<const std::string_view> suffixes) {
  return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view s) { return text.ends_with(s); });
}

bool contains_one_of(std::string_view text, std::span<const std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](std::string_view p) { return text.find(p) != std::string_view::npos; });
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower_byte(a[i]) != ascii_lower_byte(b[i])) return false;
  }
  return true;
}

bool is_one_of_ignoring_ascii_case(std::string_view text, std::span<const std::string_view> words) {
  return std::ranges::any_of(words, [&](std::string_view w) { return equals_ignoring_ascii_case(text, w); });
}

bool starts_with_one_of_ignoring_ascii_case(std::string_view text, std::span<const std::string_view> prefixes) {
  return std::ranges::any_of(prefixes, [&](std::string_view p) {
    return p.size() <= text.size() && equals_ignoring_ascii_case(text.substr(0, p.size()), p);
  });
}

bool ends_with_one_of_ignoring_ascii_case(std::string_view text, std::span<const std::string_view> suffixes) {
  return std::ranges::any_of(suffixes, [&](std::string_view s) {
    return s.size() <= text.size() && equals_ignoring_ascii_case(text.substr(text.size() - s.size()), s);
  });
}

bool contains_one_of_ignoring_ascii_case(std::string_view text, std::span<const std::string_view> parts) {
  std::array<bool, 256> opens_part{};  // the bytes, in either case, that a part starts with
  for (std::string_view part : parts) {
    if (part.empty()) return true;
    const char first = ascii_lower_byte(part[0]);
    opens_part[static_cast<unsigned char>(first)] = true;
    if (first >= 'a' && first <= 'z') opens_part[static_cast<unsigned char>(first - 'a' + 'A')] = true;
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (opens_part[static_cast<unsigned char>(text[at])] &&
        starts_with_one_of_ignoring_ascii_case(text.substr(at), parts)) {
      return true;
    }
  }
  return false;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t hit; (hit = text.find(from, start)) != std::string_view::npos; start = hit + from.size()) {
    out.append(text.substr(start, hit - start));
    out.append(to);
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace quarn_core
