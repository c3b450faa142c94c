/*
 * Checks that a CompactString behaves as the text it was made from, whatever its length or
 * content. One set of sample texts runs through construction, copying, moving and hashing, so a
 * length added there is tried in each. The copy and move test carries one text through a chain of
 * objects, where each step uses what the step before left.
 */
#include "core/compact_string.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quarn_core {
namespace {

using namespace std::string_literals;

// Either side of the inline capacity, embedded zero bytes, and a long heap text.
std::vector<std::string> sample_texts() {
  // The s suffix keeps what follows a zero byte: "nul\0inside"s has 10 characters, where a plain
  // char pointer would stop at 3.
  return {"", "a", "fourteen bytes", "fifteen  bytes!", "sixteen   bytes!", "nul\0inside"s,
          "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s, std::string(100'000, 'x')};
}

TEST(CompactStringTest, HoldsEveryTextExactly) {
  for (const std::string& text : sample_texts()) {
    SCOPED_TRACE(text.size());
    const CompactString held(text);
    EXPECT_EQ(held.view(), text);
    EXPECT_EQ(held.size(), text.size());
    EXPECT_EQ(held.empty(), text.empty());
    EXPECT_EQ(held.str(), text);
    EXPECT_EQ(std::hash<CompactString>{}(held), std::hash<std::string_view>{}(text));
  }
  // The empty view of no text at all, as a front end gets for a missing node.
  EXPECT_EQ(CompactString(std::string_view{}).view(), "");
}

TEST(CompactStringTest, CopiesAndMovesOwnTheirText) {
  for (const std::string& text : sample_texts()) {
    SCOPED_TRACE(text.size());
    CompactString original(text);
    CompactString copy = original;
    // Texts of 16 bytes or more must have separate buffers in the original and the copy.
    if (text.size() > 15) {
      EXPECT_NE(copy.data(), original.data());
    }
    // Overwriting the source shows that the copy does not depend on it.
    original = CompactString("replaced");
    EXPECT_EQ(copy, text);

    CompactString moved = std::move(copy);
    EXPECT_EQ(moved, text);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from string is empty

    CompactString assigned("something else, long enough for the heap");
    assigned = std::move(moved);
    EXPECT_EQ(assigned, text);
    const CompactString& same = assigned;
    assigned = same;  // self-assignment keeps the text
    EXPECT_EQ(assigned, text);
    assigned = std::string_view("short");
    EXPECT_EQ(assigned, "short");
  }
}

TEST(CompactStringTest, ComparesAndHashesAsItsText) {
  EXPECT_LT(CompactString("abc"), CompactString("abd"));
  EXPECT_LT(CompactString("ab"), CompactString("abc"));
  // The first differing byte decides, not the length: twenty letters still sort before one.
  EXPECT_LT(CompactString(std::string(20, 'a')), CompactString("b"));
  EXPECT_EQ(CompactString("x") + ".y", "x.y");
  EXPECT_EQ("x." + CompactString("y"), "x.y");

  std::unordered_set<CompactString> set;
  for (const std::string& text : sample_texts()) set.insert(CompactString(text));
  // The samples are built afresh here, so a lookup succeeds only by content, never by address.
  for (const std::string& text : sample_texts()) EXPECT_TRUE(set.contains(CompactString(text)));
  EXPECT_EQ(set.size(), sample_texts().size());
}

}  // namespace
}  // namespace quarn_core
