#pragma once
// The build entry: one repository directory, or several, to one merged graph. A build walks each
// repository, parses and scans its files, assembles the per-language graphs, adds the region and
// documentation graphs, runs the cross-graph resolvers and the post passes, and counts what it made.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "engine/build_error.h"
#include "engine/parse_cache.h"
#include "graph/graph.h"

namespace quarn_engine {

struct GenerateResult {
  quarn_graph::MergedGraph graph;
  // In the order they arose. One that may pass says the graph lacks what exists on disk, so it must
  // not replace a stored graph; a NotADirectory one names a path given to generate_many that the build
  // went on without, which the caller should point out.
  std::vector<BuildError> errors;
  std::uint64_t node_count = 0;  // nodes of all graphs (an id in two graphs counts twice)
  std::uint64_t edge_count = 0;  // edges of all graphs plus the cross-graph edges
  // Set by a reusing build that read everything, left no file out and left a parse cache: the key of
  // what it was built from (the repository's files, documents and settings, and the cache it left).
  // A graph saved under this key is what the next build from the same inputs would make again.
  std::optional<std::uint64_t> stored_key;
  std::uint64_t cached_parses = 0;  // the parse cache's entries after the build
  bool reused = false;              // the graph is the one found stored under stored_key
};

// Finds the graph an earlier build stored under the key of its inputs, with the parse cache's entry
// count after that build; asked before anything is parsed. It calls `before_load` once it knows it
// holds that graph and before it reads it: the build then lets go of the texts it read, so that they
// and the graph are never in memory together, and reads them again should the load fail.
using StoredGraphLookup = std::function<std::optional<quarn_graph::MergedGraph>(
    std::uint64_t key, std::uint64_t& cached_parses, const std::function<void()>& before_load)>;

using BuildResult = quarn_core::Result<GenerateResult, std::string>;

// A full build without a parse cache. Fails only with "not a directory: <path>".
BuildResult generate_one(const std::string& repo_path);

// A build with the repository's parse cache, saved afterwards unless the build left it as it was
// loaded. A failed save prints a warning to standard error and the result is returned all the same;
// a failed build touches no cache file.
BuildResult generate_one_incremental(const std::string& repo_path);

// generate_one_incremental, except that when `stored` finds a graph under the key of the inputs just
// read, that graph is the result: nothing is parsed or assembled, and the cache stays as it is (every
// entry would have been a hit).
BuildResult generate_one_reusing(const std::string& repo_path, const StoredGraphLookup& stored);

// The build of one repository, with or without a cache. The repository identity hashes
// "file://<repo_path>" with the path exactly as given.
BuildResult generate_one_inner(const std::string& repo_path, cache::ParseCache* cache);

// One merged build of several repositories in the given order, resolvers and post passes run once
// over all of them. A path text given again is built once, where it first came (another spelling of
// the same directory is another repository). A path that is not a directory becomes a NotADirectory
// error; the build fails only when no path gave any graph.
BuildResult generate_many(const std::vector<std::string>& repo_paths);

// The cross-graph resolvers, in their fixed order; each only appends to graph.cross_edges.
void run_all_resolvers(quarn_graph::MergedGraph& graph);

// The passes that run after the resolvers, in their fixed order.
void post_passes(quarn_graph::MergedGraph& graph);

}  // namespace quarn_engine
