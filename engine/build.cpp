#include "engine/build.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "core/text.h"
#include "engine/doc_graph.h"
#include "engine/doc_sources.h"
#include "engine/file_loop.h"
#include "engine/language.h"
#include "engine/post_passes.h"
#include "engine/region_graph.h"
#include "engine/synthetic.h"
#include "engine/walk.h"
#include "graph/cross_resolvers.h"

namespace quarn_engine {

namespace {

using quarn_core::Err;
using quarn_graph::MergedGraph;
using quarn_graph::Quarn;

using GraphPass = void (*)(MergedGraph& graph);

// The cross-graph resolvers in their fixed order, which decides only where each one's edges stand
// in cross_edges: none reads another's.
const std::vector<quarn_graph::CrossGraphResolver> kResolvers = {
    &quarn_graph::HttpStackResolver::resolve,      &quarn_graph::GrpcStackResolver::resolve,
    &quarn_graph::QueueStackResolver::resolve,     &quarn_graph::GraphQLStackResolver::resolve,
    &quarn_graph::WebSocketStackResolver::resolve, &quarn_graph::EventBusResolver::resolve,
    &quarn_graph::SharedSchemaResolver::resolve,   &quarn_graph::CliInvocationResolver::resolve,
    &quarn_graph::DbResolver::resolve,             &quarn_graph::CronResolver::resolve,
    &quarn_graph::ConfigResolver::resolve,         &quarn_graph::IacResolver::resolve,
    &quarn_graph::PackageResolver::resolve,
};

// Each pass reads what the ones before it left: the order is part of the result.
const std::vector<GraphPass> kPostPasses = {weaken_test_like_nodes, weaken_unlinked_http, link_tests,
                                            link_docs,              tag_provenance,       sort_cross_edges};

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The error names the path exactly as the caller gave it, so a caller can decode it back.
std::string not_a_directory(const std::string& path) { return "not a directory: " + path; }

// Everything one repository contributes before the graphs of all repositories are linked. Lines of
// what could not be read lead the error lines; those that may pass are also added to read_errors.
RepoGraphs build_repo(const std::string& repo_path, cache::ParseCache* cache, std::vector<std::string>& read_errors) {
  // The repository text is stored in the parse cache, which holds only UTF-8: bytes that are not
  // become U+FFFD, so the cache of such a path loads again and its identities stay those of the text.
  const std::string canonical = "file://" + quarn_core::decode_utf8_lossy(repo_path);
  const auto repo = quarn_core::RepoId::from_canonical(canonical);
  WalkResult walked = walk_source_files(repo_path);
  std::vector<std::string> unread;
  const std::string go_prefix = read_go_module_prefix(repo_path, &unread);
  std::vector<quarn_code_domain::DocRecord> snapshot_docs = SnapshotDocSource::for_repo(repo_path).collect(&unread);
  if (cache != nullptr) cache->validate_context(canonical, go_prefix);

  RepoGraphs built = build_graphs_for_repo(std::move(walked.sources), repo, go_prefix, cache);
  std::vector<std::string> lines;
  for (WalkError& error : walked.errors) {
    if (error.incomplete) read_errors.push_back(error.line);
    lines.push_back(std::move(error.line));
  }
  read_errors.insert(read_errors.end(), unread.begin(), unread.end());
  move_append(lines, std::move(unread));
  built.errors.insert(built.errors.begin(), std::make_move_iterator(lines.begin()),
                      std::make_move_iterator(lines.end()));
  if (!walked.regions.empty()) built.graphs.push_back(build_region_graph(walked.regions, repo));
  std::vector<quarn_code_domain::DocRecord> docs = walked_doc_records(std::move(walked.documents));
  move_append(docs, std::move(snapshot_docs));
  if (auto docs_graph = build_docs_graph(docs, repo)) built.graphs.push_back(std::move(*docs_graph));
  return built;
}

GenerateResult finish(MergedGraph graph, std::vector<std::string> errors, std::vector<std::string> read_errors) {
  run_all_resolvers(graph);
  post_passes(graph);
  GenerateResult result{std::move(graph), std::move(errors)};
  result.read_errors = std::move(read_errors);
  for (const Quarn& quarn : result.graph.graphs) {
    result.node_count += quarn.nodes.size();
    result.edge_count += quarn.edges.size();
  }
  result.edge_count += result.graph.cross_edges.size();
  return result;
}

}  // namespace

void run_all_resolvers(MergedGraph& graph) {
  const quarn_graph::NodesByKind nodes(graph);
  for (quarn_graph::CrossGraphResolver resolve : kResolvers) resolve(nodes, graph.cross_edges);
}

void post_passes(MergedGraph& graph) {
  for (GraphPass pass : kPostPasses) pass(graph);
}

BuildResult generate_one_inner(const std::string& repo_path, cache::ParseCache* cache) {
  if (!is_directory(repo_path)) return Err(not_a_directory(repo_path));
  std::vector<std::string> read_errors;
  RepoGraphs built = build_repo(repo_path, cache, read_errors);
  return finish(MergedGraph{std::move(built.graphs), {}}, std::move(built.errors), std::move(read_errors));
}

BuildResult generate_one(const std::string& repo_path) { return generate_one_inner(repo_path, nullptr); }

BuildResult generate_one_incremental(const std::string& repo_path) {
  cache::ParseCache cache = cache::ParseCache::load(repo_path);
  BuildResult result = generate_one_inner(repo_path, &cache);
  if (!result || cache.matches_file) return result;
  if (auto saved = cache.save(repo_path); !saved) {
    std::fprintf(stderr, "[incremental] warning: failed to save parse cache: %s\n", saved.error().c_str());
  }
  return result;
}

BuildResult generate_many(const std::vector<std::string>& repo_paths) {
  MergedGraph merged;
  std::vector<std::string> errors;
  std::vector<std::string> read_errors;
  for (const std::string& path : repo_paths) {
    if (!is_directory(path)) {
      errors.push_back(not_a_directory(path));
      continue;
    }
    RepoGraphs built = build_repo(path, nullptr, read_errors);
    move_append(merged.graphs, std::move(built.graphs));
    move_append(errors, std::move(built.errors));
  }
  if (merged.graphs.empty()) {
    return Err("no graphs produced from " + std::to_string(repo_paths.size()) +
               " paths; first error: " + (errors.empty() ? std::string() : errors.front()));
  }
  return finish(std::move(merged), std::move(errors), std::move(read_errors));
}

}  // namespace quarn_engine
