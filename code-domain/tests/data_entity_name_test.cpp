#include "code-domain/data_entity_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using quarn_code_domain::canonical_sql_name;

TEST(CanonicalSqlNameTest, KeepsTheLastSegmentOfAPlainName) {
  struct Case {
    const char* candidate;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"users", "users"},
      {"  Orders\t", "Orders"},          // trimmed, case kept
      {"public.users", "users"},         // schema dropped
      {"db.schema.user_roles2", "user_roles2"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"users.", std::nullopt},          // nothing after the last dot
      {"user-roles", std::nullopt},      // only letters, digits and '_'
      {"my table", std::nullopt},
      {"caf\xC3\xA9", std::nullopt},     // non-ASCII letters are not name bytes
      {"select", std::nullopt},          // SQL words, any case
      {"x.Where", std::nullopt},
      {"EXISTS", std::nullopt},
      {"selected", "selected"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonical_sql_name(c.candidate), c.expected) << c.candidate;
  }
}

TEST(CanonicalSqlNameTest, LengthIsCheckedBeforeTheLastSegmentIsTaken) {
  EXPECT_EQ(canonical_sql_name(std::string(128, 'a')), std::string(128, 'a'));
  EXPECT_EQ(canonical_sql_name(std::string(129, 'a')), std::nullopt);
  EXPECT_EQ(canonical_sql_name(std::string(125, 'x') + ".ab"), "ab");
  EXPECT_EQ(canonical_sql_name(std::string(126, 'x') + ".ab"), std::nullopt);
}
