/*
 * Pins how names are cut from source text by byte offset: runs taken forward from the start, a
 * word read backward from an offset, and checks on what stands just before a name. ASCII and
 * Unicode rules are tested apart, since a leading digit passes take_ident but fails
 * is_unicode_ident.
 */
#include "parsers/code/common/scan/byte_classes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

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
  // The offset is the word's exclusive end: "pb." takes 3 bytes and NewUserService 14, so 17 stops
  // just before Client.
  EXPECT_EQ(word_before("pb.NewUserServiceClient(", 17), "NewUserService");
  // The literal is split because a hex escape swallows the hex digits after it, so "abc" would
  // join \xA9.
  EXPECT_EQ(word_before("x.\xC3\xA9" "abc(", 7), "abc");  // a non-ASCII byte ends the run
  EXPECT_EQ(word_before("abc", 99), "abc");
  EXPECT_FALSE(preceded_by_ident("routes:", 0));
  EXPECT_TRUE(preceded_by_ident("myroutes:", 2));
  EXPECT_TRUE(preceded_by_ident("$routes:", 1));
  EXPECT_FALSE(preceded_by_ident("ratio io(", 6));
  // A member or scope qualifier before the name rejects it, except a whole-word "this.", which
  // "athis." is not.
  const std::pair<std::string_view, bool> own[] = {
      {"io(", true},      {"x = io(", true},   {"ratio(", false},     {"a.io(", false}, {"a->io(", false},
      {"A::io(", false},  {"this.io(", true},  {"athis.io(", false}, {"%io(", true},
  };
  for (const auto& [text, expected] : own) EXPECT_EQ(starts_own_name(text, text.find("io(")), expected) << text;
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

}  // namespace
}  // namespace quarn_scan
