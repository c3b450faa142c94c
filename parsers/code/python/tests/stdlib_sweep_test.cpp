// Parses every .py file of the system's Python standard library: no file may fail, crash or
// produce records that break the result's invariants.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "code-domain/node_kind.h"
#include "core/file_io.h"
#include "core/json.h"
#include "parsers/code/python/parse_file.h"

namespace {

namespace fs = std::filesystem;
namespace node_kind = quarn_code_domain::node_kind;

constexpr const char* kStdlib = "/usr/lib/python3.11";

std::vector<fs::path> python_files(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec) && it->path().extension() == ".py") {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every node has navigation, every edge starts at a node of the file, every JSON cell parses.
void check_invariants(const quarn_code_domain::FileParse& p, const std::string& where) {
  ASSERT_FALSE(p.nodes.empty()) << where;
  EXPECT_EQ(p.nav.kinds.at(p.nodes[0].id), node_kind::MODULE) << where;
  for (const auto& n : p.nodes) {
    ASSERT_TRUE(p.nav.qnames.contains(n.id)) << where;
    for (const auto& c : n.cells) {
      if (const auto* json = std::get_if<quarn_core::JsonPayload>(&c.payload)) {
        ASSERT_TRUE(quarn_core::parse_json(json->text).ok()) << where << ": " << json->text;
      }
    }
  }
  for (const auto& e : p.edges) EXPECT_TRUE(p.nav.qnames.contains(e.from)) << where;
}

TEST(PythonStdlibSweepTest, EveryFileParses) {
  if (!fs::is_directory(kStdlib)) GTEST_SKIP() << kStdlib << " is not installed";
  const std::vector<fs::path> files = python_files(kStdlib);
  ASSERT_GT(files.size(), 100u);
  std::size_t nodes = 0;
  for (const fs::path& file : files) {
    auto source = quarn_core::read_regular_file(file);
    if (!source.ok()) continue;  // unreadable here: not the front end's concern
    const std::string rel = fs::relative(file, kStdlib).string();
    auto result = quarn_parser_python::parse_file(*source, rel, rel, quarn_core::RepoId{1});
    ASSERT_TRUE(result.ok()) << rel << ": " << result.error().text();
    check_invariants(*result, rel);
    nodes += result->nodes.size();
  }
  EXPECT_GT(nodes, files.size() * 5);
}

}  // namespace
