#pragma once
// manifest.json of a gmap directory: which shard files make up the stored graph, with their hashes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "store/store_error.h"

namespace quarn_store {

inline constexpr std::uint32_t MANIFEST_SCHEMA_VERSION = 1;

struct ShardEntry {
  std::string name;
  std::string path;  // file name inside the gmap directory
  std::string content_hash;
  friend bool operator==(const ShardEntry&, const ShardEntry&) = default;
};

struct Manifest {
  std::uint32_t schema_version = MANIFEST_SCHEMA_VERSION;
  std::string engine_version;  // empty when the file names none
  std::vector<ShardEntry> shards;
  std::optional<ShardEntry> cross;
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// The exact text written to disk: two-blank indent, one member per line, no final newline.
std::string manifest_text(const Manifest& manifest);

// Accepts the object form (members in any order, unknown keys skipped, "cross" absent or null) and
// the array form (values in field order). Failures are ManifestJson with a message that ends in
// " at line {} column {}".
quarn_core::Result<Manifest, StoreError> parse_manifest(std::string_view text);

}  // namespace quarn_store
