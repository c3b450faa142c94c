#include "engine/build.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/file_io.h"
#include "core/hash.h"
#include "core/memory.h"
#include "core/text.h"
#include "core/version.h"
#include "engine/doc_graph.h"
#include "engine/doc_sources.h"
#include "engine/engine_identity.h"
#include "engine/file_loop.h"
#include "engine/file_paths.h"
#include "engine/post_passes.h"
#include "engine/region_graph.h"
#include "engine/synthetic.h"
#include "engine/repo_walk.h"
#include "graph/cross_resolvers.h"

namespace quarn_engine {

namespace {

using quarn_core::Err;
using quarn_graph::MergedGraph;
using quarn_graph::Quarn;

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

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The error names the path exactly as the caller gave it, so a caller can decode it back.
std::string not_a_directory(const std::string& path) { return BuildError::not_a_directory(path).text(); }

// What a build of one repository reads before anything is parsed.
struct RepoInputs {
  std::string canonical;
  quarn_core::RepoId repo;
  WalkResult walked;
  std::string go_prefix;
  std::vector<quarn_code_domain::DocRecord> snapshot_docs;
  // Read failures of go.mod and the snapshot that may pass, and the snapshot records left out for
  // their path, in that order.
  std::vector<BuildError> errors;
};

// A build without a parse cache leaves code files unread by the walk: its loop reads each once, when
// the file's turn comes. A cache (and the key of the inputs) needs every text before the loop.
RepoInputs read_repo_inputs(const std::string& repo_path, const LeaveUnread& leave_unread = {}) {
  RepoInputs inputs;
  // The repository text is stored in the parse cache, which holds only UTF-8: bytes that are not
  // become U+FFFD, so the cache of such a path loads again and its identities stay those of the text.
  inputs.canonical = "file://" + quarn_core::decode_utf8_lossy(repo_path);
  inputs.repo = quarn_core::RepoId::from_canonical(inputs.canonical);
  inputs.walked = walk_source_files(repo_path, leave_unread);
  inputs.go_prefix = read_go_module_prefix(repo_path, &inputs.errors);
  inputs.snapshot_docs = SnapshotDocSource::for_repo(repo_path).collect(&inputs.errors);
  return inputs;
}

// Reads a code file the walk left unread into `text` as the walk would have read it: true for a text,
// false for a file the walk leaves out without a record (gone, not UTF-8), nullopt for one it would
// have written a record for (a failure that may pass, a file grown past the limit).
template <class Buffer>
std::optional<bool> read_as_walked(quarn_core::FilesBelow& below_root, const WalkedFile& file, Buffer& text) {
  const std::vector<std::string_view> parts = quarn_core::split_on(file.below_root, '/');
  if (auto read = below_root.read_into(parts, kMaxSourceBytes, text); !read) {
    if (!read.error().lasts() || read.error().code == EFBIG) return std::nullopt;
    return false;
  }
  return quarn_core::is_valid_utf8({text.data(), text.size()});
}

// Fields fed to a digest with their lengths, so that no two different inputs feed the same bytes.
class InputsDigest {
 public:
  void text(std::string_view text) {
    number(text.size());
    hash_.update(text);
  }
  void number(std::uint64_t value) { hash_.update(&value, sizeof value); }
  void optional_text(const std::optional<std::string>& text) {
    number(text.has_value());
    if (text) this->text(*text);
  }
  // Each file by its path and its text's hash. A code file the walk left unread is read here into
  // storage kept from file to file, so that a rebuild that finds its graph stored neither holds the
  // code texts nor takes fresh memory for them; false when the walk would have written a record for
  // such a file.
  bool files(const std::vector<WalkedFile>& files, const std::string& root) {
    std::vector<std::pair<std::string_view, std::uint64_t>> hashed;
    hashed.reserve(files.size());
    quarn_core::FileBytes unread;
    quarn_core::FilesBelow below_root(root);
    for (const WalkedFile& file : files) {
      if (file.text != nullptr) {
        hashed.emplace_back(file.rel_path, cache::content_hash(*file.text));
        continue;
      }
      const std::optional<bool> read = read_as_walked(below_root, file, unread);
      if (!read) return false;
      if (*read) hashed.emplace_back(file.rel_path, cache::content_hash({unread.data(), unread.size()}));
    }
    number(hashed.size());
    for (const auto& [path, hash] : hashed) {
      text(path);
      number(hash);
    }
    return true;
  }
  void errors(const std::vector<BuildError>& errors) {
    number(errors.size());
    for (const BuildError& error : errors) {
      number(static_cast<std::uint64_t>(error.kind));
      text(error.path);
      text(error.message);
      text(error.language);
    }
  }
  std::uint64_t digest() const { return hash_.digest(); }

