#include "engine/synthetic.h"

#include <utility>

#include "code-domain/node_kind.h"
#include "engine/language.h"

namespace quarn_engine {

namespace {

template <class V>
void merge_replacing(quarn_code_domain::NodeMap<V>& into, quarn_code_domain::NodeMap<V>&& from) {
  for (auto& [id, value] : from) into.insert_or_assign(id, std::move(value));
}

}  // namespace

void merge_nav(CodeNav& target, CodeNav&& incoming) {
  merge_replacing(target.names, std::move(incoming.names));
  merge_replacing(target.qnames, std::move(incoming.qnames));
  merge_replacing(target.kinds, std::move(incoming.kinds));
  merge_replacing(target.parents, std::move(incoming.parents));
  for (auto& [parent, children] : incoming.children) move_append(target.children[parent], std::move(children));
}

void stash_synthetic_parse(std::string_view group, std::string_view rel_path, NodeId file_id, RepoId repo,
                           std::vector<std::vector<Node>> node_lists, std::vector<std::vector<Edge>> edge_lists,
                           std::vector<CodeNav> navs, LanguageGroups& groups) {
  FileParse parse;
  parse.nodes.push_back(Node{file_id, repo, quarn_core::Confidence::Strong, {}});
  parse.nav.record(file_id, std::string(file_name_of(rel_path)), path_to_qname(rel_path),
                   quarn_code_domain::node_kind::MODULE);
  for (auto& nodes : node_lists) move_append(parse.nodes, std::move(nodes));
  for (auto& edges : edge_lists) move_append(parse.edges, std::move(edges));
  for (auto& nav : navs) merge_nav(parse.nav, std::move(nav));
  auto at = groups.find(group);
  if (at == groups.end()) at = groups.emplace(std::string(group), std::vector<FileParse>{}).first;
  at->second.push_back(std::move(parse));
}

}  // namespace quarn_engine
