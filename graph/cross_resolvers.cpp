/*
 * Groups a merged graph's nodes by recorded kind, then files one kind's nodes under the qname text
 * after a prefix, for lookup by key.
 */
#include "graph/cross_resolvers.h"

#include "code-domain/node_kind.h"

namespace quarn_graph {

// The extra slot lets a kind id equal to the table's size be used as an index.
NodesByKind::NodesByKind(const MergedGraph& merged) : by_kind_(quarn_code_domain::node_kind::table.size() + 1) {
  for (const Quarn& graph : merged.graphs) {
    for (const Node& node : graph.nodes) {
      const NavEntry* entry = graph.nav.find(node.id);
      const std::optional<NodeKindId> kind = entry ? entry->kind() : std::nullopt;
      if (!kind || *kind >= by_kind_.size()) continue;
      by_kind_[*kind].push_back(KindedNode{&graph, &node, entry->qname()});
    }
  }
}

std::span<const KindedNode> NodesByKind::of(NodeKindId kind) const {
  if (kind >= by_kind_.size()) return {};
  return by_kind_[kind];
}

void KeyedEntries::add(std::string_view key, ResolverEntry entry) {
  // The current size is the index a new group will take; a known key keeps its old one.
  const auto [at, added] = position_.emplace(key, groups_.size());
  if (added) groups_.push_back(Group{key, {}});
  groups_[at->second].entries.push_back(entry);
}

// A later add of a new key may move the groups and leave this pointer dangling.
const std::vector<ResolverEntry>* KeyedEntries::find(std::string_view key) const {
  const auto at = position_.find(key);
  return at == position_.end() ? nullptr : &groups_[at->second].entries;
}

KeyedEntries build_kind_index(const NodesByKind& nodes, NodeKindId kind, std::string_view prefix) {
  KeyedEntries index;
  for (const KindedNode& found : nodes.of(kind)) {
    if (found.qname == nullptr || !found.qname->starts_with(prefix)) continue;
    // Cutting a view, not the string, keeps the key pointing into the stored qname: "grpc:Users"
    // without "grpc:" gives "Users".
    index.add(std::string_view(*found.qname).substr(prefix.size()), entry_of(found));
  }
  return index;
}

}  // namespace quarn_graph
