#include "parsers/code/common/scan/text_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quarn_scan {
namespace {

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

}  // namespace
}  // namespace quarn_scan
