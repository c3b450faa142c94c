// Feeds arbitrary bytes to the shard decoder. Whatever decodes must survive a second trip through
// the encoder and decoder unchanged, bar its format version: a wide shard that decodes is small
// enough to be encoded narrow.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "store/container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = quarn_store::decode_container(std::span(data, size));
  if (!decoded) return 0;
  auto encoded = quarn_store::encode_container(*decoded);
  if (!encoded) std::abort();
  auto again = quarn_store::decode_container(*encoded);
  if (!again) std::abort();
  again->header.format_version = decoded->header.format_version;
  if (!(*again == *decoded)) std::abort();
  return 0;
}
