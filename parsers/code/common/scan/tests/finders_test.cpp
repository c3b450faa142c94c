/*
 * Checks the substring searches against hand-counted offsets and against plain find. NextFinder
 * and OccurrenceIndex are built once over a text and then asked repeatedly, so the cases vary the
 * order of questions and the edges of ranges. An empty pattern counts as absent throughout, unlike
 * in std::string_view::find, which matches it.
 */
#include "parsers/code/common/scan/finders.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_scan {
namespace {

TEST(ScanSearchTest, ForEachOccurrenceResumesAfterThePattern) {
  std::vector<std::size_t> found;
  // Matches do not overlap: after 0 the search resumes at 2, and after 2 at 4, where a single byte
  // is left.
  for_each_occurrence("aaaaa", "aa", [&](std::size_t at) { found.push_back(at); });
  EXPECT_EQ(found, (std::vector<std::size_t>{0, 2}));
  // The callback appends to the same vector, so a size still at 2 shows that it was not called.
  for_each_occurrence("abc", "", [&](std::size_t at) { found.push_back(at); });
  EXPECT_EQ(found.size(), 2u);
}

TEST(ScanSearchTest, FirstOccurrenceWhereATestAccepts) {
  const std::string_view text = "jpg. kpg. pg.";
  const auto starts_word = [&](std::size_t at) { return at == 0 || text[at - 1] == ' '; };
  // The candidates are 1, 6 and 10; the first two follow 'j' and 'k', so the word test rejects
  // them.
  EXPECT_EQ(first_occurrence_where(text, "pg.", text.find("pg."), starts_word), 10u);
  EXPECT_EQ(first_occurrence_where(text, "pg.", npos, starts_word), npos);
  EXPECT_EQ(first_occurrence_where(text, "pg.", 1u, [](std::size_t) { return false; }), npos);
}

TEST(ScanSearchTest, NextFinderAnswersEachOffsetAsAFreshSearchWould) {
  const std::string_view text = "a do b do c";
  // Offset 11 is the text's size and 20 lies past it; both must give npos, and the final 0 must
  // find offset 1 again.
  NextFinder finder(text, " do");
  // Rising offsets, repeated ones, and one that goes back.
  for (const std::size_t from : {0, 1, 2, 2, 3, 5, 6, 7, 11, 20, 0}) {
    EXPECT_EQ(finder.find_from(from), text.find(" do", from)) << from;
  }
  NextFinder empty(text, "");
  EXPECT_EQ(empty.find_from(0), npos);
}

TEST(ScanSearchTest, OccurrenceIndexAnyOfTheBytesInAHalfOpenRange) {
  auto offsets = OccurrenceIndex::of_any_byte("a(b`c(", "(`");
  // The hits are at 1, 3 and 5. The end is exclusive, so {2, 3} misses the backtick, while {4, 9}
  // may run past the text.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> with = {{0, 2}, {1, 2}, {2, 4}, {0, 6}, {5, 6}, {4, 9}};
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> without = {{0, 1}, {2, 3}, {4, 5}, {6, 9}, {1, 1}};
  for (const auto& [from, to] : with) EXPECT_TRUE(offsets.any_in(from, to)) << from << ' ' << to;
  for (const auto& [from, to] : without) EXPECT_FALSE(offsets.any_in(from, to)) << from << ' ' << to;
  auto none = OccurrenceIndex::of_any_byte("abc", "(");
  EXPECT_FALSE(none.any_in(0, 3));
}

TEST(ScanSearchTest, OccurrenceIndexFirstPatternWhollyInside) {
  const std::string_view text = "x HttpMethod.GET y HttpMethod.POST";
  auto refs = OccurrenceIndex::of(text, "HttpMethod.");
  // The pattern is 11 bytes long, so the match at 2 ends at 13: {2, 13} holds it and {2, 12} cuts
  // off its dot.
  struct Case {
    std::size_t from, to, first;
  } cases[] = {{0, text.size(), 2}, {2, 13, 2}, {2, 12, npos}, {3, text.size(), 19}, {20, text.size(), npos}, {0, 2, npos}};
  for (const Case& c : cases) EXPECT_EQ(refs.first_in(c.from, c.to), c.first) << c.from << ' ' << c.to;
  EXPECT_EQ(OccurrenceIndex::of(text, "").first_in(0, text.size()), npos);
}

TEST(ScanSearchTest, NextFinderAgreesWithFind) {
  const std::string text = "a=b==c=";
  NextFinder forward(text, "=");
  NextFinder pairs(text, "==");
  for (std::size_t from = 0; from <= text.size() + 1; ++from) {
    EXPECT_EQ(forward.find_from(from), text.find('=', from)) << from;
    EXPECT_EQ(pairs.find_from(from), text.find("==", from)) << from;
  }
  // The loop left the finder past the last match, and that npos must not answer for an earlier
  // start.
  EXPECT_EQ(forward.find_from(0), 1u);  // a smaller start searches again
}

}  // namespace
}  // namespace quarn_scan
