// Parses every TypeScript and JavaScript file of the npm packages installed beside the grammars
// (grammar definitions, bindings, a package manager's large bundle): no file may fail, crash or
// give records that break the result's invariants.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/file_io.h"
#include "parsers/code/common/kit/testing.h"
#include "parsers/code/typescript/parse_file.h"

namespace {

namespace fs = std::filesystem;

TEST(TypeScriptPackageSweepTest, EveryFileParses) {
  const char* source_dir = std::getenv("QUARN_SOURCE_DIR");
  const fs::path packages = fs::path(source_dir != nullptr ? source_dir : ".") / "third_party/grammars/node_modules";
  if (!fs::is_directory(packages)) GTEST_SKIP() << packages << " is not installed";
  std::size_t files = 0;
  std::size_t nodes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(packages)) {
    const std::string extension = entry.path().extension().string();
    const bool tsx = extension == ".tsx" || extension == ".jsx";
    if (!entry.is_regular_file() || !(tsx || extension == ".ts" || extension == ".js")) continue;
    auto text = quarn_core::read_regular_file(entry.path());
    ASSERT_TRUE(text.ok()) << entry.path();
    const std::string rel_path = fs::relative(entry.path(), packages).generic_string();
    auto result = quarn_parser_typescript::parse_file(
        {*text, rel_path, rel_path, "", quarn_core::RepoId{1}, tsx ? quarn_ts::Grammar::Tsx : quarn_ts::Grammar::TypeScript});
    ASSERT_TRUE(result.ok()) << rel_path << ": " << result.error().text();
    EXPECT_EQ(quarn_kit::testing::invariant_breaks(*result), quarn_kit::testing::Lines{}) << rel_path;
    ++files;
    nodes += result->nodes.size();
  }
  EXPECT_GT(files, 50u);
  EXPECT_GT(nodes, files * 3);
}

}  // namespace
