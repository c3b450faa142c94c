#pragma once
// The rules shared by every producer of "data_entity:sql:{}" nodes and edges: whether a text holds an
// SQL statement at all, and the one cleaning rule for table names, so that a table named in an ORM
// class and the same table named in a query meet in one node.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarn_code_domain {

// A candidate table name reduced to its canonical form: trimmed of white space, at most 128 bytes,
// the part after the last '.', made only of ASCII letters, digits and '_', and not one of the SQL words
// OR, IF, AND, NULL, TRUE, WHERE, FALSE, SELECT, EXISTS (in any letter case). Letter case is kept.
// Absent when the candidate is rejected.
std::optional<std::string> canonical_sql_name(std::string_view candidate);

// The words that open an SQL statement, in ASCII lower case; an update is told by its shape
// (update_statement_at).
inline constexpr std::string_view kSqlStatementMarkers[] = {"select ",     "insert into",    "delete from",
                                                            "create table", "alter table", "truncate table",
                                                            "merge into"};

// Whether the "update" (in any letter case) at `at` opens an UPDATE statement: it begins a word and is
// followed, past white space, by one to five runs of other bytes (a table, an alias, the quotes and
// '+' that join two literals; no ';', parenthesis or brace) and then by "set" (after any quotes) and
// white space. A text that says "update" in one message and " set " in another holds no statement.
bool update_statement_at(std::string_view text, std::size_t at);

// The white space that may stand between the words of an SQL statement.
constexpr bool is_sql_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Tells which statement markers found in one text open statements. A marker opens one when it begins
// a word of the text (a "select " that ends "reselect " opens none) and no brace follows it (Go's
// `select {` opens a block of code); a "select " also needs a FROM (a whole word, in any letter case)
// within kSelectReach bytes after it: a query that reads a table names it there, one that reads none
// (select 1) names no table anyway, and a message that says "select" as English ("Select more than a
// single identifier.") would make every "from" of its text a table. Ask about the places of "select "
// in ascending order: the search for a FROM then reads each byte once.
class SqlStatementMarkers {
 public:
  static constexpr std::size_t kSelectReach = 1024;

  explicit SqlStatementMarkers(std::string_view text) : text_(text) {}
  // `marker`, one of kSqlStatementMarkers, found at `at`.
  bool opens(std::size_t at, std::string_view marker);

 private:
  // The first whole-word FROM at or after `start`, or the text's size.
  std::size_t next_from(std::size_t start);

  std::string_view text_;
  std::size_t searched_from_ = 0;  // where the last search for a FROM started
  std::size_t found_ = 0;          // what it found; nothing before searched_from_ was searched
  bool searched_ = false;
};

// Whether the text holds an SQL statement: a statement marker, in any letter case, that opens one
// (SqlStatementMarkers), or an UPDATE statement.
bool holds_sql_statement(std::string_view text);

}  // namespace quarn_code_domain
