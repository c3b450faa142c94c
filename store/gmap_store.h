#pragma once
// Saving a merged graph as a gmap directory (manifest.json plus one content-hashed shard per graph
// and one for the cross-graph edges) and loading it back without parsing.
//
// The directory may arrive inside a cloned repository, so reading trusts nothing in it: the manifest
// may only name plain files inside the directory, each shard is read once into memory, and that one
// buffer is hashed, validated and decoded.

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/file_io.h"
#include "core/result.h"
#include "graph/graph.h"
#include "store/container.h"
#include "store/manifest.h"
#include "store/store_error.h"

namespace quarn_store {

inline constexpr std::string_view kManifestFile = "manifest.json";
inline constexpr std::string_view kCrossShardName = "cross_stack";

// The most shard bytes one load reads, all entries together: a manifest that names one file many
// times must not exhaust the host's memory. Far beyond any real graph.
inline constexpr std::uint64_t kMaxGmapBytes = std::uint64_t{1} << 32;

// Why the store refuses a path, or nothing when it takes it. The empty path would name whatever the
// working directory happens to be (a path from an unset variable), and a NUL byte would cut the path
// short at the system's calls: every save and load refuses both before touching anything.
std::optional<StoreError> refused_path(const std::filesystem::path& path);

// XXH64 (seed 0) as exactly 16 lower-case hex digits.
std::string hex_xxhash64(std::span<const std::uint8_t> bytes);

// "repo-{}" when the merged graph holds exactly one graph, else "repo-{}-{:02}" with the position.
std::string shard_name(RepoId repo, std::size_t index, std::size_t graph_count);

// One named graph to store.
struct NamedGraph {
  std::string name;
  const quarn_graph::Quarn* graph = nullptr;
};

// Which inputs a saved graph was built from, as the build names them; written beside the manifest
// ("build_record") so that a later build from the same inputs can load the graph instead of making it.
struct BuildRecord {
  std::uint64_t inputs_key = 0;
  std::uint64_t cached_parses = 0;  // kept for the build that finds the graph
};

// Writes each shard whose bytes are new (a shard is skipped only when the previous manifest lists it
// with the same hash and its file still holds exactly those bytes), then always rewrites the manifest.
// Each shard goes to its file as it is encoded, compared with the file there on the way: no shard is
// ever whole in memory.
// Refuses a gmap directory, or an ".ai" directory holding it, that is a symlink or not a directory.
// The whole save holds the directory's write lock (core/file_io.h), so concurrent saves serialise;
// reading takes no lock.
// Setting TAVO_STORE_VERBOSE=1 prints a one-line summary to stderr. Each shard is written in format
// version 1, unless a pointer of it would reach further than `narrow_reach` (encode_quarn).
quarn_core::Result<Manifest, StoreError> write_sharded(std::span<const NamedGraph> graphs,
                                                       std::span<const quarn_core::Edge> cross_edges,
                                                       const std::filesystem::path& dir,
                                                       std::uint64_t narrow_reach = kPointerReach);
// With a record, the record is written last, naming the manifest just written; a save without one
// leaves any record in place, since it names the manifest it was written with. With `dated` (from
// prepare_dated_save), the manifest's modification time is that instead of the save's.
quarn_core::Result<Manifest, StoreError> write_merged_sharded(const quarn_graph::MergedGraph& merged,
                                                              const std::filesystem::path& dir,
                                                              const std::optional<BuildRecord>& record = std::nullopt,
                                                              std::optional<timespec> dated = std::nullopt);

// Called before a build of the repository at `repo_path` reads any source, when its graph is to be
// saved into `dir`: makes the directory, and gives the time to date that save's manifest at, which the
// staleness test compares the repository with. Every change made to the repository from then on is
// stamped later; making the directory (which changes the root's time when ".ai" is new) is not. None
// when `repo_path` is no directory or `dir` cannot be made (the save fails then too).
std::optional<timespec> prepare_dated_save(const std::filesystem::path& dir, const std::string& repo_path);

// The stored graph, when `dir` holds a record with `inputs_key` written with the very manifest the
// directory now holds, and every shard loads; `cached_parses` is then the record's. The manifest is
// written again as a save would, dated `dated` when given (so the graph counts as new to the
// staleness test; the TAVO_STORE_VERBOSE summary says every shard was skipped). Anything else, a
// failure included, finds nothing. `before_load`, when given, runs once the record has matched,
// before any shard is read: the caller can let go of what it needs only should nothing be found.
std::optional<quarn_graph::MergedGraph> reuse_merged_sharded(const std::filesystem::path& dir, std::uint64_t inputs_key,
                                                             std::uint64_t& cached_parses,
                                                             const std::function<void()>& before_load = {},
                                                             std::optional<timespec> dated = std::nullopt);

// A gmap directory read into memory: every listed shard hashed, validated and decoded.
struct ShardedGmap {
  Manifest manifest;
  std::vector<std::pair<std::string, Container>> shards;  // (entry name, decoded shard), manifest order
  std::optional<Container> cross;

  // The first failing check, shard by shard in manifest order with the cross shard last, decides.
  static quarn_core::Result<ShardedGmap, StoreError> open(const std::filesystem::path& dir);
};

// A shard, decoded: the entry's path must be a plain file name of a regular file inside `dir` of at
// most `budget` bytes (else Io), the file must exist (else MissingShard) and hash to the entry's
// content_hash (else HashMismatch, whatever its bytes decode to); its size is then taken from the
// budget.
quarn_core::Result<Container, StoreError> load_verified_shard(const std::filesystem::path& dir,
                                                             const ShardEntry& entry, std::uint64_t& budget);

// The stored graphs, each with an empty properties set, and the cross shard's edges.
quarn_core::Result<quarn_graph::MergedGraph, StoreError> read_merged_sharded(const std::filesystem::path& dir);

}  // namespace quarn_store
