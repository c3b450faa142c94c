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

template <class V>
void merge_replacing(NodeMap<V>& into, NodeMap<V>&& from) {
  if (into.empty()) {
    into = std::move(from);
    return;
  }
  for (auto& [id, value] : from) into.insert_or_assign(id, std::move(value));
}

}  // namespace

void CodeNav::merge(CodeNav&& from) {
  merge_replacing(names, std::move(from.names));
  merge_replacing(qnames, std::move(from.qnames));
  merge_replacing(kinds, std::move(from.kinds));
  merge_replacing(parents, std::move(from.parents));
  for (auto& [parent, list] : from.children) {
    std::vector<NodeId>& into = children[parent];
    into.insert(into.end(), list.begin(), list.end());
  }
}

const std::string& qualifier_name(const CallQualifier& q) {
  return std::visit([](const auto& shape) -> const std::string& { return shape.name; }, q);
}

}  // namespace quarn_code_domain
