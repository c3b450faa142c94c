#include "parsers/code/common/scan/brackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_scan {
namespace {

TEST(ScanBracketTest, MatchClose) {
  struct Case {
    std::string_view text;  // the opener is text[0]
    Nesting nesting;
    std::optional<std::size_t> close;
  };
  const Case cases[] = {
      {"(a(b)c)d", kParens, 6},
      {"(a, ')', \"(\", `)`)", kParens, 17},  // brackets inside quoted runs do not count
      {"(a '\\')' b)", kParens, 10},          // an escaped quote does not end the run
      {"(a [ ( ] )", kParens, std::nullopt},  // squares are not counted for parentheses
      {"({ [ ) ] })", kAnyBracket, 9},        // one depth for all kinds: the ')' closes the '['
      {"({ [ ] })", kAnyBracket, 8},
      {"(a ')' ", kParens, std::nullopt},
      {"(a ') ", kParens, std::nullopt},      // an unclosed quoted run hides the rest
      {"(a ') ", Nesting{"(", ")", {"", false}}, 4},
      {"(", kParens, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(match_close(c.text, 1, c.nesting), c.close);
  }
  EXPECT_EQ(match_close("(a)", 99, kParens), std::nullopt);
}

std::string repeated(std::string_view unit, std::size_t min_size) {
  std::string text;
  while (text.size() < min_size) text += unit;
  return text;
}

// Nestings the front ends match with: PHP's lists (no backtick strings) and Rust's calls (only
// double-quoted strings: a single quote opens a lifetime as often as a character).
constexpr Nesting kPhpLists{"[", "]", kStringQuotesEscaped};
constexpr Nesting kRustCalls{"(", ")", {"\"", true}};

// Hostile texts for a matcher that is asked from every opener: nesting that never closes or closes
// only at the far end, brackets hidden in quoted runs that walks from neighbouring openers read
// differently, escaped quotes inside one long string, and one quote that never closes.
struct Hostile {
  std::string_view unit;  // repeated
  std::string_view tail;
  Nesting nesting;
};
constexpr Hostile kHostile[] = {
    {"(", "", kParens},
    {"(", ")", kParens},
    {"((", "x))", kRustCalls},
    {"('", "", kParens},
    {"(x)'('", "", kAnyBracket},
    {"(\\\"", "\"", kRustCalls},
    {"\"(\\\"(.route(", "", kRustCalls},
    {"[ ']' [\\'", "", kPhpLists},
    {"['", "]", kPhpLists},
    {"(a, [b, {c: '", "'}])", kAnyBracket},
};

std::vector<std::size_t> openers(std::string_view text, const Nesting& nesting) {
  std::vector<std::size_t> froms;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (nesting.opens.find(text[i]) != npos) froms.push_back(i + 1);
  }
  return froms;
}

// A matcher asked from every opener, front to back and back to front, answers like match_close,
// also where walks from neighbouring openers disagree about what is quoted.
TEST(ScanBracketTest, MatcherAgreesWithMatchClose) {
  std::vector<std::pair<std::string, Nesting>> texts = {
      {"f(a, g(b), ')', h(\"(\")) + k( ( )", kParens},
      {".route( .route(x) .route({ '(' }) .route(", kAnyBracket},
      {"(\\'(\"(`(\\\"('(\"", kParens},
      {"(\\'(\"(`(\\\"('(\"", kAnyBracket},
      {repeated("(x)'('('('('('(", 1400), kParens},
  };
  for (const Hostile& h : kHostile) texts.emplace_back(repeated(h.unit, 300).append(h.tail), h.nesting);
  for (const auto& [text, nesting] : texts) {
    std::vector<std::size_t> froms = openers(text, nesting);
    ASSERT_FALSE(froms.empty()) << text;
    for (int pass = 0; pass < 2; ++pass) {
      BracketMatcher matcher(text, nesting);
      for (std::size_t from : froms) {
        EXPECT_EQ(matcher.match_close(from), match_close(text, from, nesting)) << text << " from " << from;
      }
      std::reverse(froms.begin(), froms.end());
    }
  }
}

// Asked from every opener of a hostile text, in either order, a matcher does a few steps a byte:
// no opener reads again what an earlier match read.
TEST(ScanBracketTest, MatcherStaysLinearOnHostileText) {
  constexpr std::size_t kSize = std::size_t{1} << 18;
  constexpr std::size_t kStepsPerByte = 6;
  for (const Hostile& h : kHostile) {
    const std::string text = repeated(h.unit, kSize).append(h.tail);
    std::vector<std::size_t> froms = openers(text, h.nesting);
    ASSERT_GE(froms.size(), kSize / h.unit.size()) << h.unit;
    // Each opener's answer, asked front to back and then back to front: the order changes nothing.
    std::map<std::size_t, std::optional<std::size_t>> answers[2];
    for (auto& answer : answers) {
      BracketMatcher matcher(text, h.nesting);
      for (std::size_t from : froms) answer[from] = matcher.match_close(from);
      EXPECT_LE(matcher.steps(), kStepsPerByte * text.size()) << h.unit;
      EXPECT_GE(matcher.steps(), froms.size()) << h.unit;
      std::reverse(froms.begin(), froms.end());
    }
    EXPECT_EQ(answers[0], answers[1]) << h.unit;
  }
  // Nesting that closes only at the far end: only the innermost opener is closed.
  const std::string nested = std::string(kSize, '(') + ")";
  BracketMatcher matcher(nested, kParens);
  std::size_t closed = 0;
  for (std::size_t from = 1; from <= kSize; ++from) closed += matcher.match_close(from) == kSize;
  EXPECT_EQ(closed, 1u);
  EXPECT_LE(matcher.steps(), kStepsPerByte * nested.size());
}

}  // namespace
}  // namespace quarn_scan
