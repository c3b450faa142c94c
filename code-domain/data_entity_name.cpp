#include "code-domain/data_entity_name.h"

#include <array>

#include "core/text.h"

namespace quarn_code_domain {

namespace {

constexpr std::size_t kMaxTableNameBytes = 128;

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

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

}  // namespace

std::optional<std::string> canonical_sql_name(std::string_view candidate) {
  const std::string_view trimmed = quarn_core::trim_ws(candidate);
  if (trimmed.empty() || trimmed.size() > kMaxTableNameBytes) return std::nullopt;
  const std::size_t dot = trimmed.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? trimmed : trimmed.substr(dot + 1);
  if (last.empty()) return std::nullopt;
  for (char c : last) {
    if (!is_name_byte(c)) return std::nullopt;
  }
  if (is_sql_word(last)) return std::nullopt;
  return std::string(last);
}

}  // namespace quarn_code_domain
