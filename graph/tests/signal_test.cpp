/*
 * Checks how resolve_signal turns pasted text (stack traces, test ids, diffs) into graph nodes. A
 * fixture builds one merged graph whose nodes mostly carry a file path and a line range, and a
 * table pairs each text and signal kind with the ids expected back. Each row runs against that
 * same graph, so a node added to the fixture can change the answer of rows far from it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "graph/tests/query_fixture.h"

namespace quarn_graph {
namespace {

using query_testing::GraphFixture;
namespace kind = query_testing::kind;

struct SignalFixture : GraphFixture {
  SignalFixture() {
    module = at(node("app::util", kind::MODULE), "src/app/util.py", 0, 40);
    helper = at(node("app::util::helper"), "src/app/util.py", 5, 20);
    run = at(node("app::util::K::run", kind::METHOD), "src/app/util.py", 8, 12);
    login = at(node("tests::test_api::TestLogin", kind::CLASS), "tests/test_api.py", 2, 20);
    test_ok = at(node("tests::test_api::TestLogin::test_ok", kind::METHOD), "tests/test_api.py", 3, 6);
    // This node and the next get no path or range, so only a test id's name can reach them,
    // whatever file the id gives.
    solo = node("test_solo");
    renamed = node("pkg::Renamed");
    // The recorded name differs from the last segment of the qname, so the row for renamed_test
    // passes only if the recorded name is matched.
    merged.graphs[0].nav.record(renamed, "renamed_test", "pkg::Renamed", kind::FUNCTION);
    java_bar = at(node("pkg.Foo.bar", kind::METHOD), "src/main/java/pkg/Foo.java", 40, 45);
    js_handler = at(node("web::app::handler"), "web/app.js", 0, 20);
    go_main = at(node("cmd::main::main"), "cmd/main.go", 3, 10);
    colons = node("x:::c");
    alpha = at(node("a::routers::Alpha"), "a/routers.go", 2, 9);
    beta = at(node("b::routers::Beta"), "b/routers.go", 2, 9);
    // Both TestGet nodes end in the same segment; the file part of the test id has to choose
    // between them.
    cache_get = at(node("cache::cache_test::TestGet"), "grpc/cache/cache_test.go", 30, 40);
    tree_get = at(node("tree::tree_test::TestGet"), "grpc/tree/tree_test.go", 20, 30);
  }
  NodeId module, helper, run, login, test_ok, solo, renamed, java_bar, js_handler, go_main, colons, alpha, beta,
      cache_get, tree_get;
};

TEST(ResolveSignalTest, Table) {
  SignalFixture f;
  std::vector<NodeId> util_nodes = {f.module, f.helper, f.run};
  // Results are compared as vectors, so order counts. Rows that expect all of a file's nodes want
  // them in ascending id order, which the order of creation need not give.
  std::sort(util_nodes.begin(), util_nodes.end());
  const std::vector<NodeId> alpha_beta = {std::min(f.alpha, f.beta), std::max(f.alpha, f.beta)};
  // The expected ids stand in the order the text first mentions them, each once: frames in helper,
  // run and helper again give helper, run. An empty list means that nothing resolves, as for a
  // path no node has or the kind "Diff" with a capital.
  struct Row {
    std::string_view text;
    std::string_view kind;
    std::vector<NodeId> expected;
  } rows[] = {
      // Stack traces.
      {"Traceback (most recent call last):\n"
       "  File \"/home/u/src/app/util.py\", line 15, in helper\n"
       "  File \"/home/u/src/app/util.py\", line 10, in run\r\n"
       "  File \"util.py\", line 16, in helper\n"
       "ValueError: bad\n",
       "auto", {f.helper, f.run}},
      {"  File \"util.py\", line x, from util.py:9", "stacktrace", {f.run}},  // no number: token scan
      {"Exception in thread \"main\" java.lang.IllegalStateException\n\tat pkg.Foo.bar(Foo.java:42)\n", "auto",
       {f.java_bar}},
      {"Error: boom\n    at handler (/srv/web/app.js:5:13)\n    at x (node:internal/timers:1:1)", "auto",
       {f.js_handler}},
      {"goroutine 1 [running]:\nmain.main()\n\t/src/cmd/main.go:7 +0x1d\n", "auto", {f.go_main}},
      {"src/app/util.py:45:1: error\nC:\\src\\util.py:10 oops\nutil.:10", "stacktrace", {}},
      // Same-named files: the one whose path the frame ends with; any of them for a bare name.
      {"goroutine 1 [running]:\nb.Beta()\n\t/go/src/app/b/routers.go:7 +0x1d\n", "auto", {f.beta}},
      {"routers.go:7", "stacktrace", {f.alpha}},
      // Test ids.
      {"  tests/test_api.py::TestLogin::test_ok  ", "auto", {f.test_ok}},
      {"b/routers_test.go::Beta", "auto", {f.beta}},  // a Go file's ".go:" is no frame here
      // Two files declare a TestGet: the one the id names; either for a file that declares none.
      {"grpc/cache/cache_test.go::TestGet tree/tree_test.go::TestGet", "test", {f.cache_get, f.tree_get}},
      {"tree/tree_test.go::TestGet cache/cache_test.go::TestGet", "test", {f.tree_get, f.cache_get}},
      {"other_test.go::TestGet", "test", {std::min(f.cache_get, f.tree_get)}},
      {"tests/test_api.py::TestLogin::test_ok\ntests/test_api.py::TestLogin", "auto", {}},
      {"tests/test_api.py::TestLogin tests/x.py::TestLogin::test_ok tests/test_api.py::TestLogin", "test",
       {f.login, f.test_ok}},
      {"t.py::test_solo", "test", {f.solo}},
      {"t.py::renamed_test", "test", {f.renamed}},
      {"a.py::b.c:: plain", "test", {}},
      {"a.py:::c", "test", {f.colons}},  // the kept segment is ":c"
      // Diffs.
      {"--- a/src/app/util.py\n+++ b/src/app/util.py\n@@ -10,4 +12,5 @@ def helper():\n-gone\n ctx\n+added\n", "auto",
       {f.run}},
      {"+++ b/src/app/util.py\t2024-01-01\n@@ -1,3 +20,3 @@\n ctx\n\\ No newline at end of file\n+added\n", "diff",
       {f.helper}},
      {"+++ b/src/app/util.py\n@@ -1,3 +8,3 @@\n\n+added\n", "diff", {f.run}},  // an empty line is context
      {"--- a/src/app/util.py\n+++ b/src/app/util.py\n@@ -3,2 +3,0 @@\n-x = 1\n-y = 2\n", "diff", util_nodes},
      {"--- a/src/app/util.py\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-a\n+b\n", "diff", util_nodes},
      {"+++ b/other.py\n@@ -1 +1 @@\n+x\n", "diff", {}},
      {"--- a/b/routers.go\n+++ b/b/routers.go\n@@ -4,2 +4,3 @@\n ctx\n+added\n", "diff", {f.beta}},
      {"--- a/b/routers.go\n+++ b/b/routers.go\n@@ -4,2 +4,1 @@\n-gone\n", "diff", {f.beta}},
      {"routers.go\n", "diff", alpha_beta},
      {"--- a/src/app/util.py\n+++ b/src/app/util.py\n", "Diff", {}},
      {"", "auto", {}},
  };
  for (const Row& row : rows) {
    // The kind and text are printed because the loop gives no other hint of which row failed;
    // EXPECT lets the remaining rows run.
    EXPECT_EQ(f.merged.resolve_signal(row.text, row.kind), row.expected) << row.kind << ": " << row.text;
  }
}

}  // namespace
}  // namespace quarn_graph
