#include "core/ids.h"

#include <sys/random.h>

#include <array>
#include <chrono>

#include "core/hash.h"

namespace quarn_core {
namespace {

template <std::size_t N>
std::array<unsigned char, N> little_endian(std::uint64_t value) {
  std::array<unsigned char, N> bytes{};
  for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  return bytes;
}

}  // namespace

std::uint64_t node_id_hash_seed() noexcept {
  std::uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) return seed;
  // No entropy to be had yet (early boot) or the call refused: the clock and where this process's
  // stack lies still differ from run to run.
  const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return now ^ reinterpret_cast<std::uintptr_t>(&seed);
}

RepoId RepoId::from_canonical(std::string_view canonical) { return RepoId{xxh64(canonical)}; }

NodeId NodeId::from_parts(std::string_view domain, RepoId repo, NodeKindId kind, std::string_view qname) {
  static constexpr unsigned char separator = 0xFF;
  Xxh64 hash;
  hash.update(domain);
  hash.update(&separator, 1);
  auto repo_bytes = little_endian<8>(repo.value);
  hash.update(repo_bytes.data(), repo_bytes.size());
  hash.update(&separator, 1);
  auto kind_bytes = little_endian<4>(kind);
  hash.update(kind_bytes.data(), kind_bytes.size());
  hash.update(&separator, 1);
  hash.update(qname);
  return NodeId{hash.digest()};
}

}  // namespace quarn_core
