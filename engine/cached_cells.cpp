#include "engine/cached_cells.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "code-domain/cell_type.h"

namespace quarn_engine {

namespace {

using quarn_core::Cell;
using quarn_core::Node;

// Shorter copies cost about what a slice does.
constexpr std::size_t kMinSharedBytes = 64;
// A cell's text starts this close to the start of its node's first line (a definition's indentation,
// a docstring after its signature), and is tried at this many places where its first byte is there:
// whatever the file holds, each cell costs a bounded search.
constexpr std::size_t kSearchBytes = 4096;
constexpr int kMaxTries = 64;

// The row a POSITION cell gives its node, from the system's own template; none for any other text.
std::optional<std::uint32_t> start_row(const Node& node) {
  for (const Cell& cell : node.cells) {
    if (cell.kind != quarn_code_domain::cell_type::POSITION) continue;
    const quarn_core::CellText* json = cell.payload_text();
    if (json == nullptr) return std::nullopt;
    // The file path before it is escaped, so this is the field's own key.
    constexpr std::string_view kKey = "\",\"start_line\":";
    const std::string_view text = json->view();
    const std::size_t at = text.find(kKey);
    if (at == std::string_view::npos) return std::nullopt;
    std::uint32_t row = 0;
    const char* digits = text.data() + at + kKey.size();
    if (std::from_chars(digits, text.data() + text.size(), row).ec != std::errc{}) return std::nullopt;
    return row;
  }
  return std::nullopt;
}

// Where each line of a text starts, found on first use.
class LineStarts {
 public:
  explicit LineStarts(std::string_view text) : text_(text) {}

  std::optional<std::size_t> of(std::uint32_t row) {
    if (starts_.empty()) {
      starts_.push_back(0);
      for (std::size_t at = 0; (at = text_.find('\n', at)) != std::string_view::npos;) starts_.push_back(++at);
    }
    if (row >= starts_.size()) return std::nullopt;
    return starts_[row];
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

// Where `part` lies in `text`, starting within kSearchBytes of `from`; tried where its first byte is.
std::optional<std::size_t> find_near(std::string_view text, std::size_t from, std::string_view part) {
  const std::size_t last_start = std::min(text.size(), from + kSearchBytes);
  for (int tries = 0; tries < kMaxTries && from < last_start; ++tries) {
    const void* hit = std::memchr(text.data() + from, part.front(), last_start - from);
    if (hit == nullptr) return std::nullopt;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (part.size() > text.size() - at) return std::nullopt;
    if (std::memcmp(text.data() + at, part.data(), part.size()) == 0) return at;
    from = at + 1;
  }
  return std::nullopt;
}

bool lies_in(std::string_view part, std::string_view text) {
  return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
}

}  // namespace

void share_file_text(quarn_code_domain::FileParse& parse, const std::shared_ptr<const std::string>& text) {
  const std::string_view file = *text;
  LineStarts lines(file);
  for (Node& node : parse.nodes) {
    std::optional<std::size_t> line_start;
    for (Cell& cell : node.cells) {
      auto* payload = std::get_if<quarn_core::TextPayload>(&cell.payload);
      if (payload == nullptr) continue;
      const std::string_view part = payload->text.view();
      if (part.size() < kMinSharedBytes || lies_in(part, file)) continue;
      if (!line_start) {
        const std::optional<std::uint32_t> row = start_row(node);
        line_start = row ? lines.of(*row) : std::size_t{0};
        if (!line_start) break;  // a row past the file's end
      }
      if (const auto at = find_near(file, *line_start, part)) {
        payload->text = quarn_core::CellText::slice(text, file.substr(*at, part.size()));
      }
    }
  }
}

}  // namespace quarn_engine
