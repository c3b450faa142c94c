#include "engine/cached_cells.h"

#include <optional>
#include <string_view>

#include "core/text.h"
#include "graph/position.h"

namespace quarn_engine {

namespace {

using quarn_core::Cell;
using quarn_core::Node;

// Shorter copies cost about what a slice does.
constexpr std::size_t kMinSharedBytes = 64;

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
      if (part.size() < kMinSharedBytes || quarn_core::is_part_of(part, file)) continue;
      if (const auto at = locator.find(row, part)) {
        payload->text = shared.slice(file.substr(*at, part.size()));
      }
    }
  }
}

}  // namespace quarn_engine
