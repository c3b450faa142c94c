#include "core/records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quarn_core {
namespace {

bool inside(const std::string& buffer, std::string_view part) {
  return part.data() >= buffer.data() && part.data() + part.size() <= buffer.data() + buffer.size();
}

TEST(CellTextTest, SliceReadsAsItsPartAndKeepsItsBufferAlive) {
  auto buffer = std::make_shared<const std::string>("class A:\n    def f(self): pass\n");
  const std::string_view whole = *buffer;
  const CellText method = CellText::slice(buffer, whole.substr(13, 17));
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

TEST(CellTextTest, PartOutsideTheBufferIsCopied) {
  const auto buffer = std::make_shared<const std::string>("abcdef");
  const std::string elsewhere = "xyz";
  const CellText text = CellText::slice(buffer, elsewhere);
  EXPECT_EQ(text, "xyz");
  EXPECT_NE(text.data(), elsewhere.data());
  const std::string_view whole = *buffer;
  EXPECT_EQ(CellText::slice(buffer, whole.substr(6)), "");
  EXPECT_EQ(CellText::slice(buffer, whole).data(), buffer->data());
}

}  // namespace
}  // namespace quarn_core
