/*
 * Checks which JSON texts doc_record_from_json_text turns into a DocRecord and which it refuses.
 * One test compares each parsed record with an expected one; the other only asks that the result
 * is not ok. Between them they pin the accepted shapes: a record and its provenance may each be an
 * object or a positional array, and a kind may be a string or a one-key object holding null.
 */
#include <gtest/gtest.h>

#include "code-domain/doc_record.h"

namespace quarn_code_domain {
namespace {

// Path and text are fixed here, so the expected records differ in provenance alone.
DocRecord record(DocProvenance provenance) { return {"docs/a.md", "# A", std::move(provenance)}; }

// Provenance runs kind, url, container, version, so ["File",null,"c",null] sets only the
// container. A null url reads as absent, and unknown keys are skipped even when nested or
// repeated, as with x.
TEST(DocRecord, ReadsObjectAndArrayForms) {
  struct Case {
    std::string_view json;
    DocRecord expected;
  } cases[] = {
      {R"({"rel_path":"docs/a.md","text":"# A","provenance":{"kind":"Notion"}})",
       record({DocSourceKind::Notion, std::nullopt, std::nullopt, std::nullopt})},
      {R"({"provenance":{"url":null,"kind":{"Wiki":null},"version":"7","container":"eng"},
           "title":"ignored","text":"# A","rel_path":"docs/a.md","updated":[1,{"x":2}]})",
       record({DocSourceKind::Wiki, std::nullopt, "eng", "7"})},
      {R"({"rel_path":"docs/a.md","text":"# A","provenance":{"kind":"Confluence","url":"https://c/1","x":1,"x":2}})",
       record({DocSourceKind::Confluence, "https://c/1", std::nullopt, std::nullopt})},
      {R"(["docs/a.md","# A",["File",null,"c",null]])", record({DocSourceKind::File, std::nullopt, "c", std::nullopt})},
      {R"(["docs/a.md","# A",{"kind":"Wiki"}])", record({DocSourceKind::Wiki, std::nullopt, std::nullopt, std::nullopt})},
  };
  for (const Case& c : cases) {
    auto read = doc_record_from_json_text(c.json);
    // Stops the test before a failed result is dereferenced.
    ASSERT_TRUE(read.ok()) << c.json << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.json;
  }
}

// Arrays need their exact length: ["File",null,null] is one short and fails, though an object may
// leave the same fields out.
TEST(DocRecord, RejectsMalformedRecords) {
  const std::string_view cases[] = {
      R"({"rel_path":"a","provenance":{"kind":"File"}})",                           // no text
      R"({"rel_path":"a","text":"t"})",                                             // no provenance
      R"({"rel_path":"a","text":"t","provenance":{"url":"u"}})",                    // no kind
      R"({"rel_path":"a","text":"t","provenance":{"kind":"notion"}})",              // letter case
      R"({"rel_path":"a","text":"t","provenance":{"kind":"Blog"}})",
      R"({"rel_path":"a","text":"t","provenance":{"kind":{"Wiki":1}}})",
      R"({"rel_path":"a","text":"t","provenance":{"kind":{"Wiki":null,"File":null}}})",
      R"({"rel_path":"a","text":"t","provenance":{"kind":3}})",
      R"({"rel_path":"a","text":"t","text":"u","provenance":{"kind":"File"}})",     // duplicate key
      R"({"rel_path":"a","text":"t","provenance":{"kind":"File","kind":"File"}})",  // duplicate key
      R"({"rel_path":"a","text":"t","provenance":{"kind":"File","url":3}})",
      R"({"rel_path":"a","text":null,"provenance":{"kind":"File"}})",
      R"({"rel_path":"a","text":"t","provenance":"File"})",
      R"({"Rel_Path":"a","text":"t","provenance":{"kind":"File"}})",
      R"(["a","t"])",
      R"(["a","t",{"kind":"File"},null])",
      R"(["a","t",["File",null,null]])",
      R"("a")",
      R"({"rel_path":"a","text":"t","provenance":{"kind":"File"}} x)",
  };
  for (std::string_view json : cases) EXPECT_FALSE(doc_record_from_json_text(json).ok()) << json;
}

}  // namespace
}  // namespace quarn_code_domain
