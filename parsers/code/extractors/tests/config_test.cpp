/*
 * Runs four scanners over small texts and checks which environment keys they find: one for reads
 * in program code, and three for definitions in dotenv, YAML and Dockerfile text. They share one
 * signature, so expect_keys takes the scanner and its edge category as arguments and sends each
 * case through keys, which checks the nodes and edges before handing back bare names. Names come
 * back in the order found, so an expected list fixes order as well as content. The string capture
 * and node building helpers are also tested directly.
 */
#include "parsers/code/extractors/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::config {
namespace {

using testing::kFile;
using testing::kRepo;
using Lines = std::vector<std::string>;
namespace edge_category = quarn_code_domain::edge_category;

using Scanner = NodesEdgesOut (*)(std::string_view, NodeId, RepoId);

// The keys a scanner finds, after checking nodes, names and the one edge of the given category
// per key.
Lines keys(Scanner scanner, std::string_view text, EdgeCategoryId category) {
  const NodesEdgesOut out = scanner(text, kFile, kRepo);
  testing::expect_well_formed(out, quarn_code_domain::node_kind::CONFIG_KEY);
  // Edges run parallel to nodes: edge i must lead from the file to node i, which is why the loop
  // below goes by index. An EXPECT does not stop the function, so the loop still checks i against
  // the edge count before reading.
  EXPECT_EQ(out.edges.size(), out.nodes.size());
  Lines found;
  for (std::size_t i = 0; i < out.nodes.size(); ++i) {
    const quarn_code_domain::NavEntry* entry = testing::recorded(out.nav, out.nodes[i].id);
    // Without an entry there is no name to read. Skipping the node leaves the returned list short,
    // so the caller's comparison fails too.
    if (entry == nullptr) continue;
    const std::string& name = *entry->name();
    EXPECT_EQ(*entry->qname(), "config:env:" + name);
    EXPECT_TRUE(out.nodes[i].cells.empty());
    if (i < out.edges.size()) {
      EXPECT_EQ(out.edges[i], (Edge{kFile, out.nodes[i].id, category, Confidence::Medium}));
    }
    found.push_back(name);
  }
  return found;
}

struct Case {
  std::string text;
  Lines expected;
};

void expect_keys(Scanner scanner, EdgeCategoryId category, const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(keys(scanner, c.text, category), c.expected) << c.text;
}

TEST(ConfigTest, KeysReadByCode) {
  // 128 bytes is the longest key accepted: key128 is one K and 127 x's, and the case that adds one
  // more x must give nothing.
  const std::string key128 = "K" + std::string(127, 'x');
  // Keys come in text order across the different call forms, so B, A, C stays unsorted, and a key
  // read twice is listed once. A bracket with a variable, as in process.env[key], names no key.
  expect_keys(extract_config_reads, edge_category::READS_CONFIG, {
      {"url = os.environ[\"DATABASE_URL\"]\nurl = os.getenv('DATABASE_URL', 'x')", {"DATABASE_URL"}},
      {"os.environ.get('B') or environ['A'] or getenv(\"C\")", {"B", "A", "C"}},
      {"process.env.NODE_ENV; import.meta.env.VITE_API", {"NODE_ENV", "VITE_API"}},
      {"process.env[key]; process.env.$x", {}},
      {"process.env[ \"API_URL\" ]", {"API_URL"}},
      {"os.getenv(\n\"KEY\")", {}},  // only blanks and tabs may stand before the string
      {"os.getenv(\t `TAB`)", {"TAB"}},
      {"std::env::var(\"HOME\")", {"HOME"}},
      {"os.Getenv(\"A\"); os.LookupEnv(\"B\"); ENV[\"C\"]; ENV.fetch('D'); ENV.fetch!(\"E\")",
       {"A", "B", "C", "D", "E"}},
      {"System.getenv(\"J\"); $_ENV['P']; $_SERVER['Q']", {"J", "P", "Q"}},
      {"getenv(\"my-key\"); ENV[\"1ST\"]; getenv(\"\"); getenv(\"" + key128 + "x\")", {}},
      {"getenv(\"" + key128 + "\")", {key128}},
      {"getenv(\"A\\\"B\")", {}},  // the escaped quote stays part of the raw key, which is not valid
      {"getenv(\"OPEN", {}},
      // A literal an operator extends is the start of a key built at run time.
      {"getenv('SYMPY_' + key); os.environ[\"APP_%s\" % n]; getenv( 'A_' . $k); getenv(\"WHOLE\" )", {"WHOLE"}},
  });
}

TEST(ConfigTest, QuotedFirstArguments) {
  // Captured text is raw: the backslash before the inner quote is kept, and a backtick string may
  // span lines. Calls with a bare x or an unclosed quote are passed over without ending the
  // search.
  EXPECT_EQ(capture_first_string_arg("f('a') f( \"b\\\"c\") f(x) f(`multi\nline`) f('open", "f("),
            (std::vector<std::string_view>{"a", "b\\\"c", "multi\nline"}));
  // An empty string is still captured here; it is build_nodes that later drops it as no valid key.
  EXPECT_EQ(capture_first_string_arg("f('')", "f("), (std::vector<std::string_view>{""}));
  EXPECT_TRUE(capture_first_string_arg("f('a')", "").empty());
}

TEST(ConfigTest, DotenvDefinitions) {
  // The first '=' splits a line, so B=2=3 defines B, and an empty value still defines its key, as
  // with C. Blanks around the key are trimmed, but one inside it, as in MY KEY, rejects the line.
  expect_keys(extract_dotenv_defs, edge_category::DEFINES_CONFIG, {
      {"export API_KEY=abc\n", {"API_KEY"}},
      {"# FOO=1\nFOO\n=bar\nMY KEY=1\n", {}},
      {"  A = 1\r\nB=2=3\nA=again\nexport C=\n", {"A", "B", "C"}},
      {"export=1", {"export"}},  // too short for the "export " prefix
  });
}

// A .env file holds secrets: its values never reach a node.
TEST(ConfigTest, DotenvValuesAreNeverKept) {
  const NodesEdgesOut out = extract_dotenv_defs("DB_PASSWORD=hunter2\nexport TOKEN='hunter2'\n", kFile, kRepo);
  ASSERT_EQ(out.nodes.size(), 2u);
  for (const Node& node : out.nodes) {
    EXPECT_TRUE(node.cells.empty());
    const quarn_code_domain::NavEntry* entry = testing::recorded(out.nav, node.id);
    // ASSERT rather than EXPECT, because the next lines dereference entry.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name()->find("hunter2"), std::string::npos);
    EXPECT_EQ(entry->qname()->find("hunter2"), std::string::npos);
  }
}

TEST(ConfigTest, YamlDefinitions) {
  // Two shapes are read: "name:" entries inside an env block, at any depth (DEEP sits under
  // valueFrom), and list or map entries directly inside an environment block. A line back at the
  // block's own indent ends it, so OUTSIDE is not a key. A quoted map key is not taken.
  expect_keys(extract_yaml_env_defs, edge_category::DEFINES_CONFIG, {
      {"env:\n- name: LOG_LEVEL\n  value: debug\n", {"LOG_LEVEL"}},
      {"containers:\n  - env:\n    - name: \"QUOTED\"\n      valueFrom:\n        name: 'DEEP'\n", {"QUOTED", "DEEP"}},
      {"env:\n  - name: A\nname: OUTSIDE\n", {"A"}},
      {"environment:\n  - FOO=bar\n  - BAZ\n  X: y\n", {"FOO", "BAZ"}},
      {"services:\n  api:\n    environment:\n      FOO: bar\n      BAR_2: \"x: y\"\n    ports: []\n", {"FOO", "BAR_2"}},
      {"environment:\n- FOO=bar\n", {}},  // a list entry at the block's own indent closes it
      {"environment:\n  \"QUOTED\": 1\n", {}},
      {"env:\n  - name: A\nenvironment:\n  - A=1\n  - B\n", {"A", "B"}},
  });
}

TEST(ConfigTest, DockerfileDefinitions) {
  // The instruction word matches in any case, but ARG, RUN and comment lines define nothing. A key
  // stops at the first byte that cannot belong to it, so A-B=1 gives A. An unclosed quote swallows
  // the rest of the line, which is why B=2 is not found after it.
  expect_keys(extract_dockerfile_defs, edge_category::DEFINES_CONFIG, {
      {"ENV A=1 B=\"two words\" C=3", {"A", "B", "C"}},
      {"env PATH /usr/bin", {"PATH"}},
      {"ENV JAVA_OPTS -Dx=y", {"JAVA_OPTS"}},  // the '=' selects pairs; the second piece is none
      {"ENV A-B=1", {"A"}},
      {"ENV COLOR=#fff", {"COLOR"}},
      {"ARG VERSION=1\nENV\tTAB=1\nRUN export X=1\n# ENV HIDDEN=1", {}},
      {"ENV A=\"open B=2", {"A"}},
      {"  Env  D='x\\'y' E=5 # trailing", {"D", "E"}},
      {"ENV MULTI=1 \\\n    NEXT=2", {"MULTI"}},  // a continuation line is no instruction
  });
}

TEST(ConfigTest, KeysAreBuiltOncePerCall) {
  // Of the six names only A and _b1 survive: the second A is a repeat, and 1A, the empty name and
  // A.B are not valid keys. The flag selects the edge category, false for reads and true for
  // definitions.
  const NodesEdgesOut reads = build_nodes({"A", "_b1", "A", "1A", "", "A.B"}, false, kFile, kRepo);
  EXPECT_EQ(testing::qnames(reads), (Lines{"config:env:A", "config:env:_b1"}));
  EXPECT_EQ(reads.edges[0].category, edge_category::READS_CONFIG);
  EXPECT_EQ(build_nodes({"A"}, true, kFile, kRepo).edges[0].category, edge_category::DEFINES_CONFIG);
}

TEST(ConfigTest, HostileTextsFinish) {
  const std::vector<std::string> texts = testing::hostile_texts(
      {"getenv(\"", "getenv(\\\"", "process.env.", "env:\n ", "environment:\n  - ", "ENV A=\"", "ENV A=1 "});
  testing::expect_finishes_in_time([&] {
    for (const std::string& text : texts) {
      // Each text goes through all four scanners, since any of them may meet content written for
      // another.
      for (Scanner scanner : {extract_config_reads, extract_dotenv_defs, extract_yaml_env_defs, extract_dockerfile_defs}) {
        const NodesEdgesOut out = scanner(text, kFile, kRepo);
        testing::expect_well_formed(out, quarn_code_domain::node_kind::CONFIG_KEY);
        // A repeated marker names a key or two (ENV A=1 ENV: A and ENV), each once.
        EXPECT_LE(out.nodes.size(), 2u) << text.substr(0, 40);
      }
    }
  });
}

}  // namespace
}  // namespace quarn_code_extractors::config
