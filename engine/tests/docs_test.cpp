// Documentation sources and the documentation graph of a repository built from disk: walked
// markdown, the snapshot file, and the sections that the build links to the code they quote.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/node_kind.h"
#include "engine/build.h"
#include "engine/doc_sources.h"
#include "engine/tests/documented_repo.h"
#include "engine/tests/error_lines.h"
#include "engine/tests/temp_repo.h"

namespace quarn_engine {
namespace {

namespace kind = quarn_code_domain::node_kind;
using quarn_code_domain::DocProvenance;
using quarn_code_domain::DocSourceKind;
using testing::kSnapshot;
using testing::lines_of;
using testing::TempDir;

TEST(SnapshotTest, OneRecordPerUsableLine) {
  const std::string text =
      "{\"rel_path\":\"a\",\"text\":\"one\\ntwo\",\"provenance\":{\"kind\":\"Confluence\",\"container\":\"ENG\"}}\r\n"
      " \t \n"
      "\xC2\xA0\n"
      "{\"rel_path\":\"b\",\"text\":\"x\",\"provenance\":{\"kind\":\"file\"}}\n"
      "{\"rel_path\":\"c\",\"text\":\"x\",\"provenance\":{\"kind\":\"File\"}} {}\n"
      "{\"rel_path\":\"d\",\"text\":\"x\",\"provenance\":{\"kind\":\"File\"}} tail\n"
      "  {\"rel_path\":\"e\",\"extra\":[1],\"text\":\"y\",\"provenance\":{\"kind\":\"Wiki\",\"url\":null}}  \n"
      "[\"f\",\"z\",[{\"Notion\":null},\"https://n\",null,\"v2\"]]";
  const std::vector<DocRecord> expected = {
      {"a", "one\ntwo", DocProvenance{DocSourceKind::Confluence, std::nullopt, "ENG", std::nullopt}},
      {"e", "y", DocProvenance{DocSourceKind::Wiki, std::nullopt, std::nullopt, std::nullopt}},
      {"f", "z", DocProvenance{DocSourceKind::Notion, "https://n", std::nullopt, "v2"}},
  };
  EXPECT_EQ(parse_snapshot(text), expected);
}

// A record's path becomes its nodes' file path, which a caller joins to the repository's: one that
// would lead elsewhere, or read as another path than it is, is left out with a line naming it.
TEST(SnapshotTest, RecordsWhosePathLeadsOutOfTheRepositoryAreLeftOut) {
  const auto line = [](std::string_view path) {
    return "{\"rel_path\":\"" + std::string(path) + "\",\"text\":\"t\",\"provenance\":{\"kind\":\"Wiki\"}}\n";
  };
  const std::vector<std::string_view> refused = {
      "../x",      "../../../../x/y", "docs/../../x", "a/b/../../../x", R"(..\\..\\x)",          "/etc/passwd",
      R"(\\\\host\\share)", R"(a\u0000b)",      R"(a\u001bb)",   R"(a\u007fb)",     R"(a\u0085b)",
      R"(report\u202egpj.exe)",  R"(a\u2066b)",      R"(a\u200fb)",   R"(a\u061cb)",
  };  // as JSON string contents
  const std::vector<std::string_view> kept = {"a/../b", "./docs/x", "docs//x", "..x/y", R"(wiki/caf\u00e9)", ""};
  std::string text = "\n";
  for (std::string_view path : refused) text += line(path);
  for (std::string_view path : kept) text += line(path);
  std::vector<BuildError> errors;
  const std::vector<DocRecord> records = parse_snapshot(text, &errors);
  std::vector<std::string> paths;
  for (const DocRecord& record : records) paths.push_back(record.rel_path);
  EXPECT_EQ(paths, (std::vector<std::string>{"a/../b", "./docs/x", "docs//x", "..x/y", "wiki/caf\u00e9", ""}));
  ASSERT_EQ(errors.size(), refused.size());
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(errors[i].text(), std::string(kSnapshot) + ":" + std::to_string(i + 2) +
                                    ": record path is not a plain path inside the repository")
        << refused[i];
    EXPECT_FALSE(errors[i].may_pass) << refused[i];
  }
}

TEST(SnapshotTest, ReadOnlyAsARegularFileInsideTheRepository) {
  const std::string line = R"({"rel_path":"p","text":"t","provenance":{"kind":"Notion"}})";
  TempDir dir;
  dir.mkdir("repo");
  EXPECT_TRUE(SnapshotDocSource::for_repo(dir.str() + "/repo").collect().empty());  // no snapshot

  dir.write("repo/.tavo/docs-snapshot/manifest.jsonl", line + "\n" + line);
  EXPECT_EQ(SnapshotDocSource::for_repo(dir.str() + "/repo").collect().size(), 2u);

  // One byte that is not UTF-8 spoils the whole file.
  dir.write("repo/.tavo/docs-snapshot/manifest.jsonl", line + "\n\xFF\n" + line);
  EXPECT_TRUE(SnapshotDocSource::for_repo(dir.str() + "/repo").collect().empty());

  // A snapshot reached through a link, even one that stays in the repository, is not read; nor is
  // one that is no regular file (a FIFO without a writer must not block the build).
  dir.write("outside/docs-snapshot/manifest.jsonl", line);
  dir.link("linked/.tavo", dir / "outside");
  EXPECT_TRUE(SnapshotDocSource::for_repo(dir.str() + "/linked").collect().empty());
  dir.write("inner/real/manifest.jsonl", line);
  dir.link("inner/.tavo/docs-snapshot", dir / "inner/real");
  EXPECT_TRUE(SnapshotDocSource::for_repo(dir.str() + "/inner").collect().empty());
  dir.link("file-link/.tavo/docs-snapshot/manifest.jsonl", dir / "outside/docs-snapshot/manifest.jsonl");
  EXPECT_TRUE(SnapshotDocSource::for_repo(dir.str() + "/file-link").collect().empty());
  dir.mkdir("fifo/.tavo/docs-snapshot");
  dir.fifo("fifo/.tavo/docs-snapshot/manifest.jsonl");
  EXPECT_TRUE(SnapshotDocSource::for_repo(dir.str() + "/fifo").collect().empty());
}

using DocumentedRepoTest = testing::DocumentedRepo;

TEST_F(DocumentedRepoTest, DocumentationGraphComesLast) {
  const auto& graphs = result_.graph.graphs;
  ASSERT_EQ(graphs.size(), 2u);
  const quarn_graph::Quarn& docs = graphs.back();
  std::vector<std::string> nodes;
  for (const auto& node : docs.nodes) {
    const std::optional<quarn_core::NodeKindId> node_kind = docs.nav.kind(node.id);
    const std::string* qname = docs.nav.qname(node.id);
    ASSERT_TRUE(node_kind.has_value()) << node.id.value;
    ASSERT_NE(qname, nullptr) << node.id.value;
    nodes.push_back(std::string(quarn_code_domain::node_kind::name(*node_kind)) + " " + *qname);
  }
  EXPECT_EQ(nodes, (std::vector<std::string>{"DOC_SECTION docs::README::project", "DOC_SECTION docs::guide::guide",
                                             "DOC_SECTION docs::guide::config", "DOC_SPACE docspace::confluence::ENG",
                                             "DOC_SECTION docs::ENG::runbook::runbook"}));
  EXPECT_EQ(lines_of(result_.errors), std::vector<std::string>{std::string(kSnapshot) +
                                                               ":2: record path is not a plain path inside the repository"});
  std::uint64_t node_count = 0;
  for (const auto& graph : graphs) node_count += graph.nodes.size();
  EXPECT_EQ(result_.node_count, node_count);
}

}  // namespace
}  // namespace quarn_engine
