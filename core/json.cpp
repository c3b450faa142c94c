/*
 * Writes JSON text and reads it back into a tree of values. The writer appends to one string and
 * keeps a stack of open scopes, so that commas follow from the order of the calls; strings and
 * doubles go through the escaping and number formatting defined here. The reader checks the whole
 * text for UTF-8 once, then descends through it with a single shared position, filling values in
 * place. The first failure stops it and is returned with its byte offset, so a caller gets a
 * complete tree or an error, not part of a tree.
 */
#include "core/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

#include "core/text.h"

namespace quarn_core {

// ---- escaping -------------------------------------------------------------------------------------

namespace {

// A character as a JSON string writes it escaped: \b \f \n \r \t, any other as \uXXXX (lower-case hex).
void append_escape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      out += "\\u";
      // Four hex digits hold one UTF-16 unit, which is enough here: the callers pass nothing above
      // U+2029.
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
  }
}

// The character at text[at] when a reader's line escapes it, with its length in bytes; a length of 0
// for any other character.
std::pair<char32_t, std::size_t> line_escaped_character(std::string_view text, std::size_t at, Tabs tabs) {
  // Past the end this yields 0, which no continuation test below accepts, so a sequence cut short
  // at the end of the text counts as an ordinary character.
  const auto byte = [&](std::size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
  const unsigned char first = byte(0);
  if (first < 0x20) return {first, first == '\t' && tabs == Tabs::kept ? 0 : 1};
  if (first == 0x7F) return {first, 1};
  // In UTF-8 these are C2 80 to C2 9F, where the second byte equals the code point: C2 85 is
  // U+0085.
  if (first == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return {byte(1), 2};  // a C1 control
  if (first == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) {
    return {0x2000 + byte(2) - 0x80, 3};  // U+2028, U+2029
  }
  return {0, 0};
}

}  // namespace

// Copies unescaped runs whole and breaks them only at a quote, a backslash or a byte below 0x20.
// Bytes from 0x80 up pass through unchanged and unchecked, so the output is valid UTF-8 only if
// the input is.
void append_json_escaped(std::string& out, std::string_view text) {
  std::size_t clean_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(clean_start, i - clean_start));
    clean_start = i + 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      append_escape(out, c);
    }
  }
  out.append(text.substr(clean_start));
}

// Quotes and backslashes stay as they are, so the result is for showing on one line and cannot be
// turned back: a real newline and a typed backslash-n come out alike.
void append_line_escaped(std::string& out, std::string_view text, Tabs tabs) {
  std::size_t clean_start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto [character, length] = line_escaped_character(text, i, tabs);
    if (length == 0) {
      ++i;
      continue;
    }
    out.append(text.substr(clean_start, i - clean_start));
    append_escape(out, character);
    i += length;
    clean_start = i;
  }
  out.append(text.substr(clean_start));
}

std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_json_escaped(out, text);
  return out;
}

// ---- numbers --------------------------------------------------------------------------------------

std::string format_json_number(double value) {
  // JSON has no spelling for NaN or the infinities.
  if (!std::isfinite(value)) return "null";
  // The shortest round-trip digits, read back out of scientific form: "d[.ddd]e±XX".
  char buffer[64];
  // The longest result, a sign, 17 digits, a point and an exponent such as e-308, takes 24
  // characters, so the buffer cannot run out and the error code needs no check.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits(sci.substr(0, e_pos));
  if (digits.size() > 1) digits.erase(1, 1);  // drop the '.'
  int exponent = 0;
  // from_chars accepts a leading '-' but not a '+', so the plus sign is stepped over.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+'), sci.data() + sci.size(), exponent);

  // Python's repr switches to exponent form below 1e-4 and from 1e16 on.
  if (exponent < -4 || exponent >= 16) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += sci.substr(e_pos);  // "e+16", "e-05": sign and at least two digits, as Python writes it
    return out;
  }
  if (exponent < 0) {
    out += "0.";
    // 1.5e-04 has digits "15" and exponent -4: three zeros go in, giving 0.00015.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  // 1.5e+03 has 4 integer digits but only "15" to fill them, so two zeros and ".0" follow: 1500.0.
  // 1.25e+01 has 2, which splits "125" into 12.5. The ".0" keeps a whole double recognisable as
  // one.
  const auto int_digits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= int_digits) {
    out += digits;
    out.append(int_digits - digits.size(), '0');
    out += ".0";
  } else {
    out.append(digits, 0, int_digits);
    out += '.';
    out.append(digits, int_digits);
  }
  return out;
}

