// Locating nodes: names and kind from the navigation maps, file and line from the POSITION cells.

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>

#include "answers/answers.h"
#include "answers/position_cell.h"
#include "code-domain/cell_type.h"
#include "code-domain/node_kind.h"
#include "core/json.h"

namespace quarn_answers {
namespace {

using quarn_code_domain::NavEntry;
using quarn_core::Cell;
using quarn_core::Node;
using quarn_graph::Quarn;

constexpr std::size_t kNoGraph = std::numeric_limits<std::size_t>::max();

// The first graph whose navigation map holds a qname for `id`, with that entry; kNoGraph and null when
// none does.
std::pair<std::size_t, const NavEntry*> nav_entry_of(const MergedGraph& merged, NodeId id) {
  for (std::size_t g = 0; g < merged.graphs.size(); ++g) {
    const NavEntry* entry = merged.graphs[g].nav.find(id);
    if (entry != nullptr && entry->qname() != nullptr) return {g, entry};
  }
  return {kNoGraph, nullptr};
}

NodeLocation unknown_location(NodeId id) {
  return NodeLocation{"", "(unknown:" + std::to_string(id.value) + ")", "UNKNOWN", std::nullopt, std::nullopt};
}

// The location a navigation entry that holds a qname gives.
NodeLocation nav_location(const NavEntry& entry) {
  NodeLocation location;
  location.qname = *entry.qname();
  if (const std::string* name = entry.name()) location.name = *name;
  const std::optional<quarn_core::NodeKindId> kind = entry.kind();
  location.kind = kind ? quarn_code_domain::node_kind::name(*kind) : "UNKNOWN";
  return location;
}

// A JSON number written as a plain integer (no fraction, no exponent) that fits 64 signed bits.
std::optional<std::int64_t> json_integer(const quarn_core::JsonValue& value) {
  if (!value.is_number()) return std::nullopt;
  const std::string& text = value.text;
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Every POSITION cell that reads as JSON sets both file and line, so the last such cell decides;
// one whose members are missing or of another type leaves them absent.
void read_position(const Node& node, NodeLocation& location) {
  for (const Cell& cell : node.cells) {
    std::optional<quarn_core::JsonValue> value = position_json(cell);
    if (!value) continue;
    const quarn_core::JsonValue* file = value->find("file");
    const quarn_core::JsonValue* line = value->find("start_line");
    location.file = file != nullptr && file->is_string() ? std::optional<std::string>(file->text) : std::nullopt;
    location.line = line != nullptr ? json_integer(*line) : std::nullopt;
  }
}

// Finds a graph's first node of an identity. When no identity repeats across the graphs' node lists,
// the shared adjacency numbers the nodes by their place in those lists taken in order, so the one node
// of an identity is found without a scan.
class NodeFinder {
 public:
  explicit NodeFinder(const MergedGraph& merged) : merged_(merged) {
    starts_.reserve(merged.graphs.size() + 1);
    std::size_t total = 0;
    for (const Quarn& graph : merged.graphs) {
      starts_.push_back(total);
      total += graph.nodes.size();
    }
    starts_.push_back(total);
    const quarn_activation::Adjacency& adjacency = merged.adjacency();
    if (adjacency.node_count() == total) adjacency_ = &adjacency;
  }

  // The node; nullptr when graph `g` certainly holds none; nothing when only a scan can tell.
  std::optional<const Node*> find(std::size_t g, NodeId id) const {
    if (adjacency_ == nullptr) return std::nullopt;
    const std::optional<std::uint32_t> v = adjacency_->vertex(id);
    if (!v || !adjacency_->is_node(*v)) return nullptr;  // no graph holds it as a node
    const std::size_t place = *v;
    const std::size_t h = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), place) -
                                                   starts_.begin()) - 1;
    const Node& node = merged_.graphs[h].nodes[place - starts_[h]];
    if (node.id != id) return std::nullopt;  // numbered otherwise: scan
    return h == g ? &node : nullptr;
  }

 private:
  const MergedGraph& merged_;
  const quarn_activation::Adjacency* adjacency_ = nullptr;  // null when an identity repeats
  std::vector<std::size_t> starts_;  // where each graph's nodes begin, then the total
};

}  // namespace

std::optional<quarn_core::JsonValue> position_json(const Cell& cell) {
  if (cell.kind != quarn_code_domain::cell_type::POSITION) return std::nullopt;
  const quarn_core::CellText* payload = cell.payload_text();
  if (payload == nullptr) return std::nullopt;
  auto value = quarn_core::parse_json(*payload);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::vector<NodeLocation> locate_nodes(const MergedGraph& merged, std::span<const NodeId> ids) {
  const NodeFinder finder(merged);
  std::vector<NodeLocation> locations;
  locations.reserve(ids.size());
  std::vector<const Node*> nodes(ids.size(), nullptr);
  // Per graph, the identities the finder could not place, each mapped to its first node there.
  std::vector<std::unordered_map<NodeId, const Node*, quarn_core::NodeIdHash>> wanted(merged.graphs.size());
  std::vector<std::size_t> graph_of;
  graph_of.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto [g, entry] = nav_entry_of(merged, ids[i]);
    graph_of.push_back(g);
    if (entry == nullptr) {
      locations.push_back(unknown_location(ids[i]));
      continue;
    }
    locations.push_back(nav_location(*entry));
    if (std::optional<const Node*> node = finder.find(g, ids[i])) {
      nodes[i] = *node;
    } else {
      wanted[g].emplace(ids[i], nullptr);
    }
  }
  for (std::size_t g = 0; g < merged.graphs.size(); ++g) {
    std::size_t missing = wanted[g].size();
    for (const Node& node : merged.graphs[g].nodes) {
      if (missing == 0) break;
      auto slot = wanted[g].find(node.id);
      if (slot == wanted[g].end() || slot->second != nullptr) continue;
      slot->second = &node;
      --missing;
    }
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (graph_of[i] == kNoGraph) continue;
    if (auto scanned = wanted[graph_of[i]].find(ids[i]); scanned != wanted[graph_of[i]].end()) {
      nodes[i] = scanned->second;
    }
    if (nodes[i] != nullptr) read_position(*nodes[i], locations[i]);
  }
  return locations;
}

NodeLocation locate_node(const MergedGraph& merged, NodeId id) {
  return std::move(locate_nodes(merged, std::span<const NodeId>(&id, 1)).front());
}

}  // namespace quarn_answers
