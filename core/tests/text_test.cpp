#include "core/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarn_core {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(Utf8Test, ValidityAndLossyDecoding) {
  struct Case {
    std::string input;
    bool valid;
    std::string lossy;
  };
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  const Case cases[] = {
      {"", true, ""},
      {"abc", true, "abc"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},         // U+10FFFF
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},  // NUL is a character
      {"\x80", false, R},
      {"\xFF", false, R},
      {"\xC0\xAF", false, R + R},            // overlong '/': C0 is never a lead
      {"\xE0\x80\xAF", false, R + R + R},    // overlong: 80 is outside E0's second-byte range
      {"\xED\xA0\x80", false, R + R + R},    // surrogate U+D800
      {"\xF4\x90\x80\x80", false, R + R + R + R},  // above U+10FFFF
      {"\xE2\x82", false, R},                // truncated at the end: one maximal subpart
      {"\xE2\x82" "A", false, R + "A"},
      {"\xF0\x9F\x98" "x\xF0\x9F\x98", false, R + "x" + R},
      // The standard's own example of maximal subparts.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", false,
       "a" + R + R + R + "b" + R + "c" + R + R + "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(is_valid_utf8(c.input), c.valid);
    EXPECT_EQ(decode_utf8_lossy(c.input), c.lossy);
  }
}

// Plain-ASCII runs are checked a block of words at a time: a sequence anywhere in or after such a
// run, at every offset within a block, is still examined, and an ill-formed one is found where it
// starts.
TEST(Utf8Test, ValidityAroundAsciiRuns) {
  const std::string pieces[] = {"\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF", "\x80", "\xC3", "\xED\xA0\x80"};
  const bool valid[] = {true, true, false, false, false, false};
  for (std::size_t before = 0; before <= 70; ++before) {
    for (std::size_t after : {0, 1, 9, 33}) {
      for (std::size_t i = 0; i < std::size(pieces); ++i) {
        const std::string text = std::string(before, 'a') + pieces[i] + std::string(after, 'b');
        EXPECT_EQ(is_valid_utf8(text), valid[i]) << before << " " << i << " " << after;
        EXPECT_EQ(valid_utf8_prefix(text), valid[i] ? text.size() : before) << before << " " << i << " " << after;
      }
    }
  }
  EXPECT_TRUE(is_valid_utf8(std::string(1000, 'x')));
}

TEST(Utf8Test, NextCodePointStepsOverMaximalSubparts) {
  const std::string text = "\xC3\xA9\xE2\x82!";
  std::size_t pos = 0;
  char32_t cp = 0;
  ASSERT_TRUE(next_code_point(text, pos, cp));
  EXPECT_EQ(cp, U'\u00E9');
  EXPECT_EQ(pos, 2u);
  ASSERT_TRUE(next_code_point(text, pos, cp));
  EXPECT_EQ(cp, U'\uFFFD');
  EXPECT_EQ(pos, 4u);
  ASSERT_TRUE(next_code_point(text, pos, cp));
  EXPECT_EQ(cp, U'!');
  EXPECT_FALSE(next_code_point(text, pos, cp));
}

TEST(Utf8Test, FloorCharBoundary) {
  struct Case {
    std::string text;
    std::size_t pos;
    std::size_t expected;
  };
  const Case cases[] = {
      {"a\xE2\x82\xAC" "b", 0, 0}, {"a\xE2\x82\xAC" "b", 1, 1}, {"a\xE2\x82\xAC" "b", 2, 1},
      {"a\xE2\x82\xAC" "b", 3, 1}, {"a\xE2\x82\xAC" "b", 4, 4}, {"a\xE2\x82\xAC" "b", 5, 5},
      {"a\xE2\x82\xAC" "b", 99, 5},
      {"\xF0\x9F\x98\x80", 3, 0},
      {"a\x80\x80" "b", 2, 2},     // stray continuation bytes are characters of their own
      {"\xE2\x82" "z", 1, 0},      // inside a truncated sequence
      {"\xE2\x82\x80\x80", 3, 3},  // the fourth byte is past the three-byte sequence
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(floor_char_boundary(c.text, c.pos), c.expected) << testing::PrintToString(c.text) << " @" << c.pos;
  }
}

TEST(ViewTest, PartOfComparesWhereTheBytesAreNotWhatTheyHold) {
  const std::string whole = "abcdef";
  const std::string_view view = whole;
  const std::string copy = "bcd";
  EXPECT_TRUE(is_part_of(view.substr(1, 3), view));
  EXPECT_TRUE(is_part_of(view, view));
  EXPECT_TRUE(is_part_of(view.substr(6), view));  // empty, at the end
  EXPECT_FALSE(is_part_of(copy, view));           // equal bytes elsewhere
  EXPECT_FALSE(is_part_of(view, view.substr(0, 5)));
  EXPECT_FALSE(is_part_of(std::string_view(whole.data() + 4, 4), view));  // runs past the end
}

