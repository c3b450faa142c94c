/*
 * Turns a manifest into its JSON text and reads such text back with errors that carry a line and
 * column. Writing appends strings directly, with each separator chosen by what follows it. Reading
 * walks the text twice: the JSON parser builds a value tree, and a byte scanner measures where
 * each value starts and ends. A reader then descends both in step, so a value that parses but has
 * the wrong shape can still be located. The first failure stores its message and returns false up
 * through the calls, and the half-filled manifest is dropped. Only shape and duplicates are
 * checked, so callers must judge the schema version, paths and hashes themselves.
 */
#include "store/manifest.h"

#include <charconv>
#include <cstring>
#include <set>

#include "core/json.h"

namespace quarn_store {

using quarn_core::JsonValue;

// ---- writing ---------------------------------------------------------------------------------------

namespace {

// `value` must already be JSON text, since it is copied as it stands; strings go through quoted()
// first. `key` is not escaped either, so it has to be a plain literal.
void append_member(std::string& out, std::string_view indent, std::string_view key, std::string_view value,
                   bool last) {
  out += indent;
  out += '"';
  out += key;
  out += "\": ";
  out += value;
  out += last ? "\n" : ",\n";
}

std::string quoted(std::string_view text) { return "\"" + quarn_core::json_escape(text) + "\""; }

// The entry's members one level below `indent`; its closing brace at `indent`.
void append_entry_body(std::string& out, std::string_view indent, const ShardEntry& entry) {
  const std::string inner = std::string(indent) + "  ";
  append_member(out, inner, "name", quoted(entry.name), false);
  append_member(out, inner, "path", quoted(entry.path), false);
  append_member(out, inner, "content_hash", quoted(entry.content_hash), true);
  // No newline or comma follows the brace, because only the caller knows whether another entry
  // comes next.
  out += indent;
  out += '}';
}

}  // namespace

// A missing cross entry is left out rather than written as null, so `has_cross` also decides
// whether "shards" is the last member and goes without a comma. The engine version is written even
// when empty.
std::string manifest_text(const Manifest& manifest) {
  std::string out = "{\n";
  append_member(out, "  ", "schema_version", std::to_string(manifest.schema_version), false);
  append_member(out, "  ", "engine_version", quoted(manifest.engine_version), false);
  const bool has_cross = manifest.cross.has_value();
  if (manifest.shards.empty()) {
    append_member(out, "  ", "shards", "[]", !has_cross);
  } else {
    out += "  \"shards\": [\n";
    for (std::size_t i = 0; i < manifest.shards.size(); ++i) {
      out += "    {\n";
      append_entry_body(out, "    ", manifest.shards[i]);
      out += i + 1 < manifest.shards.size() ? ",\n" : "\n";
    }
    out += has_cross ? "  ],\n" : "  ]\n";
  }
  if (has_cross) {
    out += "  \"cross\": {\n";
    append_entry_body(out, "  ", *manifest.cross);
    out += '\n';
  }
  out += '}';
  return out;
}

// ---- reading ---------------------------------------------------------------------------------------

namespace {

// Byte offsets inside a text already known to be valid JSON, so the error messages can say where
// reading stopped. The tree itself comes from the strict parser; this only measures.
class JsonSpans {
 public:
  // Keeps only a view, so the text must outlive this object.
  explicit JsonSpans(std::string_view text) : text_(text) {}

  std::size_t skip_ws(std::size_t at) const {
    while (at < text_.size() && std::strchr(" \t\r\n", text_[at]) != nullptr && text_[at] != '\0') ++at;
    return at;
  }

  // `at` is on the opening quote; returns the offset after the closing one.
  std::size_t string_end(std::size_t at) const {
    ++at;
    while (at < text_.size() && text_[at] != '"') at += text_[at] == '\\' ? 2 : 1;
    return at + 1;
  }

  // `at` is on the first byte of a value; returns the offset after its last byte.
  std::size_t value_end(std::size_t at) const {
    // Strings are skipped whole, so brackets inside them do not change the depth: for `{"a":"}"}`
    // the result is 9, the full length. The body runs at least once, which is how a scalar or
    // string at depth 0 is consumed before the loop ends.
    std::size_t depth = 0;
    do {
      const char c = text_[at];
      if (c == '"') {
        at = string_end(at);
      } else if (c == '{' || c == '[') {
        ++depth;
        ++at;
      } else if (c == '}' || c == ']') {
        --depth;
        ++at;
      } else if (depth == 0) {
        while (at < text_.size() && std::strchr(",]} \t\r\n", text_[at]) == nullptr) ++at;
      } else {
        ++at;
      }
    } while (depth > 0 && at < text_.size());
    return at;
  }

  // Offsets of one object member or array element.
  struct Item {
    // Offset just after the key's closing quote, where a duplicate key is reported.
    std::size_t key_end = 0;  // objects only
    std::size_t value_start = 0;
    std::size_t value_end = 0;
  };

