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

// The words that open an SQL statement, in ASCII lower case, but for UPDATE (see update_statement_at).
inline constexpr std::string_view kSqlStatementMarkers[] = {"select ",     "insert into",    "delete from",
                                                            "create table", "alter table", "truncate table",
                                                            "merge into"};

// Whether the statement marker `marker` found at `at` opens a statement: it begins a word of the text
// (a "select " that ends "reselect " opens none) and no brace follows it (Go's `select {` opens a
// block of code).
bool opens_sql_statement(std::string_view text, std::size_t at, std::string_view marker);

// Whether the "update" (in any letter case) at `at` opens an UPDATE statement: it begins a word and is
// followed, past white space, by one to five runs of other bytes (a table, an alias, the quotes and
// '+' that join two literals; no ';', parenthesis or brace) and then by "set" (after any quotes) and
// white space. A text that says "update" in one message and " set " in another holds no statement.
bool update_statement_at(std::string_view text, std::size_t at);

// Whether the text holds an SQL statement: a statement marker, in any letter case, that opens one, or
// an UPDATE statement.
bool holds_sql_statement(std::string_view text);

}  // namespace quarn_code_domain
