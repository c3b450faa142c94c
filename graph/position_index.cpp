#include "graph/position_index.h"

#include "graph/position.h"

namespace quarn_graph {

PositionIndex::PositionIndex(const MergedGraph& merged) {
  for (const Quarn& graph : merged.graphs) {
    for (const Node& node : graph.nodes) {
      if (std::optional<Position> position = position_of(node.cells)) {
        by_base_[base_name(position->file)].push_back(Located{node.id, position->start_line, position->end_line});
      }
    }
  }
}

const std::vector<PositionIndex::Located>& PositionIndex::in_file(std::string_view base) const {
  static const std::vector<Located> none;
  auto found = by_base_.find(base);
  return found == by_base_.end() ? none : found->second;
}

std::optional<NodeId> PositionIndex::resolve_frame(std::string_view file, std::uint32_t line) const {
  const std::uint32_t row = line == 0 ? 0 : line - 1;  // frame lines count from 1, stored rows from 0
  std::optional<NodeId> best;
  std::uint32_t best_span = 0;
  for (const Located& node : in_file(base_name(file))) {
    if (node.start_line > row || row > node.end_line) continue;
    const std::uint32_t span = node.end_line - node.start_line;
    if (!best || span < best_span) {
      best = node.id;
      best_span = span;
    }
  }
  return best;
}

}  // namespace quarn_graph