TEST(WhiteSpaceTest, TrimUsesTheFullProperty) {
  // U+3000, U+0085, U+00A0, U+2028 and ASCII controls are White_Space; U+200B and U+180E are not.
  const std::string text = "\xE3\x80\x80\xC2\x85 \t\n\xC2\xA0x y\xE2\x80\xA8\r\x0B\x0C";
  EXPECT_EQ(trim_ws(text), "x y");
  EXPECT_EQ(trim_ws_start(text), "x y\xE2\x80\xA8\r\x0B\x0C");
  EXPECT_EQ(trim_ws_end(text), "\xE3\x80\x80\xC2\x85 \t\n\xC2\xA0x y");
  EXPECT_EQ(trim_ws("\xE2\x80\x8Bx\xE1\xA0\x8E"), "\xE2\x80\x8Bx\xE1\xA0\x8E");
  EXPECT_EQ(trim_ws(" \xFF "), "\xFF");  // an ill-formed byte is not white space
  EXPECT_EQ(trim_ws(" \xC2 "), "\xC2");  // nor is a truncated U+0085
  EXPECT_EQ(trim_ws(" \t\xE3\x80\x80"), "");
  EXPECT_EQ(trim_ws(""), "");
  // Trailing ASCII is read from the end, a character before it from the start.
  EXPECT_EQ(trim_ws_end(" a \t\r\n"), " a");
  EXPECT_EQ(trim_ws_end("a\x1F"), "a\x1F");  // a control character that is no white space
  EXPECT_EQ(trim_ws_end("a\xC2\x85 \n"), "a");
  EXPECT_EQ(trim_ws_end("a\xE3\x80 "), "a\xE3\x80");  // a cut character is no white space
  // Leading ASCII is read byte by byte, what follows it decoded.
  EXPECT_EQ(trim_ws_start(" \t\xC2\xA0 \xE3\x80\x80\x1Fx "), "\x1Fx ");
  EXPECT_EQ(trim_ws_start("\x1F a"), "\x1F a");
  EXPECT_EQ(trim_ws_start(" \xC2"), "\xC2");
}

TEST(TrimCharsTest, EitherEndOnly) {
  EXPECT_EQ(trim_chars("<<a<b>>", "<>"), "a<b");
  EXPECT_EQ(trim_chars("'\"x\"'", "'"), "\"x\"");
  EXPECT_EQ(trim_chars("abc", ""), "abc");
  EXPECT_EQ(trim_chars("<><>", "<>"), "");
  EXPECT_EQ(trim_chars("", "<>"), "");
}

TEST(WithoutLeadingTest, EveryRepetitionAtTheStartOnly) {
  EXPECT_EQ(without_leading("use use x use ", "use "), "x use ");
  EXPECT_EQ(without_leading("crate::crate::a::crate::", "crate::"), "a::crate::");
  EXPECT_EQ(without_leading("usex", "use "), "usex");
  EXPECT_EQ(without_leading("abc", ""), "abc");
  EXPECT_EQ(without_leading("", "a"), "");
}

TEST(WhiteSpaceTest, Split) {
  EXPECT_EQ(split_ws("  a\xE3\x80\x80" "b\xC2\x85\xC2\x85" "c  "), (Pieces{"a", "b", "c"}));
  EXPECT_EQ(split_ws("one"), (Pieces{"one"}));
  EXPECT_EQ(split_ws("\xE2\x80\x8B" "a\xE2\x80\x89" "b"), (Pieces{"\xE2\x80\x8B" "a", "b"}));
  EXPECT_TRUE(split_ws("").empty());
  EXPECT_TRUE(split_ws(" \n\xE2\x80\x80").empty());
}

