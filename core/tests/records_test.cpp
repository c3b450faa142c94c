#include "core/records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace quarn_core {
namespace {

bool inside(const std::string& buffer, std::string_view part) {
  return part.data() >= buffer.data() && part.data() + part.size() <= buffer.data() + buffer.size();
}

TEST(CellTextTest, SliceReadsAsItsPartAndKeepsItsBufferAlive) {
  auto buffer = std::make_shared<const std::string>("class A:\n    def f(self): pass\n");
  const std::string_view whole = *buffer;
  const CellText method = CellText::of_buffer(buffer).slice(whole.substr(13, 17));
  const CellText copy = method;  // NOLINT(performance-unnecessary-copy-initialization): copies share
  EXPECT_EQ(method, "def f(self): pass");
  EXPECT_EQ(method, CellText(std::string("def f(self): pass")));
  EXPECT_NE(method, CellText(std::string("def f(self): pas")));
  EXPECT_EQ(copy.data(), method.data());
  EXPECT_TRUE(inside(*buffer, method));

  const std::string* held = buffer.get();
  buffer.reset();  // the cells are now the only owners
  EXPECT_EQ(method.data(), held->data() + 13);
  EXPECT_EQ(copy, "def f(self): pass");
}

TEST(CellTextTest, ShortPartsAndPartsFromElsewhereAreCopied) {
  const auto buffer = std::make_shared<const std::string>("0123456789abcdefghijklmnopqrstuvwxyz");
  const std::string_view whole = *buffer;
  const CellText all = CellText::of_buffer(buffer);
  EXPECT_EQ(all.data(), buffer->data());
  const std::string elsewhere = "a text that lies in no part of the buffer";
  const CellText copied = all.slice(elsewhere);
  EXPECT_EQ(copied, elsewhere);
  EXPECT_NE(copied.data(), elsewhere.data());
  const CellText short_part = all.slice(whole.substr(2, CellText::kHeldInline));
  EXPECT_EQ(short_part, "23456789abcdefgh");
  EXPECT_FALSE(inside(*buffer, short_part));
  EXPECT_TRUE(inside(*buffer, all.slice(whole.substr(2, CellText::kHeldInline + 1))));
  EXPECT_EQ(all.slice(whole.substr(whole.size())), "");
  EXPECT_EQ(CellText().slice(whole), whole);  // a text with no buffer behind it copies
}

// Every way a text changes hands keeps its bytes: lengths on both sides of what the value holds
// itself, copies and moves into empty and full texts, and a text assigned to itself.
TEST(CellTextTest, CopiesAndMovesKeepTheText) {
  EXPECT_EQ(CellText(std::string_view()), "");  // a view with no bytes behind it
  for (const std::string& text : {std::string(), std::string("x"), std::string(16, 'a'), std::string(17, 'b'),
                                  std::string(1000, 'c')}) {
    SCOPED_TRACE(text.size());
    CellText original(text);
    EXPECT_EQ(original, text);
    CellText copy(original);
    CellText assigned("something long enough to be held apart");
    assigned = copy;
    EXPECT_EQ(assigned, text);
    CellText moved(std::move(copy));
    EXPECT_EQ(moved, text);
    EXPECT_EQ(copy, "");  // NOLINT(bugprone-use-after-move): a moved-from text is empty
    CellText& alias = moved;
    moved = alias;
    EXPECT_EQ(moved, text);
    assigned = std::move(moved);
    EXPECT_EQ(assigned, text);
    EXPECT_EQ(original, text);
  }
}

TEST(CellTextTest, SharerSharesEqualTextsOfOneCellType) {
  CellTextSharer sharer;
  const std::string imports = R"(["os","sys","collections.abc"])";
  const CellText first = sharer.share(7, imports);
  const CellText second = sharer.share(7, imports);
  EXPECT_EQ(first, imports);
  EXPECT_EQ(first.data(), second.data());
  EXPECT_NE(sharer.share(8, imports).data(), first.data());  // another type keeps its own
}

TEST(CellTest, KindSitsInThePayloadsPadding) { EXPECT_EQ(sizeof(Cell), 32U); }

}  // namespace
}  // namespace quarn_core
