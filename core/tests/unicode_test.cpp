#include "core/unicode.h"

#include <gtest/gtest.h>

namespace quarn_core {
namespace {

TEST(CaseMappingTest, FullMappingInTheRootLocale) {
  struct Case {
    std::string_view input;
    std::string_view upper;
    std::string_view lower;
  };
  const Case cases[] = {
      {"stra\xC3\x9F" "e", "STRASSE", "stra\xC3\x9F" "e"},     // ß expands
      {"\xEF\xAC\x81", "FI", "\xEF\xAC\x81"},                  // the fi ligature expands
      {"i\xC4\xB1", "II", "i\xC4\xB1"},                        // i and dotless ı: no Turkish rules
      {"\xC4\xB0", "\xC4\xB0", "i\xCC\x87"},                   // İ lowers to i + U+0307
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},                    // final sigma
      {"\xCE\xA3", "\xCE\xA3", "\xCF\x83"},                    // a lone sigma is not final
      {"Ab1_", "AB1_", "ab1_"},
      {"", "", ""},
      {"\xFF" "a", "\xEF\xBF\xBD" "A", "\xEF\xBF\xBD" "a"},  // ill-formed bytes become U+FFFD
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(to_upper_full(c.input), c.upper);
    EXPECT_EQ(to_lower_full(c.input), c.lower);
  }
}

TEST(PropertiesTest, AlphabeticAndNumeric) {
  struct Case {
    char32_t cp;
    bool alphabetic;
    bool numeric;
  };
  const Case cases[] = {
      {U'a', true, false},      {U'\u00E9', true, false}, {U'\u4E2D', true, false},
      {U'\u0345', true, false},  // Other_Alphabetic combining mark
      {U'\u2160', true, true},   // Roman numeral one: Nl is both
      {U'7', false, true},      {U'\u0663', false, true},  // Arabic-Indic digit three (Nd)
      {U'\u00BD', false, true}, {U'\u00B2', false, true},  // No
      {U'\u4E00', true, false},  // has a numeric value in Unihan but is a letter (Lo)
      {U'_', false, false},     {U' ', false, false},     {U'\u0301', false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_alphabetic(c.cp), c.alphabetic) << std::hex << static_cast<unsigned>(c.cp);
    EXPECT_EQ(is_numeric(c.cp), c.numeric) << std::hex << static_cast<unsigned>(c.cp);
  }
}

TEST(PropertiesTest, Uppercase) {
  for (const char32_t cp : {U'A', U'Z', U'\u00C9', U'\u0394', U'\u2160'}) {  // Roman numeral one is Uppercase
    EXPECT_TRUE(is_uppercase(cp)) << std::hex << static_cast<unsigned>(cp);
  }
  for (const char32_t cp : {U'a', U'x', U'\u00E9', U'7', U'_', U'\u4E2D', U'\u01C5'}) {  // titlecase Dz is not
    EXPECT_FALSE(is_uppercase(cp)) << std::hex << static_cast<unsigned>(cp);
  }
}

}  // namespace
}  // namespace quarn_core
