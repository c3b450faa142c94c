/*
 * Checks the byte format of a cached FileParse from both sides: parses that are encoded and
 * decoded again, and bytes written by hand that the decoder must accept or refuse. The handwritten
 * inputs follow one layout: five record lists beginning with the nodes, then five navigation maps,
 * then the properties, each led by a 64-bit count. A change to that layout has to be repeated in
 * those inputs, or they fail for another reason than the one under test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "code-domain/cache_codec.h"
#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/library_names.h"
#include "code-domain/node_kind.h"

namespace quarn_code_domain {
namespace {

using Bytes = std::vector<std::uint8_t>;
using quarn_core::ByteWriter;

// Holds at least one of each shape the tests rely on: nodes with and without cells, imports with
// and without an alias, and five kinds of call target. Tests compare whole parses, so a shape
// added to the format is only covered once it is added here.
FileParse sample_parse() {
  FileParse parse;
  const NodeId module{0x1111}, cls{0x2222}, method{0x3333};
  const RepoId repo{42};
  Node module_node{module, repo, Confidence::Strong, {}};
  module_node.cells.push_back(Cell::text(cell_type::CODE, "import os\n"));
  module_node.cells.push_back(Cell::json(cell_type::POSITION, R"({"file":"m.py","start_line":0})"));
  // The 0 and 0xFF bytes show that a payload is neither ended by a zero nor checked as UTF-8; the
  // next cell covers a payload of no bytes.
  module_node.cells.push_back(Cell{cell_type::VECTOR, quarn_core::BytesPayload{{0, 0xFF, 7}}});
  module_node.cells.push_back(Cell{cell_type::VECTOR, quarn_core::BytesPayload{}});
  parse.nodes.push_back(module_node);
  parse.nodes.push_back(Node{cls, repo, Confidence::Medium, {Cell::text(cell_type::DOC, "ünïcode")}});
  parse.nodes.push_back(Node{method, repo, Confidence::Weak, {}});
  parse.edges.push_back(Edge{module, cls, edge_category::DEFINES, Confidence::Strong});
  parse.edges.push_back(Edge{cls, method, edge_category::CONTAINS, Confidence::Weak});
  parse.imports.push_back(ImportStmt{"m", ModuleImport{"os.path", std::nullopt}});
  parse.imports.push_back(ImportStmt{"m", ModuleImport{"numpy", "np"}});
  parse.imports.push_back(ImportStmt{"m", SymbolImport{"pkg", "thing", "t", 2}});
  parse.imports.push_back(ImportStmt{"m", SymbolImport{"", "x", std::nullopt, 0}});
  parse.calls.push_back(CallSite{method, Bare{"print"}});
  parse.calls.push_back(CallSite{method, SelfMethod{"helper"}});
  parse.calls.push_back(CallSite{method, SuperMethod{"__init__"}});
  parse.calls.push_back(CallSite{method, Attribute{"os.path", "join"}});
  parse.calls.push_back(CallSite{module, ComplexReceiver{"f()", "go"}});
  parse.unresolved.push_back(UnresolvedRef{cls, module, Bare{"Base"}, edge_category::INHERITS_FROM});
  parse.nav.record(module, "m", "m", node_kind::MODULE);
  parse.nav.record(cls, "C", "m::C", node_kind::CLASS, module);
  parse.nav.record(method, "f", "m::C::f", node_kind::METHOD, cls);
  parse.nav.record(method, "f", "m::C::f", node_kind::METHOD, cls);  // listed twice under cls
  parse.properties.insert(method);
  parse.properties.insert(cls);
  return parse;
}

// The text of a cell read back; equal data addresses are one shared buffer.
std::string_view text_at(const FileParse& parse, std::size_t node, std::size_t cell) {
  // at() throws on a wrong index, so a missing cell fails the test instead of reading out of
  // range.
  return *parse.nodes.at(node).cells.at(cell).payload_text();
}

TEST(CacheCodec, CellsOfOneFileShareTheirImportsTextWhenReadBack) {
  FileParse parse;
  for (std::uint64_t id = 1; id <= 3; ++id) parse.nodes.push_back(Node{NodeId{id}, RepoId{1}, Confidence::Strong, {}});
  // This cell pushes the imports cell of the second node to index 1, so sharing is also tested
  // between different cell positions.
  parse.nodes[1].cells.push_back(Cell::text(cell_type::CODE, "def f(): pass"));
  parse.imports.push_back(ImportStmt{"m", ModuleImport{"numpy_financial", std::nullopt}});
  attach_imports_cell(parse, LibraryRule::Python);
  // Added after attach_imports_cell, so this node keeps its own "[]" and shows that a differing
  // text is not merged with the shared one.
  parse.nodes.push_back(Node{NodeId{4}, RepoId{1}, Confidence::Strong, {Cell::json(cell_type::IMPORTS, "[]")}});

  auto decoded = cache_decode(cache_encode(parse));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(*decoded, parse);
  // Every node's cell shares a single buffer.
  EXPECT_EQ(text_at(*decoded, 0, 0), R"(["numpy_financial"])");
  EXPECT_EQ(text_at(*decoded, 1, 1), R"(["numpy_financial"])");
  // Comparing addresses is the point here: separate copies of the text would pass the comparisons
  // above.
  EXPECT_EQ(text_at(*decoded, 0, 0).data(), text_at(*decoded, 1, 1).data());
  EXPECT_EQ(text_at(*decoded, 2, 0).data(), text_at(*decoded, 1, 1).data());
  EXPECT_EQ(text_at(*decoded, 3, 0), "[]");
}

TEST(CacheCodec, RoundTripsEveryRecordShape) {
  const FileParse parse = sample_parse();
  const Bytes bytes = cache_encode(parse);
  auto decoded = cache_decode(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(*decoded, parse);
  // Encoding the decoded parse again must give the same bytes, which also catches a difference
  // that operator== might not see.
  EXPECT_EQ(cache_encode(*decoded), bytes);

  auto empty = cache_decode(cache_encode(FileParse{}));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, FileParse{});
}

TEST(CacheCodec, BytesDoNotDependOnMapInsertionOrder) {
  FileParse forward, backward;
  // The remainder i % 5 spreads the 200 ids over five parent values, 40 each, so lists of children
  // are long enough for their order to matter.
  for (std::uint64_t i = 1; i <= 200; ++i) {
    forward.nav.record(NodeId{i * 7919}, "n", "q" + std::to_string(i), 3, NodeId{i % 5});
    forward.properties.insert(NodeId{i * 31});
  }
  // The index is unsigned, so the loop has to stop at 1; a test for i >= 0 would never end.
  for (std::uint64_t i = 200; i >= 1; --i) {
    backward.nav.record(NodeId{i * 7919}, "n", "q" + std::to_string(i), 3, NodeId{i % 5});
    backward.properties.insert(NodeId{i * 31});
  }
  // Children lists keep their recording order, which differs here; make them equal first.
  for (const auto& [id, entry] : forward.nav) {
    if (const std::vector<NodeId>* children = entry.children()) backward.nav.entry(id).children_list() = *children;
  }
  EXPECT_EQ(cache_encode(forward), cache_encode(backward));
}

TEST(CacheCodec, FieldWidths) {
  ByteWriter edge;
  cache_write(edge, Edge{NodeId{1}, NodeId{2}, 3, Confidence::Weak});
  // Two 8-byte ids, a 4-byte category and a 4-byte confidence make 24, so the confidence starts at
  // byte 20, lowest byte first.
  EXPECT_EQ(edge.size(), 24u);
  EXPECT_EQ(edge.data()[20], 2);  // confidence as four bytes

  ByteWriter import;
  cache_write(import, ImportStmt{"", SymbolImport{"", "", std::nullopt, 9}});
  // from_module, tag, module, name, absent alias (one 0 byte), level
  const Bytes expected = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0};
  // Empty texts are just their 8-byte lengths, so the record takes 8 + 4 + 8 + 8 + 1 + 4 = 33
  // bytes, with the tag 1 at byte 8 and the level 9 at byte 29.
  EXPECT_EQ(import.data(), expected);
}

TEST(CacheCodec, EveryTruncationAndTrailingByteFails) {
  const Bytes bytes = cache_encode(sample_parse());
  // Each proper prefix is tried, the empty one included, so a cut inside any field or between two
  // lists must be noticed.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(cache_decode(std::span(bytes.data(), length)).ok()) << "length " << length;
  }
  Bytes longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(cache_decode(longer).ok());
}

// A FileParse with one node carrying one cell, whose bytes the cases below damage.
Bytes one_cell_parse(std::uint32_t confidence, std::uint32_t payload_tag, std::string_view text) {
  // confidence and payload_tag are plain numbers, so a caller can write values that the real types
  // do not have.
  ByteWriter out;
  out.u64(1);  // nodes
  out.u64(5);
  out.u64(7);
  out.u32(confidence);
  out.u64(1);  // cells
  out.u32(cell_type::CODE);
  out.u32(payload_tag);
  cache_write_text(out, text);
  for (int list = 0; list < 4 + 5 + 1; ++list) out.u64(0);  // the other lists, nav maps, properties
  return out.take();
}

TEST(CacheCodec, HostileInputFailsAsAWhole) {
  // The undamaged form must decode first; otherwise the cases below could fail because of the
  // builder and prove nothing.
  ASSERT_TRUE(cache_decode(one_cell_parse(2, 1, "{}")).ok());

  ByteWriter huge_count;
  // Only nine bytes follow this count, so it must be refused by comparing it with the input left,
  // not by trying to allocate for it.
  huge_count.u64(std::uint64_t{1} << 60);
  huge_count.u64(0);
  huge_count.u8(0);
  ByteWriter huge_text;
  huge_text.u64(1);
  huge_text.u64(5);
  huge_text.u64(7);
  huge_text.u32(0);
  huge_text.u64(1);
  huge_text.u32(1);
  huge_text.u32(0);
  // The largest 64-bit value: a bounds check that added it to the read position would wrap around
  // and pass.
  huge_text.u64(~std::uint64_t{0});  // text length
  ByteWriter bad_optional;
  bad_optional.u64(0);
  bad_optional.u64(0);
  bad_optional.u64(1);  // imports
  cache_write_text(bad_optional, "m");
  bad_optional.u32(0);
  cache_write_text(bad_optional, "os");
  // The byte before an alias is 0 for absent or 1 for present, so 2 is neither. The lists after it
  // are well formed, which leaves this byte as the only fault.
  bad_optional.u8(2);
  for (int list = 0; list < 2 + 5 + 1; ++list) bad_optional.u64(0);

  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  // The expected message ties each failure to its own cause, so an input refused for some other
  // reason does not count. In the UTF-8 case, 0xC0 can never occur in valid text.
  const Case cases[] = {
      {"count of 2^60 nodes", huge_count.take(), "exceeds the bytes left"},
      {"text longer than the input", huge_text.take(), "exceeds the bytes left"},
      {"confidence 3", one_cell_parse(3, 0, "x"), "variant index 3"},
      {"payload tag 3", one_cell_parse(0, 3, "x"), "variant index 3"},
      {"invalid UTF-8", one_cell_parse(0, 0, "a\xC0\xAF"), "not valid UTF-8"},
      {"optional tag 2", bad_optional.take(), "optional tag 2"},
  };
  for (const Case& c : cases) {
    auto decoded = cache_decode(c.bytes);
    // An input that is wrongly accepted ends the test here, because there would be no error to
    // read; a wrong message lets the other cases go on.
    ASSERT_FALSE(decoded.ok()) << c.name;
    EXPECT_NE(decoded.error().find(c.message), std::string::npos) << c.name << ": " << decoded.error();
  }
}

TEST(CacheCodec, LaterDuplicateMapKeyWins) {
  ByteWriter out;
  for (int list = 0; list < 5; ++list) out.u64(0);
  // The count is 2 but both entries carry id 9, so the decoded map must end with one entry that
  // holds the second text.
  out.u64(2);  // names: id 9 twice
  out.u64(9);
  cache_write_text(out, "first");
  out.u64(9);
  cache_write_text(out, "second");
  for (int map = 0; map < 4 + 1; ++map) out.u64(0);
  auto decoded = cache_decode(out.data());
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->nav.size(), 1u);
  // Checked with ASSERT because the next line dereferences the pointer.
  ASSERT_NE(decoded->nav.name(NodeId{9}), nullptr);
  EXPECT_EQ(*decoded->nav.name(NodeId{9}), "second");
}

}  // namespace
}  // namespace quarn_code_domain
