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

// The ids are already well-mixed digests; one multiply spreads any structure a caller might add.
struct NodeIdHash {
  std::size_t operator()(NodeId id) const noexcept {
    return static_cast<std::size_t>(id.value * 0x9E3779B97F4A7C15ull);
  }
};

}  // namespace quarn_core

template <>
struct std::hash<quarn_core::NodeId> : quarn_core::NodeIdHash {};
