// Feeds arbitrary text to the manifest reader. Whatever reads must read back the same from the text
// the writer makes of it.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto manifest = quarn_store::parse_manifest(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!manifest) return 0;
  auto again = quarn_store::parse_manifest(quarn_store::manifest_text(*manifest));
  if (!again || !(*again == *manifest)) std::abort();
  return 0;
}
