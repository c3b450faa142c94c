#include "parsers/code/common/scan/brackets.h"
#include "parsers/code/common/scan/decorators.h"
#include "parsers/code/common/scan/finders.h"
#include "parsers/code/common/scan/quotes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace quarn_scan {
namespace {

TEST(ScanLinearityTest, LoopsOverAMegabyteFinish) {
  constexpr std::size_t kSize = 1 << 20;
  // Every opener of a megabyte of '(' asked in turn: the first walk answers them all.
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