// ---- writer ---------------------------------------------------------------------------------------

void JsonWriter::before_value() {
  // The comma, if one was due, was written before the key, so the value after a key takes none and
  // leaves the scope's state alone.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // Outside any scope nothing is separated; a document is expected to be one value.
  if (first_in_scope_.empty()) return;
  if (!first_in_scope_.back()) out_ += ',';
  first_in_scope_.back() = false;
}

JsonWriter& JsonWriter::open_scope(char bracket) {
  // Must come before the push: the comma belongs to the enclosing scope, not to the one being
  // opened.
  before_value();
  out_ += bracket;
  first_in_scope_.push_back(true);
  return *this;
}

// The bracket is not compared with the one that opened the scope; callers pair begin and end calls
// themselves.
JsonWriter& JsonWriter::close_scope(char bracket) {
  out_ += bracket;
  if (!first_in_scope_.empty()) first_in_scope_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::begin_object() { return open_scope('{'); }
JsonWriter& JsonWriter::end_object() { return close_scope('}'); }
JsonWriter& JsonWriter::begin_array() { return open_scope('['); }
JsonWriter& JsonWriter::end_array() { return close_scope(']'); }

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  out_ += '"';
  append_json_escaped(out_, name);
  out_ += "\":";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  out_ += '"';
  append_json_escaped(out_, text);
  out_ += '"';
  return *this;
}

// Integers do not pass through double, so values above 2^53 keep all their digits.
JsonWriter& JsonWriter::signed_integer(std::int64_t value) {
  before_value();
  append_decimal(out_, value);
  return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  append_decimal(out_, value);
  return *this;
}

