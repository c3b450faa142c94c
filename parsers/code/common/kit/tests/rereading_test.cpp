#include "parsers/code/common/kit/rereading.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quarn_kit {
namespace {

Directive directive_of(std::string_view line) {
  if (line == "#if") return Directive::If;
  if (line == "#else") return Directive::Branch;
  if (line == "#endif") return Directive::EndIf;
  return line.starts_with('#') ? Directive::Other : Directive::None;
}

// "<offset> <shown text>" of each line that lies in a later branch.
std::vector<std::string> later_branch_lines(std::string_view text) {
  std::vector<std::string> out;
  for_each_conditional_line(text, directive_of, [&](const SourceLine& line, Directive) {
    EXPECT_EQ(text.substr(line.begin, line.text.size()), line.text);
    if (line.in_later_branch) out.push_back(std::to_string(line.begin) + " " + std::string(line.shown));
  });
  return out;
}

TEST(KitConditionalLines, BranchesNestingAndStrayDirectives) {
  struct Case {
    std::string_view text;
    std::vector<std::string> later;
  } cases[] = {
      {"#if\na\n#else\nb\n#endif\nc", {"6 #else", "12 b"}},
      // A conditional inside a later branch is wholly in it, its own #endif too.
      {"#if\n#else\n#if\nx\n#endif\n#endif\ny", {"4 #else", "10 #if", "14 x", "16 #endif"}},
      // Only the first branch is read: a second #else opens nothing; a stray #endif closes nothing.
      {"#endif\n#if\na\n#else\n #else\nb\n#endif", {"13 #else", "19 #else", "26 b"}},
      // Byte-order mark, carriage returns and leading blanks: offsets stay the text's own.
      {"\xEF\xBB\xBF#if\r\n\t#else\r\n  z\r\n#endif\r\n", {"8 #else", "16 z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(later_branch_lines(c.text), c.later) << c.text;
}

}  // namespace
}  // namespace quarn_kit
