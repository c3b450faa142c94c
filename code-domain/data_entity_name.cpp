#include "code-domain/data_entity_name.h"

#include <array>
#include <cstddef>

#include "core/text.h"

namespace quarn_code_domain {

namespace {

constexpr std::size_t kMaxTableNameBytes = 128;

// Words that a loose SQL scan picks up where a table name should stand; never table names.
bool is_sql_word(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kWords = {"OR",    "IF",    "AND",    "NULL",  "TRUE",
                                                             "WHERE", "FALSE", "SELECT", "EXISTS"};
  const std::string upper = quarn_core::ascii_upper(name);
  for (std::string_view word : kWords) {
    if (upper == word) return true;
  }
  return false;
}

bool begins_sql_word(std::string_view text, std::size_t at) { return at == 0 || !quarn_core::is_word_byte(text[at - 1]); }

std::size_t skip_sql_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_sql_space(text[at])) ++at;
  return at;
}

// A run of other bytes longer than this is no table, alias or joint of literals.
constexpr std::size_t kMaxRunBytes = 128;
constexpr std::size_t kMaxRunsBeforeSet = 5;

// A byte that no table, alias or joint of literals holds: the end of a statement or a call of code
// between a message saying "update" and the next saying "set".
bool ends_code_statement(char c) { return c == ';' || c == '(' || c == ')' || c == '{' || c == '}'; }

// Whether "set" followed by white space starts the run at `at`, past any quotes that open a literal.
bool set_starts_run(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == '"' || text[at] == '\'' || text[at] == '`')) ++at;
  return at + 3 < text.size() && quarn_core::equals_ignoring_ascii_case(text.substr(at, 3), "set") &&
         is_sql_space(text[at + 3]);
}

}  // namespace

bool SqlStatementMarkers::opens(std::size_t at, std::string_view marker) {
  if (!begins_sql_word(text_, at)) return false;
  const std::size_t after = at + marker.size();
  const std::size_t next = skip_sql_space(text_, after);
  if (next < text_.size() && text_[next] == '{') return false;
  if (marker != "select ") return true;
  const std::size_t from = next_from(after);
  return from < text_.size() && from - after < kSelectReach;
}

std::size_t SqlStatementMarkers::next_from(std::size_t start) {
  // A search from an earlier start that found a FROM at or after this one found the first one here.
  if (searched_ && searched_from_ <= start && start <= found_) return found_;
  searched_ = true;
  searched_from_ = start;
  constexpr std::string_view kFrom = "from";
  for (found_ = start; found_ + kFrom.size() < text_.size(); ++found_) {
    if (begins_sql_word(text_, found_) && is_sql_space(text_[found_ + kFrom.size()]) &&
        quarn_core::equals_ignoring_ascii_case(text_.substr(found_, kFrom.size()), kFrom)) {
      return found_;
    }
  }
  found_ = text_.size();
  return found_;
}

bool update_statement_at(std::string_view text, std::size_t at) {
  constexpr std::string_view kUpdate = "update";
  if (!begins_sql_word(text, at) || text.size() - at <= kUpdate.size() ||
      !quarn_core::equals_ignoring_ascii_case(text.substr(at, kUpdate.size()), kUpdate) ||
      !is_sql_space(text[at + kUpdate.size()])) {
    return false;
  }
  std::size_t pos = skip_sql_space(text, at + kUpdate.size());
  for (std::size_t runs = 0; pos < text.size(); ++runs) {
    if (runs > 0 && set_starts_run(text, pos)) return true;
    if (runs == kMaxRunsBeforeSet) return false;
    const std::size_t run_start = pos;
    while (pos < text.size() && !is_sql_space(text[pos])) {
      if (pos - run_start == kMaxRunBytes || ends_code_statement(text[pos])) return false;
      ++pos;
    }
    pos = skip_sql_space(text, pos);
  }
  return false;
}

bool holds_sql_statement(std::string_view text) {
  if (text.find_first_of(" \t\n\r") == std::string_view::npos) return false;  // every statement holds one
  const std::string lower = quarn_core::ascii_lower(text);
  SqlStatementMarkers markers(lower);
  for (std::string_view marker : kSqlStatementMarkers) {
    for (std::size_t at = lower.find(marker); at != std::string::npos; at = lower.find(marker, at + 1)) {
      if (markers.opens(at, marker)) return true;
    }
  }
  for (std::size_t at = lower.find("update"); at != std::string::npos; at = lower.find("update", at + 1)) {
    if (update_statement_at(lower, at)) return true;
  }
  return false;
}

std::optional<std::string> canonical_sql_name(std::string_view candidate) {
  const std::string_view trimmed = quarn_core::trim_ws(candidate);
  if (trimmed.empty() || trimmed.size() > kMaxTableNameBytes) return std::nullopt;
  const std::size_t dot = trimmed.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? trimmed : trimmed.substr(dot + 1);
  if (last.empty()) return std::nullopt;
  for (char c : last) {
    if (!quarn_core::is_word_byte(c)) return std::nullopt;
  }
  if (is_sql_word(last)) return std::nullopt;
  return std::string(last);
}

}  // namespace quarn_code_domain