JsonWriter& JsonWriter::number(double value) {
  before_value();
  out_ += format_json_number(value);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

// The text goes in as given, so it must be exactly one complete JSON value; the commas around it
// are still handled here.
JsonWriter& JsonWriter::raw(std::string_view json) {
  before_value();
  out_ += json;
  return *this;
}

std::string JsonWriter::take() {
  std::string out = std::move(out_);
  // A moved-from string has an unspecified value; clearing it and the scope state lets the writer
  // start a new document. Scopes still open are not closed in the text returned.
  out_.clear();
  first_in_scope_.clear();
  after_key_ = false;
  return out;
}

// ---- values ---------------------------------------------------------------------------------------

const JsonValue* JsonValue::find(std::string_view key) const {
  // A linear search in which the first of several equal keys wins. The pointer leads into this
  // value and is good only while the value lives unchanged.
  for (const JsonMember& member : object) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

bool JsonValue::has_duplicate_keys() const {
  std::unordered_set<std::string_view> seen;
  for (const JsonMember& member : object) {
    if (!seen.insert(member.key).second) return true;
  }
  return false;
}

// ---- reader ---------------------------------------------------------------------------------------

std::string JsonParseError::message() const {
  if (invalid_utf8) return "invalid JSON: " + reason;
  return "invalid JSON at byte " + std::to_string(offset) + ": " + reason;
}

namespace {

// Recursive descent; the depth cap bounds the recursion, so hostile nesting costs at most
// kJsonMaxDepth frames before it is rejected.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<JsonValue, JsonParseError> parse_document() {
    const std::size_t valid = valid_utf8_prefix(text_);
    // Checking up front lets parse_string copy bytes from 0x80 up without looking at them again.
    if (valid != text_.size()) return Err(JsonParseError{valid, "text is not valid UTF-8", true});
    JsonValue value;
    skip_ws();
    if (!parse_value(value, 0)) return Err(std::move(error_));
    skip_ws();
    if (pos_ != text_.size()) {
      fail("unexpected text after the value");
      return Err(std::move(error_));
    }
    return value;
  }

 private:
  // Keeps the first failure: an enclosing value that gives up after it must not overwrite it.
  bool fail(std::string_view what) {
    if (!failed_) error_ = JsonParseError{pos_, std::string(what)};
    failed_ = true;
    return false;
  }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  void skip_ws() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  // Near the end substr yields a shorter piece, so "tru" fails the comparison rather than reading
  // past the text. The position moves only on a match, so an error points at the literal's first
  // letter.
  bool consume_literal(std::string_view literal) {
    if (text_.substr(pos_, literal.size()) != literal) return fail("invalid literal");
    pos_ += literal.size();
    return true;
  }

  // `depth` counts the containers already open around this value; only objects and arrays add to
  // it. `out` must be fresh, since strings, members and elements are appended to what it holds.
  bool parse_value(JsonValue& out, std::size_t depth) {
    if (at_end()) return fail("unexpected end of text");
    switch (peek()) {
      case '{': return parse_object(out, depth + 1);
      case '[': return parse_array(out, depth + 1);
      case '"':
        out.kind = JsonValue::Kind::String;
        return parse_string(out.text);
      case 't':
        out.kind = JsonValue::Kind::Bool;
        out.boolean = true;
        return consume_literal("true");
      case 'f':
        out.kind = JsonValue::Kind::Bool;
        out.boolean = false;
        return consume_literal("false");
      case 'n':
        out.kind = JsonValue::Kind::Null;
        return consume_literal("null");
      default:
        return parse_number(out);
    }
  }

  // A mismatch is not recorded as a failure, because callers also use this to test for an optional
  // character and choose the message themselves.
  bool consume(char c) {
    if (at_end() || peek() != c) return false;
    ++pos_;
    return true;
  }

  bool parse_object(JsonValue& out, std::size_t depth) {
    // Exactly kJsonMaxDepth nested containers are accepted; the next one is refused before its
    // bracket is consumed.
    if (depth > kJsonMaxDepth) return fail("nesting too deep");
    out.kind = JsonValue::Kind::Object;
    ++pos_;  // '{'
    skip_ws();
    if (consume('}')) return true;
    while (true) {
      skip_ws();
      // This also refuses a trailing comma: after "," a key must follow, and '}' is not one.
      if (at_end() || peek() != '"') return fail("expected a string key");
      // The reference stays good through the recursion, which appends only inside member.value and
      // not to out.object. Duplicate keys are all kept, in text order.
      JsonMember& member = out.object.emplace_back();
      if (!parse_string(member.key)) return false;
      skip_ws();
      if (!consume(':')) return fail("expected ':'");
      skip_ws();
      if (!parse_value(member.value, depth)) return false;
      skip_ws();
      if (consume('}')) return true;
      if (!consume(',')) return fail("expected ',' or '}'");
    }
  }

  bool parse_array(JsonValue& out, std::size_t depth) {
    if (depth > kJsonMaxDepth) return fail("nesting too deep");
    out.kind = JsonValue::Kind::Array;
    ++pos_;  // '['
    skip_ws();
    if (consume(']')) return true;
    while (true) {
      skip_ws();
      // In "[1,]" the value parser meets ']' and fails, so a trailing comma is refused here too.
      if (!parse_value(out.array.emplace_back(), depth)) return false;
      skip_ws();
      if (consume(']')) return true;
      if (!consume(',')) return fail("expected ',' or ']'");
    }
  }

  bool parse_hex4(char32_t& out) {
    // The position never exceeds the text's size, so the subtraction cannot wrap.
    if (text_.size() - pos_ < 4) return fail("truncated \\u escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_ + i];
      int digit;
      if (is_ascii_digit(c)) digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return fail("invalid \\u escape");
      out = (out << 4) | static_cast<char32_t>(digit);
    }
    // Moves only once all four digits are good, so an error is placed at the first of them.
    pos_ += 4;
    return true;
  }

  // `cp` must be a code point that is not a surrogate, which parse_unicode_escape ensures. U+00E9
  // takes the two-byte form: 0xC0|3 and 0x80|0x29 give C3 A9.
  static void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // After "\u": one escaped code point, a surrogate pair taken together.
  bool parse_unicode_escape(std::string& out) {
    char32_t unit = 0;
    if (!parse_hex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("lone low surrogate");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (text_.substr(pos_, 2) != "\\u") return fail("lone high surrogate");
      pos_ += 2;
      char32_t low = 0;
      if (!parse_hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("lone high surrogate");
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, unit);
    return true;
  }

  bool parse_string(std::string& out) {
    ++pos_;  // '"'
    while (true) {
      const std::size_t run_start = pos_;
      while (!at_end() && peek() != '"' && peek() != '\\' && static_cast<unsigned char>(peek()) >= 0x20) ++pos_;
      out.append(text_.substr(run_start, pos_ - run_start));
      if (at_end()) return fail("unterminated string");
      const char c = peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      // The run above stops only at the end, a quote, a backslash or a byte below 0x20, so a
      // control character, raw tabs and newlines included, is what remains.
      if (c != '\\') return fail("control character in a string");
      ++pos_;
      if (at_end()) return fail("unterminated string");
      const char escape = text_[pos_++];
      switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u':
          if (!parse_unicode_escape(out)) return false;
          break;
        default:
          // Steps back so that the offset names the offending letter rather than the byte after
          // it.
          --pos_;
          return fail("invalid escape");
      }
    }
  }

  bool digit_at(std::size_t i) const { return i < text_.size() && is_ascii_digit(text_[i]); }
  void skip_digits() {
    while (digit_at(pos_)) ++pos_;
  }

  bool parse_number(JsonValue& out) {
    const std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (!digit_at(pos_)) return fail("invalid value");
    // A leading zero stands alone: "01" ends after the 0, and the caller then rejects the 1 as
    // text it did not expect.
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      skip_digits();
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digit_at(pos_)) return fail("expected a digit after '.'");
      skip_digits();
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digit_at(pos_)) return fail("expected a digit in the exponent");
      skip_digits();
    }
    out.kind = JsonValue::Kind::Number;
    // The spelling is kept beside the double, which cannot hold every integer: 9007199254740993
    // becomes 9007199254740992 in `number`.
    out.text = std::string(text_.substr(start, pos_ - start));
    out.number = number_value(out.text);
    return true;
  }

  // The nearest double; a magnitude beyond the double range becomes an infinity, one below it zero.
  static double number_value(std::string_view text) {
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports too large and too small with the same code and leaves `value` untouched,
    // so the text itself must tell which it was.
    if (result.ec != std::errc::result_out_of_range) return value;
    const bool negative = text.front() == '-';
    const double magnitude = overflows(text) ? std::numeric_limits<double>::infinity() : 0.0;
    // The sign survives even for zero: -1e-400 becomes -0.0.
    return negative ? -magnitude : magnitude;
  }

  // Whether a number text that does not fit a double is too large (rather than too small): the power of
  // ten of its first non-zero digit, exponent included, is positive. Only far-out values get here, so
  // the exact threshold does not matter.
  static bool overflows(std::string_view text) {
    if (text.front() == '-') text.remove_prefix(1);
    const std::size_t e = std::min(text.find_first_of("eE"), text.size());
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t dot = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    // A mantissa of zeros is zero whatever its exponent.
    if (first == std::string_view::npos) return false;
    // For "0.00012e400" the point is at 1 and the first non-zero digit at 5, giving -3, and with
    // the exponent 397: too large. For "123e-400" it is 3 - 400 = -397: too small.
    std::int64_t power = first < dot ? static_cast<std::int64_t>(dot - first)
                                     : -static_cast<std::int64_t>(first - dot - 1);
    std::int64_t exponent = 0;
    std::string_view exp_text = text.substr(std::min(e + 1, text.size()));
    const bool negative = !exp_text.empty() && exp_text.front() == '-';
    if (!exp_text.empty() && (exp_text.front() == '-' || exp_text.front() == '+')) exp_text.remove_prefix(1);
    // Once the bound is reached further digits are dropped, so the exponent stays below 10^10 and
    // cannot overflow.
    for (char c : exp_text) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');  // saturates; sign is all we need
    }
    power += negative ? -exponent : exponent;
    return power > 0;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  // Meaningful only once failed_ is set.
  JsonParseError error_;
  bool failed_ = false;
};

}  // namespace

Result<JsonValue, JsonParseError> parse_json_located(std::string_view text) {
  return Parser(text).parse_document();
}

// For callers that only show the error: the offset survives only inside the message text.
Result<JsonValue, std::string> parse_json(std::string_view text) {
  auto parsed = parse_json_located(text);
  if (!parsed) return Err(parsed.error().message());
  return std::move(*parsed);
}

}  // namespace quarn_core
