#include "engine/cached_cells.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

namespace quarn_engine {

namespace {

// Shorter copies cost about what a slice does.
constexpr std::size_t kMinSharedBytes = 64;

}  // namespace

FileCellTexts::FileCellTexts(std::shared_ptr<const std::string> text)
    : file_(*text), shared_(quarn_core::CellText::of_buffer(std::move(text))), locator_(file_) {}

void FileCellTexts::give(quarn_core::Node& node, std::span<const std::string_view> texts) {
  const std::size_t count = std::min(node.cells.size(), texts.size());  // one text a cell
  // The Json cells first: the POSITION among them names the row the Text cells are looked for near.
  for (std::size_t i = 0; i < count; ++i) {
    quarn_core::Cell& cell = node.cells[i];
    auto* json = std::get_if<quarn_core::JsonPayload>(&cell.payload);
    if (json != nullptr) json->text = copies_.share(cell.kind, texts[i]);
  }
  const std::optional<std::uint32_t> row = quarn_graph::start_line_of(node.cells);
  for (std::size_t i = 0; i < count; ++i) {
    quarn_core::Cell& cell = node.cells[i];
    auto* payload = std::get_if<quarn_core::TextPayload>(&cell.payload);
    if (payload == nullptr) continue;
    const std::string_view part = texts[i];
    std::optional<std::size_t> at;
    if (part.size() >= kMinSharedBytes) at = locator_.find(row, part);
    payload->text = at ? shared_.slice(file_.substr(*at, part.size())) : copies_.share(cell.kind, part);
  }
}

}  // namespace quarn_engine
