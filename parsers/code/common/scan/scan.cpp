#include "parsers/code/common/scan/scan.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "core/text.h"
#include "core/unicode.h"

namespace quarn_scan {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// LineLiterals keeps what is open every this many bytes, so that a query reads at most this many.
constexpr std::size_t kCheckpointBytes = 64;

// Bracket matches of one BracketMatcher may walk this many times the text's size (plus a constant
// for small texts) before fresh scans are refused.
constexpr std::size_t kMatchPasses = 8;
constexpr std::size_t kMatchSlack = 1 << 16;

// The first offset at or after `pos` that is not inside a UTF-8 character (`pos` itself when it
// starts one).
std::size_t ceil_char_boundary(std::string_view text, std::size_t pos) {
  const std::size_t start = quarn_core::floor_char_boundary(text, pos);
  if (start == pos) return pos;
  std::size_t next = start;
  char32_t cp;
  quarn_core::next_code_point(text, next, cp);
  return next;
}

bool is_unicode_word_char(char32_t cp) {
  return cp == U'_' || quarn_core::is_alphabetic(cp) || quarn_core::is_numeric(cp);
}

using Pair = std::pair<std::size_t, std::size_t>;

enum class WalkEnd { Closed, TextEnded, OutOfBudget };

struct Walk {
  WalkEnd end = WalkEnd::TextEnded;
  std::size_t close = npos;  // the closer of depth 0 when Closed
  std::size_t walked = 0;    // bytes stepped over
};

// Per quote byte of a Nesting (the first three), the smallest start after an opening quote from
// which that quote never closes again; npos while none is known. Every such start follows a quote
// byte, so a walk for the closing quote from any later such start runs in step with the remembered
// one (a backslash can only skip the byte after itself) and finds nothing either.
using UnclosedQuotes = std::array<std::size_t, 3>;

// One bracket match from `from` at depth 1, giving up once it has walked `limit` bytes. With
// `pairs`, every opener passed outside quoted runs is appended as (just after it, its closer or
// npos), in text order.
Walk walk_nesting(std::string_view text, std::size_t from, const Nesting& nesting, std::size_t limit,
                  std::vector<Pair>* pairs, UnclosedQuotes& unclosed) {
  std::string stops;
  stops.append(nesting.opens).append(nesting.closes).append(nesting.quotes.quotes);
  std::vector<std::size_t> open_pairs;  // indices into *pairs of openers not closed yet
  std::size_t depth = 1;
  std::size_t pos = std::min(from, text.size());
  while ((pos = text.find_first_of(stops, pos)) != npos) {
    if (pos - from >= limit) return {WalkEnd::OutOfBudget, npos, pos - from};
    const char c = text[pos];
    if (nesting.opens.find(c) != npos) {
      ++depth;
      if (pairs != nullptr) {
        open_pairs.push_back(pairs->size());
        pairs->emplace_back(pos + 1, npos);
      }
    } else if (nesting.closes.find(c) != npos) {
      if (--depth == 0) return {WalkEnd::Closed, pos, pos + 1 - from};
      if (pairs != nullptr) {
        (*pairs)[open_pairs.back()].second = pos;
        open_pairs.pop_back();
      }
    } else {
      // An unclosed quoted run hides everything after it.
      const std::size_t quote = nesting.quotes.quotes.find(c);
      std::size_t* never_closes = quote < unclosed.size() ? &unclosed[quote] : nullptr;
      if (never_closes != nullptr && *never_closes <= pos + 1) break;
      const std::size_t close = closing_quote(text, pos + 1, c, nesting.quotes.backslash_escapes);
      if (close == npos) {
        if (never_closes != nullptr) *never_closes = pos + 1;
        break;
      }
      pos = close;
    }
    ++pos;
  }
  return {WalkEnd::TextEnded, npos, text.size() - std::min(from, text.size())};
}

// A bucket entry of a MarkerSet holds this many first bytes of its marker.
constexpr std::size_t kHeadBytes = 4;

// Markers of a MarkerSet are grouped by their first two bytes into this many buckets.
constexpr std::size_t kMarkerBuckets = 1 << 12;

// The byte with an ASCII capital letter made small.
unsigned char folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return static_cast<unsigned char>(byte + (static_cast<unsigned char>(byte - 'A') < 26 ? 'a' - 'A' : 0));
}

std::uint16_t byte_pair(const char* at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(at[0]) | static_cast<unsigned char>(at[1]) << 8);
}

std::uint16_t folded_pair(const char* at) { return static_cast<std::uint16_t>(folded(at[0]) | folded(at[1]) << 8); }

