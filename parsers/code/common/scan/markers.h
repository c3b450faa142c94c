#pragma once
// Marker sets: a table of markers found in one pass over a text (MarkerSet, with Occurrences,
// non_overlapping and marker_set_of), and the filter of a text's three-byte sequences (TextTriples)
// through which a set passes over the markers a text cannot hold.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "parsers/code/common/scan/offsets.h"

namespace quarn_scan {

// The three-byte sequences of one text, ASCII letters folded to small ones, kept as a filter: a
// marker holding a sequence the text lacks occurs nowhere in it. Every framework extractor reads the
// whole text of each file with its own MarkerSets; while a TextTriples of the file is in scope on the
// thread, a set reads the text (or a part of it) looking only for those of its markers that can occur
// there, and not at all when none can. The filter answers "may hold" wrongly now and then, never
// "lacks".
//   const quarn_scan::TextTriples triples(text);  // in scope while the extractors run on `text`
class TextTriples {
 public:
  explicit TextTriples(std::string_view text);
  ~TextTriples();  // puts the one in scope before back
  TextTriples(const TextTriples&) = delete;
  TextTriples& operator=(const TextTriples&) = delete;

  // The filter in scope on this thread when `text` lies within its text; null otherwise.
  static const TextTriples* covering(std::string_view text);
  // False when the text lacks the sequence of `key`: three folded bytes, the first in the low byte.
  bool may_hold(std::uint32_t key) const;

 private:
  std::string_view text_;
  unsigned bit_count_log2_;
  std::vector<std::uint64_t> bits_;
  const TextTriples* outer_;
};

// How many bytes at a time MarkerSet searches for the first bytes of its markers: 32 where the
// processor can, else 16. Narrow makes every later search take 16, so that a test can run both on one
// machine; the results are the same.
enum class BlockWidth { Widest, Narrow };
void use_block_width(BlockWidth width);

// Where each of a fixed list of markers occurs, found in one pass over a text: a rule that looks for
// many markers reads the text once instead of once per marker. Markers are at least two bytes long
// (a shorter one is never found). The set holds lookup tables of some kilobytes: build it once per
// marker table (a function-local static) and use it for every text.
class MarkerSet {
 public:
  // How the markers meet the text: byte for byte, or with the two cases of every ASCII letter taken
  // as one (the markers then written in lower case).
  enum class LetterCase { Exact, AsciiFolded };

  explicit MarkerSet(std::span<const std::string_view> markers, LetterCase letter_case = LetterCase::Exact);

  // The first occurrence of each marker, by its index in the list; npos for one that does not occur.
  std::vector<std::size_t> first_occurrences(std::string_view text) const;
  // Every occurrence of each marker (overlapping ones too) in ascending order, by its index.
  std::vector<std::vector<std::size_t>> all_occurrences(std::string_view text) const;
  // The index of the first marker equal to `marker`; npos when there is none.
  std::size_t index_of(std::string_view marker) const;
  // The lines of the text (cut as split_lines cuts them) that hold an occurrence of a marker, in
  // text order, each once: a line-wise rule whose lines do nothing without a marker reads only these.
  // Markers hold no line feed.
  std::vector<std::string_view> lines_holding(std::string_view text) const;

 private:
  // Calls visit(marker index, position) for every occurrence, in text order; stops when it returns
  // false.
  template <class Visit>
  void scan(std::string_view text, Visit visit) const;

  // The distinct first two bytes of the markers that may occur in a text, which the scan looks for a
  // block at a time: a few vector operations per pair, so past this many pairs it reads byte by byte.
  struct BlockPairs {
    using Pair = std::pair<unsigned char, unsigned char>;
    static constexpr std::size_t kMostPairs = 12;
    std::array<Pair, kMostPairs> list{};
    std::size_t count = 0;
    bool too_many = false;     // more pairs than the list holds: count is 0
    bool any_marker = false;   // whether any marker may occur at all
  };
  // The pairs of the markers that may occur in the text of `triples` (of every marker without one).
  BlockPairs block_pairs(const TextTriples* triples) const;

  // Whether the marker `index` may occur in the text of `triples` (in any text without one).
  bool may_occur(std::size_t index, const TextTriples* triples) const;

  // The four bytes from `at` as a little-endian word, letters folded when the set folds them.
  std::uint32_t head_at(const char* at) const;
  // Whether `marker` starts `text` under this set's letter case.
  bool starts(std::string_view text, std::string_view marker) const;

  std::vector<std::string_view> markers_;
  bool folded_ = false;
  // Which first two bytes start a marker (one bit per byte pair).
  std::array<std::uint64_t, 1024> pairs_{};
  // A marker as a bucket lists it: its first (up to) four bytes as a little-endian word, and the
  // mask of the bytes it has, which a text's next four bytes must match before the whole compare.
  struct BucketEntry {
    std::uint32_t head = 0;
    std::uint32_t head_mask = 0;
    std::uint16_t index = 0;
  };
  // The markers grouped by bucket of their first two bytes; bucket b holds the entries from
  // bucket_starts_[b] to bucket_starts_[b + 1].
  std::vector<BucketEntry> by_bucket_;
  std::vector<std::uint16_t> bucket_starts_;
  // The folded three-byte sequences of each marker, marker after marker (none for a marker of two
  // bytes, which the filter cannot rule out); marker i's run from triple_starts_[i] to
  // triple_starts_[i + 1].
  std::vector<std::uint32_t> triples_;
  std::vector<std::uint32_t> triple_starts_;
};

// Every occurrence of every marker of a MarkerSet in one text, looked up by the marker.
class Occurrences {
 public:
  Occurrences(const MarkerSet& set, std::string_view text) : set_(&set), found_(set.all_occurrences(text)) {}

  // Every occurrence of `marker` in ascending order; none when the set does not hold it.
  const std::vector<std::size_t>& of(std::string_view marker) const;

 private:
  const MarkerSet* set_;
  std::vector<std::vector<std::size_t>> found_;
};

// The occurrences (ascending) that a search resuming after each whole marker finds: without those
// that overlap the one kept before.
std::vector<std::size_t> non_overlapping(const std::vector<std::size_t>& occurrences, std::size_t marker_size);

// A MarkerSet of one field of every row of a table, in the table's order:
//   static const MarkerSet kSet = marker_set_of(kMarkers, &Marker::marker);
template <class Rows, class Row>
MarkerSet marker_set_of(const Rows& rows, std::string_view Row::*marker) {
  std::vector<std::string_view> markers;
  for (const Row& row : rows) markers.push_back(row.*marker);
  return MarkerSet(markers);
}

}  // namespace quarn_scan
