#include "engine/cached_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "code-domain/cache_codec.h"
#include "code-domain/cell_type.h"
#include "parsers/code/common/doc-comments/doc_comments.h"

namespace quarn_engine {
namespace {

using quarn_code_domain::FileParse;
using quarn_core::Cell;
using quarn_core::Node;
namespace cell_type = quarn_code_domain::cell_type;

const std::string kPadding = "  # long enough for its cell to be worth sharing, more than sixty-four bytes";
const std::string kMethod = "def method(self):\n        return 1" + kPadding;
const std::string kDoc = "Alpha's documentation" + kPadding;
const std::string kClass = "class Alpha:\n    \"\"\"" + kDoc + "\"\"\"\n    " + kMethod + "\n";
const std::string kFile = "import os\n" + kClass;

Node node(std::uint64_t id, std::vector<Cell> cells) { return {{id}, {7}, quarn_core::Confidence::Strong, std::move(cells)}; }

Cell code(std::string text) { return Cell::text(cell_type::CODE, std::move(text)); }
Cell position(std::uint32_t row) { return Cell::json(cell_type::POSITION, quarn_doc::position_json_rows("a.py", row, row)); }

// The parse as the parse cache gives it back, its cells' texts given from `text`.
FileParse read_back(const FileParse& parse, const std::shared_ptr<const std::string>& text) {
  const std::vector<std::uint8_t> bytes = quarn_code_domain::cache_encode(parse);
  FileCellTexts texts(text);
  quarn_code_domain::CacheReader in(bytes, &texts);
  FileParse read;
  EXPECT_TRUE(in.read(read)) << in.error();
  EXPECT_TRUE(in.at_end());
  return read;
}

bool is_slice_of(const Cell& cell, const std::string& text) {
  const std::string_view part = cell.payload_text()->view();
  return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
}

// Each cell that holds a part of the file where its node's POSITION puts it becomes a slice of the
// file's text; every other cell stays as it was, and no cell's text changes.
TEST(CachedCellsTest, CellsFoundNearTheirNodesLineAreCutFromTheFile) {
  const auto text = std::make_shared<const std::string>(kFile);
  FileParse parse;
  parse.nodes = {
      node(1, {code(kClass), position(1), Cell::text(cell_type::DOC, kDoc)}),  // class and its docstring
      node(2, {code(kMethod), position(3)}),                                   // indented on its line
      node(3, {code(kFile)}),                                                  // no POSITION: from the start
      node(4, {code("not in the file" + kPadding), position(1)}),
      node(5, {code(kMethod), position(1)}),      // a row before its text, within a search's reach
      node(6, {code(kMethod), position(99)}),     // a row past the end
      node(7, {code("import os"), position(0)}),  // too short to be worth it
      node(8, {Cell::json(cell_type::CODE, kClass), position(1)}),  // JSON payloads are never source text
      node(9, {{cell_type::CODE, quarn_core::BytesPayload{{1, 2}}}, code(kMethod), position(3)}),  // after bytes
  };
  const FileParse before = parse;
  parse = read_back(parse, text);
  EXPECT_EQ(parse, before);
  const std::vector<std::pair<std::size_t, std::size_t>> sliced = {{0, 0}, {0, 2}, {1, 0}, {2, 0}, {4, 0}, {8, 1}};
  for (std::size_t n = 0; n < parse.nodes.size(); ++n) {
    for (std::size_t c = 0; c < parse.nodes[n].cells.size(); ++c) {
      const Cell& cell = parse.nodes[n].cells[c];
      if (cell.kind == cell_type::POSITION || cell.payload_text() == nullptr) continue;
      const bool expected = std::find(sliced.begin(), sliced.end(), std::pair{n, c}) != sliced.end();
      EXPECT_EQ(is_slice_of(cell, *text), expected) << "node " << n << " cell " << c;
    }
  }
}

// A text whose first byte is everywhere but which is nowhere is given up after a bounded number of
// tries, whatever the file's size; one a search's reach past its line is not looked for.
TEST(CachedCellsTest, SearchesAreBounded) {
  const auto text = std::make_shared<const std::string>(std::string(1 << 20, 'a') + "\n" + kMethod);
  FileParse parse;
  parse.nodes = {node(1, {code(std::string(1000, 'a') + "b"), position(0)}), node(2, {code(kMethod), position(0)}),
                 node(3, {code(kMethod), position(1)})};
  parse = read_back(parse, text);
  EXPECT_FALSE(is_slice_of(parse.nodes[0].cells[0], *text));
  EXPECT_FALSE(is_slice_of(parse.nodes[1].cells[0], *text));
  EXPECT_TRUE(is_slice_of(parse.nodes[2].cells[0], *text));
}

}  // namespace
}  // namespace quarn_engine