std::size_t bucket_of(std::uint16_t pair) { return (pair * 40503u >> 4) & (kMarkerBuckets - 1); }

// The three bytes from `at`, letters folded, the first in the low byte.
std::uint32_t folded_triple(const char* at) {
  return std::uint32_t{folded(at[0])} | std::uint32_t{folded(at[1])} << 8 | std::uint32_t{folded(at[2])} << 16;
}

// Block searches and folds read this many bytes at once.
constexpr std::size_t kBlockBytes = 16;
using ByteBlock = unsigned char __attribute__((vector_size(kBlockBytes)));

// The block with its ASCII capital letters made small. Taken by reference: a 32-byte vector returned
// by value would change the calling convention with the instruction set.
template <class Block>
[[gnu::always_inline]] inline void fold_in_place(Block& block) {
  block |= reinterpret_cast<Block>(block - 'A' <= 'Z' - 'A') & static_cast<unsigned char>('a' - 'A');
}

// The top bit of each byte of `block`, bit i for byte i.
std::uint32_t top_bits(ByteBlock block) {
#if defined(__SSE2__)
  using SignedBlock = char __attribute__((vector_size(kBlockBytes)));
  return static_cast<std::uint32_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<SignedBlock>(block)));
#else
  std::uint64_t halves[2];
  std::memcpy(halves, &block, kBlockBytes);
  const auto eight = [](std::uint64_t word) {
    return static_cast<std::uint32_t>(((word & 0x8080808080808080u) >> 7) * 0x0102040810204080u >> 56);
  };
  return eight(halves[0]) | eight(halves[1]) << 8;
#endif
}

// The bytes of `text` written to `out` with ASCII capitals made small.
void fold_into(std::string_view text, unsigned char* out) {
  std::size_t i = 0;
  for (; i + kBlockBytes <= text.size(); i += kBlockBytes) {
    ByteBlock block;
    std::memcpy(&block, text.data() + i, kBlockBytes);
    fold_in_place(block);
    std::memcpy(out + i, &block, kBlockBytes);
  }
  for (; i < text.size(); ++i) out[i] = folded(text[i]);
}

// A TextTriples folds its text this many bytes at a time.
constexpr std::size_t kFoldPieceBytes = 4096;

// The bit of a TextTriples that stands for the three bytes of `key`, among 2^(32 - shift) bits.
inline std::uint32_t bit_of(std::uint32_t key, unsigned shift) { return (key * 0x9E3779B1u) >> shift; }

// A TextTriples keeps about four bits per byte of its text, so that few bits are set, within these
// bounds (as powers of two).
constexpr unsigned kFewestTripleBitsLog2 = 12;
constexpr unsigned kMostTripleBitsLog2 = 20;

thread_local const TextTriples* triples_in_scope = nullptr;

// Blocks of 32 bytes, searched where the processor has the instructions for them.
using WideBlock = unsigned char __attribute__((vector_size(32)));

// Where the byte pairs `pairs` (first byte, second byte, first byte, ...) start, for `words` words of
// 64 positions from `at` (64 * words + 1 bytes readable): bit i of masks[w] for position 64 * w + i.
template <class Block>
[[gnu::always_inline]] inline void pair_start_words(const char* at, std::size_t words, std::span<const unsigned char> pairs,
                                                    bool fold_letters, std::uint64_t* masks) {
  constexpr std::size_t kBytes = sizeof(Block);
  for (std::size_t word = 0; word < words; ++word) {
    std::uint64_t mask = 0;
    for (std::size_t part = 0; part < 64 / kBytes; ++part) {
      const char* const block_at = at + word * 64 + part * kBytes;
      Block firsts;
      Block seconds;
      std::memcpy(&firsts, block_at, kBytes);
      std::memcpy(&seconds, block_at + 1, kBytes);
      if (fold_letters) {
        fold_in_place(firsts);
        fold_in_place(seconds);
      }
      Block hits = {};
      for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        hits |= reinterpret_cast<Block>(firsts == pairs[i]) & reinterpret_cast<Block>(seconds == pairs[i + 1]);
      }
      std::array<ByteBlock, kBytes / kBlockBytes> pieces;
      std::memcpy(pieces.data(), &hits, kBytes);
      for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
        mask |= std::uint64_t{top_bits(pieces[piece])} << (part * kBytes + piece * kBlockBytes);
      }
    }
    masks[word] = mask;
  }
}

