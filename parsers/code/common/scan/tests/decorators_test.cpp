#include "parsers/code/common/scan/brackets.h"
#include "parsers/code/common/scan/decorators.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_scan {
namespace {

using Opt = std::optional<std::string_view>;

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

}  // namespace
}  // namespace quarn_scan
