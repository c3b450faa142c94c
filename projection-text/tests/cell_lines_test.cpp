/*
 * Pins the exact text of cell lines. The first test renders each sample cell twice through
 * rendered(), once as a preview and once in full; the second calls one_line_preview() directly, at
 * the limits of its cut.
 */
#include "projection-text/cell_lines.h"

#include <gtest/gtest.h>

#include "projection-text/tests/graph_fixture.h"

namespace quarn_projection_text {
namespace {

using namespace testing;

std::string rendered(const Cell& cell, bool full) {
  std::string out;
  render_cell(out, cell, full);
  return out;
}

TEST(CellLines, RendersEachKindOfCell) {
  // Takes raw JSON, so that a case can leave out fields or hold a number that does not read.
  auto pos = [](std::string json) { return Cell::json(cell_type::POSITION, std::move(json)); };
  struct Case {
    Cell cell;
    std::string preview;
    std::string full;
  };
  // A span that ends at or before its start prints one row, as 5-4 gives "5". The 7 after a blank,
  // and 4294967296, one more than 32 bits hold, both read as 0. Even a single line of text moves
  // below its label in the full form, while JSON positions and bytes look the same in both.
  const Case cases[] = {
      {position("a.py", 5, 9), ":position   a.py:5-9\n", ":position   a.py:5-9\n"},
      {position("a.py", 5, 5), ":position   a.py:5\n", ":position   a.py:5\n"},
      {position("a.py", 5, 4), ":position   a.py:5\n", ":position   a.py:5\n"},
      // Missing or unreadable parts read as an empty file and row 0.
      {pos("{\"start_line\":3,\"end_line\":1}"), ":position   :3\n", ":position   :3\n"},
      {pos("{\"file\":\"f\",\"start_line\": 7,\"end_line\":9}"), ":position   f:0-9\n", ":position   f:0-9\n"},
      {pos("{\"file\":\"f\",\"start_line\":4294967296,\"end_line\":2}"), ":position   f:0-2\n",
       ":position   f:0-2\n"},
      // A position held as plain text is shown like any text.
      {Cell::text(cell_type::POSITION, "main.tf:4-9"), ":position   main.tf:4-9\n", ":position\n  main.tf:4-9\n"},
      {Cell{cell_type::VECTOR, quarn_core::BytesPayload{std::vector<std::uint8_t>(12)}}, ":vector     <12 bytes>\n",
       ":vector     <12 bytes>\n"},
      {Cell::json(cell_type::IMPORTS, "[]"), ":cell       []\n", ":cell\n  []\n"},
      {Cell::text(99, "x"), ":cell       x\n", ":cell\n  x\n"},
      {Cell::text(cell_type::CONSTRAINT, "no nulls"), ":constraint no nulls\n", ":constraint\n  no nulls\n"},
      {code("a\nb\n"), ":code       a\u2026\n", ":code\n  a\n  b\n"},
      {code("a\r\n\r\n  b"), ":code       a\u2026\n", ":code\n  a\n  \n    b\n"},
      {doc(""), ":doc        \n", ":doc\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rendered(c.cell, false), c.preview);
    EXPECT_EQ(rendered(c.cell, true), c.full);
  }
}

TEST(CellLines, PreviewKeepsTheFirst120CharactersOfTheFirstLine) {
  // 121 characters of two bytes each: the limit counts characters, so 120 of them, or 240 bytes,
  // are kept.
  std::string accented;
  for (int i = 0; i < 121; ++i) accented += "\u00e9";
  // A final line break alone earns the "…", and a "\r" without "\n" does not end the line.
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"abc\n", "abc\u2026"},
      {"", ""},
      {"\n", "\u2026"},
      {"ab\r\ncd", "ab\u2026"},
      {"ab\rcd", "ab\rcd"},
      {std::string(120, 'x'), std::string(120, 'x')},
      {std::string(130, 'x'), std::string(120, 'x') + "\u2026"},
      {accented, accented.substr(0, 240) + "\u2026"},
  };
  for (const auto& [text, preview] : cases) EXPECT_EQ(one_line_preview(text), preview) << text;
}

}  // namespace
}  // namespace quarn_projection_text