TEST(SplitOnTest, KeepsEveryPiece) {
  struct Case {
    std::string_view text;
    Pieces pieces;
  };
  const Case cases[] = {
      {"", {""}}, {"a", {"a"}}, {"a/b", {"a", "b"}}, {"/a", {"", "a"}}, {"a//b/", {"a", "", "b", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_on(c.text, '/'), c.pieces) << c.text;
}

TEST(AfterLastOfTest, ThePathsLastComponent) {
  struct Case {
    std::string_view text, separators, after;
  };
  const Case cases[] = {
      {"a/b/c.py", "/", "c.py"}, {"c.py", "/", "c.py"},      {"a/", "/", ""},
      {"", "/", ""},             {"a\\b/c", "/\\", "c"}, {"a/b\\c", "/\\", "c"},
  };
  for (const Case& c : cases) EXPECT_EQ(after_last_of(c.text, c.separators), c.after) << c.text;
}

TEST(LinesTest, Split) {
  struct Case {
    std::string_view text;
    Pieces lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
      {"a\rb\n", {"a\rb"}},  // a lone CR is kept
      {"a\r", {"a\r"}},
      {"a\r\r\n", {"a\r"}},  // only the CR right before the LF goes
      {"\r\n", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << testing::PrintToString(c.text);
}

// Only a CR that no LF follows becomes an LF; a text without one is not copied.
TEST(LinesTest, LineFedCopyEndsTheLinesOfLoneCarriageReturns) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"", std::nullopt},
      {"a\nb\n", std::nullopt},
      {"a\r\nb\r\n", std::nullopt},
      {"class A:\r    def m(self):\r        return 1\r", "class A:\n    def m(self):\n        return 1\n"},
      {"\r", "\n"},
      {"a\r\r\nb\rc\r\n\r", "a\n\r\nb\nc\r\n\n"},
      {"\r\r", "\n\n"},
  };
  for (const auto& [text, copy] : cases) EXPECT_EQ(line_fed_copy(text), copy) << testing::PrintToString(text);
}

// Lines of `width` bytes (the line feed among them), `lines` of them, then a tail without one.
std::string lines_of(std::size_t width, std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += std::string(width - 1, static_cast<char>('a' + i % 26)) + "\n";
  return text + "tail";
}

// Against a search per line, from every start and for every count: line feeds side by side, at the
// ends of the eight-byte words and 64-byte blocks the count steps over, blocks full of them, bytes
// that differ from a line feed in one bit, and bytes with the high bit set.
TEST(LinesTest, SkipLinesLandsAfterTheCountedLineFeed) {
  const std::string texts[] = {"", "\n", "abc", "a\nb\n\n\ncd", std::string(7, 'x') + "\n" + std::string(8, 'y') + "\n\n",
                               "\x0b\x08\x8a\n\xff\n\x0a\x0e\x8a\x0a" + std::string(20, '\n') + "tail",
                               lines_of(29, 14), lines_of(64, 5), "x" + std::string(150, '\n') + lines_of(7, 20) + "\x8a\x0b"};
  for (const std::string& text : texts) {
    for (std::size_t from = 0; from <= text.size() + 1; ++from) {
      for (std::size_t count = 0; count <= 160; ++count) {
        std::size_t expected = std::min(from, text.size());
        for (std::size_t left = count; left > 0 && expected != std::string::npos; --left) {
          const std::size_t feed = text.find('\n', expected);
          expected = feed == std::string::npos ? feed : feed + 1;
        }
        EXPECT_EQ(skip_lines(text, from, count), expected) << testing::PrintToString(text) << " " << from << " " << count;
      }
    }
  }
}

TEST(DecimalTest, EveryWidthAndSign) {
  std::string out = "n=";
  append_decimal(out, 0u);
  out += ',';
  append_decimal(out, std::uint64_t{18446744073709551615u});
  out += ',';
  append_decimal(out, std::int64_t{-9223372036854775807 - 1});
  out += ',';
  append_decimal(out, std::uint8_t{200});
  EXPECT_EQ(out, "n=0,18446744073709551615,-9223372036854775808,200");
}

TEST(AsciiTest, CaseAndReplace) {
  EXPECT_EQ(ascii_lower("AbZ@[\xC3\x80"), "abz@[\xC3\x80");
  EXPECT_EQ(ascii_upper("azA`{\xC3\xA0"), "AZA`{\xC3\xA0");
  EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
  EXPECT_EQ(replace_all("a.b.c", ".", "::"), "a::b::c");
  EXPECT_EQ(replace_all("abc", "", "x"), "abc");
  EXPECT_EQ(replace_all("abc", "abc", ""), "");
}

TEST(AsciiTest, EqualsIgnoringCaseFoldsOnlyAsciiLetters) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"TeSt_Z", "tEsT_z", true},
      {"", "", true},
      {"test", "tests", false},
      {"@[", "`{", false},  // one bit apart from A-1 and Z+1: not letters
      {"\xC1", "\xE1", false},  // Latin-1 letters a case apart stay apart
      {"\xC1", "A", false},
      {"T\xC3\x89ST", "t\xC3\xA9st", false},  // non-ASCII capitals are not folded
      {"T\xC3\xA9ST", "t\xC3\xA9st", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(equals_ignoring_ascii_case(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(AsciiTest, WordListsIgnoringCase) {
  constexpr std::string_view kWords[] = {"::tests::", "::spec::"};
  EXPECT_TRUE(is_one_of_ignoring_ascii_case("::SPEC::", kWords));
  EXPECT_FALSE(is_one_of_ignoring_ascii_case("::spec:", kWords));
  EXPECT_TRUE(starts_with_one_of_ignoring_ascii_case("::Tests::a", kWords));
  EXPECT_FALSE(starts_with_one_of_ignoring_ascii_case("::spec", kWords));
  EXPECT_FALSE(starts_with_one_of_ignoring_ascii_case("a::spec::", kWords));
  EXPECT_TRUE(ends_with_one_of_ignoring_ascii_case("a::sPeC::", kWords));
  EXPECT_FALSE(ends_with_one_of_ignoring_ascii_case("spec::", kWords));
  EXPECT_TRUE(contains_one_of_ignoring_ascii_case("a::b::TESTS::c", kWords));
  EXPECT_TRUE(contains_one_of_ignoring_ascii_case("a:::Spec::", kWords));  // at the very end
  EXPECT_FALSE(contains_one_of_ignoring_ascii_case("a::tests:b::spec", kWords));
  EXPECT_FALSE(contains_one_of_ignoring_ascii_case("", kWords));
}

}  // namespace
}  // namespace quarn_core
