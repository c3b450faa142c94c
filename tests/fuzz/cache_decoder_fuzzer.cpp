// Feeds arbitrary bytes to the parse-cache decoder. Whatever decodes must survive a second trip
// through the encoder and decoder unchanged.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "code-domain/cache_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = quarn_code_domain::cache_decode(std::span(data, size));
  if (!decoded) return 0;
  auto again = quarn_code_domain::cache_decode(quarn_code_domain::cache_encode(*decoded));
  if (!again || !(*again == *decoded)) std::abort();
  return 0;
}