void pair_start_words_narrow(const char* at, std::size_t words, std::span<const unsigned char> pairs,
                             bool fold_letters, std::uint64_t* masks) {
  pair_start_words<ByteBlock>(at, words, pairs, fold_letters, masks);
}

[[gnu::target("avx2")]] void pair_start_words_wide(const char* at, std::size_t words,
                                                   std::span<const unsigned char> pairs, bool fold_letters,
                                                   std::uint64_t* masks) {
  pair_start_words<WideBlock>(at, words, pairs, fold_letters, masks);
}

using PairStartWords = void (*)(const char*, std::size_t, std::span<const unsigned char>, bool, std::uint64_t*);

std::atomic<BlockWidth> block_width{BlockWidth::Widest};

PairStartWords chosen_pair_start_words() {
  static const bool has_wide = __builtin_cpu_supports("avx2") != 0;
  const bool wide = has_wide && block_width.load(std::memory_order_relaxed) == BlockWidth::Widest;
  return wide ? pair_start_words_wide : pair_start_words_narrow;
}

}  // namespace

void use_block_width(BlockWidth width) { block_width.store(width, std::memory_order_relaxed); }

bool preceded_by_ident(std::string_view text, std::size_t pos) {
  return pos > 0 && pos <= text.size() && is_ident_byte(text[pos - 1]);
}

std::optional<std::string_view> take_ident(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && is_ident_byte(text[end])) ++end;
  if (end == 0) return std::nullopt;
  return text.substr(0, end);
}

std::string_view word_prefix(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && is_word_byte(text[end])) ++end;
  return text.substr(0, end);
}

std::string_view word_before(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  std::size_t start = pos;
  while (start > 0 && is_word_byte(text[start - 1])) --start;
  return text.substr(start, pos - start);
}

std::string_view unicode_word_prefix(std::string_view text) {
  std::size_t end = 0;
  char32_t cp;
  for (std::size_t pos = 0; quarn_core::next_code_point(text, pos, cp) && is_unicode_word_char(cp);) end = pos;
  return text.substr(0, end);
}

bool is_unicode_ident(std::string_view text) {
  std::size_t pos = 0;
  char32_t cp;
  if (!quarn_core::next_code_point(text, pos, cp)) return false;
  if (cp != U'_' && !quarn_core::is_alphabetic(cp)) return false;
  return unicode_word_prefix(text.substr(pos)).size() == text.size() - pos;
}

bool is_plain_route_path(std::string_view path) {
  constexpr std::size_t kMaxBytes = 256;
  if (path.empty() || path.size() > kMaxBytes || path.front() != '/') return false;
  const bool plain = std::none_of(path.begin(), path.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || std::string_view("\"'`(),;").find(c) != npos;
  });
  return plain && path.find("${") == npos;
}

std::string_view without_bom(std::string_view text) {
  return text.starts_with(kBom) ? text.substr(kBom.size()) : text;
}

