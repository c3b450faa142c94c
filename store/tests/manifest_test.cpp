/*
 * Pins down the manifest's JSON form from both sides: the exact bytes manifest_text writes, and
 * what parse_manifest accepts or refuses. The writing tests compare whole strings, the round trip
 * feeds written text straight back to the parser, and the reading tests run tables of hand-written
 * input. Three shared entries supply the expected shards and cross graph, so their literals
 * reappear inside the JSON texts and must change together with them. The reader is looser than the
 * writer about layout and omitted fields, but stricter about duplicates.
 */
#include <gtest/gtest.h>

#include "store/manifest.h"

namespace quarn_store {
namespace {

// The literals are repeated by hand in the expected layouts and in the accepted inputs below, so a
// change here has to be made there as well.
const ShardEntry kRepo{"repo-1", "repo-1.gmap", "00000000000000ff"};
const ShardEntry kOtherRepo{"repo-2", "repo-2.gmap", "00000000000000fe"};
const ShardEntry kCross{"cross_stack", "cross_stack.gmap", "0123456789abcdef"};

// Compares complete strings, so indentation, key order, the space after each colon and the lack of
// a final newline are all part of the contract.
TEST(ManifestText, LayoutIsExact) {
  Manifest one{1, "0.4.18", {kRepo}, std::nullopt};
  EXPECT_EQ(manifest_text(one),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"engine_version\": \"0.4.18\",\n"
            "  \"shards\": [\n"
            "    {\n"
            "      \"name\": \"repo-1\",\n"
            "      \"path\": \"repo-1.gmap\",\n"
            "      \"content_hash\": \"00000000000000ff\"\n"
            "    }\n"
            "  ]\n"
            "}");

  // The same entry is listed twice on purpose: manifest_text writes what it is given and does not
  // look for duplicates. parse_manifest would refuse this text for its repeated name, which is why
  // the round trip below uses two different entries.
  Manifest two_and_cross{1, "0.4.18", {kRepo, kRepo}, kCross};
  EXPECT_EQ(manifest_text(two_and_cross),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"engine_version\": \"0.4.18\",\n"
            "  \"shards\": [\n"
            "    {\n"
            "      \"name\": \"repo-1\",\n"
            "      \"path\": \"repo-1.gmap\",\n"
            "      \"content_hash\": \"00000000000000ff\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"repo-1\",\n"
            "      \"path\": \"repo-1.gmap\",\n"
            "      \"content_hash\": \"00000000000000ff\"\n"
            "    }\n"
            "  ],\n"
            "  \"cross\": {\n"
            "    \"name\": \"cross_stack\",\n"
            "    \"path\": \"cross_stack.gmap\",\n"
            "    \"content_hash\": \"0123456789abcdef\"\n"
            "  }\n"
            "}");

  // An empty list stays on one line as [], and an absent cross graph leaves its key out instead of
  // writing null.
  EXPECT_EQ(manifest_text(Manifest{1, "0.4.18", {}, std::nullopt}),
            "{\n  \"schema_version\": 1,\n  \"engine_version\": \"0.4.18\",\n  \"shards\": []\n}");
}

TEST(ManifestText, ReadsBackWhatItWrites) {
  for (const Manifest& manifest : {Manifest{1, "0.4.18", {kRepo}, std::nullopt},
                                   Manifest{1, "0.4.18", {kRepo, kOtherRepo}, kCross}, Manifest{1, "x", {}, kCross}}) {
    auto parsed = parse_manifest(manifest_text(manifest));
    // ASSERT leaves the test before the next line dereferences a result that holds no manifest.
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    EXPECT_EQ(*parsed, manifest);
  }
}

TEST(ManifestReading, AcceptedForms) {
  struct Case {
    const char* text;
    Manifest expected;
  };
  const Case cases[] = {
      {R"(  {"shards": [], "schema_version": 1, "cross": null}  )", {1, "", {}, std::nullopt}},
      {R"({"schema_version": 1, "extra": {"deep": [1, {"x": null}]}, "engine_version": "v", "shards": []})",
       {1, "v", {}, std::nullopt}},
      {R"({"sch\u0065ma_version": 1, "k\"\\": "}]\"", "shards": [], "cross": null})", {1, "", {}, std::nullopt}},
      {R"({"schema_version": 7, "shards": [["repo-1", "repo-1.gmap", "00000000000000ff"]]})",
       {7, "", {kRepo}, std::nullopt}},
      {R"([1, "v", [{"content_hash": "00000000000000ff", "path": "repo-1.gmap", "name": "repo-1", "z": 0}]])",
       {1, "v", {kRepo}, std::nullopt}},
      {R"([1, "v", [], {"name": "cross_stack", "path": "cross_stack.gmap", "content_hash": "0123456789abcdef"}])",
       {1, "v", {}, kCross}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_manifest(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().text();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }

  // Puts 400 nested arrays under an unknown key: skipping a value has to cope with that depth and
  // still find the required fields after it.
  const std::string deep =
      R"({"x": )" + std::string(400, '[') + std::string(400, ']') + R"(, "schema_version": 1, "shards": []})";
  EXPECT_TRUE(parse_manifest(deep).ok());
}

TEST(ManifestReading, RefusalsSayWhatAndWhere) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Positions count from 1 and show when each check runs. A repeated shard is reported at column
  // 75, the bracket closing the second entry, but a clash with cross at column 86, the brace
  // closing the whole object. The integer 4294967296 is 2^32, one more than a u32 holds, and is
  // reported at its last digit: it starts at column 20 and has ten digits, giving 29.
  const Case cases[] = {
      {R"({"schema_version": 1})", "manifest json: missing field `shards` at line 1 column 21"},
      {"{\n  \"shards\": []\n}", "manifest json: missing field `schema_version` at line 3 column 1"},
      {R"({"schema_version": 1, "shards": [{"name": "a", "path": "b"}]})",
       "manifest json: missing field `content_hash` at line 1 column 59"},
      {R"({"schema_version": 1, "shards": [], "shards": []})",
       "manifest json: duplicate field `shards` at line 1 column 44"},
      {R"([])", "manifest json: invalid length 0, expected struct Manifest with 4 elements at line 1 column 2"},
      {R"([1, "v"])", "manifest json: invalid length 2, expected struct Manifest with 4 elements at line 1 column 8"},
      {R"([1, "v", [["a", "b"]]])",
       "manifest json: invalid length 2, expected struct ShardEntry with 3 elements at line 1 column 20"},
      {R"([1, "v", [], null, 5])", "manifest json: trailing characters at line 1 column 20"},
      {R"({"schema_version": "1", "shards": []})",
       "manifest json: invalid type: string \"1\", expected u32 at line 1 column 22"},
      {R"({"schema_version": 4294967296, "shards": []})",
       "manifest json: invalid value: integer `4294967296`, expected u32 at line 1 column 29"},
      {R"({"schema_version": 1.5, "shards": []})",
       "manifest json: invalid type: floating point `1.5`, expected u32 at line 1 column 22"},
      {R"({"schema_version": 1, "shards": {}})",
       "manifest json: invalid type: map, expected a sequence at line 1 column 33"},
      {R"({"schema_version": 1, "shards": [5]})",
       "manifest json: invalid type: integer `5`, expected struct ShardEntry at line 1 column 34"},
      // A shard listed twice, by name or by file, would load its graph twice.
      {R"({"schema_version": 1, "shards": [["a", "a.gmap", "h"], ["a", "b.gmap", "h"]]})",
       "manifest json: duplicate shard name `a` at line 1 column 75"},
      {R"({"schema_version": 1, "shards": [["a", "a.gmap", "h"], ["b", "a.gmap", "h"]]})",
       "manifest json: duplicate shard path `a.gmap` at line 1 column 75"},
      {R"({"schema_version": 1, "shards": [["a", "a.gmap", "h"]], "cross": ["c", "a.gmap", "h"]})",
       "manifest json: duplicate shard path `a.gmap` at line 1 column 86"},
      {R"("manifest")",
       "manifest json: invalid type: string \"manifest\", expected struct Manifest at line 1 column 10"},
      // Syntax and encoding errors point at the byte where reading stopped.
      {"{\n  \"shards\": [\n    x\n", "manifest json: invalid value at line 3 column 5"},
      {"{\n\"a\":\n\"\xC3\"}", "manifest json: text is not valid UTF-8 at line 3 column 2"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_manifest(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_TRUE(parsed.error().is<store_error::ManifestJson>());
    // The whole message is compared, so rewording an error or shifting its reported position fails
    // here.
    EXPECT_EQ(parsed.error().text(), c.message) << c.text;
  }

  // These inputs fix only the prefix and the presence of a position, leaving the wording free.
  // They cover empty text, an unclosed object, a trailing comma, a second value after the first,
  // and 0xFF, a byte that never occurs in UTF-8.
  for (const char* syntax : {"", "{", R"({"schema_version": 1,})", "{} {}", "{\"a\": \"\xFF\"}"}) {
    auto parsed = parse_manifest(syntax);
    ASSERT_FALSE(parsed.ok()) << syntax;
    EXPECT_TRUE(parsed.error().text().starts_with("manifest json: ")) << syntax;
    EXPECT_NE(parsed.error().text().find(" at line "), std::string::npos) << parsed.error().text();
  }
}

}  // namespace
}  // namespace quarn_store
