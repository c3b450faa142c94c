/*
 * Puts the xxHash library, compiled inline into this translation unit, behind one call for a whole
 * buffer, a streaming object whose state lives on the heap, and a hex formatter.
 */
#include "core/hash.h"

#include <cstdio>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace quarn_core {

struct Xxh64::State {
  XXH64_state_t xxh;
};

std::uint64_t xxh64(const void* data, std::size_t size, std::uint64_t seed) { return XXH64(data, size, seed); }

Xxh64::Xxh64(std::uint64_t seed) : state_(new State) { XXH64_reset(&state_->xxh, seed); }
Xxh64::~Xxh64() { delete state_; }
void Xxh64::update(const void* data, std::size_t size) { XXH64_update(&state_->xxh, data, size); }
std::uint64_t Xxh64::digest() const { return XXH64_digest(&state_->xxh); }

std::string hex_digest(std::uint64_t digest) {
  // Sixteen digits and the closing NUL.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return text;
}

}  // namespace quarn_core