  // The items of the object or array starting at `at`, in document order.
  std::vector<Item> items(std::size_t at, bool object) const {
    // For `{"a": 1}` the single item has key_end 4, value_start 6 and value_end 7. Nested
    // containers are stepped over as one value, so only direct children are listed.
    std::vector<Item> out;
    at = skip_ws(at + 1);
    while (at < text_.size() && text_[at] != '}' && text_[at] != ']') {
      Item item;
      if (object) {
        item.key_end = string_end(at);
        at = skip_ws(skip_ws(item.key_end) + 1);  // past ':'
      }
      item.value_start = at;
      item.value_end = value_end(at);
      out.push_back(item);
      at = skip_ws(item.value_end);
      if (at < text_.size() && text_[at] == ',') at = skip_ws(at + 1);
    }
    return out;
  }

  // "line {} column {}" for the place just after `consumed` bytes.
  std::string place(std::size_t consumed) const {
    // Clamped because callers may pass one byte past the end, as when the parser stops at the end
    // of the text.
    consumed = std::min(consumed, text_.size());
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < consumed; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return "line " + std::to_string(line) + " column " + std::to_string(consumed - line_start);
  }

 private:
  std::string_view text_;
};

// What a value of the wrong type was, in the words of the messages.
std::string unexpected(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Bool: return value.boolean ? "boolean `true`" : "boolean `false`";
    case JsonValue::Kind::Number:
      // The number's source text decides: `1.0` and `1e3` count as floating point although their
      // values are whole.
      return value.text.find_first_of(".eE") == std::string::npos ? "integer `" + value.text + "`"
                                                                  : "floating point `" + value.text + "`";
    case JsonValue::Kind::String: return "string \"" + quarn_core::json_escape(value.text) + "\"";
    case JsonValue::Kind::Array: return "sequence";
    case JsonValue::Kind::Object: return "map";
  }
  return "value";
}

// Ties a parsed value to its bytes: `start` is on its first byte, `end` just after its last. It
// holds a reference, so the parsed tree must outlive it.
struct Located {
  const JsonValue& value;
  std::size_t start;
  std::size_t end;
};

class ManifestReader {
 public:
  explicit ManifestReader(std::string_view text) : spans_(text) {}

  bool read_manifest(const Located& at, Manifest& out);
  const std::string& error() const { return error_; }

 private:
  // Returns false so that callers can record the message and leave in one statement.
  bool fail(std::string message, std::size_t consumed) {
    error_ = message + " at " + spans_.place(consumed);
    return false;
  }
  bool wrong_type(const Located& at, std::string_view expected) {
    // A container is refused on its opening bracket; a scalar after it was read.
    const bool container = at.value.is_array() || at.value.is_object();
    return fail("invalid type: " + unexpected(at.value) + ", expected " + std::string(expected),
                container ? at.start + 1 : at.end);
  }

  bool read_u32(const Located& at, std::uint32_t& out);
  bool read_string(const Located& at, std::string& out);
  bool read_entry(const Located& at, ShardEntry& out);
  bool read_entries(const Located& at, std::vector<ShardEntry>& out);
  bool read_optional_entry(const Located& at, std::optional<ShardEntry>& out);

  // Reads a record given as an object or as an array of its values in field order. `fields` name the
  // keys; fill(index, value) reads one; `required` tells which must be present.
  template <std::size_t N, class Fill>
  bool read_record(const Located& at, const char* record, const std::array<const char*, N>& fields,
                   const std::array<bool, N>& required, Fill&& fill);

  JsonSpans spans_;
  std::string error_;
};

bool ManifestReader::read_u32(const Located& at, std::uint32_t& out) {
  if (!at.value.is_number()) return wrong_type(at, "u32");
  const std::string& digits = at.value.text;
  if (digits.find_first_of(".eE") != std::string::npos) return wrong_type(at, "u32");
  // Parsed as 64 bits so that 4294967296 is read and then refused by the range test. A minus sign
  // fails too, since from_chars does not accept one for an unsigned type.
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value > UINT32_MAX) {
    return fail("invalid value: integer `" + digits + "`, expected u32", at.end);
  }
  out = static_cast<std::uint32_t>(value);
  return true;
}

bool ManifestReader::read_string(const Located& at, std::string& out) {
  if (!at.value.is_string()) return wrong_type(at, "a string");
  out = at.value.text;
  return true;
}

