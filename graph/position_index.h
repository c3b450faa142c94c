#pragma once
// The nodes of a merged graph that have a position, grouped by file and the files by base name, for
// answering many source locations with one pass over the nodes.
//
// A location names, among the files of its base name, the one whose whole path it ends with, the
// longest such: a frame in /srv/app/b/routers.go names b/routers.go, not a/routers.go nor
// c/b/routers.go, and a diff of include/x.h names include/x.h, not tools/include/x.h. Failing one
// that matches by more than its base name, it names those that share the longest run of trailing
// whole path components with it; when none shares more than the base name, as with a Java frame's
// bare file name, every file of that base name stays named. '/' and '\' both end a component.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graph/graph.h"

namespace quarn_graph {

class PositionIndex {
 public:
  // Views into the graph's cells: valid while the graph is unchanged.
  explicit PositionIndex(const MergedGraph& merged);

  // The identities of the nodes of the files `path` names, ascending.
  std::vector<NodeId> nodes_in(std::string_view path) const;

  // The node whose rows most tightly enclose the 1-based line, among the files `file` names; the
  // earliest in stored order (graph by graph, node by node) among equal spans.
  std::optional<NodeId> resolve_frame(std::string_view file, std::uint32_t line) const;

 private:
  struct Located {
    NodeId id;
    std::uint32_t start_line;
    std::uint32_t end_line;
    std::size_t order;  // place in stored order over all graphs
  };
  struct File {
    std::string_view path;
    std::vector<Located> nodes;  // in stored order
  };

  std::vector<const File*> files_named(std::string_view path) const;

  std::vector<File> files_;  // in order of first position
  std::unordered_map<std::string_view, std::size_t> file_index_;
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_base_;  // file indexes, ascending
};

}  // namespace quarn_graph
