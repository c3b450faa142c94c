#include "parsers/code/common/scan/quotes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_scan {
namespace {

using Opt = std::optional<std::string_view>;

TEST(ScanQuoteTest, RunsByRules) {
  struct Case {
    std::string_view text;
    QuoteRules rules;
    Opt leading;
  };
  const Case cases[] = {
      {"'a\\'b' rest", kQuotesEscaped, "a\\'b"},  // escapes are skipped, not decoded
      {"'a\\'b' rest", kQuotesRaw, "a\\"},
      {"\"\"", kQuotesEscaped, ""},
      {"`a\"b`", kQuotesEscaped, "a\"b"},           // another quote kind is plain text inside
      {"`a`", kStringQuotesEscaped, std::nullopt},  // a backtick opens nothing there
      {"'abc", kQuotesEscaped, std::nullopt},
      {"'abc\\'", kQuotesEscaped, std::nullopt},
      {"'", kQuotesRaw, std::nullopt},
      {"x'a'", kQuotesEscaped, std::nullopt},
      {"", kQuotesEscaped, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(leading_quoted(c.text, c.rules), c.leading);
  }
  const auto run = quoted_at("f('x', y)", 2, kQuotesEscaped);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->content, "x");
  EXPECT_EQ(run->end, 5u);
  EXPECT_EQ(closing_quote("a\\\\'b", 0, '\'', true), 3u);  // an escaped backslash does not escape the quote
  EXPECT_EQ(closing_quote("a\\'b", 0, '\'', true), npos);
}

TEST(ScanQuoteTest, BetweenQuotesTakesAWholeLiteral) {
  const std::pair<std::string_view, Opt> cases[] = {
      {"'a'", "a"},      {"\"\"", ""},           {"`a\"b`", "a\"b"},  {"'a\"", std::nullopt}, {"\"", std::nullopt},
      {"", std::nullopt}, {"xax", std::nullopt}, {"'a' ", std::nullopt}, {"\"a\\\"", "a\\"},
  };
  for (const auto& [literal, content] : cases) EXPECT_EQ(between_quotes(literal, kQuoteChars), content) << literal;
  EXPECT_EQ(between_quotes("`a`", "\""), std::nullopt);
}

TEST(ScanQuoteTest, FirstQuotedTriesOnlyTheFirstQuote) {
  EXPECT_EQ(first_quoted("model(name, 'User')", 0, kQuotesEscaped)->content, "User");
  EXPECT_EQ(first_quoted("a \"unclosed 'ok'", 0, kQuotesEscaped), std::nullopt);
  EXPECT_EQ(first_quoted("'a' 'b'", 1, kQuotesEscaped)->content, " ");
  EXPECT_EQ(first_quoted("no quote", 0, kQuotesEscaped), std::nullopt);
  EXPECT_EQ(first_quoted("'a'", 7, kQuotesEscaped), std::nullopt);
}

// A quoted run after a marker names something only when it is one string literal of its line.
TEST(ScanQuoteTest, LineLiteralsTellALiteralOfItsOwn) {
  const struct {
    std::string_view text;
    std::string_view marker;  // the run opens right after its first occurrence
    bool holds;
  } cases[] = {
      {"f('a')", "f(", true},
      {"m = {\"f(\", \"x\"}", "f(", false},     // the quote after f( ends the string holding it
      {"s = \"f('a')\"", "f(", true},            // a name inside a string of another quote
      {"s = `f('a` + x + `')`", "f(", false},    // ... that ends only after that string does
      {"f(\"a\nb\")", "f(", false},              // a literal never spans a line break
      {"f('a\r\nb')", "f(", false},
      {"x = \"a\\\"b\"; f(\"c\")", "; f(", true},  // an escaped quote ends no string
      {"x = 'it\nf('a')", "f(", true},          // a string left open ends with its line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const auto run = quoted_at(c.text, c.text.find(c.marker) + c.marker.size(), kQuotesRaw);
    ASSERT_TRUE(run);
    LineLiterals literals(c.text);
    EXPECT_EQ(literals.holds(*run), c.holds);
  }
  // A language's own quotes: an apostrophe opens nothing where only double quotes make strings.
  const std::string_view text = "(str 'a) (GET \"/x\")";
  const auto run = quoted_at(text, text.find('"'), kQuotesRaw);
  LineLiterals clojure(text, "\"");
  EXPECT_TRUE(clojure.holds(*run));
  EXPECT_EQ(clojure.open_before(text.find("GET")), std::nullopt);
  EXPECT_EQ(LineLiterals(text).open_before(text.find("GET")), '\'');
}

// Asked in any order, a reader answers as a fresh one would, across the bytes it keeps its state at.
TEST(ScanQuoteTest, LineLiteralsAnswerInAnyOrder) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "a = \"x\\\"y\" + 'it\\'s' + `b` // don't\nc = 'open \"\n";
  LineLiterals backward(text);
  for (std::size_t pos = text.size() + 1; pos-- > 0;) {
    EXPECT_EQ(backward.open_before(pos), LineLiterals(text).open_before(pos)) << pos;
  }
}

