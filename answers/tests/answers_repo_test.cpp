// The located answers on the graphs of small repositories built from disk, where names, kinds and
// POSITION cells are the ones the build itself writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "answers/answers.h"
#include "answers/answers_json.h"
#include "code-domain/edge_category.h"
#include "core/json.h"
#include "engine/build.h"
#include "engine/language_registry.h"
#include "engine/tests/documented_repo.h"
#include "engine/tests/temp_repo.h"
#include "engine/tests/two_repositories.h"

namespace quarn_answers {
namespace {

namespace category = quarn_code_domain::edge_category;
using quarn_engine::BuildResult;
using quarn_engine::coverage_caveats;
using quarn_engine::coverage_language_of;
using quarn_engine::generate_many;
using quarn_engine::generate_one;
using quarn_engine::testing::TempDir;

// Builds a graph with one live call chain, main to handle to helper, and a second caller of
// helper, orphan, that nothing calls. This gives the tests a live and a dead node at the same
// distance from helper. The blank lines matter: the expected rows count from zero, so handle is at
// 0, helper at 4 and orphan at 8.
class AnswersRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.write("app/main.py",
                "from app import service\n"
                "\n"
                "def main():\n"
                "    service.handle()\n");
    repo_.write("app/service.py",
                "def handle():\n"
                "    return helper()\n"
                "\n"
                "\n"
                "def helper():\n"
                "    return 1\n"
                "\n"
                "\n"
                "def orphan():\n"
                "    return helper()\n");
    BuildResult built = generate_one(repo_.str());
    // A fatal failure during set-up keeps the test body from running, so no test sees an empty
    // graph after a failed build.
    ASSERT_TRUE(built.ok()) << built.error();
    merged_ = std::move(built->graph);
  }

  TempDir repo_;
  MergedGraph merged_;
};

// Reads an answer back with the strict reader; fails the test when it is not JSON.
quarn_core::JsonValue read_back(const std::string& text) {
  // EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
  // value. After a failure the caller gets a default value and goes on.
  auto value = quarn_core::parse_json(text);
  EXPECT_TRUE(value.ok()) << text;
  return value ? *value : quarn_core::JsonValue{};
}

// Starts at helper, which calls nothing, so every row comes from its callers: two at depth 1 and
// main at depth 2. The start node itself has no row.
TEST_F(AnswersRepoTest, BlastRadiusLocatesRowsWithStoredRows) {
  auto rows = blast_radius_by_qname(merged_, "helper", "both", 4, std::nullopt, false);
  ASSERT_TRUE(rows.ok()) << rows.error();
  struct Expected {
    std::string qname;
    std::uint64_t depth;
    bool live;
    std::string file;
    std::int64_t line;
  };
  // handle is live because main calls it; orphan calls helper too but cannot be reached from an
  // entry point. Row order is part of the check.
  const std::vector<Expected> expected = {{"app::service::handle", 1, true, "app/service.py", 0},
                                          {"app::service::orphan", 1, false, "app/service.py", 8},
                                          {"app::main::main", 2, true, "app/main.py", 2}};
  ASSERT_EQ(rows->size(), expected.size()) << to_json(*rows);
  // The flag in each row is compared with the separately computed set as well as with the expected
  // value, so the two ways of asking must agree.
  const quarn_code_domain::NodeSet live_set = entrypoint_reachable(merged_);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const BlastAnswer& row = (*rows)[i];
    EXPECT_EQ(row.qname, expected[i].qname);
    EXPECT_EQ(row.kind, "FUNCTION");
    EXPECT_EQ(row.reason, "CALLS");
    EXPECT_EQ(row.depth, expected[i].depth);
    EXPECT_EQ(row.live, expected[i].live);
    EXPECT_EQ(row.live, live_set.contains(NodeId{row.id}));
    EXPECT_EQ(row.file, expected[i].file);
    EXPECT_EQ(row.line, expected[i].line);
    // Scores may tie but must not rise from one row to the next; the first row has nothing before
    // it to compare with.
    if (i > 0) {
      EXPECT_GE((*rows)[i - 1].score, row.score);
    }
  }
  const quarn_core::JsonValue json = read_back(to_json(*rows));
  ASSERT_EQ(json.array.size(), 3u);
  // Exact comparison of doubles is meant: the written score has to read back as the very same
  // value.
  EXPECT_EQ(json.array[0].find("score")->number, rows->front().score);

  // The qualified name finds the same node as the simple one did. Dropping orphan leaves handle
  // and main, and the cut to one row keeps handle.
  auto live = blast_radius_by_qname(merged_, "app::service::helper", "both", 4, 1, true);
  ASSERT_TRUE(live.ok());
  ASSERT_EQ(live->size(), 1u);
  EXPECT_EQ(live->front().qname, "app::service::handle");

  // A name that matches no node is an error with a fixed text, not an empty list.
  auto unknown = blast_radius_by_qname(merged_, "nope", "both", 4, std::nullopt, false);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "no node with qname/name `nope`");
}

