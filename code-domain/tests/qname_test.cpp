#include "code-domain/qname.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quarn_code_domain {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(Qname, SplitLastAndJoinAgree) {
  struct Case {
    std::string_view qname;
    Pieces segments;
  };
  const Case cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"pkg::mod::C", {"pkg", "mod", "C"}},
      {"a::::b", {"a", "", "b"}},
      {"a::", {"a", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qname);
    EXPECT_EQ(split_qname(c.qname), c.segments);
    EXPECT_EQ(last_qname_segment(c.qname), c.segments.back());
    EXPECT_EQ(join_qname(c.segments), c.qname);
  }
  // Splitting cuts at the first of three colons, the last segment starts after the last two.
  EXPECT_EQ(split_qname("a:::b"), (Pieces{"a", ":b"}));
  EXPECT_EQ(last_qname_segment("a:::b"), "b");
  EXPECT_EQ(join_qname("pkg::mod", "C"), "pkg::mod::C");
  EXPECT_EQ(module_path_to_qname("a.b.c", '.'), "a::b::c");
}

}  // namespace
}  // namespace quarn_code_domain
