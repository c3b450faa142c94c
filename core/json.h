#pragma once
// JSON: the string escaper, number formatting, a compact writer and a strict reader.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/result.h"

namespace quarn_core {

// String content (without quotes): \" \\ \b \f \n \r \t, other bytes below 0x20 as \u00xx (lower-case
// hex); every other byte, DEL and UTF-8 included, unchanged.
std::string json_escape(std::string_view text);
void append_json_escaped(std::string& out, std::string_view text);

// Whether a tab is escaped on a reader's line, or kept as the indentation of a line of code.
enum class Tabs : bool { escaped, kept };

// A text a reader sees on a line of its own (a name, a qualified name, a path, a line of a cell in the
// dense text or the prose), so that no character of it ends the line or acts on a terminal: bytes below
// 0x20 escaped as append_json_escaped writes them, and DEL, the C1 controls (U+0080 to U+009F) and the
// line and paragraph separators as \u007f, \u0085, \u2028 and so on. A double quote and a backslash stay
// as written, so a text without such characters reads unchanged.
void append_line_escaped(std::string& out, std::string_view text, Tabs tabs = Tabs::escaped);

// Shortest text that reads back to the same double, spelled like Python's repr(float): "3.0", "0.1",
// "1e+16", "1e-05"; NaN and infinities become "null".
std::string format_json_number(double value);

// A compact writer (no whitespace). Commas and the key/value colon are placed automatically.
class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view text);
  // Any integer type (bool excluded: use boolean()).
  template <std::integral Int>
    requires(!std::same_as<Int, bool>)
  JsonWriter& integer(Int value) {
    if constexpr (std::is_signed_v<Int>) {
      return signed_integer(value);
    } else {
      return unsigned_integer(value);
    }
  }
  JsonWriter& number(double value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  // Appends an already-encoded JSON value verbatim.
  JsonWriter& raw(std::string_view json);

  const std::string& text() const { return out_; }
  std::string take();

 private:
  void before_value();
  JsonWriter& open_scope(char bracket);
  JsonWriter& close_scope(char bracket);
  JsonWriter& signed_integer(std::int64_t value);
  JsonWriter& unsigned_integer(std::uint64_t value);

  std::string out_;
  std::vector<bool> first_in_scope_;  // one entry per open object/array
  bool after_key_ = false;
};

// An object member; defined after JsonValue, which holds a vector of them (a vector may name a type
// that is still incomplete, a pair may not).
struct JsonMember;

struct JsonValue {
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;  // String: the decoded string; Number: the raw number text as written
  std::vector<JsonValue> array;
  std::vector<JsonMember> object;  // document order, duplicates kept

  bool is_null() const { return kind == Kind::Null; }
  bool is_bool() const { return kind == Kind::Bool; }
  bool is_number() const { return kind == Kind::Number; }
  bool is_string() const { return kind == Kind::String; }
  bool is_array() const { return kind == Kind::Array; }
  bool is_object() const { return kind == Kind::Object; }

  // First member with this key; null when absent or when this is not an object.
  const JsonValue* find(std::string_view key) const;
  // This object's own keys only (nested objects are not inspected).
  bool has_duplicate_keys() const;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// Nesting deeper than this is rejected.
inline constexpr std::size_t kJsonMaxDepth = 512;

// Why and where reading stopped.
struct JsonParseError {
  // Where reading stopped; for a text that is not UTF-8, where the first ill-formed sequence starts.
  std::size_t offset = 0;
  std::string reason;  // "expected ':'", "text is not valid UTF-8", ...
  bool invalid_utf8 = false;

  // "invalid JSON at byte {offset}: {reason}"; for a text that is not UTF-8, "invalid JSON: {reason}".
  std::string message() const;
};

// Strict RFC 8259: one value, optional surrounding whitespace, no trailing commas or comments, valid
// UTF-8 only, escapes with surrogate pairs decoded and lone surrogates rejected.
Result<JsonValue, JsonParseError> parse_json_located(std::string_view text);
// The same, failing with the error's message().
Result<JsonValue, std::string> parse_json(std::string_view text);

}  // namespace quarn_core
