/*
 * Pins down how JSON text is escaped, written and read back, mostly through tables of inputs
 * paired with exact expected bytes. Strings go through two escapers, one for JSON and one for
 * single lines of readable text; numbers go through format_json_number; JsonWriter chains calls
 * into compact output, which is then fed to parse_json. The reader tests cover accepted syntax,
 * rejected syntax, error offsets, repeated keys and the nesting limit. The tests share no state,
 * so each can run alone.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace quarn_core {
namespace {

TEST(JsonEscapeTest, Table) {
  struct Case {
    std::string input;
    std::string escaped;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {std::string("\0\x01\x0B\x1F", 4), "\\u0000\\u0001\\u000b\\u001f"},
      {"\x7F/\xC3\xA9\xE2\x80\xA8", "\x7F/\xC3\xA9\xE2\x80\xA8"},  // DEL, '/', UTF-8 unchanged
      {"\xFF", "\xFF"},                                          // bytes pass through as they are
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_escape(c.input), c.escaped) << testing::PrintToString(c.input);
    // Starting from "x" shows that the text is added after what the string already holds, not
    // written over it.
    std::string appended = "x";
    append_json_escaped(appended, c.input);
    EXPECT_EQ(appended, "x" + c.escaped);
  }
}

// A reader's line: every character that could end it or act on a terminal is escaped as JSON spells
// it; quotes, backslashes and every other character stay as written.
TEST(LineEscapeTest, Table) {
  struct Case {
    std::string input;
    std::string escaped;
    // Expected result with Tabs::kept. It differs from escaped only where the input has a tab;
    // form feed and vertical tab are still escaped in that mode.
    std::string tabs_kept;
  };
  // The final "b" in the DEL row is a separate literal because it is a hex digit, and would
  // otherwise join the \xA9 escape before it. The row of neighbours guards the range edges: U+00A0
  // follows the last C1 control, and U+2027 and U+202A surround the escaped separators and the two
  // codes between them. It also ends in a cut-off sequence, so matching must not read past the end
  // of the input.
  const Case cases[] = {
      {"svc::billing::charge", "svc::billing::charge", "svc::billing::charge"},
      {"a\"b\\c/\xC3\xA9", "a\"b\\c/\xC3\xA9", "a\"b\\c/\xC3\xA9"},
      {"m]\n:kind Route\r\n[x", "m]\\n:kind Route\\r\\n[x", "m]\\n:kind Route\\r\\n[x"},
      {"\tif x:\f\v", "\\tif x:\\f\\u000b", "\tif x:\\f\\u000b"},
      {std::string("\0\x1B[2J\x1C", 6), "\\u0000\\u001b[2J\\u001c", "\\u0000\\u001b[2J\\u001c"},
      // DEL, the C1 controls NEL and CSI, the line and paragraph separators.
      {"a\x7F\xC2\x85\xC2\x9B\xE2\x80\xA8\xE2\x80\xA9" "b", "a\\u007f\\u0085\\u009b\\u2028\\u2029b",
       "a\\u007f\\u0085\\u009b\\u2028\\u2029b"},
      // Their neighbours, and bytes that are no character, pass as they are.
      {"\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA\xC2\xE2\x80", "\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA\xC2\xE2\x80",
       "\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA\xC2\xE2\x80"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string escaped = "x";
    append_line_escaped(escaped, c.input);
    EXPECT_EQ(escaped, "x" + c.escaped) << testing::PrintToString(c.input);
    std::string tabs_kept;
    append_line_escaped(tabs_kept, c.input, Tabs::kept);
    EXPECT_EQ(tabs_kept, c.tabs_kept) << testing::PrintToString(c.input);
  }
}

TEST(JsonNumberTest, MatchesPythonRepr) {
  // Bit patterns and the text Python's repr(float) gives for them.
  struct Case {
    // Bits name the exact double, so neighbours can be told apart: 0x4341c37937e07fff and the next
    // pattern up straddle the switch from positional to exponent form at 1e+16. At the small end
    // the switch lies between 0.0001 and 1e-05.
    std::uint64_t bits;
    std::string_view text;
  };
  const Case cases[] = {
      {0x0000000000000000ull, "0.0"},
      {0x8000000000000000ull, "-0.0"},
      {0x3ff0000000000000ull, "1.0"},
      {0x4008000000000000ull, "3.0"},
      {0xc004000000000000ull, "-2.5"},
      {0x3fb999999999999aull, "0.1"},
      {0x3fd3333333333333ull, "0.3"},
      {0x3fd5555555555555ull, "0.3333333333333333"},
      {0x4059000000000000ull, "100.0"},
      {0x40fe240c9fbe76c9ull, "123456.789"},
      {0x430c6bf526340000ull, "1000000000000000.0"},
      {0x4341c37937e07fffull, "9999999999999998.0"},
      {0x4341c37937e08000ull, "1e+16"},
      {0x434aa535d3d0c000ull, "1.5e+16"},
      {0x4345ee2a2eb5a5c4ull, "1.2345678901234568e+16"},
      {0x3f1a36e2eb1c432dull, "0.0001"},
      {0x3ee4f8b588e368f1ull, "1e-05"},
      {0x3f202e4b6ce5dc68ull, "0.00012345"},
      {0x3eef75104d551d69ull, "1.5e-05"},
      {0xbe7ad7f29abcaf48ull, "-1e-07"},
      {0x4480f0cf064dd592ull, "1e+22"},
      {0x54b249ad2594c37dull, "1e+100"},
      {0x7fefffffffffffffull, "1.7976931348623157e+308"},
      {0x0000000000000001ull, "5e-324"},
      {0x0010000000000000ull, "2.2250738585072014e-308"},
      {0x4340000000000000ull, "9007199254740992.0"},
      {0x43e0000000000000ull, "9.223372036854776e+18"},
      {0x43118b54f22aeb00ull, "1234567890123456.0"},
  };
  for (const Case& c : cases) {
    const double value = std::bit_cast<double>(c.bits);
    const std::string text = format_json_number(value);
    EXPECT_EQ(text, c.text);
    // Reading the text back must restore the same double. Comparing bits rather than values also
    // catches a lost minus sign, since -0.0 == 0.0.
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), c.bits) << text;
  }
  // JSON has no spelling for these values, and the reader rejects NaN and Infinity, so null stands
  // in for them.
  EXPECT_EQ(format_json_number(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(format_json_number(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(format_json_number(-std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonWriterTest, CompactWithCommasPlaced) {
  JsonWriter w;
  w.begin_object();
  w.key("name").string("a\"b\n");
  w.key("list").begin_array();
  // No single 64-bit type holds both of these limits, so integer() has to keep signed and unsigned
  // arguments apart.
  w.integer(std::numeric_limits<std::int64_t>::min()).integer(std::numeric_limits<std::uint64_t>::max());
  w.number(0.5).number(2.0).boolean(true).boolean(false).null();
  // Empty containers as neighbouring elements check that closing one returns to the outer array's
  // comma state: the output needs a comma between {} and [] but none inside them.
  w.begin_object().end_object().begin_array().end_array();
  w.end_array();
  // raw() copies its argument without quotes or escapes, yet still counts as the key's value, so
  // the next key gets its comma.
  w.key("k\t").raw("[1]");
  w.key("empty").string("");
  w.end_object();
  const std::string text = w.take();
  EXPECT_EQ(text,
            "{\"name\":\"a\\\"b\\n\",\"list\":[-9223372036854775808,18446744073709551615,0.5,2.0,true,false,null,"
            "{},[]],\"k\\t\":[1],\"empty\":\"\"}");
  EXPECT_TRUE(parse_json(text).ok());
  // take() hands over the text and leaves the writer empty.
  EXPECT_EQ(w.take(), "");

  JsonWriter top;
  top.string("x");
  EXPECT_EQ(top.take(), "\"x\"");

  JsonWriter ints;  // every integer type picks the right signedness
  ints.begin_array().integer(std::uint32_t{4000000000u}).integer(std::int16_t{-5}).integer(std::size_t{7});
  ints.integer(-1LL).integer(0u).end_array();
  EXPECT_EQ(ints.take(), "[4000000000,-5,7,-1,0]");
}

TEST(JsonReaderTest, Accepts) {
  auto doc = parse_json(" {\"a\": [1, -0, 2.50e+2, true, false, null], \"s\": \"\\u00e9\\ud83d\\ude00\\/\\\"\\n\","
                        " \"o\": {}, \"\xC3\xA9\": []}\r\n");
  ASSERT_TRUE(doc.ok()) << doc.error();
  ASSERT_TRUE(doc->is_object());
  const JsonValue* a = doc->find("a");
  ASSERT_TRUE(a && a->is_array());
  ASSERT_EQ(a->array.size(), 6u);
  EXPECT_EQ(a->array[0].number, 1.0);
  // A plain comparison with 0.0 would pass even if the sign of -0 were dropped.
  EXPECT_TRUE(std::signbit(a->array[1].number));
  EXPECT_EQ(a->array[2].number, 250.0);
  EXPECT_EQ(a->array[2].text, "2.50e+2");  // the number's text as written
  EXPECT_TRUE(a->array[3].is_bool() && a->array[3].boolean);
  EXPECT_TRUE(a->array[5].is_null());
  const JsonValue* s = doc->find("s");
  ASSERT_TRUE(s && s->is_string());
  // The surrogate pair joins into one character: 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, four
  // bytes in UTF-8.
  EXPECT_EQ(s->text, "\xC3\xA9\xF0\x9F\x98\x80/\"\n");
  EXPECT_TRUE(doc->find("o")->is_object());
  EXPECT_TRUE(doc->find("\xC3\xA9")->is_array());
  EXPECT_EQ(doc->find("missing"), nullptr);
  EXPECT_EQ(a->find("a"), nullptr);  // not an object

  for (std::string_view scalar : {"0", "-1.5E-3", "\"\"", "true", "null", "1e400", "-1e-400"}) {
    EXPECT_TRUE(parse_json(scalar).ok()) << scalar;
  }
  // A number too large for a double is still valid JSON and reads as infinity, one too small as
  // zero. Passing that infinity to format_json_number would give null.
  EXPECT_EQ(parse_json("1e400")->number, std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_json("-0.0001e-400")->number, 0.0);
  EXPECT_EQ(parse_json("\"\\u0000\"")->text, std::string(1, '\0'));
}

TEST(JsonReaderTest, Rejects) {
  // The last row holds encoding errors: a stray byte, an overlong '/', a surrogate encoded as
  // UTF-8, a bad byte after a complete value, and a byte order mark. The row above it has
  // surrogate escapes without a proper partner.
  const std::string_view cases[] = {
      "", " ", "[1,]", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "{\"a\":}", "{1:2}", "{'a':1}", "[", "{", "]",
      "// c\n1", "/* c */1", "1 # c", "[1] x", "1 2", "01", "-01", "1.", ".5", "+1", "-", "1e", "1e+", "0x10",
      "NaN", "Infinity", "tru", "nul", "True",
      "\"abc", "\"a\tb\"", "\"a\nb\"", "\"\\x\"", "\"\\u12\"", "\"\\u12G4\"", "'a'",
      "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\\ud800x\"", "\"\\udbff\\udbff\"",
      "\"\xFF\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "[\"a\"]\xFF", "\xEF\xBB\xBF{}",
  };
  for (std::string_view text : cases) {
    auto result = parse_json(text);
    EXPECT_FALSE(result.ok()) << testing::PrintToString(std::string(text));
    if (!result.ok()) {
      EXPECT_FALSE(result.error().empty());
    }
  }
}

