#include "parsers/code/java/parse_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "parsers/code/common/kit/testing.h"
#include "parsers/code/java/front_end.h"

namespace {

namespace cell_type = quarn_code_domain::cell_type;
namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::FileParse;
using quarn_core::NodeId;
using quarn_core::RepoId;
using quarn_kit::testing::Lines;
using namespace quarn_kit::testing;

constexpr RepoId kRepo{1};
constexpr std::string_view kModule = "shop::App";

FileParse parse(std::string_view source, std::string_view path = "shop/App.java") {
  auto result = quarn_parser_java::parse_file(source, path, kModule, kRepo);
  EXPECT_TRUE(result.ok());
  return result.ok() ? std::move(result).value() : FileParse{};
}

TEST(JavaSyntaxTest, EveryNameExistsInTheGrammar) {
  EXPECT_EQ(quarn_parser_java::Syntax::java().unknown, std::vector<std::string>{});
}

TEST(JavaSmoke, Parses) {
  const FileParse p = parse("@RestController class A { @GetMapping(\"/x\") void m() { a.b(); } }");
  for (auto& l : node_lines(p)) std::cout << l << "\n";
  for (auto& l : edge_lines(p)) std::cout << l << "\n";
  for (auto& l : call_lines(p)) std::cout << l << "\n";
}

}  // namespace
