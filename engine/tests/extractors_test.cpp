#include "engine/extractors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/node_kind.h"

namespace quarn_engine {
namespace {

const RepoId kRepo{7};
const NodeId kFile{11};

ScannedFile scanned(std::string_view text, std::string_view rel_path, std::string_view language) {
  return {text, rel_path, language, kFile, kRepo};
}

void expect_same(const ExtractorOutput& a, const ExtractorOutput& b) {
  EXPECT_EQ(a.nodes, b.nodes);
  EXPECT_EQ(a.edges, b.edges);
  EXPECT_EQ(a.nav, b.nav);
}

const CodeExtractor* code_row(std::string_view name) {
  for (const CodeExtractor& row : code_extractors()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

TEST(ExtractorTablesTest, ServerRoutesRunForTheTypeScriptFamilyOnly) {
  const CodeExtractor* routes = code_row("ts_routes");
  ASSERT_NE(routes, nullptr);
  for (std::string_view key : {"typescript", "react", "angular", "vue"}) EXPECT_TRUE(routes->applies_to(key)) << key;
  for (std::string_view key : {"python", "go", "yaml", ""}) EXPECT_FALSE(routes->applies_to(key)) << key;

  const ExtractorOutput out = routes->run(scanned("app.get('/a', h)\n", "src/server.ts", "typescript"), CodeNav{});
  ASSERT_EQ(out.nodes.size(), 1u);
  EXPECT_EQ(out.nav.qnames.at(out.nodes[0].id), "route:/a");
  EXPECT_EQ(out.nav.parents.at(out.nodes[0].id), kFile);
}

// Snippets whose first line some extractor's rule reads. An extractor with such a rule adds one here.
const std::string_view kFirstLineSnippets[] = {
    "@Controller('users')\n@Get(':id')\n",
};

// A UTF-8 byte-order mark at the start of a file changes nothing any extractor finds.
TEST(ExtractorTablesTest, AByteOrderMarkChangesNothing) {
  const std::string bom = "\xEF\xBB\xBF";
  for (std::string_view snippet : kFirstLineSnippets) {
    const std::string marked = bom + std::string(snippet);
    for (std::string_view language : {"typescript", "react", "angular", "vue", "python", "go", "java", "rust"}) {
      for (const CodeExtractor& row : code_extractors()) {
        if (!row.applies_to(language)) continue;
        SCOPED_TRACE(std::string(row.name) + " " + std::string(language) + ": " + std::string(snippet));
        expect_same(row.run(scanned(marked, "a/x.ts", language), CodeNav{}),
                    row.run(scanned(snippet, "a/x.ts", language), CodeNav{}));
      }
    }
    for (const SyntheticKind& kind : synthetic_kinds()) {
      for (const FileExtractor& row : kind.extractors) {
        SCOPED_TRACE(std::string(row.name) + ": " + std::string(snippet));
        expect_same(row.run(scanned(marked, "a/x", {})), row.run(scanned(snippet, "a/x", {})));
      }
    }
    for (const FileExtractor& row : proto_extractors()) {
      SCOPED_TRACE(std::string(row.name) + ": " + std::string(snippet));
      expect_same(row.run(scanned(marked, "a/x.proto", "proto")), row.run(scanned(snippet, "a/x.proto", "proto")));
    }
  }
  const ExtractorOutput routes =
      code_row("ts_routes")->run(scanned(bom + "@Controller('users')\n@Get(':id')\n", "a.ts", "typescript"), CodeNav{});
  ASSERT_EQ(routes.nodes.size(), 1u);
  EXPECT_EQ(routes.nav.qnames.at(routes.nodes[0].id), "route:/users/:id");
}

}  // namespace
}  // namespace quarn_engine