std::string_view strip_repeated_prefix(std::string_view text, std::string_view prefix) {
  if (prefix.empty()) return text;
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

std::string_view skip_chars(std::string_view text, std::string_view chars) {
  return text.substr(std::min(text.find_first_not_of(chars), text.size()));
}

std::string_view window_after(std::string_view text, std::size_t start, std::size_t size) {
  start = std::min(start, text.size());
  const std::size_t end = size >= text.size() - start ? text.size() : start + size;
  return text.substr(start, quarn_core::floor_char_boundary(text, end) - start);
}

std::string_view window_before(std::string_view text, std::size_t end, std::size_t size) {
  end = std::min(end, text.size());
  const std::size_t start = ceil_char_boundary(text, end > size ? end - size : 0);
  return start >= end ? std::string_view() : text.substr(start, end - start);
}

std::size_t closing_quote(std::string_view text, std::size_t from, char quote, bool backslash_escapes) {
  if (!backslash_escapes) return text.find(quote, from);
  const char stops[] = {quote, '\\'};
  for (std::size_t pos = from; pos < text.size();) {
    pos = text.find_first_of(std::string_view(stops, 2), pos);
    if (pos == npos || text[pos] == quote) return pos;
    pos += 2;  // a backslash and the byte it protects
  }
  return npos;
}

std::optional<QuotedRun> quoted_at(std::string_view text, std::size_t pos, QuoteRules rules) {
  if (pos >= text.size() || rules.quotes.find(text[pos]) == npos) return std::nullopt;
  const std::size_t close = closing_quote(text, pos + 1, text[pos], rules.backslash_escapes);
  if (close == npos) return std::nullopt;
  return QuotedRun{text.substr(pos + 1, close - pos - 1), close + 1};
}

std::optional<std::string_view> leading_quoted(std::string_view text, QuoteRules rules) {
  auto run = quoted_at(text, 0, rules);
  if (!run) return std::nullopt;
  return run->content;
}

std::optional<std::string_view> between_quotes(std::string_view literal, std::string_view quotes) {
  if (literal.size() < 2 || literal.front() != literal.back() || quotes.find(literal.front()) == npos) {
    return std::nullopt;
  }
  return literal.substr(1, literal.size() - 2);
}

LineLiterals::LineLiterals(std::string_view text, std::string_view quotes)
    : text_(text), quotes_(quotes), checkpoints_(1) {}

LineLiterals::State LineLiterals::read(State state, std::size_t from, std::size_t to) const {
  for (std::size_t pos = from; pos < to; ++pos) {
    const char c = text_[pos];
    if (c == '\n') {
      state = {};
    } else if (state.open == 0) {
      if (quotes_.find(c) != npos) state.open = c;
    } else if (state.escaped) {
      state.escaped = false;
    } else if (c == '\\') {
      state.escaped = true;
    } else if (c == state.open) {
      state.open = 0;
    }
  }
  return state;
}

std::optional<char> LineLiterals::open_before(std::size_t pos) {
  pos = std::min(pos, text_.size());
  const std::size_t checkpoint = pos / kCheckpointBytes;
  while (checkpoints_.size() <= checkpoint) {
    const std::size_t from = (checkpoints_.size() - 1) * kCheckpointBytes;
    checkpoints_.push_back(read(checkpoints_.back(), from, from + kCheckpointBytes));
  }
  const State state = read(checkpoints_[checkpoint], checkpoint * kCheckpointBytes, pos);
  if (state.open == 0) return std::nullopt;
  return state.open;
}

bool LineLiterals::holds(const QuotedRun& run) {
  const std::optional<char> outer = open_before(run.open());
  if (outer == text_[run.open()]) return false;
  if (run.content.find_first_of("\n\r") != npos) return false;
  return !outer || closing_quote(run.content, 0, *outer, true) == npos;
}

std::optional<std::string_view> quoted_name(LineLiterals& literals, std::size_t from, std::size_t max_bytes) {
  const std::string_view text = literals.text();
  const std::size_t open = text.size() - quarn_core::trim_ws_start(text.substr(std::min(from, text.size()))).size();
  const auto run = quoted_at(text, open, kStringQuotesRaw);
  if (!run || run->content.empty() || run->content.size() > max_bytes || !literals.holds(*run)) return std::nullopt;
  return run->content;
}

std::optional<QuotedRun> first_quoted(std::string_view text, std::size_t from, QuoteRules rules) {
  if (from >= text.size()) return std::nullopt;
  return quoted_at(text, text.find_first_of(rules.quotes, from), rules);
}

QuoteFinder::QuoteFinder(std::string_view text, QuoteRules rules) : text_(text), rules_(rules) {}

std::optional<QuotedRun> QuoteFinder::first_from(std::size_t from) {
  const std::size_t open = first_quote_from(from);
  if (open == npos) return std::nullopt;
  const std::size_t close = close_from(open + 1, rules_.quotes.find(text_[open]));
  if (close == npos) return std::nullopt;
  return QuotedRun{text_.substr(open + 1, close - open - 1), close + 1};
}

std::size_t QuoteFinder::first_quote_from(std::size_t from) {
  // No quote lies in [first_quote_.from, first_quote_.found): a start inside it finds the same one.
  if (first_quote_.from == npos || from < first_quote_.from || from > first_quote_.found) {
    first_quote_ = {from, from >= text_.size() ? npos : text_.find_first_of(rules_.quotes, from)};
  }
  return first_quote_.found;
}

std::size_t QuoteFinder::close_from(std::size_t from, std::size_t quote_index) {
  // Every start here follows an opening quote, so the walk from the remembered start passes through
  // it in step (a backslash can only skip the byte after itself); from there both walks are one.
  const char quote = rules_.quotes[quote_index];
  if (quote_index >= closes_.size()) return closing_quote(text_, from, quote, rules_.backslash_escapes);
  Span& memo = closes_[quote_index];
  if (memo.from == npos || from < memo.from || from > memo.found) {
    memo = {from, closing_quote(text_, from, quote, rules_.backslash_escapes)};
  }
  return memo.found;
}

std::optional<std::size_t> match_close(std::string_view text, std::size_t from, const Nesting& nesting) {
  UnclosedQuotes unclosed;
  unclosed.fill(npos);
  const Walk walk = walk_nesting(text, from, nesting, npos, nullptr, unclosed);
  if (walk.end != WalkEnd::Closed) return std::nullopt;
  return walk.close;
}

BracketMatcher::BracketMatcher(std::string_view text, Nesting nesting)
    : text_(text), nesting_(nesting), budget_(kMatchPasses * text.size() + kMatchSlack) {
  unclosed_quotes_.fill(npos);
}

std::optional<std::size_t> BracketMatcher::match_close(std::size_t from) {
  if (auto known = recorded(from)) {
    if (*known == npos) return std::nullopt;
    return *known;
  }
  const Walk walk = walk_nesting(text_, from, nesting_, budget_, nullptr, unclosed_quotes_);
  budget_ -= std::min(budget_, walk.walked);
  if (walk.end == WalkEnd::Closed) return walk.close;
  if (walk.end == WalkEnd::OutOfBudget) {
    budget_ = 0;
    return std::nullopt;
  }
  // Failed: walk again, recording every opener on the way. An opener this walk passed outside quoted
  // runs is read the same way by a walk that starts after it, so its match is its match here.
  std::vector<Pair> pairs{{from, npos}};
  const Walk recording = walk_nesting(text_, from, nesting_, budget_, &pairs, unclosed_quotes_);
  budget_ -= std::min(budget_, recording.walked);
  if (recording.end == WalkEnd::TextEnded) failed_paths_.push_back(std::move(pairs));
  return std::nullopt;
}

std::optional<std::size_t> BracketMatcher::recorded(std::size_t from) const {
  for (const std::vector<Pair>& path : failed_paths_) {
    const auto at = std::lower_bound(path.begin(), path.end(), from,
                                     [](const Pair& pair, std::size_t key) { return pair.first < key; });
    if (at != path.end() && at->first == from) return at->second;
  }
  return std::nullopt;
}

std::vector<ClosedCall> closed_calls(std::string_view text, std::string_view marker, const Nesting& nesting) {
  std::vector<ClosedCall> calls;
  if (marker.empty()) return calls;
  BracketMatcher matcher(text, nesting);
  for (std::size_t at = text.find(marker); at != npos;) {
    const std::size_t open = at + marker.size();
    const auto close = matcher.match_close(open);
    if (!close) {
      at = text.find(marker, open);
      continue;
    }
    calls.push_back({open, *close});
    at = text.find(marker, *close + 1);
  }
  return calls;
}

std::vector<std::string_view> decorated_declarations(std::string_view text, std::string_view decorator) {
  std::vector<std::string_view> declarations;
  DeclarationLines lines(text, ")*@");
  for (const ClosedCall& call : closed_calls(text, decorator, kAnyBracket)) {
    if (auto line = lines.after(call.close + 1)) declarations.push_back(*line);
  }
  return declarations;
}

NextFinder::NextFinder(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}

std::size_t NextFinder::find_from(std::size_t from) {
  if (needle_.empty()) return npos;
  // No occurrence starts in [last_from_, last_found_): a start inside it finds the same one.
  if (last_from_ == npos || from < last_from_ || from > last_found_) {
    last_from_ = from;
    last_found_ = text_.find(needle_, from);
  }
  return last_found_;
}

OccurrenceIndex OccurrenceIndex::of(std::string_view text, std::string_view pattern) {
  return OccurrenceIndex(text, pattern, false);
}

OccurrenceIndex OccurrenceIndex::of_any_byte(std::string_view text, std::string_view bytes) {
  return OccurrenceIndex(text, bytes, true);
}

void OccurrenceIndex::build() {
  const std::string_view text = text_.substr(0, std::min<std::size_t>(text_.size(), UINT32_MAX));
  const auto add = [&](std::size_t at) { offsets_.push_back(static_cast<std::uint32_t>(at)); };
  if (!any_byte_) {
    for_each_occurrence(text, searched_, add);
  } else {
    // One fast search per byte, its offsets merged into those of the bytes before.
    for (std::size_t i = 0; i < searched_.size(); ++i) {
      const auto earlier = static_cast<std::ptrdiff_t>(offsets_.size());
      for_each_occurrence(text, searched_.substr(i, 1), add);
      std::inplace_merge(offsets_.begin(), offsets_.begin() + earlier, offsets_.end());
    }
  }
  built_ = true;
}

std::size_t OccurrenceIndex::first_in(std::size_t from, std::size_t to) {
  if (!built_) build();
  const std::size_t size = any_byte_ ? 1 : searched_.size();
  const auto it = std::lower_bound(offsets_.begin(), offsets_.end(), from);
  if (it == offsets_.end() || *it + size > to) return npos;
  return *it;
}

TextTriples::TextTriples(std::string_view text)
    : text_(text), bit_count_log2_(kFewestTripleBitsLog2), outer_(triples_in_scope) {
  while (bit_count_log2_ < kMostTripleBitsLog2 && (std::size_t{1} << bit_count_log2_) / 4 < text.size()) {
    ++bit_count_log2_;
  }
  bits_.assign((std::size_t{1} << bit_count_log2_) / 64, 0);
  // The text is folded a piece at a time into a buffer, so that each sequence is one load from it
  // rather than a chain of shifts through every byte before it.
  static_assert(std::endian::native == std::endian::little, "a key holds its first byte in the low byte");
  std::uint64_t* const bits = bits_.data();
  const unsigned shift = 32 - bit_count_log2_;
  // A piece, the two bytes after it, and one byte the last load reads past them.
  std::array<unsigned char, kFoldPieceBytes + 3> piece;
  for (std::size_t start = 0; start + 2 < text.size(); start += kFoldPieceBytes) {
    const std::size_t size = std::min(kFoldPieceBytes + 2, text.size() - start);
    fold_into(text.substr(start, size), piece.data());
    piece[size] = 0;
    for (std::size_t i = 0; i + 2 < size; ++i) {
      std::uint32_t key;
      std::memcpy(&key, piece.data() + i, sizeof key);
      const std::uint32_t bit = bit_of(key & 0xFFFFFFu, shift);
      bits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
  }
  triples_in_scope = this;
}

TextTriples::~TextTriples() { triples_in_scope = outer_; }

const TextTriples* TextTriples::covering(std::string_view text) {
  const TextTriples* triples = triples_in_scope;
  if (triples == nullptr) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(triples->text_.data());
  const auto start = reinterpret_cast<std::uintptr_t>(text.data());
  const std::size_t size = triples->text_.size();
  if (start < base || start - base > size || text.size() > size - (start - base)) return nullptr;
  return triples;
}

bool TextTriples::may_hold(std::uint32_t key) const {
  const std::uint32_t bit = bit_of(key, 32 - bit_count_log2_);
  return (bits_[bit >> 6] >> (bit & 63) & 1) != 0;
}

MarkerSet::MarkerSet(std::span<const std::string_view> markers, LetterCase letter_case)
    : markers_(markers.begin(), markers.end()),
      folded_(letter_case == LetterCase::AsciiFolded),
      bucket_starts_(kMarkerBuckets + 1, 0) {
  for (std::string_view marker : markers_) {
    if (marker.size() < 2) continue;
    const std::uint16_t pair = byte_pair(marker.data());
    pairs_[pair >> 6] |= std::uint64_t{1} << (pair & 63);
    ++bucket_starts_[bucket_of(pair) + 1];
  }
  for (std::size_t bucket = 0; bucket < kMarkerBuckets; ++bucket) bucket_starts_[bucket + 1] += bucket_starts_[bucket];
  std::vector<std::uint16_t> next(bucket_starts_.begin(), bucket_starts_.end() - 1);
  by_bucket_.resize(bucket_starts_.back());
  for (std::size_t index = 0; index < markers_.size(); ++index) {
    const std::string_view marker = markers_[index];
    if (marker.size() < 2) continue;
    BucketEntry entry{.index = static_cast<std::uint16_t>(index)};
    for (std::size_t i = 0; i < std::min<std::size_t>(marker.size(), kHeadBytes); ++i) {
      entry.head |= std::uint32_t{static_cast<unsigned char>(marker[i])} << (8 * i);
      entry.head_mask |= std::uint32_t{0xFF} << (8 * i);
    }
    by_bucket_[next[bucket_of(byte_pair(marker.data()))]++] = entry;
  }
  triple_starts_.push_back(0);
  for (std::string_view marker : markers_) {
    for (std::size_t i = 0; i + 3 <= marker.size(); ++i) triples_.push_back(folded_triple(marker.data() + i));
    triple_starts_.push_back(static_cast<std::uint32_t>(triples_.size()));
  }
}

bool MarkerSet::may_occur(std::size_t index, const TextTriples* triples) const {
  const std::string_view marker = markers_[index];
  if (marker.size() < 2) return false;  // never found
  if (triples == nullptr) return true;
  const auto first = triples_.begin() + triple_starts_[index];
  const auto last = triples_.begin() + triple_starts_[index + 1];
  return std::all_of(first, last, [&](std::uint32_t key) { return triples->may_hold(key); });
}

MarkerSet::BlockPairs MarkerSet::block_pairs(const TextTriples* triples) const {
  BlockPairs pairs;
  for (std::size_t index = 0; index < markers_.size(); ++index) {
    if (!may_occur(index, triples)) continue;
    pairs.any_marker = true;
    const BlockPairs::Pair pair(markers_[index][0], markers_[index][1]);
    const auto end = pairs.list.begin() + pairs.count;
    if (std::find(pairs.list.begin(), end, pair) != end) continue;
    if (pairs.count == pairs.list.size()) {
      pairs.count = 0;
      pairs.too_many = true;
      return pairs;
    }
    pairs.list[pairs.count++] = pair;
  }
  return pairs;
}

std::uint32_t MarkerSet::head_at(const char* at) const {
  std::uint32_t head = 0;
  for (std::size_t i = 0; i < kHeadBytes; ++i) {
    head |= std::uint32_t{folded_ ? folded(at[i]) : static_cast<unsigned char>(at[i])} << (8 * i);
  }
  return head;
}

bool MarkerSet::starts(std::string_view text, std::string_view marker) const {
  if (!folded_) return text.starts_with(marker);
  if (text.size() < marker.size()) return false;
  for (std::size_t i = 0; i < marker.size(); ++i) {
    if (folded(text[i]) != static_cast<unsigned char>(marker[i])) return false;
  }
  return true;
}

template <class Visit>
void MarkerSet::scan(std::string_view text, Visit visit) const {
  const BlockPairs pairs = block_pairs(TextTriples::covering(text));
  if (!pairs.any_marker) return;
  // Visits the markers that start at `pos` with the byte pair `pair`; false once `visit` asked to
  // stop.
  const auto visit_bucket = [&](std::size_t pos, std::uint16_t pair) __attribute__((noinline)) {
    const std::size_t bucket = bucket_of(pair);
    const bool has_head = text.size() - pos >= kHeadBytes;
    const std::uint32_t head = has_head ? head_at(text.data() + pos) : 0;
    for (std::size_t at = bucket_starts_[bucket]; at < bucket_starts_[bucket + 1]; ++at) {
      const BucketEntry& entry = by_bucket_[at];
      if (has_head && (head & entry.head_mask) != entry.head) continue;
      if (starts(text.substr(pos), markers_[entry.index]) && !visit(entry.index, pos)) return false;
    }
    return true;
  };
  // Visits the markers that start from `from` to before `to` (to < text.size()). The loop reads
  // only locals, so that it stays in registers around the rare calls.
  const auto visit_range = [&](std::size_t from, std::size_t to) {
    const char* const data = text.data();
    const std::uint64_t* const pairs = pairs_.data();
    const auto pair_starts = [pairs](std::uint16_t pair) { return (pairs[pair >> 6] >> (pair & 63) & 1) != 0; };
    if (folded_) {
      for (std::size_t pos = from; pos < to; ++pos) {
        const std::uint16_t pair = folded_pair(data + pos);
        if (pair_starts(pair) && !visit_bucket(pos, pair)) return false;
      }
    } else {
      for (std::size_t pos = from; pos < to; ++pos) {
        const std::uint16_t pair = byte_pair(data + pos);
        if (pair_starts(pair) && !visit_bucket(pos, pair)) return false;
      }
    }
    return true;
  };
  std::size_t pos = 0;
  if (!pairs.too_many) {
    // The pairs as the block search takes them, each first byte followed by its second.
    std::array<unsigned char, 2 * BlockPairs::kMostPairs> searched;
    for (std::size_t i = 0; i < pairs.count; ++i) {
      searched[2 * i] = pairs.list[i].first;
      searched[2 * i + 1] = pairs.list[i].second;
    }
    const PairStartWords pair_start_words = chosen_pair_start_words();
    // A kilobyte at a time: a scan that stops early searches little past where it stopped.
    constexpr std::size_t kWindowWords = 16;
    std::array<std::uint64_t, kWindowWords> masks;
    while (pos + 64 < text.size()) {
      // Every position searched has the byte after it in the text.
      const std::size_t words = std::min(kWindowWords, (text.size() - pos - 1) / 64);
      pair_start_words(text.data() + pos, words, std::span(searched).first(2 * pairs.count), folded_, masks.data());
      for (std::size_t word = 0; word < words; ++word) {
        for (std::uint64_t starts = masks[word]; starts != 0; starts &= starts - 1) {
          const std::size_t at = pos + word * 64 + static_cast<std::size_t>(std::countr_zero(starts));
          if (!visit_bucket(at, folded_ ? folded_pair(text.data() + at) : byte_pair(text.data() + at))) return;
        }
      }
      pos += words * 64;
    }
  }
  if (pos + 1 < text.size()) visit_range(pos, text.size() - 1);
}

std::vector<std::size_t> MarkerSet::first_occurrences(std::string_view text) const {
  std::vector<std::size_t> first(markers_.size(), npos);
  std::size_t missing = markers_.size();
  scan(text, [&](std::size_t index, std::size_t pos) {
    if (first[index] == npos) {
      first[index] = pos;
      --missing;
    }
    return missing > 0;
  });
  return first;
}

std::vector<std::vector<std::size_t>> MarkerSet::all_occurrences(std::string_view text) const {
  std::vector<std::vector<std::size_t>> all(markers_.size());
  scan(text, [&](std::size_t index, std::size_t pos) {
    all[index].push_back(pos);
    return true;
  });
  return all;
}

std::size_t MarkerSet::index_of(std::string_view marker) const {
  const auto at = std::find(markers_.begin(), markers_.end(), marker);
  return at == markers_.end() ? npos : static_cast<std::size_t>(at - markers_.begin());
}

const std::vector<std::size_t>& Occurrences::of(std::string_view marker) const {
  static const std::vector<std::size_t> kNone;
  const std::size_t index = set_->index_of(marker);
  return index == npos ? kNone : found_[index];
}

std::vector<std::string_view> MarkerSet::lines_holding(std::string_view text) const {
  std::vector<std::string_view> lines;
  std::size_t line_end = 0;  // where the last line kept ends (its line feed, or the text's end)
  scan(text, [&](std::size_t, std::size_t pos) {
    if (!lines.empty() && pos < line_end) return true;
    const std::size_t line_feed_before = pos == 0 ? npos : text.rfind('\n', pos - 1);
    const std::size_t start = line_feed_before == npos ? 0 : line_feed_before + 1;
    const std::size_t line_feed = text.find('\n', pos);
    line_end = line_feed == npos ? text.size() : line_feed;
    std::size_t end = line_end;
    if (line_feed != npos && end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    return true;
  });
  return lines;
}

std::vector<std::size_t> non_overlapping(const std::vector<std::size_t>& occurrences, std::size_t marker_size) {
  std::vector<std::size_t> kept;
  for (std::size_t at : occurrences) {
    if (kept.empty() || at >= kept.back() + marker_size) kept.push_back(at);
  }
  return kept;
}

DeclarationLines::DeclarationLines(std::string_view text, std::string_view skipped_first_bytes)
    : text_(text), skipped_first_bytes_(skipped_first_bytes), first_line_feeds_(text, "\n"), line_feeds_(text, "\n") {}

bool DeclarationLines::skipped(std::string_view piece) const {
  piece = quarn_core::trim_ws_start(piece);
  return piece.empty() || piece.starts_with("//") || piece.starts_with("/*") ||
         skipped_first_bytes_.find(piece.front()) != npos;
}

std::pair<std::string_view, std::size_t> DeclarationLines::piece_at(std::size_t start, NextFinder& line_feeds) const {
  const std::size_t line_feed = line_feeds.find_from(start);
  if (line_feed == npos) return {text_.substr(start), text_.size()};
  std::size_t end = line_feed;
  if (end > start && text_[end - 1] == '\r') --end;
  return {text_.substr(start, end - start), line_feed + 1};
}

std::optional<std::string_view> DeclarationLines::after(std::size_t pos) {
  if (pos >= text_.size()) return std::nullopt;
  const auto [first, next] = piece_at(pos, first_line_feeds_);
  if (!skipped(first)) return quarn_core::trim_ws_start(first);
  // The last search passed over every whole line from just after its own start up to what it found;
  // one that goes on inside that stretch ends where the last one did.
  const bool inside_last = last_from_ != npos && pos >= last_from_ &&
                           (last_found_ == npos || next <= last_found_);
  if (!inside_last) {
    last_found_ = npos;
    for (std::size_t line = next; line < text_.size();) {
      const auto [piece, after_piece] = piece_at(line, line_feeds_);
      if (!skipped(piece)) {
        last_found_ = line;
        last_piece_ = quarn_core::trim_ws_start(piece);
        break;
      }
      line = after_piece;
    }
  }
  last_from_ = pos;
  if (last_found_ == npos) return std::nullopt;
  return last_piece_;
}

}  // namespace quarn_scan
