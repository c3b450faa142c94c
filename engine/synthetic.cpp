/*
 * Gathers the extractor output of one file into a single FileParse and appends it to its group.
 * Calls add up: a second one for the same path appends another parse.
 */
#include "engine/synthetic.h"

#include <utility>

#include "engine/file_paths.h"
#include "parsers/code/common/kit/module_node.h"

namespace quarn_engine {

void stash_synthetic_parse(std::string_view group, std::string_view rel_path, NodeId file_id, RepoId repo,
                           std::vector<std::vector<Node>> node_lists, std::vector<std::vector<Edge>> edge_lists,
                           std::vector<CodeNav> navs, LanguageGroups& groups) {
  FileParse parse;
  // Comes before the lists are appended, so the MODULE node stays first in `parse.nodes`.
  quarn_kit::add_module_node(parse, file_id, repo, std::string(file_name_of(rel_path)), path_to_qname(rel_path), {});
  for (auto& nodes : node_lists) move_append(parse.nodes, std::move(nodes));
  for (auto& edges : edge_lists) move_append(parse.edges, std::move(edges));
  for (auto& nav : navs) parse.nav.merge(std::move(nav));
  auto at = groups.find(group);
  if (at == groups.end()) at = groups.emplace(std::string(group), std::vector<FileParse>{}).first;
  at->second.push_back(std::move(parse));
}

}  // namespace quarn_engine
