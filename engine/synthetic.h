#pragma once
// Folding extractor output into per-file results: appending node and edge lists, and the synthetic
// parse that gives a file no front end reads (YAML, container-build, manifest, environment file) a
// MODULE node of its own so that its extractors' nodes reach graph assembly with a parent.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/file_parse.h"
#include "core/vectors.h"

namespace quarn_engine {

using quarn_code_domain::CodeNav;
using quarn_code_domain::FileParse;
using quarn_core::Edge;
using quarn_core::move_append;
using quarn_core::Node;
using quarn_core::NodeId;
using quarn_core::RepoId;

// Per-file results by language group key, the keys in byte order.
using LanguageGroups = std::map<std::string, std::vector<FileParse>, std::less<>>;

// Files one parse under `group`: the file's MODULE node (Strong, no cells) followed by the given
// node lists in order, the given edge lists in order, and a nav holding the MODULE record merged
// with the given maps in order.
void stash_synthetic_parse(std::string_view group, std::string_view rel_path, NodeId file_id, RepoId repo,
                           std::vector<std::vector<Node>> node_lists, std::vector<std::vector<Edge>> edge_lists,
                           std::vector<CodeNav> navs, LanguageGroups& groups);

}  // namespace quarn_engine
