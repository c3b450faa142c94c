#include "graph/position_index.h"

#include <algorithm>

#include "graph/position.h"

namespace quarn_graph {
namespace {

// How a file's path matches a location: how many whole components, counted from the end, the two
// have in common, and whether they are the whole of the file's path.
struct PathMatch {
  std::size_t shared = 0;
  bool whole_file_path = false;
};

PathMatch match_trailing_components(std::string_view location, std::string_view file) {
  PathMatch match;
  while (true) {
    const std::string_view last = base_name(file);
    if (last != base_name(location)) return match;
    ++match.shared;
    if (last.size() == file.size()) {  // no separator before it
      match.whole_file_path = true;
      return match;
    }
    if (last.size() == location.size()) return match;
    location.remove_suffix(last.size() + 1);
    file.remove_suffix(last.size() + 1);
  }
}

// Whether `a` names a file more surely than `b`: a file whose whole path the location ends with, by
// more than its base name, comes first (a diff of include/x.h names include/x.h, not
// tools/include/x.h); otherwise the one sharing more trailing components.
bool names_more_surely(const PathMatch& a, const PathMatch& b) {
  const bool a_whole = a.whole_file_path && a.shared > 1;
  const bool b_whole = b.whole_file_path && b.shared > 1;
  if (a_whole != b_whole) return a_whole;
  return a.shared > b.shared;
}

}  // namespace

PositionIndex::PositionIndex(const MergedGraph& merged) {
  std::size_t order = 0;
  for (const Quarn& graph : merged.graphs) {
    for (const Node& node : graph.nodes) {
      std::optional<Position> position = position_of(node.cells);
      if (!position) continue;
      const auto [entry, added] = file_index_.try_emplace(position->file, files_.size());
      if (added) {
        by_base_[base_name(position->file)].push_back(files_.size());
        files_.push_back(File{position->file, {}});
      }
      files_[entry->second].nodes.push_back(Located{node.id, position->start_line, position->end_line, order++});
    }
  }
}

std::vector<const PositionIndex::File*> PositionIndex::files_named(std::string_view path) const {
  std::vector<const File*> named;
  auto group = by_base_.find(base_name(path));
  if (group == by_base_.end()) return named;
  PathMatch best;
  for (std::size_t index : group->second) {
    const File& file = files_[index];
    const PathMatch match = match_trailing_components(path, file.path);
    if (names_more_surely(best, match)) continue;
    if (names_more_surely(match, best)) named.clear();
    best = match;
    named.push_back(&file);
  }
  return named;
}

std::vector<NodeId> PositionIndex::nodes_in(std::string_view path) const {
  std::vector<NodeId> ids;
  for (const File* file : files_named(path)) {
    for (const Located& node : file->nodes) ids.push_back(node.id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<NodeId> PositionIndex::resolve_frame(std::string_view file, std::uint32_t line) const {
  const std::uint32_t row = line == 0 ? 0 : line - 1;  // frame lines count from 1, stored rows from 0
  const Located* best = nullptr;
  for (const File* named : files_named(file)) {
    for (const Located& node : named->nodes) {
      if (node.start_line > row || row > node.end_line) continue;
      const std::uint32_t span = node.end_line - node.start_line;
      const std::uint32_t best_span = best ? best->end_line - best->start_line : 0;
      if (!best || span < best_span || (span == best_span && node.order < best->order)) best = &node;
    }
  }
  if (!best) return std::nullopt;
  return best->id;
}

}  // namespace quarn_graph
