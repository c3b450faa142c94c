#include "graph/position.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "code-domain/cell_type.h"
#include "core/text.h"

namespace quarn_graph {
namespace {

// The text right after the first occurrence of "<key>":<suffix>.
std::optional<std::string_view> after_key(std::string_view json, std::string_view key, std::string_view suffix) {
  std::string pattern;
  pattern.reserve(key.size() + 3 + suffix.size());
  pattern.append("\"").append(key).append("\":").append(suffix);
  std::size_t at = json.find(pattern);
  if (at == std::string_view::npos) return std::nullopt;
  return json.substr(at + pattern.size());
}

// Takes `prefix` off the front of `text`, when it starts with it.
bool take_prefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

std::optional<Position> position_from_searches(std::string_view json) {
  std::optional<std::string_view> file = json_str_field(json, "file");
  std::optional<std::uint32_t> start = json_num_field(json, "start_line");
  std::optional<std::uint32_t> end = json_num_field(json, "end_line");
  if (!file || !start || !end) return std::nullopt;
  return Position{*file, *start, *end};
}

// A position as this system writes it, {"file":"<escaped>","start_line":N,"end_line":M}, read in
// one pass; empty for any other text. Where it reads one, the searches read the same: inside the
// file's text every quote follows the backslash that escapes it, and a key's closing quote follows
// the key's last letter, so no "start_line": or "end_line": begins before the place read here.
std::optional<Position> written_position(std::string_view json) {
  if (!json.starts_with("{\"file\":\"")) return std::nullopt;
  const std::optional<std::string_view> file = json_str_field(json, "file");
  if (!file) return std::nullopt;
  std::string_view rest = json.substr(static_cast<std::size_t>(file->data() - json.data()) + file->size());
  const auto number = [&rest]() -> std::optional<std::uint32_t> {
    const std::optional<std::uint32_t> value = leading_number(rest);
    while (!rest.empty() && quarn_core::is_ascii_digit(rest.front())) rest.remove_prefix(1);
    return value;
  };
  if (!take_prefix(rest, "\",\"start_line\":")) return std::nullopt;
  const std::optional<std::uint32_t> start = number();
  if (!start || !take_prefix(rest, ",\"end_line\":")) return std::nullopt;
  const std::optional<std::uint32_t> end = number();
  if (!end) return std::nullopt;
  return Position{*file, *start, *end};
}

}  // namespace

std::optional<std::uint32_t> leading_number(std::string_view text) {
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && quarn_core::is_ascii_digit(text[digits]); ++digits) {
    value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> json_num_field(std::string_view json, std::string_view key) {
  std::optional<std::string_view> rest = after_key(json, key, "");
  if (!rest) return std::nullopt;
  return leading_number(*rest);
}

std::optional<std::string_view> json_str_field(std::string_view json, std::string_view key) {
  std::optional<std::string_view> rest = after_key(json, key, "\"");
  if (!rest) return std::nullopt;
  // The text ends at the first quote no backslash escapes: a file named x"y.py is written x\"y.py.
  std::size_t end = 0;
  while (end < rest->size() && (*rest)[end] != '"') end += (*rest)[end] == '\\' ? 2 : 1;
  if (end >= rest->size()) return std::nullopt;
  return rest->substr(0, end);
}

std::optional<Position> position_of(const std::vector<quarn_core::Cell>& cells) {
  for (const quarn_core::Cell& cell : cells) {
    if (cell.kind != quarn_code_domain::cell_type::POSITION) continue;
    const auto* json = std::get_if<quarn_core::JsonPayload>(&cell.payload);
    if (json == nullptr) continue;
    if (std::optional<Position> written = written_position(json->text)) return written;
    return position_from_searches(json->text);
  }
  return std::nullopt;
}

std::string_view base_name(std::string_view path) { return quarn_core::after_last_of(path, "/\\"); }

std::optional<std::uint32_t> start_line_of(const std::vector<quarn_core::Cell>& cells) {
  for (const quarn_core::Cell& cell : cells) {
    if (cell.kind != quarn_code_domain::cell_type::POSITION) continue;
    const auto* json = std::get_if<quarn_core::JsonPayload>(&cell.payload);
    if (json == nullptr) continue;
    return json_num_field(json->text, "start_line");
  }
  return std::nullopt;
}

void FileTextLocator::index_line_starts(std::string_view text) {
  line_starts_.assign(1, 0);
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string_view::npos;) line_starts_.push_back(++at);
}

bool FileTextLocator::counts_lone_carriage_returns() {
  if (looked_for_lone_carriage_returns_) return false;
  looked_for_lone_carriage_returns_ = true;
  const std::optional<std::string> line_fed = quarn_core::line_fed_copy(file_);
  if (!line_fed) return false;
  index_line_starts(*line_fed);
  return true;
}

std::optional<std::size_t> FileTextLocator::line_start(std::uint32_t row) {
  if (row < cursor_row_ && line_starts_.empty()) index_line_starts(file_);
  if (!line_starts_.empty()) return row < line_starts_.size() ? std::optional(line_starts_[row]) : std::nullopt;
  if (row > cursor_row_) {
    const std::size_t start = quarn_core::skip_lines(file_, cursor_start_, row - cursor_row_);
    if (start == std::string_view::npos) return std::nullopt;
    cursor_row_ = row;
    cursor_start_ = start;
  }
  return cursor_start_;
}

std::optional<std::size_t> FileTextLocator::find(std::optional<std::uint32_t> row, std::string_view part) {
  if (const std::optional<std::size_t> at = find_from(row, part)) return at;
  // Rows counted at LFs alone miss the lines that lone CRs end (old Mac line endings). Such a file is
  // rare, and looked for only once a text was not found where its row said, which other texts than
  // the file's (documentation made of comments) also are.
  if (!row || !counts_lone_carriage_returns()) return std::nullopt;
  return find_from(row, part);
}

std::optional<std::size_t> FileTextLocator::find_from(std::optional<std::uint32_t> row, std::string_view part) {
  // A text starts this close to the start of its node's first line, and is tried at this many places
  // where its first byte is there.
  constexpr std::size_t kSearchBytes = 4096;
  constexpr int kMaxTries = 64;
  if (part.empty()) return std::nullopt;
  std::size_t from = 0;
  if (row) {
    const std::optional<std::size_t> start = line_start(*row);
    if (!start) return std::nullopt;
    from = *start;
  }
  const std::size_t last_start = std::min(file_.size(), from + kSearchBytes);
  for (int tries = 0; tries < kMaxTries && from < last_start; ++tries) {
    const void* hit = std::memchr(file_.data() + from, part.front(), last_start - from);
    if (hit == nullptr) return std::nullopt;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - file_.data());
    if (part.size() > file_.size() - at) return std::nullopt;
    if (std::memcmp(file_.data() + at, part.data(), part.size()) == 0) return at;
    from = at + 1;
  }
  return std::nullopt;
}

}  // namespace quarn_graph