TEST(ScanQuoteTest, QuotedNames) {
  const struct {
    std::string_view text;
    std::size_t from;
    Opt name;
  } cases[] = {
      {"  'a b' x", 0, "a b"},
      {"f(\n\t\"a\")", 2, "a"},
      {"'a\\'b'", 0, "a\\"},  // a backslash protects nothing
      {"'abcdefghi'", 0, std::nullopt},  // longer than the 8 bytes allowed
      {"''", 0, std::nullopt},
      {"`a`", 0, std::nullopt},
      {"x 'a'", 0, std::nullopt},
      {"'open", 0, std::nullopt},
      {"{\"f(\", \"x\"}", 4, std::nullopt},
      {"f(\"a\nb\")", 2, std::nullopt},
      {"'a'", 9, std::nullopt},
  };
  for (const auto& c : cases) {
    LineLiterals literals(c.text);
    EXPECT_EQ(quoted_name(literals, c.from, 8), c.name) << c.text;
  }
}

// The code of a "#{...}" interpolation quotes strings of its own, which end no name.
TEST(ScanQuoteTest, QuotedNamesReadPastInterpolations) {
  const struct {
    std::string text;
    Opt name;
  } cases[] = {
      {"\"#{ENV[\"EDITOR\"]} #{path}\")", "#{ENV[\"EDITOR\"]} #{path}"},
      {"\"a#{f(\"}#{'\"'}\", {b: 1})}\"", "a#{f(\"}#{'\"'}\", {b: 1})}"},
      {"'#{'a'}'", "#{"},                               // a single-quoted run interpolates nothing
      {"\"#{a}#{\"}\" \"", std::nullopt},                 // an interpolation never closed
      {"\"#{\"a\nb\"}\"", std::nullopt},                  // nor on its line
      {"\"#{\"" + std::string(30, 'x') + "\"}\"", std::nullopt},  // longer than the 32 bytes allowed
  };
  for (const auto& c : cases) {
    LineLiterals literals(c.text);
    EXPECT_EQ(quoted_name(literals, 0, 32), c.name) << c.text;
  }
}

// The remembered answers of a finder are those of the plain function at every start, in any order.
TEST(ScanQuoteTest, QuoteFinderAgreesWithFirstQuoted) {
  const std::string texts[] = {
      "x = 'a\\'b' + \"c\" + `d\\\\` + 'e",
      "'\\'\\'\\'' \"'\" '\"' \\'x'",
      "mongoose.model(\\'a mongoose.model(\\'b mongoose.model(' end",
      "```'''\"\"\"",
  };
  for (const std::string& text : texts) {
    for (QuoteRules rules : {kQuotesEscaped, kQuotesRaw, kStringQuotesEscaped}) {
      QuoteFinder forward(text, rules);
      for (std::size_t from = 0; from <= text.size() + 1; ++from) {
        const auto expected = first_quoted(text, from, rules);
        const auto got = forward.first_from(from);
        ASSERT_EQ(got.has_value(), expected.has_value()) << text << " from " << from;
        if (expected) {
          EXPECT_EQ(got->content.data(), expected->content.data());
          EXPECT_EQ(got->content, expected->content);
          EXPECT_EQ(got->end, expected->end);
        }
      }
      QuoteFinder backward(text, rules);
      for (std::size_t from = text.size() + 1; from-- > 0;) {
        const auto expected = first_quoted(text, from, rules);
        const auto got = backward.first_from(from);
        ASSERT_EQ(got.has_value(), expected.has_value()) << text << " from " << from;
        if (expected) {
          EXPECT_EQ(got->end, expected->end);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarn_scan
