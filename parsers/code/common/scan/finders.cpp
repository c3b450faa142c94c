/*
 * Answers repeated searches of one text from remembered results. NextFinder keeps one start and
 * its answer; OccurrenceIndex collects sorted offsets on its first question and then looks them
 * up. Both hold views, so the text and the pattern must outlive them.
 */
#include "parsers/code/common/scan/finders.h"

#include <algorithm>

namespace quarn_scan {

NextFinder::NextFinder(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}

std::size_t NextFinder::find_from(std::size_t from) {
  if (needle_.empty()) return npos;
  // No occurrence starts in [last_from_, last_found_): a start inside it finds the same one.
  if (last_from_ == npos || from < last_from_ || from > last_found_) {
    // A search that found nothing leaves last_found_ at npos, so a later start reuses that answer
    // without reading the text again.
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
      // For ",;" in "a;b,c" the list is 3, then 3 1, and merges to 1 3, the ascending order
      // lower_bound needs.
      std::inplace_merge(offsets_.begin(), offsets_.begin() + earlier, offsets_.end());
    }
  }
  built_ = true;
}

std::size_t OccurrenceIndex::first_in(std::size_t from, std::size_t to) {
  if (!built_) build();
  const std::size_t size = any_byte_ ? 1 : searched_.size();
  const auto it = std::lower_bound(offsets_.begin(), offsets_.end(), from);
  // Later occurrences end later still, so when this one runs past `to` none fits.
  if (it == offsets_.end() || *it + size > to) return npos;
  return *it;
}

}  // namespace quarn_scan
