#include "parsers/code/common/scan/brackets.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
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

// A matcher asked for every opener in turn answers like match_close, also in text whose quotes make
// walks from neighbouring openers disagree about what is quoted.
TEST(ScanBracketTest, MatcherAgreesWithMatchClose) {
  std::string alternating;
  for (int i = 0; i < 200; ++i) alternating += i % 7 == 0 ? "(x)'" : "('";
  const std::string texts[] = {
      "f(a, g(b), ')', h(\"(\")) + k( ( )",
      ".route( .route(x) .route({ '(' }) .route(",
      "(\\'(\"(`(\\\"('(\"",
      alternating,
  };
  for (const std::string& text : texts) {
    for (Nesting nesting : {kParens, kAnyBracket}) {
      BracketMatcher matcher(text, nesting);
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (nesting.opens.find(text[i]) == npos) continue;
        EXPECT_EQ(matcher.match_close(i + 1), match_close(text, i + 1, nesting)) << text << " from " << i + 1;
      }
    }
  }
}

}  // namespace
}  // namespace quarn_scan
