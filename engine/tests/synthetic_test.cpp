/*
 * Checks how separately produced pieces of nodes, edges and navigation records for one file are
 * merged into a single FileParse and filed under a language. Two calls share the yaml key, so
 * their parses line up in call order. The first carries two pieces and is examined closely; the
 * second has an empty CodeNav.
 */
#include "engine/synthetic.h"

#include <gtest/gtest.h>

#include "code-domain/node_kind.h"

namespace quarn_engine {
namespace {

TEST(SyntheticTest, StashFilesOneParseWithItsOwnModule) {
  const RepoId repo{9};
  const NodeId file{100}, na{1}, nb{2}, nc{3};
  const auto node = [&](NodeId id) { return quarn_core::Node{id, repo, quarn_core::Confidence::Medium, {}}; };
  CodeNav first;
  first.record(na, "A", "a", 39, file);
  CodeNav second;
  second.record(nc, "C", "c", 38, file);
  LanguageGroups groups;
  stash_synthetic_parse("yaml", "deploy/docker-compose.yml", file, repo, {{node(na), node(nb)}, {node(nc)}},
                        {{{file, na, 7, quarn_core::Confidence::Medium}}, {}}, {std::move(first), std::move(second)},
                        groups);
  stash_synthetic_parse("yaml", "ci.yml", NodeId{200}, repo, {{node(na)}}, {{}}, {CodeNav{}}, groups);

  ASSERT_EQ(groups.size(), 1u);
  const auto& parses = groups.at("yaml");
  ASSERT_EQ(parses.size(), 2u);
  const FileParse& parse = parses[0];
  std::vector<NodeId> ids;
  for (const auto& n : parse.nodes) ids.push_back(n.id);
  // The file's own node is put first, then the pieces in order.
  EXPECT_EQ(ids, (std::vector<NodeId>{file, na, nb, nc}));
  EXPECT_EQ(parse.nodes[0].confidence, quarn_core::Confidence::Strong);
  EXPECT_TRUE(parse.nodes[0].cells.empty());
  EXPECT_EQ(parse.edges.size(), 1u);
  const quarn_code_domain::NavEntry* module = parse.nav.find(file);
  ASSERT_NE(module, nullptr);
  ASSERT_NE(module->name(), nullptr);
  EXPECT_EQ(*module->name(), "docker-compose.yml");
  ASSERT_NE(module->qname(), nullptr);
  // The extension is dropped and '/' becomes '::', while the name above keeps the extension.
  EXPECT_EQ(*module->qname(), "deploy::docker-compose");
  EXPECT_EQ(module->kind(), quarn_code_domain::node_kind::MODULE);
  EXPECT_FALSE(module->parent().has_value());
  ASSERT_NE(module->children(), nullptr);
  // nb is a node without a navigation record, so it is not among the children.
  EXPECT_EQ(*module->children(), (std::vector<NodeId>{na, nc}));
  ASSERT_NE(parses[1].nav.qname(NodeId{200}), nullptr);
  EXPECT_EQ(*parses[1].nav.qname(NodeId{200}), "ci");
}

}  // namespace
}  // namespace quarn_engine
