/*
 * Turns a StoreError into its one-line message by dispatching on whichever case its variant holds
 * and joining that case's fields into fixed wording.
 */
#include "store/store_error.h"

namespace quarn_store {
namespace {

// Each byte is promoted to an integer, so it prints as a decimal number and not as a character:
// {1, 2, 10, 255} gives "[1, 2, 10, 255]".
std::string byte_list(const std::array<std::uint8_t, 4>& bytes) {
  return "[" + std::to_string(bytes[0]) + ", " + std::to_string(bytes[1]) + ", " + std::to_string(bytes[2]) +
         ", " + std::to_string(bytes[3]) + "]";
}

// One overload per alternative of StoreError::Value and no catch-all: a case added to the variant
// without its text here fails to compile in std::visit.
struct Describe {
  std::string operator()(const store_error::Io& e) const { return "io: " + e.message; }
  std::string operator()(const store_error::Archive&) const {
    return "archive: shard check failed, no further information available";
  }
  std::string operator()(const store_error::BadMagic& e) const {
    return "bad magic bytes \u2014 expected " + byte_list(e.expected) + ", got " + byte_list(e.got);
  }
  std::string operator()(const store_error::UnsupportedFormatVersion& e) const {
    return "unsupported format version " + std::to_string(e.found) + " (this build supports " +
           std::to_string(e.supported) + ")";
  }
  std::string operator()(const store_error::ManifestJson& e) const { return "manifest json: " + e.message; }
  std::string operator()(const store_error::UnsupportedManifestSchema& e) const {
    return "unsupported manifest schema version " + std::to_string(e.found) + " (this build supports " +
           std::to_string(e.supported) + ")";
  }
  std::string operator()(const store_error::HashMismatch& e) const {
    return "content hash mismatch on shard " + e.shard + " \u2014 manifest says " + e.expected + ", file is " +
           e.actual;
  }
  std::string operator()(const store_error::MissingShard& e) const {
    return "manifest references shard " + e.shard + " but the file is missing";
  }
};

}  // namespace

// A default-constructed StoreError holds the first alternative, Io, with an empty message, and so
// reads "io: ".
std::string StoreError::text() const { return std::visit(Describe{}, value); }

}  // namespace quarn_store