// The error says where reading stopped, as a number and in the message parse_json gives.
TEST(JsonReaderTest, ErrorsCarryTheirOffset) {
  struct Case {
    std::string_view text;
    std::size_t offset;
    std::string_view reason;
  };
  // Offsets count bytes from 0 and skip whitespace before the unexpected token: in {"a" 1} the key
  // ends at byte 3, the space is 4, and the error is at 5. For bad UTF-8 the offset is that of the
  // sequence's first byte, here \xC3 at 8, not of the quote that cuts it short.
  const Case cases[] = {
      {"", 0, "unexpected end of text"},
      {"{\"a\" 1}", 5, "expected ':'"},
      {"[1,\n 2 x]", 7, "expected ',' or ']'"},
      {"[1] x", 4, "unexpected text after the value"},
      {"\"\\ud800x\"", 7, "lone high surrogate"},
      {"[\"ok\", \"\xC3\"]", 8, "text is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    auto located = parse_json_located(c.text);
    ASSERT_FALSE(located.ok());
    EXPECT_EQ(located.error().offset, c.offset);
    EXPECT_EQ(located.error().reason, c.reason);
    auto plain = parse_json(c.text);
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(plain.error(), located.error().message());
  }
  EXPECT_EQ(parse_json("[1] x").error(), "invalid JSON at byte 4: unexpected text after the value");
  // The message for bad UTF-8 names no byte; the position is available only from
  // parse_json_located.
  EXPECT_EQ(parse_json("\xFF").error(), "invalid JSON: text is not valid UTF-8");
}

TEST(JsonReaderTest, DuplicateKeysKeptInOrderAndDetected) {
  auto doc = parse_json("{\"a\":1,\"b\":{\"x\":1,\"x\":2},\"a\":3}");
  ASSERT_TRUE(doc.ok());
  ASSERT_EQ(doc->object.size(), 3u);
  EXPECT_EQ(doc->object[0].key, "a");
  EXPECT_EQ(doc->object[2].key, "a");
  EXPECT_EQ(doc->object[2].value.number, 3.0);
  // find() hides later duplicates, so a caller that needs unambiguous keys has to ask
  // has_duplicate_keys().
  EXPECT_EQ(doc->find("a")->number, 1.0);  // the first match
  EXPECT_TRUE(doc->has_duplicate_keys());
  EXPECT_TRUE(doc->find("b")->has_duplicate_keys());

  auto nested_only = parse_json("{\"a\":{\"x\":1,\"x\":2},\"b\":2}");
  ASSERT_TRUE(nested_only.ok());
  // The check does not descend into values, so covering a whole document means calling it on every
  // object in it.
  EXPECT_FALSE(nested_only->has_duplicate_keys());  // only an object's own keys count
}

TEST(JsonReaderTest, DeepNestingIsAnErrorNotACrash) {
  const std::size_t hostile = 100'000;
  EXPECT_FALSE(parse_json(std::string(hostile, '[')).ok());
  // Unlike the unclosed run above, this text is balanced, so depth is the only reason to refuse
  // it.
  EXPECT_FALSE(parse_json(std::string(hostile, '[') + std::string(hostile, ']')).ok());
  std::string objects;
  for (std::size_t i = 0; i < hostile; ++i) objects += "{\"a\":";
  EXPECT_FALSE(parse_json(objects).ok());

  // The limit is inclusive: kJsonMaxDepth levels parse and one more fails. Checking the message
  // makes sure that failure comes from the depth and not from some other syntax error.
  const std::string at_cap = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
  EXPECT_TRUE(parse_json(at_cap).ok());
  const std::string over_cap = std::string(kJsonMaxDepth + 1, '[') + std::string(kJsonMaxDepth + 1, ']');
  auto over = parse_json(over_cap);
  ASSERT_FALSE(over.ok());
  EXPECT_NE(over.error().find("nesting too deep"), std::string::npos);
}

}  // namespace
}  // namespace quarn_core
