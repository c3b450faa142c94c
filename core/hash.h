#pragma once
// XXH64, the published 64-bit xxHash, seed 0 unless given.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quarn_core {

std::uint64_t xxh64(const void* data, std::size_t size, std::uint64_t seed = 0);
inline std::uint64_t xxh64(std::string_view bytes, std::uint64_t seed = 0) {
  return xxh64(bytes.data(), bytes.size(), seed);
}

// The hash of unordered containers keyed by std::string that are looked up by any text (with
// std::equal_to<>), so that a lookup by a view makes no string.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// A 64-bit digest as exactly 16 lower-case hex digits.
std::string hex_digest(std::uint64_t digest);

// Streaming form, for inputs fed in pieces.
class Xxh64 {
 public:
  explicit Xxh64(std::uint64_t seed = 0);
  ~Xxh64();
  Xxh64(const Xxh64&) = delete;
  Xxh64& operator=(const Xxh64&) = delete;

  void update(const void* data, std::size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  std::uint64_t digest() const;

 private:
  struct State;
  State* state_;
};

}  // namespace quarn_core