TEST_F(AnswersRepoTest, TraceDocsSignalsAndCoverage) {
  // "main" alone would also name the module app::main, and the better connected of the two wins.
  auto hops = cross_stack_trace(merged_, "app::main::main", 6);
  ASSERT_TRUE(hops.ok()) << hops.error();
  // Initialised by position, so the values must follow the field order of TraceHop. orphan is
  // missing because the trace runs forward only, and the chain ends after two hops, well within
  // the limit of 6.
  const std::vector<TraceHop> expected = {
      {1, "CALLS", false, "app::main::main", "app::service::handle", "FUNCTION", "app/service.py", 0},
      {2, "CALLS", false, "app::service::handle", "app::service::helper", "FUNCTION", "app/service.py", 4}};
  EXPECT_EQ(*hops, expected) << to_json(*hops);
  read_back(to_json(*hops));

  // Without documentation in the build nothing governs a node: an empty list, not an error.
  auto docs = governing_docs(merged_, "helper");
  ASSERT_TRUE(docs.ok());
  EXPECT_EQ(to_json(*docs), "[]");

  const std::vector<LocatedNode> located =
      resolve_signal_located(merged_, "  File \"app/service.py\", line 6, in helper\n", "auto", std::nullopt);
  ASSERT_EQ(located.size(), 1u);
  EXPECT_EQ(located[0].qname, "app::service::helper");
  EXPECT_EQ(located[0].line, 4);
  EXPECT_GT(located[0].score, 0.0);
  read_back(to_json(located));

  const std::vector<CoverageNote> notes = coverage_report(merged_, coverage_language_of, coverage_caveats);
  std::vector<std::string> rows;
  for (const CoverageNote& note : notes) rows.push_back(note.language + " " + note.edge_category);
  // The two rows for every language come first, then those of Python, the only language with files
  // in this repository.
  EXPECT_EQ(rows, (std::vector<std::string>{"* CALLS", "* HTTP_CALLS", "python HTTP_CALLS", "python HANDLED_BY"}));
  // The three calls are main to handle, handle to helper and orphan to helper.
  EXPECT_EQ(notes[0].edges_found, 3u);
  read_back(to_json(notes));
}


// The sections of a documented repository that name a symbol, as sorted qnames.
class DocumentedRepoTest : public quarn_engine::testing::DocumentedRepo {
 protected:
  std::vector<std::string> governing(std::string_view name) const {
    auto rows = governing_docs(result_.graph, name);
    EXPECT_TRUE(rows.ok());
    std::vector<std::string> qnames;
    // The failure is already recorded above; returning here avoids reading rows out of an error
    // result.
    if (!rows) return qnames;
    for (const LocatedNode& row : *rows) {
      EXPECT_EQ(row.kind, "DOC_SECTION");
      qnames.push_back(row.qname);
    }
    std::sort(qnames.begin(), qnames.end());  // in edge order, which follows the sections' identities
    return qnames;
  }
};

