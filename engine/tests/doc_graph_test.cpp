/*
 * Checks the way from documentation text to documentation graph. chunk_markdown cuts a text at its
 * headings into sections with a slug title, a half-open line range and capped prose; cap_prose is
 * tested alone for where that cap falls. build_docs_graph then picks the records it admits, turns
 * their sections into nodes and puts a section below a space node when its record names a
 * container. The helpers build records in memory and flatten a graph into lines, so that one
 * comparison covers nodes, parents, edges and their order. The tests share no mutable state, so
 * they may run in any order.
 */
#include "engine/doc_graph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/json.h"

namespace quarn_engine {

// gtest finds this printer by argument-dependent lookup, which does not look into an unnamed
// namespace, so it has to stay outside the one below; otherwise a failed comparison would not show
// chunks in this form.
void PrintTo(const DocChunk& chunk, std::ostream* out) {
  *out << "{" << chunk.title << ", " << chunk.start_line << "-" << chunk.end_line << ", \"" << chunk.prose << "\"}";
}

namespace {

namespace kind = quarn_code_domain::node_kind;
namespace cell_type = quarn_code_domain::cell_type;
using quarn_code_domain::DocProvenance;
using quarn_code_domain::DocRecord;
using quarn_code_domain::DocSourceKind;
using quarn_core::Cell;
using quarn_core::NodeId;
using quarn_core::RepoId;
using quarn_graph::Quarn;

constexpr RepoId kRepo{5};

// Empty provenance stands for a file of the repository itself; such a record is admitted or left
// out by its path.
DocRecord file(std::string path, std::string text) { return {std::move(path), std::move(text), {}}; }

// With no container the section gets no space above it. With one, a space node precedes the
// sections, which shifts the node indexes a test has to use.
DocRecord page(DocSourceKind source, std::string path, std::string text, std::optional<std::string> container,
               std::optional<std::string> url = std::nullopt) {
  return {std::move(path), std::move(text), DocProvenance{source, std::move(url), std::move(container), "v1"}};
}

// A recorded name, or a marker that no expected line holds.
std::string or_missing(const std::string* text) { return text ? *text : "<missing>"; }

// "qname: title" of every node in order, and "from -> to" by qname of every edge.
std::vector<std::string> outline(const Quarn& graph) {
  // Nodes come first, then edges, each in the graph's own order, so an expected list fails on a
  // reordering as well as on a lost entry.
  std::vector<std::string> lines;
  for (const auto& node : graph.nodes) {
    const std::optional<NodeId> parent = graph.nav.parent(node.id);
    lines.push_back(or_missing(graph.nav.qname(node.id)) + ": " + or_missing(graph.nav.name(node.id)) +
                    (parent ? " in " + or_missing(graph.nav.qname(*parent)) : ""));
  }
  for (const auto& edge : graph.edges) {
    lines.push_back(or_missing(graph.nav.qname(edge.from)) + " -> " + or_missing(graph.nav.qname(edge.to)));
  }
  return lines;
}

// Gives the payload of the first cell of that kind. payload_text() is dereferenced, so the kind
// must be one whose payload is text or JSON.
std::string cell_text(const quarn_core::Node& node, std::uint32_t cell_kind) {
  for (const Cell& cell : node.cells) {
    if (cell.kind == cell_kind) return std::string(*cell.payload_text());
  }
  return "<none>";
}

TEST(ChunkMarkdownTest, SectionsAndTheirLines) {
  // Ten lines: an untitled start, two level-two sections; "###" and "#Title" are ordinary lines.
  const std::string text =
      "intro\n\n#Title\n### Details\n## Setup\nrun it\n\n  # not a lone\n\n## Usage\n";
  const std::vector<DocChunk> expected = {
      {"overview", "intro\n\n#Title\n### Details", 0, 4},
      {"setup", "## Setup\nrun it", 4, 7},
      {"not-a-lone", "# not a lone", 7, 9},
      {"usage", "## Usage", 9, 10},
  };
  EXPECT_EQ(chunk_markdown(text), expected);

  // CRLF becomes a plain newline in the prose, and a last line without a newline still counts,
  // hence the end at 2.
  EXPECT_EQ(chunk_markdown("no heading\r\nat all"), (std::vector<DocChunk>{{"overview", "no heading\nat all", 0, 2}}));
  // A heading on line 0: no empty overview before it.
  EXPECT_EQ(chunk_markdown("# Title\nbody"), (std::vector<DocChunk>{{"title", "# Title\nbody", 0, 2}}));
  // Empty and blank texts give no chunk at all, not an empty "overview"; build_docs_graph relies
  // on that to drop blank documents.
  EXPECT_TRUE(chunk_markdown("").empty());
  EXPECT_TRUE(chunk_markdown(" \n\t\n").empty());
}

TEST(ChunkMarkdownTest, TitlesFromSlugsAndForUntitledSections) {
  // A run of bytes other than ASCII letters and digits becomes one hyphen, and none stays at
  // either end: "2.0 (beta)" gives "2-0-beta". Both bytes of a UTF-8 letter count as such a run,
  // so it splits "Caf" from "s".
  const std::pair<const char*, const char*> slugs[] = {
      {"## Getting Started!", "getting-started"},
      {"# API 2.0 (beta)", "api-2-0-beta"},
      {"#   --Spaced--  Out--  ", "spaced-out"},
      {"## \xC3\xBC" "ber Caf\xC3\xA9s", "ber-caf-s"},
      {"## ## twice", "twice"},
  };
  for (const auto& [heading, slug] : slugs) {
    const std::vector<DocChunk> chunks = chunk_markdown(heading);
    ASSERT_EQ(chunks.size(), 1u) << heading;
    EXPECT_EQ(chunks[0].title, slug) << heading;
  }
  // Headings whose slug is empty count as untitled, like the text before the first heading.
  std::vector<std::string> titles;
  for (const DocChunk& chunk : chunk_markdown("# ???\na\n# \xC3\xBC\xC3\xBC\nb\n## Named\n# !\n")) {
    titles.push_back(chunk.title);
  }
  // The number counts untitled sections, not positions: "# !" opens the fourth section but is the
  // third without a title, after "overview" and "section-1", and so becomes "section-2".
  EXPECT_EQ(titles, (std::vector<std::string>{"overview", "section-1", "named", "section-2"}));
}

TEST(ChunkMarkdownTest, HostileTextsStayLinear) {
  // An unclosed fence has no meaning here; a huge line and many headings are each read once.
  const std::string huge(4 << 20, 'x');
  const std::vector<DocChunk> fenced = chunk_markdown("```\n# inside\n" + huge);
  ASSERT_EQ(fenced.size(), 2u);
  EXPECT_EQ(fenced[1].prose.size(), 500u);
  EXPECT_EQ(fenced[1].end_line, 3u);

  std::string headings;
  for (int i = 0; i < 100'000; ++i) headings += "# h\n";
  const std::vector<DocChunk> chunks = chunk_markdown(headings);
  ASSERT_EQ(chunks.size(), 100'000u);
  // Each heading is a section of one line, so the chunk at index i covers i to i + 1 and the last
  // one 99,999 to 100,000.
  EXPECT_EQ(chunks.back().start_line, 99'999u);
  EXPECT_EQ(chunks.back().end_line, 100'000u);
}

TEST(CapProseTest, CutsAtTheLastSentenceEndWithinTheLimit) {
  const std::string a10(10, 'a');
  const std::string long_tail(600, 'b');
  struct Case {
    std::string text;
    std::string expected;
  };
  // Text is trimmed, and what fits in 500 bytes stays whole. Longer text ends after the last full
  // stop that has its space within the limit, or at the limit when there is none. In the fourth
  // case 10 + 2 + 487 bytes put the second full stop at byte 499 and its space at byte 500, one
  // too far, so the cut falls back to the first. In the fifth, the 500 bytes end in three spaces,
  // which are trimmed to leave 497.
  const Case cases[] = {
      {"  short text \n", "short text"},
      {std::string(500, 'x'), std::string(500, 'x')},
      {std::string(300, 'A') + ". " + std::string(1700, 'B'), std::string(300, 'A') + "."},
      // The ". " must lie wholly inside the 500 bytes: the one at bytes 499-500 does not.
      {a10 + ". " + std::string(487, 'a') + ". " + long_tail, a10 + "."},
      {std::string(497, 'c') + "   " + long_tail, std::string(497, 'c')},
      // A two-byte character across the limit is left out whole.
      {std::string(499, 'd') + "\xC3\xA9" + long_tail, std::string(499, 'd')},
      {std::string(600, 'e'), std::string(500, 'e')},
  };
  for (const Case& c : cases) EXPECT_EQ(cap_prose(c.text), c.expected) << c.text.substr(0, 40);
}

TEST(DocGraphTest, AdmitsRepositoryDocsAndEveryOutsidePage) {
  // Each record fails for its own reason: a path part that starts with "license" in either case, a
  // root README in another spelling, a place outside the admitted folders, or, for docs/blank.md,
  // a text without sections.
  const std::vector<DocRecord> left_out = {
      file("LICENSE.md", "# L"),         file("docs/license-notes.md", "# L"), file("docs/LICENSES/x.md", "# L"),
      file("Readme.md", "# R"),          file("notes/design.md", "# D"),      file("src/README.md", "# R"),
      file("docs/blank.md", " \n\t\n"),
  };
  // With no node to hold, the result is nullopt and not an empty graph, so callers must test it
  // before use.
  EXPECT_FALSE(build_docs_graph(left_out, kRepo).has_value());

  // The refused records go in first again, so the exact outline below also proves that they add
  // nothing beside admitted ones.
  std::vector<DocRecord> records = left_out;
  records.push_back(file("README.md", "# Intro\nhello"));
  records.push_back(file("docs/guide/setup.md", "steps"));
  records.push_back(file(".ai/rules.md", "rules"));
  records.push_back(page(DocSourceKind::Confluence, "space/LICENSE", "terms", std::nullopt, "https://c/1"));
  const std::optional<Quarn> graph = build_docs_graph(records, kRepo);
  ASSERT_TRUE(graph.has_value());
  EXPECT_EQ(outline(*graph), (std::vector<std::string>{"docs::README::intro: intro", "docs::setup::overview: overview",
                                                      "docs::rules::overview: overview",
                                                      "docs::LICENSE::overview: overview"}));
  EXPECT_EQ(graph->repo, kRepo);
  for (const auto& node : graph->nodes) EXPECT_EQ(node.confidence, quarn_core::Confidence::Strong);

  const quarn_core::Node& readme = graph->nodes[0];
  // The id is derived from the qname, the kind and the repository, so whoever knows these can
  // compute it without the graph.
  EXPECT_EQ(readme.id, NodeId::from_parts("code", kRepo, kind::DOC_SECTION, "docs::README::intro"));
  // Cells are compared in order and their JSON as text, so a changed key order fails here too.
  EXPECT_EQ(readme.cells, (std::vector<Cell>{
                              Cell::text(cell_type::CODE, "# Intro\nhello"),
                              Cell::json(cell_type::POSITION, R"({"file":"README.md","start_line":0,"end_line":2})"),
                              Cell::json(cell_type::ORIGIN, R"({"provenance":"documentation"})"),
                          }));
  EXPECT_EQ(cell_text(graph->nodes[3], cell_type::ORIGIN),
            R"({"provenance":"documentation","source":"confluence","url":"https://c/1"})");
}

TEST(DocGraphTest, SpacesHoldTheSectionsOfTheirContainer) {
  // The records vary one thing each: the container "X" appears under two sources, eng/d.txt
  // repeats a known container without text, and "Empty" has no section at all.
  const std::vector<DocRecord> records = {
      page(DocSourceKind::Confluence, "eng/a", "# One\nx\n# Two\ny", "ENG"),
      page(DocSourceKind::Notion, "b", "z", "X"),
      page(DocSourceKind::Wiki, "c", "w", "X", "https://w/c"),
      page(DocSourceKind::Confluence, "eng/d.txt", "", "ENG"),
      page(DocSourceKind::Notion, "e", "", "Empty"),
      page(DocSourceKind::File, "docs/f.md", "v", "Shelf"),
  };
  const std::optional<Quarn> graph = build_docs_graph(records, kRepo);
  ASSERT_TRUE(graph.has_value());
  // A space appears once, just before the sections of the first record that names it, and its
  // source is part of its qname, which keeps the two "X" apart. "Empty" still gets a node but no
  // edge.
  EXPECT_EQ(outline(*graph),
            (std::vector<std::string>{
                "docspace::confluence::ENG: ENG",
                "docs::ENG::a::one: one in docspace::confluence::ENG",
                "docs::ENG::a::two: two in docspace::confluence::ENG",
                "docspace::notion::X: X",
                "docs::X::b::overview: overview in docspace::notion::X",
                "docspace::wiki::X: X",
                "docs::X::c::overview: overview in docspace::wiki::X",
                "docspace::notion::Empty: Empty",
                "docspace::file::Shelf: Shelf",
                "docs::Shelf::f::overview: overview in docspace::file::Shelf",
                "docspace::confluence::ENG -> docs::ENG::a::one",
                "docspace::confluence::ENG -> docs::ENG::a::two",
                "docspace::notion::X -> docs::X::b::overview",
                "docspace::wiki::X -> docs::X::c::overview",
                "docspace::file::Shelf -> docs::Shelf::f::overview",
            }));
  EXPECT_EQ(graph->nodes[0].cells, (std::vector<Cell>{Cell::json(
                                       cell_type::ORIGIN,
                                       R"({"provenance":"documentation","source":"confluence","container":"ENG"})")}));
  // An outside page without an address records an empty url, so the key is present either way.
  EXPECT_EQ(cell_text(graph->nodes[1], cell_type::ORIGIN),
            R"({"provenance":"documentation","source":"confluence","url":""})");
  EXPECT_EQ(cell_text(graph->nodes[6], cell_type::ORIGIN),
            R"({"provenance":"documentation","source":"wiki","url":"https://w/c"})");
  // A repository file kept in a container says only that it is documentation.
  EXPECT_EQ(cell_text(graph->nodes[9], cell_type::ORIGIN), R"({"provenance":"documentation"})");
  for (const auto& edge : graph->edges) EXPECT_EQ(edge.category, quarn_code_domain::edge_category::CONTAINS);
}

TEST(DocGraphTest, StemsAndSharedQnames) {
  // The stem is the last path part less its last extension: "notes.old.md" gives "notes.old". A
  // leading dot starts no extension, a trailing "/" or "/." is skipped, and a path that ends in no
  // name gives "doc".
  const std::pair<const char*, const char*> stems[] = {
      {"docs/guide/setup.md", "docs::setup::overview"}, {"notes.old.md", "docs::notes.old::overview"},
      {"docs/.hidden", "docs::.hidden::overview"},       {"a/b/", "docs::b::overview"},
      {"a/./c.md/.", "docs::c::overview"},               {"", "docs::doc::overview"},
      {"a/..", "docs::doc::overview"},                   {"x.", "docs::x::overview"},
  };
  for (const auto& [path, qname] : stems) {
    // An outside source passes the path rules whatever the path, and without a container the
    // section is node 0.
    const auto graph = build_docs_graph({page(DocSourceKind::Wiki, path, "text", std::nullopt)}, kRepo);
    ASSERT_TRUE(graph.has_value()) << path;
    ASSERT_NE(graph->nav.qname(graph->nodes[0].id), nullptr) << path;
    EXPECT_EQ(*graph->nav.qname(graph->nodes[0].id), qname) << path;
  }

  // Equal stems and titles give one identity; every such section is still a node.
  const auto graph = build_docs_graph({file("README.md", "# Use\na"), file("docs/api/README.md", "# Use\nb")}, kRepo);
  ASSERT_TRUE(graph.has_value());
  ASSERT_EQ(graph->nodes.size(), 2u);
  // Both qnames are "docs::README::use", so a lookup by id cannot tell the two apart; only their
  // cells, such as the position, can.
  EXPECT_EQ(graph->nodes[0].id, graph->nodes[1].id);
  EXPECT_EQ(cell_text(graph->nodes[1], cell_type::POSITION),
            R"({"file":"docs/api/README.md","start_line":0,"end_line":2})");
}

TEST(DocGraphTest, CellsStayValidJsonWhateverTheNames) {
  // A quote, a backslash, a newline and a control character: each must be escaped inside a JSON
  // string.
  const std::string odd = "we\"ird\\ \n\x01";
  const auto graph =
      build_docs_graph({page(DocSourceKind::Notion, "docs/" + odd + ".md", "text", odd, "https://n/" + odd)}, kRepo);
  ASSERT_TRUE(graph.has_value());
  ASSERT_EQ(graph->nodes.size(), 2u);
  // The names enter the qnames unchanged.
  ASSERT_NE(graph->nav.qname(graph->nodes[1].id), nullptr);
  EXPECT_EQ(*graph->nav.qname(graph->nodes[1].id), "docs::" + odd + "::" + odd + "::overview");
  std::vector<std::string> strings;
  for (const auto& node : graph->nodes) {
    for (const Cell& cell : node.cells) {
      // The code cell holds plain prose, which need not parse as JSON.
      if (cell.kind == cell_type::CODE) continue;
      auto value = quarn_core::parse_json(*cell.payload_text());
      ASSERT_TRUE(value.ok()) << *cell.payload_text();
      for (const auto& member : value->object) {
        // Line numbers are no strings and are passed over; the strings are compared after
        // decoding, so they must equal the raw names.
        if (member.value.is_string()) strings.push_back(member.key + "=" + member.value.text);
      }
    }
  }
  EXPECT_EQ(strings, (std::vector<std::string>{"provenance=documentation", "source=notion", "container=" + odd,
                                               "file=docs/" + odd + ".md", "provenance=documentation",
                                               "source=notion", "url=https://n/" + odd}));
}

}  // namespace
}  // namespace quarn_engine
