#include "parsers/code/common/scan/markers.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "core/text.h"

namespace quarn_scan {

namespace {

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
  return quarn_core::is_part_of(text, triples->text_) ? triples : nullptr;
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

}  // namespace quarn_scan
