#include "code-domain/data_entity_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using quarn_code_domain::canonical_sql_name;
using quarn_code_domain::holds_sql_statement;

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

TEST(HoldsSqlStatementTest, AStatementWordOpensAStatementAndAnUpdateReachesItsSet) {
  struct Case {
    std::string text;
    bool sql;
  };
  const Case cases[] = {
      {"SELECT id FROM users", true},
      {"x = 'select a, b\n  from t'", true},
      {"x = 'select 1'", false},                       // no FROM: it names no table anyway
      {"Select more than one.\n" + std::string(1010, ' ') + "Read from disk", false},  // FROM out of reach
      {"select " + std::string(1022, 'x') + " from t", true},   // the FROM starts 1,023 bytes after the marker
      {"select " + std::string(1023, 'x') + " from t", false},
      {"select a fromage", false},
      {"Delete From logs", true},
      {"(select * from t)", true},
      {"reselect primary from", false},  // inside a longer word
      {"autoselect mode from", false},
      {"my_select x from", false},
      {"select {\ncase <-done:\n  read from c\n}", false},  // Go's select statement
      {"select  { } from", false},
      {"UPDATE accounts SET x = 1", true},
      {"update\taccounts\nset x = 1", true},
      {"UPDATE ONLY public.accounts AS a SET x = 1", true},
      {"\"UPDATE users \" + \"SET name = ?\"", true},   // two literals joined
      {"UPDATE t SETTINGS", false},
      {"err(\"update link\");\nerr(\"to set rate\");", false},  // the words of two messages
      {"update: set", false},
      {"update a b c d e f set", false},              // six runs: too far for a statement
      {"update " + std::string(129, 'x') + " set ", false},
      {"update " + std::string(128, 'x') + " set ", true},
      {"preupdate t set x", false},
      {"update t set", false},                         // "set" ends the text
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(holds_sql_statement(c.text), c.sql) << "text: " << c.text;
}
