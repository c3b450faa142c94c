#pragma once
// The nodes of a merged graph that have a position, grouped by the base name of their file, for
// answering many source locations with one pass over the nodes.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graph/graph.h"

namespace quarn_graph {

class PositionIndex {
 public:
  struct Located {
    NodeId id;
    std::uint32_t start_line;
    std::uint32_t end_line;
  };

  // Views into the graph's cells: valid while the graph is unchanged.
  explicit PositionIndex(const MergedGraph& merged);

  // The nodes of files with this base name, in stored order (graph by graph, node by node).
  const std::vector<Located>& in_file(std::string_view base) const;

  // The node whose rows most tightly enclose the 1-based line, among the files with the base name of
  // `file`; the earliest in stored order among equal spans.
  std::optional<NodeId> resolve_frame(std::string_view file, std::uint32_t line) const;

 private:
  std::unordered_map<std::string_view, std::vector<Located>> by_base_;
};

}  // namespace quarn_graph