 private:
  quarn_core::Xxh64 hash_;
};

bool any_may_pass(const std::vector<BuildError>& errors) {
  return std::ranges::any_of(errors, &BuildError::may_pass);
}

// The digest of everything the build of `inputs` depends on besides the parse cache; none when
// something could not be read, since what exists on disk is then unknown.
std::optional<std::uint64_t> inputs_digest(const RepoInputs& inputs) {
  if (any_may_pass(inputs.walked.errors) || any_may_pass(inputs.errors)) return std::nullopt;
  const std::optional<std::string> engine = engine_file_identity();
  if (!engine) return std::nullopt;
  InputsDigest digest;
  digest.text(quarn_core::ENGINE_VERSION);
  digest.text(*engine);
  digest.text(inputs.canonical);
  digest.text(inputs.go_prefix);
  if (!digest.files(inputs.walked.sources, inputs.walked.root) ||
      !digest.files(inputs.walked.documents, inputs.walked.root)) {
    return std::nullopt;
  }
  digest.number(inputs.walked.regions.size());
  for (const RegionAnchor& region : inputs.walked.regions) {
    digest.text(region.path);
    digest.text(region.name);
    digest.text(region.kind);
  }
  digest.errors(inputs.walked.errors);
  digest.number(inputs.snapshot_docs.size());
  for (const quarn_code_domain::DocRecord& doc : inputs.snapshot_docs) {
    digest.text(doc.rel_path);
    digest.text(doc.text);
    digest.number(static_cast<std::uint64_t>(doc.provenance.kind));
    digest.optional_text(doc.provenance.url);
    digest.optional_text(doc.provenance.container);
    digest.optional_text(doc.provenance.version);
  }
  digest.errors(inputs.errors);
  return digest.digest();
}

// The key of a stored graph: the inputs' digest and the parse cache the build leaves behind, named by
// its checksum (`ParseCache::stored_checksum`). Without a cache there is no key: a build would write
// one, reusing a graph would not.
std::uint64_t stored_graph_key(std::uint64_t digest, const std::string& checksum) {
  InputsDigest key;
  key.number(digest);
  key.text(checksum);
  return key.digest();
}

// Everything one repository contributes before the graphs of all repositories are linked. The errors
// of what was read before the loop (the walk's, then go.mod's and the snapshot's) lead its errors.
// `repeatable` says whether every build of the walked inputs makes this graph: none changed since the
// walk, and no file was left out (a parse cut short or a fault may not recur).
RepoGraphs build_repo(RepoInputs inputs, cache::ParseCache* cache, bool* repeatable = nullptr) {
  WalkResult& walked = inputs.walked;
  if (cache != nullptr) cache->validate_context(inputs.canonical, inputs.go_prefix);

  RepoGraphs built = build_graphs_for_repo(std::move(walked.sources), walked.root, inputs.repo, inputs.go_prefix, cache);
  if (repeatable != nullptr) *repeatable = !built.changed_since_walk && !built.left_out_files;
  std::vector<BuildError> errors = std::move(walked.errors);
  move_append(errors, std::move(inputs.errors));
  move_append(errors, std::move(built.errors));
  built.errors = std::move(errors);
  if (!walked.regions.empty()) built.graphs.push_back(build_region_graph(walked.regions, inputs.repo));
  std::vector<quarn_code_domain::DocRecord> docs = walked_doc_records(std::move(walked.documents));
  move_append(docs, std::move(inputs.snapshot_docs));
  if (auto docs_graph = build_docs_graph(docs, inputs.repo)) built.graphs.push_back(std::move(*docs_graph));
  return built;
}

void count_graph(GenerateResult& result) {
  result.node_count = 0;
  result.edge_count = result.graph.cross_edges.size();
  for (const Quarn& quarn : result.graph.graphs) {
    result.node_count += quarn.nodes.size();
    result.edge_count += quarn.edges.size();
  }
}

// The result of a build that found its graph stored under `key`: every cached parse would have been
// a hit, so the loop's line says so.
GenerateResult reused(MergedGraph stored, std::uint64_t key, std::uint64_t cached_parses) {
  cache::ParseCache::report_counts(cached_parses, 0, 0);
  GenerateResult result{std::move(stored), {}};
  count_graph(result);
  result.stored_key = key;
  result.cached_parses = cached_parses;
  result.reused = true;
  return result;
}

GenerateResult finish(MergedGraph graph, std::vector<BuildError> errors) {
  // What the graph builds freed goes back to the system before the resolvers' and the post passes'
  // indexes are made beside the graph: kept, it would sit on top of them at the build's peak.
  quarn_core::give_back_freed_memory();
  run_all_resolvers(graph);
  post_passes(graph);
  GenerateResult result{std::move(graph), std::move(errors)};
  count_graph(result);
  return result;
}

// Reads the texts the walk left unread, as the walk would have read them. False when the walk would
// have written a record for one: only a walk that reads every file then gives the same inputs.
bool read_left_unread(WalkResult& walked) {
  std::vector<WalkedFile> kept;
  kept.reserve(walked.sources.size());
  quarn_core::FilesBelow below_root(walked.root);
  for (WalkedFile& file : walked.sources) {
    if (file.text == nullptr) {
      std::string text;
      const std::optional<bool> read = read_as_walked(below_root, file, text);
      if (!read) return false;
      if (!*read) continue;
      file.size = text.size();
      file.text = std::make_shared<const std::string>(std::move(text));
    }
    kept.push_back(std::move(file));
  }
  walked.sources = std::move(kept);
  return true;
}

// The repository's parse cache, the cells of its parses cut from the walked texts they were made from.
cache::ParseCache load_cache(const std::string& repo_path, const std::vector<WalkedFile>& sources) {
  std::unordered_map<std::string_view, const std::shared_ptr<const std::string>*> texts;
  texts.reserve(sources.size());
  for (const WalkedFile& file : sources) texts.emplace(file.rel_path, &file.text);
  return cache::ParseCache::load(repo_path, [&texts](std::string_view path) -> std::shared_ptr<const std::string> {
    const auto at = texts.find(path);
    return at == texts.end() ? nullptr : *at->second;
  });
}

GenerateResult build_one(RepoInputs inputs, cache::ParseCache* cache, bool* repeatable = nullptr) {
  RepoGraphs built = build_repo(std::move(inputs), cache, repeatable);
  return finish(MergedGraph{std::move(built.graphs), {}}, std::move(built.errors));
}

}  // namespace

void run_all_resolvers(MergedGraph& graph) {
  const quarn_graph::NodesByKind nodes(graph);
  for (quarn_graph::CrossGraphResolver resolve : kResolvers) resolve(nodes, graph.cross_edges);
}

// Each pass reads what the ones before it left: the order is part of the result.
void post_passes(MergedGraph& graph) {
  const NodeEntries entries(graph);
  weaken_test_like_nodes(graph, entries);
  weaken_unlinked_http(graph, entries);
  link_tests(graph, entries);
  link_docs(graph, entries);
  tag_provenance(graph, entries);
  sort_cross_edges(graph);
}

BuildResult generate_one_inner(const std::string& repo_path, cache::ParseCache* cache) {
  if (!is_directory(repo_path)) return Err(not_a_directory(repo_path));
  const LeaveUnread leave_unread = cache == nullptr ? LeaveUnread(is_front_end_path) : LeaveUnread();
  return build_one(read_repo_inputs(repo_path, leave_unread), cache);
}

BuildResult generate_one(const std::string& repo_path) { return generate_one_inner(repo_path, nullptr); }

BuildResult generate_one_incremental(const std::string& repo_path) { return generate_one_reusing(repo_path, {}); }

namespace {

// The graph `stored` finds under the key of `inputs`, if any. The inputs are let go of before it
// loads; `let_go` says so when the load then failed.
std::optional<GenerateResult> stored_graph_of(RepoInputs& inputs, const std::string& repo_path,
                                              const StoredGraphLookup& stored, bool& let_go) {
  // Without a parse cache no key names a stored graph: the digest, a read of every code file, would
  // be for nothing (a repository's first build).
  const std::optional<std::string> checksum = cache::ParseCache::stored_checksum(repo_path);
  if (!checksum) return std::nullopt;
  const std::optional<std::uint64_t> digest = inputs_digest(inputs);
  if (!digest) return std::nullopt;
  const std::uint64_t key = stored_graph_key(*digest, *checksum);
  std::uint64_t cached_parses = 0;
  // The texts go back to the system, not only to the heap: the shards load into memory mapped
  // apart, which would otherwise come on top of them.
  const auto let_go_of_inputs = [&] {
    inputs = RepoInputs{};
    quarn_core::give_back_freed_memory();
    let_go = true;
  };
  std::optional<MergedGraph> found = stored(key, cached_parses, let_go_of_inputs);
  if (!found) return std::nullopt;
  return reused(std::move(*found), key, cached_parses);
}

// The build of `inputs` with the repository's parse cache, which it saves; `digest` is that of the
// inputs, for the key of the graph built.
GenerateResult build_cached(RepoInputs inputs, const std::string& repo_path, std::optional<std::uint64_t> digest) {
  cache::ParseCache cache = load_cache(repo_path, inputs.walked.sources);
  bool repeatable = false;
  GenerateResult result = build_one(std::move(inputs), &cache, &repeatable);
  if (!cache.matches_file) {
    if (auto saved = cache.save(repo_path); !saved) {
      std::fprintf(stderr, "[incremental] warning: failed to save parse cache: %s\n", saved.error().c_str());
      return result;  // the cache on disk is not this build's: no key names it
    }
  }
  // A file that changed after the walk was parsed as it is now: the key of the walked inputs does not
  // name this graph. Nor does it name a graph that lacks a file another build may keep: a later build
  // parses that file again (the cache holds no failed parse) and says again that it left it out.
  if (repeatable && digest) {
    if (const std::optional<std::string> checksum = cache::ParseCache::stored_checksum(repo_path)) {
      result.stored_key = stored_graph_key(*digest, *checksum);
    }
  }
  result.cached_parses = cache.entries.size();
  return result;
}

}  // namespace

BuildResult generate_one_reusing(const std::string& repo_path, const StoredGraphLookup& stored) {
  if (!is_directory(repo_path)) return Err(not_a_directory(repo_path));
  // Only a build that may stand on a stored graph keys its inputs.
  if (!stored) return build_cached(read_repo_inputs(repo_path), repo_path, std::nullopt);
  // Such a build leaves the code files unread until it knows it cannot: their digest reads them one
  // at a time, and a rebuild with nothing changed never holds them.
  RepoInputs inputs = read_repo_inputs(repo_path, is_front_end_path);
  bool let_go = false;
  if (std::optional<GenerateResult> found = stored_graph_of(inputs, repo_path, stored, let_go)) {
    return std::move(*found);
  }
  // The cache needs every text before the loop, and the key names the texts the build read. When the
  // stored graph failed to load after the inputs were let go of, the walk reads them again, as they
  // are now.
  if (let_go || !read_left_unread(inputs.walked)) inputs = read_repo_inputs(repo_path);
  const std::optional<std::uint64_t> digest = inputs_digest(inputs);
  return build_cached(std::move(inputs), repo_path, digest);
}

namespace {

// The paths in their order, each path text once, where it first comes: a repository built twice would
// put every one of its node identities in the graph twice and share everything with itself.
std::vector<std::string> distinct_paths(const std::vector<std::string>& repo_paths) {
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> distinct;
  for (const std::string& path : repo_paths) {
    if (seen.insert(path).second) distinct.push_back(path);
  }
  return distinct;
}

}  // namespace

BuildResult generate_many(const std::vector<std::string>& repo_paths) {
  MergedGraph merged;
  std::vector<BuildError> errors;
  for (const std::string& path : distinct_paths(repo_paths)) {
    if (!is_directory(path)) {
      errors.push_back(BuildError::not_a_directory(path));
      continue;
    }
    RepoGraphs built = build_repo(read_repo_inputs(path, is_front_end_path), nullptr);
    move_append(merged.graphs, std::move(built.graphs));
    move_append(errors, std::move(built.errors));
  }
  if (merged.graphs.empty()) {
    return Err("no graphs produced from " + std::to_string(repo_paths.size()) +
               " paths; first error: " + (errors.empty() ? std::string() : errors.front().text()));
  }
  return finish(std::move(merged), std::move(errors));
}

}  // namespace quarn_engine
