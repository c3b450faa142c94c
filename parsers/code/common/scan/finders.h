#pragma once
// Searches for one pattern: every occurrence (for_each_occurrence), the first one a test accepts
// (first_occurrence_where), the first one from each of a
// loop's growing positions (NextFinder), and the first one in each of many stretches
// (OccurrenceIndex).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "parsers/code/common/scan/offsets.h"

namespace quarn_scan {

// Every start offset of `pattern` in `text`, left to right, each search resuming after the pattern
// found (so "aa" occurs in "aaaaa" at 0 and 2). An empty pattern occurs nowhere.
template <class Found>
void for_each_occurrence(std::string_view text, std::string_view pattern, Found&& found) {
  if (pattern.empty()) return;
  for (std::size_t at = text.find(pattern); at != npos; at = text.find(pattern, at + pattern.size())) found(at);
}

// The first of `pattern`'s occurrences, from the occurrence (or npos) `at` on, at which counts(offset)
// holds; npos when none. Each refused occurrence resumes the search one byte on, so the text is read
// once however many occurrences are refused.
template <class Counts>
std::size_t first_occurrence_where(std::string_view text, std::string_view pattern, std::size_t at, Counts&& counts) {
  while (at != npos && !counts(at)) at = text.find(pattern, at + 1);
  return at;
}

// text.find(needle, from) for a loop whose `from` never decreases, remembering its last answer: a
// loop that asks at every position still reads the text about once. (A `from` before the last one
// is searched afresh.) An empty needle occurs nowhere.
class NextFinder {
 public:
  NextFinder(std::string_view text, std::string_view needle);
  // The offset of the first occurrence at or after `from`; npos when none.
  std::size_t find_from(std::size_t from);

 private:
  std::string_view text_;
  std::string_view needle_;
  std::size_t last_from_ = npos;
  std::size_t last_found_ = npos;
};

// The occurrences of a pattern, or of any of a few bytes, in one text, asked about many stretches of
// it: the text is searched once, on the first question; every question is then a binary search, so
// that nested constructs asking about ever shorter stretches cost no more than one scan. Offsets are
// 32-bit, as a syntax tree's are: a text is read up to 4 GiB.
class OccurrenceIndex {
 public:
  // The occurrences for_each_occurrence finds.
  static OccurrenceIndex of(std::string_view text, std::string_view pattern);
  // The offsets of every byte of the text that is one of `bytes`.
  static OccurrenceIndex of_any_byte(std::string_view text, std::string_view bytes);

  // The offset of the first occurrence lying wholly inside [from, to); npos when none.
  std::size_t first_in(std::size_t from, std::size_t to);
  bool any_in(std::size_t from, std::size_t to) { return first_in(from, to) != npos; }

 private:
  OccurrenceIndex(std::string_view text, std::string_view searched, bool any_byte)
      : text_(text), searched_(searched), any_byte_(any_byte) {}
  void build();

  std::string_view text_;
  std::string_view searched_;  // the pattern, or the bytes
  bool any_byte_;
  bool built_ = false;
  std::vector<std::uint32_t> offsets_;
};

}  // namespace quarn_scan