TEST_F(DocumentedRepoTest, GoverningDocsAreTheSectionsThatNameASymbol) {
  // Expected names are in byte order, where capitals sort before small letters: ENG, README, then
  // guide.
  EXPECT_EQ(governing("UserService"), (std::vector<std::string>{"docs::ENG::runbook::runbook",
                                                                "docs::README::project", "docs::guide::config"}));
  EXPECT_EQ(governing("parse_config"), std::vector<std::string>{"docs::guide::config"});
  EXPECT_EQ(governing("create"), std::vector<std::string>{"docs::guide::guide"});

  auto rows = governing_docs(result_.graph, "app::service::parse_config");
  ASSERT_TRUE(rows.ok());
  // The row is searched for by name, since its place in the list depends on the sections'
  // identities.
  const auto config = std::find_if(rows->begin(), rows->end(),
                                   [](const LocatedNode& row) { return row.qname == "docs::guide::config"; });
  // Must be fatal, because the lines below dereference the iterator.
  ASSERT_NE(config, rows->end());
  EXPECT_EQ(config->name, "config");
  EXPECT_EQ(config->file, "docs/guide.md");
  EXPECT_EQ(config->line, 2);
}

// The links between two repositories, which the answers follow across the boundary.
using TwoRepositoriesTest = quarn_engine::testing::TwoRepositories;

// Builds both repositories into one graph, checks the edges that join them, then walks over the
// boundary in both directions.
TEST_F(TwoRepositoriesTest, ClientReachesServiceAcrossTheBoundary) {
  BuildResult built = generate_many({service_.str(), client_.str()});
  ASSERT_TRUE(built.ok()) << built.error();
  const MergedGraph& merged = built->graph;
  // The three escaped bytes are the UTF-8 form of a single ellipsis character. The closing brace
  // is not a hex digit, so it ends the last escape.
  const std::string endpoint = "endpoint:GET:/api/v1/users/${\xE2\x80\xA6}";
  // The client's endpoint pairs with the service's route although its path has the extra prefix
  // /api/v1 and another form of parameter.
  EXPECT_EQ(cross_edges_of(merged, category::HTTP_CALLS),
            (std::vector<std::string>{endpoint + " -> GET /users/{user_id}"}));
  EXPECT_EQ(cross_edges_of(merged, category::SHARES_SCHEMA),
            (std::vector<std::string>{"app::schemas::UserSchema -> client::schemas::UserSchema"}));

  auto hops = cross_stack_trace(merged, "show_profile", 6);
  ASSERT_TRUE(hops.ok()) << hops.error();
  std::vector<std::string> trace;
  for (const TraceHop& hop : *hops) {
    // Each hop is flattened to one line of text, with the word "cross" only where the hop changes
    // service, so a mismatch shows the whole route at once.
    trace.push_back(std::to_string(hop.depth) + " " + hop.mechanism + (hop.cross_service ? " cross " : " ") +
                    hop.from_qname + " -> " + hop.to_qname);
  }
  // Only the third hop crosses over; the two before it stay in the client and the two after it in
  // the service. All five fit the limit of 6.
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "1 CALLS client::api::show_profile -> client::api::fetch_user",
                       "2 CALLS client::api::fetch_user -> " + endpoint,
                       "3 HTTP_CALLS cross " + endpoint + " -> GET /users/{user_id}",
                       "4 HANDLED_BY GET /users/{user_id} -> app::routes::get_user",
                       "5 CALLS app::routes::get_user -> app::routes::load_user",
                   }));

  // A change to the service's helper reaches the client's caller.
  auto blast = blast_radius_by_qname(merged, "app::routes::load_user", "backward", 6, std::nullopt, false);
  ASSERT_TRUE(blast.ok()) << blast.error();
  // Tests membership only, leaving order, depth and score of the rows open.
  const auto reached = [&](const std::string& qname) {
    return std::any_of(blast->begin(), blast->end(), [&](const BlastAnswer& row) { return row.qname == qname; });
  };
  // Going backward from load_user, the path is get_user, the route, the endpoint, fetch_user and
  // show_profile: five edges, so a depth below 5 would miss this caller.
  EXPECT_TRUE(reached("client::api::show_profile"));
  EXPECT_TRUE(reached(endpoint));
}

}  // namespace
}  // namespace quarn_answers
