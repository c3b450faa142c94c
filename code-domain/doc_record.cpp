/*
 * Builds a DocRecord from parsed JSON or JSON text, or gives a message for the first problem met.
 * doc_record_from_json and read_provenance each supply a key list and a lambda that stores one
 * value by key index; read_fields walks the object or array and calls that lambda. The record's
 * provenance is read by a nested run of the same steps. Errors pass upward unchanged, so a bad url
 * inside the provenance is reported as the url and not as the record.
 */
#include "code-domain/doc_record.h"

#include <array>
#include <utility>

namespace quarn_code_domain {
namespace {

using quarn_core::Err;
using quarn_core::JsonValue;
template <class T>
using Read = quarn_core::Result<T, std::string>;

// Spellings are compared exactly, so "file" in lower case is an unknown source kind.
constexpr std::array<std::pair<std::string_view, DocSourceKind>, 4> kSourceKinds = {{
    {"File", DocSourceKind::File},
    {"Confluence", DocSourceKind::Confluence},
    {"Notion", DocSourceKind::Notion},
    {"Wiki", DocSourceKind::Wiki},
}};

Err<std::string> failure(std::string_view what, std::string_view key) {
  return Err{std::string(what) + " \"" + std::string(key) + "\""};
}

Read<std::string> read_string(const JsonValue& value, std::string_view key) {
  if (!value.is_string()) return failure("expected a string for", key);
  return value.text;
}

Read<std::optional<std::string>> read_optional_string(const JsonValue& value, std::string_view key) {
  if (value.is_null()) return std::optional<std::string>();
  if (!value.is_string()) return failure("expected a string or null for", key);
  return std::optional<std::string>(value.text);
}

// A name as a string, or as a one-member object {"Name": null}.
Read<DocSourceKind> read_source_kind(const JsonValue& value) {
  // Points into `value` to avoid a copy; it stays null when neither accepted shape fits, and the
  // failure at the end then covers both a wrong shape and an unknown name.
  const std::string* name = nullptr;
  if (value.is_string()) {
    name = &value.text;
  } else if (value.is_object() && value.object.size() == 1 && value.object.front().value.is_null()) {
    name = &value.object.front().key;
  }
  if (name) {
    for (const auto& [spelling, kind] : kSourceKinds) {
      if (*name == spelling) return kind;
    }
  }
  return failure("unknown source", "kind");
}

// A record's JSON form: either an array of all its values in declared order, or an object whose
// members named in `keys` are each handed to `read_field` once. The first `required` keys must be
// present; a repeated key fails; other keys are skipped whatever their values.
template <std::size_t N, class ReadField>
Read<bool> read_fields(const JsonValue& value, std::string_view record, const std::array<std::string_view, N>& keys,
                       std::size_t required, ReadField read_field) {
  // In the array form the position is the key index, so even optional values must be there:
  // {"kind": "File"} is a valid provenance, while ["File"] fails because it has one value and not
  // four.
  if (value.is_array()) {
    if (value.array.size() != N) return failure("wrong number of values in", record);
    for (std::size_t i = 0; i < N; ++i) {
      if (Read<bool> ok = read_field(i, value.array[i]); !ok) return ok;
    }
    return true;
  }
  if (!value.is_object()) return failure("expected an object or array for", record);
  // Marks the keys already met, both to refuse a repeat and to find the missing ones afterwards.
  std::array<bool, N> seen{};
  for (const auto& [key, member] : value.object) {
    for (std::size_t i = 0; i < N; ++i) {
      if (key != keys[i]) continue;
      if (seen[i]) return failure("duplicate key", key);
      seen[i] = true;
      if (Read<bool> ok = read_field(i, member); !ok) return ok;
    }
  }
  // Only the first `required` entries of `keys` are checked, so a required key must stand before
  // the optional ones.
  for (std::size_t i = 0; i < required; ++i) {
    if (!seen[i]) return failure("missing key", keys[i]);
  }
  return true;
}

Read<DocProvenance> read_provenance(const JsonValue& value) {
  static constexpr std::array<std::string_view, 4> kKeys = {"kind", "url", "container", "version"};
  // Follows kKeys from index 1 on, hence the index - 1 below: "container" is key 2 and field 1. A
  // change of order in one list must be made in the other.
  static constexpr std::array<std::optional<std::string> DocProvenance::*, 3> kOptionalFields = {
      &DocProvenance::url, &DocProvenance::container, &DocProvenance::version};
  DocProvenance provenance;
  auto read_field = [&](std::size_t index, const JsonValue& field) -> Read<bool> {
    if (index == 0) {
      Read<DocSourceKind> kind = read_source_kind(field);
      // The error is wrapped anew because a Result of DocSourceKind is another type than the
      // Read<bool> returned here.
      if (!kind) return Err{kind.error()};
      provenance.kind = *kind;
    } else {
      Read<std::optional<std::string>> text = read_optional_string(field, kKeys[index]);
      if (!text) return Err{text.error()};
      provenance.*kOptionalFields[index - 1] = std::move(*text);
    }
    return true;
  };
  // Only "kind" is required. An optional key left out of an object keeps its field absent, the
  // same outcome as an explicit null.
  if (Read<bool> ok = read_fields(value, "provenance", kKeys, 1, read_field); !ok) return Err{ok.error()};
  return provenance;
}

}  // namespace

Read<DocRecord> doc_record_from_json(const JsonValue& value) {
  static constexpr std::array<std::string_view, 3> kKeys = {"rel_path", "text", "provenance"};
  DocRecord record;
  auto read_field = [&](std::size_t index, const JsonValue& field) -> Read<bool> {
    // Index 2 is "provenance"; the other two are plain strings, for which null is refused.
    if (index == 2) {
      Read<DocProvenance> provenance = read_provenance(field);
      if (!provenance) return Err{provenance.error()};
      record.provenance = std::move(*provenance);
    } else {
      Read<std::string> text = read_string(field, kKeys[index]);
      if (!text) return Err{text.error()};
      (index == 0 ? record.rel_path : record.text) = std::move(*text);
    }
    return true;
  };
  if (Read<bool> ok = read_fields(value, "record", kKeys, kKeys.size(), read_field); !ok) return Err{ok.error()};
  return record;
}

Read<DocRecord> doc_record_from_json_text(std::string_view text) {
  Read<JsonValue> value = quarn_core::parse_json(text);
  // The prefix tells text that does not parse from well-formed JSON of the wrong shape.
  if (!value) return Err{"invalid JSON: " + value.error()};
  return doc_record_from_json(*value);
}

}  // namespace quarn_code_domain
