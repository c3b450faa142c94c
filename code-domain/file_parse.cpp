#include "code-domain/file_parse.h"

#include <utility>

namespace quarn_code_domain {

void CodeNav::record(NodeId id, std::string name, std::string qname, NodeKindId kind,
                     std::optional<NodeId> parent) {
  names[id] = std::move(name);
  qnames[id] = std::move(qname);
  kinds[id] = kind;
  if (!parent) return;  // a parent recorded earlier stays
  parents[id] = *parent;
  children[*parent].push_back(id);
}

namespace {

// Moves each entry over whole (its allocation with it), replacing an entry of the same key.
template <class V>
void merge_replacing(NodeMap<V>& into, NodeMap<V>&& from) {
  while (!from.empty()) {
    auto moved = into.insert(from.extract(from.begin()));
    if (!moved.inserted) moved.position->second = std::move(moved.node.mapped());
  }
}

}  // namespace

void CodeNav::merge(CodeNav&& from) {
  merge_replacing(names, std::move(from.names));
  merge_replacing(qnames, std::move(from.qnames));
  merge_replacing(kinds, std::move(from.kinds));
  merge_replacing(parents, std::move(from.parents));
  for (auto& [parent, list] : from.children) {
    const auto [entry, inserted] = children.try_emplace(parent, std::move(list));
    if (!inserted) entry->second.insert(entry->second.end(), list.begin(), list.end());
  }
}

const std::string& qualifier_name(const CallQualifier& q) {
  return std::visit([](const auto& shape) -> const std::string& { return shape.name; }, q);
}

}  // namespace quarn_code_domain
