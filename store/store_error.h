#pragma once
// The graph store's one error type. Its texts are what the Python module shows after its own prefix.

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace quarn_store {

namespace store_error {

struct Io {
  std::string message;  // the operating system's description
};
// Every failure to encode, validate or decode a shard; carries nothing further by design.
struct Archive {};
struct BadMagic {
  std::array<std::uint8_t, 4> expected;
  std::array<std::uint8_t, 4> got;
};
struct UnsupportedFormatVersion {
  std::uint32_t found = 0;
  std::uint32_t supported = 0;
};
struct ManifestJson {
  std::string message;  // reading errors read "{} at line {} column {}"
};
struct UnsupportedManifestSchema {
  std::uint32_t found = 0;
  std::uint32_t supported = 0;
};
struct HashMismatch {
  std::string shard;
  std::string expected;
  std::string actual;
};
struct MissingShard {
  std::string shard;
};

}  // namespace store_error

struct StoreError {
  using Value = std::variant<store_error::Io, store_error::Archive, store_error::BadMagic,
                             store_error::UnsupportedFormatVersion, store_error::ManifestJson,
                             store_error::UnsupportedManifestSchema, store_error::HashMismatch,
                             store_error::MissingShard>;
  Value value;

  template <class Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }
  template <class Case>
  const Case* get() const {
    return std::get_if<Case>(&value);
  }
  std::string text() const;
};

}  // namespace quarn_store
