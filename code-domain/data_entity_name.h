#pragma once
// The one cleaning rule for SQL table names, shared by every producer of "data_entity:sql:{}" nodes
// and edges, so that a table named in an ORM class and the same table named in a query meet in one node.

#include <optional>
#include <string>
#include <string_view>

namespace quarn_code_domain {

// A candidate table name reduced to its canonical form: trimmed of white space, at most 128 bytes,
// the part after the last '.', made only of ASCII letters, digits and '_', and not one of the SQL words
// OR, IF, AND, NULL, TRUE, WHERE, FALSE, SELECT, EXISTS (in any letter case). Letter case is kept.
// Absent when the candidate is rejected.
std::optional<std::string> canonical_sql_name(std::string_view candidate);

}  // namespace quarn_code_domain
