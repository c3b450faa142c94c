// Parses every .py file of the system's Python standard library: no file may fail, crash or
// produce records that break the result's invariants.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bench/python_tree.h"
#include "code-domain/node_kind.h"
#include "core/json.h"
#include "parsers/code/python/parse_file.h"

namespace {

namespace fs = std::filesystem;
namespace node_kind = quarn_code_domain::node_kind;

constexpr const char* kStdlib = "/usr/lib/python3.11";

// Every node has navigation, every edge starts at a node of the file, every JSON cell parses.
void check_invariants(const quarn_code_domain::FileParse& p, const std::string& where) {
  ASSERT_FALSE(p.nodes.empty()) << where;
  EXPECT_EQ(p.nav.kind(p.nodes[0].id), node_kind::MODULE) << where;
  for (const auto& n : p.nodes) {
    ASSERT_NE(p.nav.qname(n.id), nullptr) << where;
    for (const auto& c : n.cells) {
      if (const auto* json = std::get_if<quarn_core::JsonPayload>(&c.payload)) {
        ASSERT_TRUE(quarn_core::parse_json(json->text).ok()) << where << ": " << json->text;
      }
    }
  }
  for (const auto& e : p.edges) EXPECT_NE(p.nav.qname(e.from), nullptr) << where;
}

TEST(PythonStdlibSweepTest, EveryFileParses) {
  if (!fs::is_directory(kStdlib)) GTEST_SKIP() << kStdlib << " is not installed";
  const auto files = quarn_bench::read_python_tree(kStdlib);
  ASSERT_GT(files.size(), 100u);
  std::size_t nodes = 0;
  for (const auto& file : files) {
    auto result = quarn_parser_python::parse_file(file.text, file.rel_path, file.rel_path, quarn_core::RepoId{1});
    ASSERT_TRUE(result.ok()) << file.rel_path << ": " << result.error().text();
    check_invariants(*result, file.rel_path);
    nodes += result->nodes.size();
  }
  EXPECT_GT(nodes, files.size() * 5);
}

}  // namespace
