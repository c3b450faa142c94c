#pragma once
// Node and repository identities: deterministic XXH64 digests, stable across processes and builds.

#include <compare>
#include <cstdint>
#include <functional>
#include <string_view>

namespace quarn_core {

using NodeKindId = std::uint32_t;

struct RepoId {
  std::uint64_t value = 0;

  // XXH64 (seed 0) over the canonical text: "file://<path>" for a built repository.
  static RepoId from_canonical(std::string_view canonical);

  friend constexpr auto operator<=>(RepoId, RepoId) = default;
};

struct NodeId {
  std::uint64_t value = 0;

  // XXH64 (seed 0) over: domain, 0xFF, repo (8 bytes LE), 0xFF, kind (4 bytes LE), 0xFF, qname.
  static NodeId from_parts(std::string_view domain, RepoId repo, NodeKindId kind, std::string_view qname);

  friend constexpr auto operator<=>(NodeId, NodeId) = default;
};

// Drawn once per process. Ids are also read from files a repository may ship (a parse cache, a
// store), and under a hash anyone can compute such a file could give every id the same bucket.
std::uint64_t node_id_hash_seed() noexcept;

// The id plus the process's seed, through splitmix64's finaliser: without the seed, no choice of ids
// lands them in one bucket. Equal ids hash alike within a process only, so nothing may store a hash
// or depend on the order of a map it keys.
struct NodeIdHash {
  std::size_t operator()(NodeId id) const noexcept {
    static const std::uint64_t seed = node_id_hash_seed();
    std::uint64_t x = id.value + seed;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::size_t>(x ^ (x >> 31));
  }
};

}  // namespace quarn_core

template <>
struct std::hash<quarn_core::NodeId> : quarn_core::NodeIdHash {};
