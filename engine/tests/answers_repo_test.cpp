// The located answers on the graph of a small repository built from disk, where names, kinds and
// POSITION cells are the ones the build itself writes.

#include <gtest/gtest.h>

#include "core/json.h"
#include "engine/answers.h"
#include "engine/answers_json.h"
#include "engine/build.h"
#include "engine/tests/temp_repo.h"

namespace quarn_engine {
namespace {

// GoogleTest constructs a new fixture for each test, so both tests below get their own directory
// and a freshly built graph, and neither can see changes the other makes.
class AnswersRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.write("app/main.py",
                "from app import service\n"
                "\n"
                "def main():\n"
                "    service.handle()\n");
    // The row numbers in the expectations come from this layout, counted from 0: handle is at row
    // 0, helper at row 4 and orphan at row 8. Adding or removing a line here shifts them. Nothing
    // calls orphan, which makes it the dead caller of helper.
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
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an empty
    // graph.
    ASSERT_TRUE(built.ok()) << built.error();
    merged_ = std::move(built->graph);
  }

  testing::TempDir repo_;
  MergedGraph merged_;
};

// Reads an answer back with the strict reader; fails the test when it is not JSON.
quarn_core::JsonValue read_back(const std::string& text) {
  auto value = quarn_core::parse_json(text);
  // ASSERT_TRUE would not compile in a function that returns a value, so a parse failure is
  // recorded here and an empty value goes back to the caller.
  EXPECT_TRUE(value.ok()) << text;
  return value ? *value : quarn_core::JsonValue{};
}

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
  // Depth counts calls back from helper: handle and orphan call it directly (1), while main
  // reaches it through handle (2). Lines are zero-based, so main, on the third line of its file,
  // has 2.
  const std::vector<Expected> expected = {{"app::service::handle", 1, true, "app/service.py", 0},
                                          {"app::service::orphan", 1, false, "app/service.py", 8},
                                          {"app::main::main", 2, true, "app/main.py", 2}};
  // The check must be fatal, because the loop indexes rows by the expected count.
  ASSERT_EQ(rows->size(), expected.size()) << to_json(*rows);
  const quarn_code_domain::NodeSet live_set = entrypoint_reachable(merged_);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const BlastAnswer& row = (*rows)[i];
    EXPECT_EQ(row.qname, expected[i].qname);
    EXPECT_EQ(row.kind, "FUNCTION");
    EXPECT_EQ(row.reason, "CALLS");
    EXPECT_EQ(row.depth, expected[i].depth);
    EXPECT_EQ(row.live, expected[i].live);
    // The flag is also compared with reachability computed separately on the same graph, so the
    // two cannot drift apart unnoticed.
    EXPECT_EQ(row.live, live_set.contains(NodeId{row.id}));
    EXPECT_EQ(row.file, expected[i].file);
    EXPECT_EQ(row.line, expected[i].line);
    // Scores may tie but must never rise from one row to the next.
    if (i > 0) {
      EXPECT_GE((*rows)[i - 1].score, row.score);
    }
  }
  const quarn_core::JsonValue json = read_back(to_json(*rows));
  ASSERT_EQ(json.array.size(), 3u);
  // Exact equality requires the score to survive the trip through JSON text without rounding.
  EXPECT_EQ(json.array[0].find("score")->number, rows->front().score);

  // Both handle and main are live, so a single row shows that the limit of 1 applies and keeps the
  // nearer caller.
  auto live = blast_radius_by_qname(merged_, "app::service::helper", "both", 4, 1, true);
  ASSERT_TRUE(live.ok());
  ASSERT_EQ(live->size(), 1u);
  EXPECT_EQ(live->front().qname, "app::service::handle");

  auto unknown = blast_radius_by_qname(merged_, "nope", "both", 4, std::nullopt, false);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "no node with qname/name `nope`");
}

TEST_F(AnswersRepoTest, TraceDocsSignalsAndCoverage) {
  // "main" alone would also name the module app::main, and the better connected of the two wins.
  auto hops = cross_stack_trace(merged_, "app::main::main", 6);
  ASSERT_TRUE(hops.ok()) << hops.error();
  // Each hop carries the position of its target, not its source: the second one gives row 4, where
  // helper starts. The trace ends after two hops, below the limit of 6, because helper calls
  // nothing.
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

  const std::vector<CoverageNote> notes = coverage_report(merged_);
  std::vector<std::string> rows;
  for (const CoverageNote& note : notes) rows.push_back(note.language + " " + note.edge_category);
  EXPECT_EQ(rows, (std::vector<std::string>{"* CALLS", "* HTTP_CALLS", "python HTTP_CALLS", "python HANDLED_BY"}));
  // The three calls are main to handle, handle to helper and orphan to helper.
  EXPECT_EQ(notes[0].edges_found, 3u);
  read_back(to_json(notes));
}

}  // namespace
}  // namespace quarn_engine
