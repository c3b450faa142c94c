#include "parsers/code/common/scan/markers.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace quarn_scan {
namespace {

// The occurrences a MarkerSet finds in one pass are those a search per marker finds: overlapping
// ones, markers that share their first bytes or lie inside one another, and markers at either end.
TEST(ScanSearchTest, MarkerSetAgreesWithFind) {
  const std::string_view markers[] = {"ab", "abc", "bc", "aa", "c(", "\xC3\xA9t", "zz"};
  const MarkerSet set(markers);
  for (std::string_view text : {"", "a", "ab", "aaab", "abcabc(", "xabcx aa aaa c(c(", "\xC3\xA9t\xC3\xA9", "c"}) {
    SCOPED_TRACE(text);
    const std::vector<std::size_t> first = set.first_occurrences(text);
    const std::vector<std::vector<std::size_t>> all = set.all_occurrences(text);
    ASSERT_EQ(first.size(), std::size(markers));
    ASSERT_EQ(all.size(), std::size(markers));
    for (std::size_t i = 0; i < std::size(markers); ++i) {
      EXPECT_EQ(first[i], text.find(markers[i])) << markers[i];
      std::vector<std::size_t> expected;
      for (std::size_t at = text.find(markers[i]); at != npos; at = text.find(markers[i], at + 1)) expected.push_back(at);
      EXPECT_EQ(all[i], expected) << markers[i];
    }
  }
  EXPECT_EQ(set.all_occurrences("aaaa")[3], (std::vector<std::size_t>{0, 1, 2}));

  const std::string_view with_short[] = {"", "a", "ab"};
  EXPECT_EQ(MarkerSet(with_short).first_occurrences("xab"), (std::vector<std::size_t>{npos, npos, 1}));
}

// Runs `check` once with each block width the marker scan may use, wider blocks last as they stay.
template <class Check>
void for_each_block_width(const Check& check) {
  for (const BlockWidth width : {BlockWidth::Narrow, BlockWidth::Widest}) {
    SCOPED_TRACE(width == BlockWidth::Narrow ? "narrow blocks" : "widest blocks");
    use_block_width(width);
    check();
  }
}

// Long texts are read a block at a time when the markers have few distinct first and second bytes:
// markers on either side of every block, word and kilobyte boundary, and at the very end, are found
// all the same.
TEST(ScanSearchTest, MarkerSetFindsMarkersAcrossBlocks) {
  const std::string_view few[] = {"ab", "xyz"};
  const std::string_view many[] = {"ab", "xyz", "cd", "ef", "gh", "ij", "kl", "mn", "op", "qr"};
  for_each_block_width([&] {
    for (const auto& markers : {std::span<const std::string_view>(few), std::span<const std::string_view>(many)}) {
      const MarkerSet set(markers);
      for (std::size_t at = 0; at < 1100; ++at) {
        for (std::string_view marker : markers) {
          std::string text(1100, '.');
          text.replace(at, std::min(marker.size(), text.size() - at), marker.substr(0, text.size() - at));
          const std::vector<std::vector<std::size_t>> all = set.all_occurrences(text);
          for (std::size_t i = 0; i < markers.size(); ++i) {
            std::vector<std::size_t> expected;
            for (std::size_t p = text.find(markers[i]); p != npos; p = text.find(markers[i], p + 1)) expected.push_back(p);
            ASSERT_EQ(all[i], expected) << marker << " at " << at;
          }
        }
      }
    }
  });
}

// With ASCII letters folded, a marker matches its text in any mix of cases, and nothing else: other
// bytes, and letters beyond ASCII, stay as they are.
TEST(ScanSearchTest, MarkerSetWithFoldedLetters) {
  for_each_block_width([&] {
    const std::string_view markers[] = {"select ", "from", "[x"};
    const MarkerSet set(markers, MarkerSet::LetterCase::AsciiFolded);
    const std::string text = "SELECT a FROM t; Select b from u; selecT\tc fRoM; \xC3\x80" "from [X [x {x " +
                             std::string(40, '.') + "FrOm";
    const std::vector<std::vector<std::size_t>> all = set.all_occurrences(text);
    const std::string lowered = quarn_core::ascii_lower(text);
    for (std::size_t i = 0; i < std::size(markers); ++i) {
      std::vector<std::size_t> expected;
      for (std::size_t at = lowered.find(markers[i]); at != npos; at = lowered.find(markers[i], at + 1)) {
        expected.push_back(at);
      }
      EXPECT_EQ(all[i], expected) << markers[i];
    }
    EXPECT_EQ(all[0].size(), 2u);
    EXPECT_EQ(all[1].size(), 5u);
    EXPECT_EQ(all[2].size(), 2u);
  });
}

// Every occurrence of each marker of `set` in `text`, as a search per marker finds them (in the
// text with its ASCII letters made small when the set folds them).
std::vector<std::vector<std::size_t>> found_by_find(std::span<const std::string_view> markers, std::string_view text,
                                                    bool folded) {
  const std::string searched = folded ? quarn_core::ascii_lower(text) : std::string(text);
  std::vector<std::vector<std::size_t>> all(markers.size());
  for (std::size_t i = 0; i < markers.size(); ++i) {
    if (markers[i].size() < 2) continue;
    for (std::size_t at = searched.find(markers[i]); at != npos; at = searched.find(markers[i], at + 1)) {
      all[i].push_back(at);
    }
  }
  return all;
}

// With the three-byte sequences of a text in scope, sets find in it, in any part of it, and in texts
// outside it exactly what they find without: a marker in other letter cases, one a byte short of the
// text, sets with a two-byte marker, texts too short to hold a sequence.
TEST(ScanSearchTest, MarkerSetsAgreeWithTextTriplesInScope) {
  const std::string_view exact[] = {"@Query(", "kafka.", "os.environ["};
  const std::string_view folded[] = {"select ", "from ", "x"};
  const std::string_view with_pair[] = {"ab", "producer.send("};
  const std::string text = "x = os.environ['A']\nSELECT a From t\n@Query(1) kafka producer.send(\nos.environ";
  const TextTriples triples(text);
  const std::string_view whole(text);
  const std::string copy(whole.substr(20));
  for (std::string_view part : {whole, whole.substr(20), whole.substr(0, 3), whole.substr(5, 2), whole.substr(text.size()),
                                std::string_view(copy), std::string_view("kafka.x")}) {
    SCOPED_TRACE(part);
    EXPECT_EQ(MarkerSet(exact).all_occurrences(part), found_by_find(exact, part, false));
    EXPECT_EQ(MarkerSet(folded, MarkerSet::LetterCase::AsciiFolded).all_occurrences(part),
              found_by_find(folded, part, true));
    EXPECT_EQ(MarkerSet(with_pair).all_occurrences(part), found_by_find(with_pair, part, false));
  }
  EXPECT_EQ(MarkerSet(exact).first_occurrences(text), (std::vector<std::size_t>{36, npos, 4}));
  EXPECT_EQ(MarkerSet(with_pair).lines_holding(text), std::vector<std::string_view>{whole.substr(36, 30)});
}

// With a filter in scope, a set of more first byte pairs than a block search takes looks block by
// block for the few of its markers a text may hold, and byte by byte in a text that may hold many:
// either way it finds what a search per marker finds, markers across block boundaries and at the end
// of the text among them.
TEST(ScanSearchTest, LargeMarkerSetsWithTextTriplesInScope) {
  for_each_block_width([&] {
    const std::string_view markers[] = {"alpha(", "bravo.", "charlie", "delta", "echo(", "foxtrot", "golf.",
                                        "hotel",  "india",  "juliet",  "kilo.", "lima(", "mike",    "november"};
    const std::string few = std::string(15, '.') + "alpha( ALPHA(" + std::string(20, ' ') + "Mike mike";
    std::string many;
    for (std::string_view marker : markers) many.append(marker).append(7, '-');
    many += "november";
    for (const std::string& text : {few, many}) {
      SCOPED_TRACE(text);
      const TextTriples triples(text);
      EXPECT_EQ(MarkerSet(markers).all_occurrences(text), found_by_find(markers, text, false));
      EXPECT_EQ(MarkerSet(markers, MarkerSet::LetterCase::AsciiFolded).all_occurrences(text),
                found_by_find(markers, text, true));
    }
  });
}

// The filter reads a long text a piece at a time: a marker across a boundary between pieces, in
// capitals or at the text's very end, is still one the text may hold.
TEST(ScanSearchTest, TextTriplesAcrossLongTexts) {
  for_each_block_width([&] {
    const std::string_view markers[] = {"kafka.", "@query("};
    for (std::size_t at : {4090u, 4091u, 4092u, 4093u, 4094u, 4095u, 8190u, 12275u}) {
      std::string text(12288, '.');
      text.replace(at, 6, at % 2 == 0 ? "kafka." : "KAFKA.");
      text.replace(text.size() - 7, 7, "@Query(");
      SCOPED_TRACE(at);
      const TextTriples triples(text);
      EXPECT_EQ(MarkerSet(markers, MarkerSet::LetterCase::AsciiFolded).all_occurrences(text),
                found_by_find(markers, text, true));
    }
  });
}

// The filter in scope covers its own text and the parts of it, no other text, and only while it
// lives; an inner one is in scope until it ends, then the outer one again.
TEST(ScanSearchTest, TextTriplesScope) {
  const std::string outer_text = "outer text";
  const std::string inner_text = "inner";
  EXPECT_EQ(TextTriples::covering(outer_text), nullptr);
  {
    const TextTriples outer(outer_text);
    EXPECT_EQ(TextTriples::covering(outer_text), &outer);
    EXPECT_EQ(TextTriples::covering(std::string_view(outer_text).substr(6, 4)), &outer);
    EXPECT_EQ(TextTriples::covering(inner_text), nullptr);
    {
      const TextTriples inner(inner_text);
      EXPECT_EQ(TextTriples::covering(inner_text), &inner);
      EXPECT_EQ(TextTriples::covering(outer_text), nullptr);
    }
    EXPECT_EQ(TextTriples::covering(outer_text), &outer);
    // Every sequence of the text is held, letters folded: "out", "ute", ... "ext".
    for (std::size_t i = 0; i + 3 <= outer_text.size(); ++i) {
      const std::uint32_t key = static_cast<unsigned char>(outer_text[i]) |
                                static_cast<unsigned char>(outer_text[i + 1]) << 8 |
                                static_cast<unsigned char>(outer_text[i + 2]) << 16;
      EXPECT_TRUE(outer.may_hold(key)) << i;
    }
  }
  EXPECT_EQ(TextTriples::covering(outer_text), nullptr);
}

// The lines holding a marker are the lines split_lines gives that hold one.
TEST(ScanSearchTest, LinesHoldingAMarker) {
  const std::string_view markers[] = {"ab", "c("};
  const MarkerSet set(markers);
  for (std::string_view text : {"", "ab", "x\nab ab\r\n\nc(\r", "\n\nabc(\n", "ab\r\nab\n", "a\nb c\n(", "\rab\r"}) {
    std::vector<std::string_view> expected;
    for (std::string_view line : quarn_core::split_lines(text)) {
      if (line.find("ab") != npos || line.find("c(") != npos) expected.push_back(line);
    }
    EXPECT_EQ(set.lines_holding(text), expected) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace quarn_scan
