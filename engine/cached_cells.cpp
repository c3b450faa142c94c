#include "engine/cached_cells.h"

#include <optional>
#include <string_view>

#include "graph/position.h"

namespace quarn_engine {

namespace {

using quarn_core::Cell;
using quarn_core::Node;

// Shorter copies cost about what a slice does.
constexpr std::size_t kMinSharedBytes = 64;

bool lies_in(std::string_view part, std::string_view text) {
  return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
}

}  // namespace

void share_file_text(quarn_code_domain::FileParse& parse, const std::shared_ptr<const std::string>& text) {
  const std::string_view file = *text;
  const quarn_core::CellText shared = quarn_core::CellText::of_buffer(text);
  quarn_graph::FileTextLocator locator(file);
  for (Node& node : parse.nodes) {
    const std::optional<std::uint32_t> row = quarn_graph::start_line_of(node.cells);
    for (Cell& cell : node.cells) {
      auto* payload = std::get_if<quarn_core::TextPayload>(&cell.payload);
      if (payload == nullptr) continue;
      const std::string_view part = payload->text.view();
      if (part.size() < kMinSharedBytes || lies_in(part, file)) continue;
      if (const auto at = locator.find(row, part)) {
        payload->text = shared.slice(file.substr(*at, part.size()));
      }
    }
  }
}

}  // namespace quarn_engine