template <std::size_t N, class Fill>
bool ManifestReader::read_record(const Located& at, const char* record, const std::array<const char*, N>& fields,
                                 const std::array<bool, N>& required, Fill&& fill) {
  const std::string expected = "struct " + std::string(record);
  if (!at.value.is_object() && !at.value.is_array()) return wrong_type(at, expected);
  // items[i] is matched by index with the tree's element i, so the parser must keep document order
  // and repeated keys; otherwise values would be paired with the wrong offsets.
  const auto items = spans_.items(at.start, at.value.is_object());
  if (at.value.is_array()) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      // An extra element is refused at its first byte, without being read.
      if (i == N) return fail("trailing characters", items[i].value_start + 1);
      if (!fill(i, Located{at.value.array[i], items[i].value_start, items[i].value_end})) return false;
    }
    // Trailing optional fields may be left off: `[1, "v", []]` is a full manifest without a cross
    // entry. The length reported is the index of the first required field that is absent.
    for (std::size_t i = items.size(); i < N; ++i) {
      if (required[i]) {
        return fail("invalid length " + std::to_string(i) + ", expected " + expected + " with " +
                        std::to_string(N) + " elements",
                    at.end);
      }
    }
    return true;
  }
  std::array<bool, N> seen{};
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& [key, value] = at.value.object[i];
    // An unknown key matches no field, so its value is never looked at and repeating it is no
    // error.
    for (std::size_t field = 0; field < N; ++field) {
      if (key != fields[field]) continue;
      if (seen[field]) return fail("duplicate field `" + key + "`", items[i].key_end);
      seen[field] = true;
      if (!fill(field, Located{value, items[i].value_start, items[i].value_end})) return false;
    }
  }
  // Checked in field order, so with several fields missing the first in `fields` is the one named.
  for (std::size_t field = 0; field < N; ++field) {
    if (required[field] && !seen[field]) return fail("missing field `" + std::string(fields[field]) + "`", at.end);
  }
  return true;
}

bool ManifestReader::read_entry(const Located& at, ShardEntry& out) {
  static constexpr std::array<const char*, 3> kFields = {"name", "path", "content_hash"};
  return read_record<3>(at, "ShardEntry", kFields, {true, true, true}, [&](std::size_t field, const Located& value) {
    switch (field) {
      case 0: return read_string(value, out.name);
      case 1: return read_string(value, out.path);
      default: return read_string(value, out.content_hash);
    }
  });
}

// Each shard is listed once: a second entry of one name or one file would load that graph twice.
bool ManifestReader::read_entries(const Located& at, std::vector<ShardEntry>& out) {
  if (!at.value.is_array()) return wrong_type(at, "a sequence");
  const auto items = spans_.items(at.start, false);
  out.clear();
  // These sets hold views into the strings of `out`, so they are filled only after the last
  // emplace_back: a reallocation moves the entries and could leave earlier views dangling.
  std::set<std::string_view> names;
  std::set<std::string_view> paths;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!read_entry(Located{at.value.array[i], items[i].value_start, items[i].value_end}, out.emplace_back())) {
      return false;
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Names are compared with names and paths with paths. The error points to the end of the later
    // entry, the one that repeats.
    if (!names.insert(out[i].name).second) return fail("duplicate shard name `" + out[i].name + "`", items[i].value_end);
    if (!paths.insert(out[i].path).second) return fail("duplicate shard path `" + out[i].path + "`", items[i].value_end);
  }
  return true;
}

bool ManifestReader::read_optional_entry(const Located& at, std::optional<ShardEntry>& out) {
  if (at.value.is_null()) {
    out.reset();
    return true;
  }
  // The entry is created before it is filled, so a failure leaves a partial one behind; the caller
  // must discard the manifest.
  return read_entry(at, out.emplace());
}

bool ManifestReader::read_manifest(const Located& at, Manifest& out) {
  static constexpr std::array<const char*, 4> kFields = {"schema_version", "engine_version", "shards", "cross"};
  // Only "schema_version" and "shards" are required; without the others, the engine version stays
  // empty and there is no cross entry.
  const bool read = read_record<4>(at, "Manifest", kFields, {true, false, true, false},
                                   [&](std::size_t field, const Located& value) {
                                     switch (field) {
                                       case 0: return read_u32(value, out.schema_version);
                                       case 1: return read_string(value, out.engine_version);
                                       case 2: return read_entries(value, out.shards);
                                       default: return read_optional_entry(value, out.cross);
                                     }
                                   });
  // The cross entry's path can be compared only once the whole record is read, because "cross" may
  // come before "shards". Its name may equal a shard's; only a shared file is refused.
  if (!read || !out.cross) return read;
  for (const ShardEntry& shard : out.shards) {
    if (shard.path == out.cross->path) return fail("duplicate shard path `" + shard.path + "`", at.end);
  }
  return true;
}

}  // namespace

quarn_core::Result<Manifest, StoreError> parse_manifest(std::string_view text) {
  // Until parsing has succeeded only place() may be used on this, since the other functions rely
  // on balanced brackets and closed strings.
  const JsonSpans spans(text);
  auto parsed = quarn_core::parse_json_located(text);
  if (!parsed) {
    // Restated as "{reason} at line {} column {}", the column counting the byte where reading stopped.
    const quarn_core::JsonParseError& error = parsed.error();
    const std::string message = error.reason + " at " + spans.place(error.offset + 1);
    return quarn_core::Err(StoreError{store_error::ManifestJson{message}});
  }
  // Leading whitespace is skipped because the reader expects `start` to be on the value's first
  // byte.
  const std::size_t start = spans.skip_ws(0);
  ManifestReader reader(text);
  Manifest manifest;
  if (!reader.read_manifest(Located{*parsed, start, spans.value_end(start)}, manifest)) {
    return quarn_core::Err(StoreError{store_error::ManifestJson{reader.error()}});
  }
  return manifest;
}

}  // namespace quarn_store
