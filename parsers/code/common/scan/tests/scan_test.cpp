#include "parsers/code/common/scan/scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"

namespace quarn_scan {
namespace {

using Opt = std::optional<std::string_view>;

TEST(ScanIdentTest, AsciiRuns) {
  EXPECT_EQ(take_ident("$el_1.x"), Opt("$el_1"));
  EXPECT_EQ(take_ident("9lives"), Opt("9lives"));  // a leading digit is accepted
  EXPECT_EQ(take_ident(".x"), std::nullopt);
  EXPECT_EQ(take_ident(""), std::nullopt);
  EXPECT_EQ(word_prefix("a_b$c"), "a_b");
  EXPECT_EQ(word_prefix("-a"), "");
  EXPECT_EQ(word_before("pb.NewUserServiceClient(", 17), "NewUserService");
  EXPECT_EQ(word_before("x.\xC3\xA9" "abc(", 7), "abc");  // a non-ASCII byte ends the run
  EXPECT_EQ(word_before("abc", 99), "abc");
  EXPECT_FALSE(preceded_by_ident("routes:", 0));
  EXPECT_TRUE(preceded_by_ident("myroutes:", 2));
  EXPECT_TRUE(preceded_by_ident("$routes:", 1));
  EXPECT_FALSE(preceded_by_ident("ratio io(", 6));
}

TEST(ScanIdentTest, UnicodeWords) {
  struct Case {
    std::string_view text;
    std::string_view prefix;
    bool ident;
  };
  const Case cases[] = {
      {"users", "users", true},
      {"_id2 rest", "_id2", false},
      {"\xC3\xA9t\xC3\xA9(x)", "\xC3\xA9t\xC3\xA9", false},  // été
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", true},
      {"x\xD9\xA3", "x\xD9\xA3", true},        // ARABIC-INDIC DIGIT THREE is Numeric
      {"\xD9\xA3x", "\xD9\xA3x", false},       // but cannot start an identifier
      {"a\xC2\xBD", "a\xC2\xBD", true},        // VULGAR FRACTION ONE HALF (No) is Numeric
      {"1st", "1st", false},
      {"a-b", "a", false},
      {"\xFF" "a", "", false},                 // an ill-formed byte is no word character
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(unicode_word_prefix(c.text), c.prefix);
    EXPECT_EQ(is_unicode_ident(c.text), c.ident);
  }
}

TEST(ScanShapeTest, PrefixesAndBom) {
  EXPECT_EQ(without_bom("\xEF\xBB\xBF@Controller('a')"), "@Controller('a')");
  EXPECT_EQ(without_bom("\xEF\xBB\xBF\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // only the first mark is the file's
  EXPECT_EQ(without_bom("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(strip_repeated_prefix("export export default class", "export "), "default class");
  EXPECT_EQ(strip_repeated_prefix("aaa", ""), "aaa");
  EXPECT_EQ(skip_chars(" \t\n x", " \t"), "\n x");
  EXPECT_EQ(skip_chars(" \t", " \t"), "");
}

TEST(ScanShapeTest, WindowsNeverSplitACharacter) {
  // "ab" then é (2 bytes) then € (3 bytes) then "z": offsets a0 b1 é2-3 €4-6 z7.
  const std::string_view text = "ab\xC3\xA9\xE2\x82\xAC" "z";
  EXPECT_EQ(window_after(text, 0, 3), "ab");               // would end inside é
  EXPECT_EQ(window_after(text, 0, 4), "ab\xC3\xA9");
  EXPECT_EQ(window_after(text, 2, 4), "\xC3\xA9");         // would end inside €
  EXPECT_EQ(window_after(text, 5, 256), "\x82\xAC" "z");   // a start is taken as given
  EXPECT_EQ(window_after(text, 99, 4), "");
  EXPECT_EQ(window_before(text, 8, 3), "z");               // would start inside €
  EXPECT_EQ(window_before(text, 8, 4), "\xE2\x82\xAC" "z");
  EXPECT_EQ(window_before(text, 3, 256), "ab\xC3");
  EXPECT_EQ(window_before(text, 7, 2), "");
}

TEST(ScanShapeTest, PlainRoutePaths) {
  const std::string longest = "/" + std::string(255, 'a');
  struct Case {
    std::string path;
    bool plain;
  };
  const Case cases[] = {
      {"/users/:id", true}, {"/files/*", true}, {"/", true}, {"/caf\xC3\xA9", true}, {longest, true},
      {longest + "a", false}, {"", false}, {"users", false}, {"/a b", false}, {"/a\tb", false},
      {"/a\x7F", false}, {"/x'y", false}, {"/x\"y", false}, {"/x`y", false}, {"/f(x)", false},
      {"/a,b", false}, {"/a;b", false}, {"/u/${id}", false}, {"/price$", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_plain_route_path(c.path), c.plain) << c.path;
}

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

TEST(ScanBracketTest, ClosedCallsAndDecoratedDeclarations) {
  const std::string_view text = ".route(a) .route(b .route(c) .route(x.route(y))";
  std::vector<std::string_view> arguments;
  for (const ClosedCall& call : closed_calls(text, ".route(", kParens)) arguments.push_back(call.arguments(text));
  // b never closes, so the search goes on inside it; the call inside x's arguments is not listed.
  EXPECT_EQ(arguments, (std::vector<std::string_view>{"a", "c", "x.route(y)"}));

  const std::string_view decorated =
      "@Injectable({ providedIn: 'root' })\nexport class AuthService {}\n"
      "@Injectable() export default abstract class Other {}\n"
      "@Injectable([{ a: ')' }])\n@Extra()\n// note\n\n  export const token = 1;\n"
      "@Injectable(\n";  // never closes: gives nothing
  EXPECT_EQ(decorated_declarations(decorated, "@Injectable("),
            (std::vector<std::string_view>{"export class AuthService {}", "export default abstract class Other {}",
                                           "export const token = 1;"}));
  EXPECT_TRUE(decorated_declarations("@Pipe()\n// only a comment", "@Pipe(").empty());
}

TEST(ScanSearchTest, ForEachOccurrenceResumesAfterThePattern) {
  std::vector<std::size_t> found;
  for_each_occurrence("aaaaa", "aa", [&](std::size_t at) { found.push_back(at); });
  EXPECT_EQ(found, (std::vector<std::size_t>{0, 2}));
  for_each_occurrence("abc", "", [&](std::size_t at) { found.push_back(at); });
  EXPECT_EQ(found.size(), 2u);
}

TEST(ScanSearchTest, NextFinderAnswersEachOffsetAsAFreshSearchWould) {
  const std::string_view text = "a do b do c";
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
  EXPECT_EQ(forward.find_from(0), 1u);  // a smaller start searches again
}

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

TEST(ScanSearchTest, DeclarationLines) {
  const std::string text =
      "@Injectable({ a: 1 }) // note\n"   // 0: the rest of this line is a comment
      "\n"
      "  /* block */\n"
      "  * continued\n"
      "  ) ,\n"
      "@Other()\r\n"
      "  export class Api {\r\n"
      "}\n"
      "@Pipe() export class Short {}";
  DeclarationLines lines(text, ")*@");
  EXPECT_EQ(lines.after(text.find(')') + 1), Opt("export class Api {"));
  EXPECT_EQ(lines.after(text.find("@Other") + 8), Opt("export class Api {"));
  EXPECT_EQ(lines.after(text.find("@Pipe") + 7), Opt("export class Short {}"));
  EXPECT_EQ(lines.after(text.size()), std::nullopt);

  DeclarationLines java("@Service\n  ) still skipped?\n", "*@");
  EXPECT_EQ(java.after(8), Opt(") still skipped?"));  // ')' is not skipped by these rules
  DeclarationLines none("@Service\n// end", "*@");
  EXPECT_EQ(none.after(8), std::nullopt);
}

// Every start gives the line a fresh finder gives, whatever the finder was asked before.
TEST(ScanSearchTest, DeclarationLinesRememberOnlyWhatHolds) {
  const std::string text = "@a()\n// x @b()\n//\n@c() x\n\n  y\n@d()";
  DeclarationLines shared(text, ")*@");
  for (std::size_t pos = 0; pos <= text.size(); ++pos) {
    DeclarationLines fresh(text, ")*@");
    EXPECT_EQ(shared.after(pos), fresh.after(pos)) << pos;
  }
}

TEST(ScanLinearityTest, LoopsOverAMegabyteFinish) {
  constexpr std::size_t kSize = 1 << 20;
  // Every opener of a megabyte of '(' asked in turn: one recorded walk answers them all.
  const std::string parens(kSize, '(');
  BracketMatcher matcher(parens, kParens);
  std::size_t matched = 0;
  for (std::size_t from = 1; from <= parens.size(); ++from) matched += matcher.match_close(from).has_value();
  EXPECT_EQ(matched, 0u);

  // The first quote lies after every marker, and never closes.
  std::string markers;
  while (markers.size() < kSize) markers += "cron.schedule(";
  markers += "'";
  markers += std::string(kSize, 'x');
  QuoteFinder quotes(markers, kQuotesEscaped);
  NextFinder equals(markers, "=");
  std::size_t found = 0;
  for (std::size_t at = markers.find("cron.schedule("); at != npos; at = markers.find("cron.schedule(", at + 1)) {
    found += quotes.first_from(at).has_value();
    found += equals.find_from(at) != npos;
  }
  EXPECT_EQ(found, 0u);

  // A megabyte line of strings, asked about from its end backwards: each question reads a few bytes.
  std::string strings;
  while (strings.size() < kSize) strings += "f('a\\'', \"b\") ";
  LineLiterals literals(strings);
  std::size_t open = 0;
  for (std::size_t pos = strings.size(); pos-- > 0;) open += literals.open_before(pos).has_value();
  EXPECT_GT(open, 0u);

  // A decorator on every line of a comment block: each looks past all the comment lines below it.
  std::string decorated;
  while (decorated.size() < kSize) decorated += "// @Component()\n";
  EXPECT_TRUE(decorated_declarations(decorated, "@Component(").empty());

  // A call marker repeated without its closer, and with quotes that make walks disagree.
  const std::pair<std::string_view, std::string_view> repeated[] = {
      {".route(", ".route("}, {".route('", ".route("}, {"@Injectable(\\'", "@Injectable("}};
  for (const auto& [unit, marker] : repeated) {
    std::string calls;
    while (calls.size() < kSize) calls += unit;
    EXPECT_TRUE(closed_calls(calls, marker, kParens).empty());
    EXPECT_TRUE(decorated_declarations(calls, marker).empty());
  }
}

}  // namespace
}  // namespace quarn_scan
