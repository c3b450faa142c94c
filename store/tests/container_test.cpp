#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "core/byte_buffer.h"
#include "core/memory.h"
#include "store/container.h"
#include "store/gmap_store.h"
#include "store/stored_form.h"
#include "store/tests/sample_graph.h"

namespace quarn_store {
namespace {

using Bytes = std::vector<std::uint8_t>;
using quarn_core::ByteWriter;
using quarn_core::Confidence;

Bytes encode(const Container& container, std::uint64_t narrow_reach = kPointerReach) {
  auto bytes = encode_container(container, narrow_reach);
  EXPECT_TRUE(bytes.ok());
  return bytes.ok() ? *bytes : Bytes{};
}

// In the wide form: a reach of 0 leaves no pointer narrow room.
Bytes encode_wide(const Container& container) { return encode(container, 0); }

bool is_archive_error(std::span<const std::uint8_t> bytes) {
  auto decoded = decode_container(bytes);
  return !decoded.ok() && decoded.error().is<store_error::Archive>();
}

// The root object as the writer lays it out: magic, version 1, "code", then (offset, count) list
// fields around the repo id.
void append_root(ByteWriter& out, std::uint64_t repo,
                 const std::vector<std::pair<std::int32_t, std::uint32_t>>& lists) {
  out.u32(0x50414D47);
  out.u32(1);
  out.bytes(std::string_view("code\xFF\xFF\xFF\xFF"));
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (i == 3) out.u64(repo);
    out.u32(static_cast<std::uint32_t>(lists[i].first));
    out.u32(lists[i].second);
  }
}

// Where the wide root's list fields start: three registries, the repo id, then the thirteen graph
// lists, each a 12-byte (count, 64-bit pointer) field.
std::vector<std::size_t> wide_root_list_fields() {
  std::vector<std::size_t> fields{16, 28, 40};
  for (std::size_t i = 0; i < 13; ++i) fields.push_back(64 + 12 * i);
  return fields;
}

// The wide root at the end of `out`: magic, version 2, "code", then the list fields, each given as
// (target position, count), around the repo id.
void append_wide_root(ByteWriter& out, std::uint64_t repo,
                      const std::vector<std::pair<std::size_t, std::uint32_t>>& lists) {
  const std::size_t root = out.data().size();
  const std::vector<std::size_t> fields = wide_root_list_fields();
  std::vector<std::uint8_t> bytes(kWideRootSize, 0);
  const auto put = [&bytes](std::size_t at, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(0, 0x50414D47, 4);
  put(4, 2, 4);
  std::memcpy(&bytes[8], "code\xFF\xFF\xFF\xFF", 8);
  put(56, repo, 8);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    put(fields[i], lists[i].second, 4);
    put(fields[i] + 4, static_cast<std::uint64_t>(static_cast<std::int64_t>(lists[i].first) -
                                                  static_cast<std::int64_t>(root + fields[i])),
        8);
  }
  out.bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

const Edge kCrossEdge{NodeId{0x1122334455667788}, NodeId{9}, 10, Confidence::Medium};

void append_cross_edge(ByteWriter& out) {
  out.u64(kCrossEdge.from.value);
  out.u64(kCrossEdge.to.value);
  out.u32(10);
  out.u8(1);
  out.bytes(std::string_view("\0\0\0", 3));
}

// The documented cross shard with one edge, byte by byte.
Bytes documented_cross_shard() {
  ByteWriter bytes;
  append_cross_edge(bytes);
  append_root(bytes, RepoId::from_canonical("cross_stack").value,
              {{-40, 0}, {-48, 0}, {-56, 0}, {-72, 0}, {-80, 1}, {-64, 0}, {-72, 0}, {-80, 0}, {-88, 0},
               {-96, 0}, {-104, 0}, {-112, 0}, {-120, 0}, {-128, 0}, {-136, 0}, {-144, 0}});
  return bytes.data();
}

TEST(ShardFormat, CrossShardWithOneEdgeMatchesTheDocumentedBytes) {
  const Bytes bytes = encode(Container::for_cross_edges(std::vector<Edge>{kCrossEdge}));
  ASSERT_EQ(bytes.size(), 176u);
  EXPECT_EQ(bytes, documented_cross_shard());
}

Container one_node_container() {
  Container container;
  container.repo_id = RepoId{7};
  container.nodes.push_back({NodeId{5}, RepoId{7}, Confidence::Strong, {Cell::text(1, "abcdefgh")}});
  container.code_nav.names = {{NodeId{5}, "app"}};
  container.code_nav.qnames = {{NodeId{5}, "app"}};
  container.code_nav.kinds = {{NodeId{5}, 1}};
  container.symbol_table.modules = {{"app", NodeId{5}}};
  return container;
}

// The records of one_node_container() before its root, the node's cell list in `cells`.
void append_one_node_records(ByteWriter& expected, const std::function<void(ByteWriter&)>& cells) {
  expected.u32(1);  // the cell
  expected.u32(0);
  expected.bytes(std::string_view("abcdefgh"));
  expected.u64(5);  // the node
  expected.u64(7);
  expected.u32(0);
  cells(expected);
  for (int i = 0; i < 2; ++i) {  // names, qnames
    expected.u64(5);
    expected.bytes(std::string_view("app\xFF\xFF\xFF\xFF\xFF"));
  }
  expected.u64(5);  // kinds
  expected.u32(1);
  expected.u32(0);
  expected.bytes(std::string_view("app\xFF\xFF\xFF\xFF\xFF"));  // modules
  expected.u64(5);
}

// The documented shard of one_node_container(), byte by byte.
Bytes documented_one_node_shard() {
  ByteWriter bytes;
  append_one_node_records(bytes, [](ByteWriter& out) {
    out.u32(static_cast<std::uint32_t>(-36));  // its cells: the pointer, the count, four zero bytes
    out.u32(1);
    out.u32(0);
  });
  append_root(bytes, 7,
              {{-128, 0}, {-136, 0}, {-144, 0}, {-144, 1}, {-120, 0}, {-128, 1}, {-120, 1}, {-112, 1}, {-104, 0},
               {-112, 0}, {-120, 1}, {-112, 0}, {-120, 0}, {-128, 0}, {-136, 0}, {-144, 0}});
  return bytes.data();
}

TEST(ShardFormat, OneNodeGraphMatchesTheDocumentedBytes) {
  const Bytes bytes = encode(one_node_container());
  ASSERT_EQ(bytes.size(), 264u);
  EXPECT_EQ(bytes, documented_one_node_shard());
}

// A gmap directory that another writer made in the documented layout, shards and manifest, loads.
TEST(ShardFormat, ADirectoryOfDocumentedShardsLoads) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quarn-documented-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto put = [&dir](const char* name, std::span<const std::uint8_t> bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return hex_xxhash64(bytes);
  };
  const std::string graph_hash = put("repo-7.gmap", documented_one_node_shard());
  const std::string cross_hash = put("cross_stack.gmap", documented_cross_shard());
  const std::string manifest = "{\n  \"schema_version\": 1,\n  \"engine_version\": \"0.4.18\",\n  \"shards\": [\n    {\n"
                               "      \"name\": \"repo-7\",\n      \"path\": \"repo-7.gmap\",\n      \"content_hash\": \"" +
                               graph_hash +
                               "\"\n    }\n  ],\n  \"cross\": {\n    \"name\": \"cross_stack\",\n    \"path\": "
                               "\"cross_stack.gmap\",\n    \"content_hash\": \"" +
                               cross_hash + "\"\n  }\n}";
  put("manifest.json", std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()));

  auto loaded = read_merged_sharded(dir);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  ASSERT_EQ(loaded->graphs.size(), 1u);
  EXPECT_EQ(loaded->graphs[0], Container(one_node_container()).to_quarn());
  EXPECT_EQ(loaded->cross_edges, std::vector<Edge>{kCrossEdge});
}

TEST(ShardFormat, EmptyContainerIsJustTheRoot) {
  const Bytes bytes = encode(Container{});
  ASSERT_EQ(bytes.size(), 152u);
  for (std::size_t field = 16; field < 152; field += 8) {
    if (field == 40) continue;  // repo id
    std::int32_t offset;
    std::memcpy(&offset, bytes.data() + field, 4);
    EXPECT_EQ(offset, -static_cast<std::int32_t>(field));
  }
}

// The wide form is that of the shards of format version 2 already stored: the same records, a node's
// cells and the root's lists as (count, 64-bit pointer), the root 224 bytes.
TEST(ShardFormat, WideFormKeepsTheLayoutOfVersion2) {
  ByteWriter cross;
  append_cross_edge(cross);
  // The registries, nodes and the edge list point at 0; every list after the edges at 24.
  append_wide_root(cross, RepoId::from_canonical("cross_stack").value,
                   {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}, {24, 0}, {24, 0}, {24, 0}, {24, 0}, {24, 0}, {24, 0},
                    {24, 0}, {24, 0}, {24, 0}, {24, 0}, {24, 0}});
  EXPECT_EQ(encode_wide(Container::for_cross_edges(std::vector<Edge>{kCrossEdge})), cross.data());

  ByteWriter one_node;
  append_one_node_records(one_node, [](ByteWriter& out) {
    out.u32(1);  // its cells: the count, then the 64-bit pointer
    out.u64(static_cast<std::uint64_t>(-36));
  });
  append_wide_root(one_node, 7,
                   {{0, 0}, {0, 0}, {0, 0}, {16, 1}, {48, 0}, {48, 1}, {64, 1}, {80, 1}, {96, 0}, {96, 0}, {96, 1},
                    {112, 0}, {112, 0}, {112, 0}, {112, 0}, {112, 0}});
  EXPECT_EQ(encode_wide(one_node_container()), one_node.data());

  const Bytes empty = encode_wide(Container{});
  ASSERT_EQ(empty.size(), kWideRootSize);
  for (const std::size_t field : wide_root_list_fields()) {
    std::int64_t offset;
    std::memcpy(&offset, empty.data() + field + 4, 8);
    EXPECT_EQ(offset, -static_cast<std::int64_t>(field));
  }
}

TEST(StoredForm, TextFields) {
  struct Case {
    std::size_t length;
    Bytes first_bytes;
  };
  const Case cases[] = {
      {0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {8, {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'}},
      {9, {0x89, 0, 0, 0}},
      {64, {0x80, 0x01, 0, 0}},
      {100, {0xA4, 0x01, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::string text(c.length, 'x');
    ShardWriter out;
    const TextSlot slot = out.text_data(text);
    out.pad_to(4);
    const std::size_t field = out.reserve(8);
    out.put_text(field, slot);
    const Bytes bytes = out.take();
    EXPECT_TRUE(std::equal(c.first_bytes.begin(), c.first_bytes.end(), bytes.begin() + field)) << c.length;
  }

  // A gigabyte of untouched, unbacked pages: the writer must refuse it by its length alone.
  void* huge = ::mmap(nullptr, kMaxStoredText, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(huge, MAP_FAILED);
  ShardWriter too_long;
  too_long.text_data(std::string_view(static_cast<const char*>(huge), kMaxStoredText));
  EXPECT_TRUE(too_long.failed());
  EXPECT_EQ(too_long.position(), 0u);
  ::munmap(huge, kMaxStoredText);

  for (std::string_view not_utf8 : {std::string_view("\xC0"), std::string_view("longer text \xFF")}) {
    ShardWriter out;
    out.text_data(not_utf8);
    EXPECT_TRUE(out.failed()) << not_utf8;
  }
  Container container;
  container.code_nav.names = {{NodeId{1}, "bad \xFF name"}};
  auto encoded = encode_container(container);
  ASSERT_FALSE(encoded.ok());
  EXPECT_TRUE(encoded.error().is<store_error::Archive>());
}

TEST(StoredForm, RecordSizesAndQualifierPadding) {
  ShardWriter out;
  const Edge edge{NodeId{1}, NodeId{2}, 3, Confidence::Weak};
  const std::size_t edges = write_edges(out, std::span(&edge, 1));
  EXPECT_EQ(out.position() - edges, 24u);

  const CallSite call{NodeId{1}, quarn_code_domain::Bare{"f"}};
  const std::size_t calls = write_call_sites(out, {call});
  const Bytes bytes = out.take();
  ASSERT_EQ(bytes.size() - calls, 32u);
  EXPECT_EQ(Bytes(bytes.begin() + calls + 8 + 12, bytes.begin() + calls + 8 + 20), Bytes(8, 0));
}

TEST(ShardFormat, RoundTripsAGraph) {
  const quarn_graph::Quarn graph = testing::sample_graph();
  const Container container = Container::from_quarn(graph);
  const Bytes bytes = encode(container);
  auto direct = encode_quarn(graph);  // the save's path: no container in between
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ(*direct, bytes);
  auto decoded = decode_container(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  EXPECT_EQ(*decoded, container);
  EXPECT_EQ(std::move(*decoded).to_quarn(), graph);
}

// A built graph keeps its call sites in its files' lists; they are stored as one list all the same.
TEST(ShardFormat, CallSitesInSeveralListsAreStoredAsOne) {
  const quarn_graph::Quarn graph = testing::sample_graph();
  quarn_graph::Quarn split = graph;
  split.calls = {};
  std::vector<CallSite> sites(graph.calls.begin(), graph.calls.end());
  for (auto first = sites.begin(); first != sites.end();) {
    const auto last = first + std::min<std::ptrdiff_t>(2, sites.end() - first);
    split.calls.append(quarn_graph::CallSites::List(first, last));
    first = last;
  }
  auto whole = encode_quarn(graph);
  auto pieces = encode_quarn(split);
  ASSERT_TRUE(whole.ok() && pieces.ok());
  EXPECT_EQ(*pieces, *whole);
}

// Keeps what a writer hands on, piece by piece; refuses every piece after the first `accepted`.
struct CollectingSink final : ShardSink {
  explicit CollectingSink(std::size_t accepted = SIZE_MAX) : accepted(accepted) {}
  bool accept(std::span<const std::uint8_t> bytes) override {
    pieces.emplace_back(bytes.begin(), bytes.end());
    return pieces.size() <= accepted;
  }
  void restart() override {
    pieces.clear();
    ++restarts;
  }
  Bytes joined() const {
    Bytes all;
    for (const Bytes& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
    return all;
  }

  std::size_t accepted;
  std::vector<Bytes> pieces;
  int restarts = 0;
};

TEST(ShardFormat, StreamedShardIsTheWholeShardHeldInPieces) {
  // Inline and out-of-line texts, cells nested in nodes, and one text longer than a piece.
  const std::size_t big = ShardWriter::kHeldBytes + 3;
  const quarn_graph::Quarn graph = testing::bulky_graph(20000, big);
  auto whole = encode_quarn(graph);
  ASSERT_TRUE(whole.ok());
  ASSERT_GT(whole->size(), 4 * ShardWriter::kHeldBytes);

  CollectingSink from_graph;
  ASSERT_TRUE(encode_quarn(graph, from_graph).ok());
  EXPECT_TRUE(from_graph.joined() == *whole);
  // No piece is longer than the writer may hold, bar the long text, which went on by itself.
  EXPECT_GT(from_graph.pieces.size(), 4u);
  for (const Bytes& piece : from_graph.pieces) {
    EXPECT_TRUE(piece.size() <= ShardWriter::kHeldBytes || piece.size() == big) << piece.size();
  }

  CollectingSink from_container;
  ASSERT_TRUE(encode_container(Container::from_quarn(graph), from_container).ok());
  EXPECT_TRUE(from_container.joined() == *whole);
}

TEST(ShardFormat, ASinkThatRefusesFailsTheEncodingAndHearsNoMore) {
  CollectingSink sink(0);
  auto encoded = encode_quarn(testing::bulky_graph(20000), sink);
  ASSERT_FALSE(encoded.ok());
  EXPECT_TRUE(encoded.error().is<store_error::Archive>());
  EXPECT_EQ(sink.pieces.size(), 1u);
}

// The encoder only ever fills the array it reserved last; a put anywhere else fails the writer and
// changes no byte, whether the place is still held or was handed on already.
// A list written in step points each element at its own texts; a fill that loses step with the data
// fails the writer rather than point elements at another element's bytes.
TEST(StoredForm, ListInStepPointsEachElementAtItsTexts) {
  const std::vector<std::string> texts = {"a text of its own", "short", "another text, longer than eight"};
  const auto write = [&texts](bool in_step) {
    ShardWriter out;
    const std::size_t start = write_list_in_step<std::string>(
        out, texts, 8, 8, [&out](const std::string& text) { out.text_data(text); },
        [&out, in_step](std::size_t at, const std::string& text, std::size_t& data) {
          std::size_t stays = data;
          out.put_text(at, slot_written_at(text, in_step ? data : stays));
        });
    return std::make_pair(start, out.failed() ? std::optional<Bytes>() : std::optional<Bytes>(out.take()));
  };
  const auto [start, bytes] = write(true);
  ASSERT_TRUE(bytes.has_value());
  ShardReader in(*bytes, bytes->size(), ShardForm::Narrow);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string_view read;
    ASSERT_TRUE(in.text(start + 8 * i, read));
    EXPECT_EQ(read, texts[i]);
  }
  EXPECT_FALSE(write(false).second.has_value());
}

TEST(StoredForm, PutsReachOnlyTheArrayReservedLast) {
  struct Arrays {
    std::size_t first = 0;
    std::size_t second = 0;
  };
  // An array, a run of bytes longer than the writer holds (so that a writer with a sink hands the
  // array on), then a second array.
  const auto lay_out = [](ShardWriter& out) {
    Arrays arrays;
    arrays.first = out.reserve(16);
    out.put_u64(arrays.first, 0x0102030405060708);
    out.raw_bytes(Bytes(ShardWriter::kHeldBytes, 0xAB));
    arrays.second = out.reserve(8);
    out.put_u32(arrays.second, 9);
    return arrays;
  };
  struct Case {
    const char* name;
    void (*put)(ShardWriter&, const Arrays&);
  };
  const Case cases[] = {
      {"into an earlier array", [](ShardWriter& out, const Arrays& a) { out.put_u64(a.first, 7); }},
      {"an inline text into an earlier array",
       [](ShardWriter& out, const Arrays& a) { out.put_text(a.first, TextSlot{"abc", 0}); }},
      {"a list field into an earlier array",
       [](ShardWriter& out, const Arrays& a) { out.put_list(a.first + 8, a.first, 1); }},
      {"a byte before the first array", [](ShardWriter& out, const Arrays&) { out.put_u8(0, 7); }},
      {"across the end of the open array", [](ShardWriter& out, const Arrays& a) { out.put_u32(a.second + 6, 7); }},
      {"past every byte written", [](ShardWriter& out, const Arrays& a) { out.put_u64(a.second + 4096, 7); }},
      {"into the open array after another append",
       [](ShardWriter& out, const Arrays& a) {
         out.pad_to(16);
         out.put_u32(a.second + 4, 7);
       }},
  };

  ShardWriter untouched;
  const Arrays arrays = lay_out(untouched);
  const Bytes expected = untouched.take();
  ASSERT_FALSE(untouched.failed());
  for (const Case& c : cases) {
    ShardWriter kept;
    lay_out(kept);
    c.put(kept, arrays);
    EXPECT_TRUE(kept.failed()) << c.name;
    const Bytes bytes = kept.take();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin())) << c.name;

    CollectingSink sink;
    ShardWriter handing_on(sink);
    lay_out(handing_on);
    c.put(handing_on, arrays);
    EXPECT_FALSE(handing_on.finish()) << c.name;
    ASSERT_FALSE(sink.pieces.empty()) << c.name;
    EXPECT_EQ(sink.pieces[0], Bytes(expected.begin(), expected.begin() + 16)) << c.name;
  }
}

// A file's IMPORTS text is stored once per node (the format has no sharing), and read back into a
// buffer that the nodes' cells share again.
TEST(ShardFormat, EqualTextsOfOneCellTypeShareABufferWhenReadBack) {
  quarn_graph::Quarn graph = testing::sample_graph();
  const std::string imports = R"(["numpy","requests"])";
  for (Node& node : graph.nodes) node.cells.push_back(Cell::json(quarn_code_domain::cell_type::IMPORTS, imports));
  graph.nodes[2].cells.push_back(Cell::text(quarn_code_domain::cell_type::DOC, imports));  // another type
  auto decoded = decode_container(encode(Container::from_quarn(graph)));
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  const quarn_graph::Quarn loaded = std::move(*decoded).to_quarn();
  EXPECT_EQ(loaded, graph);
  // The first node keeps a copy of its own; every later one shares a single buffer.
  const quarn_core::CellText& shared = *loaded.nodes[1].cells.back().payload_text();
  EXPECT_EQ(shared, imports);
  EXPECT_EQ(loaded.nodes[2].cells[1].payload_text()->data(), shared.data());
  EXPECT_NE(loaded.nodes[2].cells[2].payload_text()->data(), shared.data());
}

// The shard's bytes decoded as a load decodes its file: read as they are decoded, into memory of their
// own, mapped apart when large, at whose front the cell texts are gathered; `front`, when asked for,
// receives where that memory starts.
quarn_core::Result<Container, StoreError> decode_from_file(const Bytes& bytes, const char** front = nullptr) {
  auto file = quarn_core::HeldFile::scratch_in(std::filesystem::temp_directory_path());
  if (!file || !file->append(bytes)) {
    ADD_FAILURE() << "no scratch file for the shard";
    return quarn_core::Err(StoreError{store_error::Archive{}});
  }
  auto shard = std::make_shared<quarn_core::FileBytes>();
  shard->resize(bytes.size());
  if (front != nullptr) *front = shard->data();
  ShardFiller filler(*file, shard);
  return decode_container(filler);
}

// A code cell of `kind` in `file`, whose text starts on `row`.
Node code_node(std::uint64_t id, std::string_view file, std::uint32_t row, std::string code) {
  namespace cell_type = quarn_code_domain::cell_type;
  return {NodeId{id}, RepoId{7}, Confidence::Strong,
          {Cell::text(cell_type::CODE, std::move(code)),
           Cell::json(cell_type::POSITION, R"({"file":")" + std::string(file) + R"(","start_line":)" +
                                               std::to_string(row) + R"(,"end_line":)" + std::to_string(row) + "}"),
           Cell::json(cell_type::IMPORTS, R"(["numpy","requests"])")}};
}

// Read from its file, a shard's cell texts end up at the front of the memory read into, which they keep
// alive: a definition's code as a slice of its file's code (its nodes need not follow each other), every
// other text moved behind the ones before, and the memory of the rest given back. The graph reads the same.
TEST(ShardFormat, CellTextsOfAShardReadInAreCompactedAtItsFront) {
  const std::string padding(3 << 20, ' ');  // large enough for storage mapped apart
  const std::string function_a = "int f(void)\n{\n  return g(1); /* a body longer than sixty-four bytes */\n}\n";
  const std::string function_b = "int h(void)\n{\n  return k(2); /* a body longer than sixty-four bytes */\n}\n";
  const std::string file_a = "#include \"a.h\"\n" + function_a + padding + "\n";
  const std::string file_b = "// b\n\n" + function_b;
  quarn_graph::Quarn graph;
  graph.repo = RepoId{7};
  graph.nodes = {code_node(1, "a.c", 0, file_a), code_node(2, "a.c", 1, function_a), code_node(3, "b.c", 0, file_b),
                 code_node(4, "a.c", 1, function_a), code_node(5, "b.c", 2, function_b),
                 code_node(6, "b.c", 1, "int absent(void) { /* found nowhere in its file, moved as it is */ }")};
  graph.nodes.push_back({NodeId{8}, RepoId{7}, Confidence::Strong, {Cell::text(1, "no position, so never looked for")}});
  const Bytes bytes = encode(Container::from_quarn(graph));
  const char* front = nullptr;
  auto decoded = decode_from_file(bytes, &front);
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  quarn_graph::Quarn loaded = std::move(*decoded).to_quarn();
  EXPECT_EQ(loaded, graph);

  const auto text = [&](std::size_t node) { return loaded.nodes[node].cells[0].payload_text()->view(); };
  const auto within = [](std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
  };
  EXPECT_TRUE(within(text(1), text(0)));
  EXPECT_TRUE(within(text(3), text(0)));  // after another file's nodes
  EXPECT_TRUE(within(text(4), text(2)));
  EXPECT_FALSE(within(text(5), text(2)));
  // Every text lies in the shard's memory, the moved ones one behind the other from its start.
  std::size_t moved = 0;
  for (const Node& node : loaded.nodes) {
    for (const Cell& cell : node.cells) {
      const std::string_view part = cell.payload_text()->view();
      if (part.size() <= 8 || (node.id.value != 1 && node.id.value != 3 && cell.kind == 1 && node.id.value < 6)) {
        continue;  // short texts are copies; found code is a slice of its file's
      }
      EXPECT_TRUE(within(part, {front, bytes.size()})) << part.substr(0, 40);
      moved += part.size();
    }
  }
  EXPECT_LT(moved, bytes.size() / 2 + file_a.size() / 2);
  EXPECT_EQ(text(0).data(), front);  // the first text moved
}

// Texts moved down while the shard is read in steps, each of them a few huge pages behind the bytes
// read: the graph reads the same.
TEST(ShardFormat, TextsMovedHugePagesDownReadTheSame) {
  quarn_graph::Quarn graph;
  graph.repo = RepoId{7};
  for (std::uint64_t i = 0; i < 24; ++i) {
    // A text of its own, then a node with the same text, which shares it: half the bytes read are moved.
    std::string text((std::size_t{1} << 20) + i * 4099, static_cast<char>('a' + i % 26));
    text.replace(0, 20, "text " + std::to_string(i));
    graph.nodes.push_back({NodeId{2 * i + 1}, RepoId{7}, Confidence::Strong, {Cell::text(1, text)}});
    graph.nodes.push_back({NodeId{2 * i + 2}, RepoId{7}, Confidence::Strong, {Cell::text(1, std::move(text))}});
  }
  auto decoded = decode_from_file(encode(Container::from_quarn(graph)));
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  EXPECT_EQ(std::move(*decoded).to_quarn(), graph);
}

// A shard shaped like a tree's: many nodes whose texts mostly share the one before (so the bytes read
// are mostly passed, their memory moved on to the bytes read next), the nodes' list far behind their
// texts (read apart, early), and edges after it. Its memory moves past the list read apart; read
// again into the storage the first load let go of, it reads the same.
TEST(ShardFormat, AShardReadTwiceInStorageMovedPastWhatWasReadApartReadsTheSame) {
  quarn_core::give_back_freed_memory();  // no storage kept from another test
  quarn_graph::Quarn graph;
  graph.repo = RepoId{7};
  for (std::uint64_t i = 0; i < 3000; ++i) {
    std::string text(std::size_t{16} << 10, static_cast<char>('a' + i / 100 % 26));
    text.replace(0, 20, "text " + std::to_string(i / 100));
    graph.nodes.push_back({NodeId{i + 1}, RepoId{7}, Confidence::Strong, {Cell::text(1, std::move(text))}});
  }
  for (std::uint64_t i = 0; i < 400'000; ++i) {
    graph.edges.push_back({NodeId{i % 3000 + 1}, NodeId{(i * 7) % 3000 + 1}, 3, Confidence::Medium});
  }
  const Bytes bytes = encode(Container::from_quarn(graph));
  const char* first_front = nullptr;
  {
    auto decoded = decode_from_file(bytes, &first_front);
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    EXPECT_EQ(std::move(*decoded).to_quarn(), graph);
  }
  const char* second_front = nullptr;
  auto decoded = decode_from_file(bytes, &second_front);
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  EXPECT_EQ(std::move(*decoded).to_quarn(), graph);
  EXPECT_EQ(second_front, first_front) << "the storage let go of serves the next load";
}

TEST(ShardFormat, BytesDoNotDependOnMapOrder) {
  quarn_graph::Quarn forward = testing::sample_graph(), backward = testing::sample_graph();
  forward.nav = {};
  backward.nav = {};
  forward.symbols.modules.clear();
  backward.symbols.modules.clear();
  for (std::uint64_t i = 1; i <= 300; ++i) {
    const std::string name = "name" + std::to_string(i * 7 % 300);
    forward.nav.record(NodeId{i * 104729}, name, "q::" + name, 3);
    forward.symbols.modules[name] = NodeId{i};
  }
  for (std::uint64_t i = 300; i >= 1; --i) {
    const std::string name = "name" + std::to_string(i * 7 % 300);
    backward.nav.record(NodeId{i * 104729}, name, "q::" + name, 3);
    backward.symbols.modules[name] = NodeId{i};
  }
  EXPECT_EQ(encode(Container::from_quarn(forward)), encode(Container::from_quarn(backward)));
}

TEST(ShardFormat, TextsSortByUnsignedBytes) {
  quarn_graph::SymbolTable symbols;
  symbols.modules["\xC3\xA9"] = NodeId{1};
  symbols.modules["ab"] = NodeId{2};
  symbols.modules["a"] = NodeId{3};
  const auto stored = SymbolTableStore::from_owned(symbols);
  ASSERT_EQ(stored.modules.size(), 3u);
  EXPECT_EQ(stored.modules[0].first, "a");
  EXPECT_EQ(stored.modules[1].first, "ab");
  EXPECT_EQ(stored.modules[2].first, "\xC3\xA9");
}

// A shard may list one id twice in a navigation list: the later entry wins, its children list too.
TEST(CodeNavStore, LaterDuplicateIdWins) {
  const NodeId id{9};
  CodeNavStore stored;
  stored.names = {{id, "first"}, {id, "second"}};
  stored.qnames = {{id, "q::first"}, {id, "q::second"}};
  stored.kinds = {{id, 3}, {id, 4}};
  stored.parents = {{id, NodeId{1}}, {id, NodeId{2}}};
  stored.children = {{id, {NodeId{5}, NodeId{6}}}, {id, {NodeId{7}}}};
  const quarn_code_domain::CodeNav nav = std::move(stored).to_owned();
  EXPECT_EQ(nav.size(), 1u);
  ASSERT_TRUE(nav.name(id) && nav.qname(id) && nav.children(id));
  EXPECT_EQ(*nav.name(id), "second");
  EXPECT_EQ(*nav.qname(id), "q::second");
  EXPECT_EQ(nav.kind(id), 4u);
  EXPECT_EQ(nav.parent(id), NodeId{2});
  EXPECT_EQ(*nav.children(id), std::vector<NodeId>{NodeId{7}});
}

// Lists in the writer's order of ids, each id in some of them only, give what the same lists in
// another order give: each id exactly its parts.
TEST(CodeNavStore, ListsInOrderOfIdsGiveEachIdItsParts) {
  CodeNavStore stored;
  stored.names = {{NodeId{1}, "a"}, {NodeId{3}, "c"}};
  stored.qnames = {{NodeId{3}, "q::c"}};
  stored.kinds = {{NodeId{1}, 2}, {NodeId{2}, 5}};
  stored.parents = {{NodeId{3}, NodeId{1}}};
  stored.children = {{NodeId{1}, {NodeId{3}}}, {NodeId{4}, {}}};
  CodeNavStore reversed = stored;
  std::reverse(reversed.names.begin(), reversed.names.end());
  std::reverse(reversed.kinds.begin(), reversed.kinds.end());
  std::reverse(reversed.children.begin(), reversed.children.end());

  const quarn_code_domain::CodeNav nav = std::move(stored).to_owned();
  EXPECT_EQ(nav, std::move(reversed).to_owned());
  EXPECT_EQ(nav.size(), 4u);
  EXPECT_EQ(nav.name(NodeId{2}), nullptr);
  EXPECT_EQ(nav.kind(NodeId{2}), 5u);
  EXPECT_EQ(nav.parent(NodeId{3}), NodeId{1});
  ASSERT_NE(nav.children(NodeId{4}), nullptr);
  EXPECT_TRUE(nav.children(NodeId{4})->empty());
}

// The one-node shard of the documented example, which the damage cases below start from.
Bytes one_node_shard(std::uint32_t cell_kind = 1, std::uint64_t narrow_reach = kPointerReach) {
  Container container;
  container.nodes.push_back({NodeId{5}, RepoId{7}, Confidence::Strong, {Cell::text(cell_kind, "abcdefgh")}});
  container.code_nav.names = {{NodeId{5}, "a long name here"}};
  return encode(container, narrow_reach);
}

TEST(ShardFormat, ValidationRefusesDamagedShards) {
  // Layout in either form: 0-15 cell, 16-47 node, 48-63 name bytes, 64-79 names element, then the
  // root. The node's cells: narrow, the 32-bit pointer at 36 (base 36) and the count at 40; wide, the
  // count at 36 and the 64-bit pointer at 40.
  const Bytes narrow = one_node_shard();
  const Bytes wide = one_node_shard(1, 0);
  ASSERT_TRUE(decode_container(narrow).ok());
  ASSERT_TRUE(decode_container(wide).ok());
  ASSERT_EQ(narrow[36], static_cast<std::uint8_t>(-36));
  ASSERT_EQ(narrow[40], 1);
  ASSERT_EQ(wide[36], 1);
  ASSERT_EQ(wide[40], static_cast<std::uint8_t>(-36));
  const auto put32 = [](Bytes& bytes, std::size_t at, std::uint32_t value) { std::memcpy(&bytes[at], &value, 4); };
  const auto put64 = [](Bytes& bytes, std::size_t at, std::int64_t value) { std::memcpy(&bytes[at], &value, 8); };
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  };
  const Case in_either_form[] = {
      {"length not a multiple of 8", [](Bytes& b) { b.insert(b.begin(), 4, 0); }},
      {"node confidence 3", [](Bytes& b) { b[16 + 16] = 3; }},
      {"cell payload tag 3", [](Bytes& b) { b[4] = 3; }},
      {"out-of-line text shorter than 9", [&](Bytes& b) { put32(b, 64 + 8, 0x88); }},
      {"text not UTF-8", [](Bytes& b) { b[8] = 0xC0; }},
      {"text pointing past the window", [&](Bytes& b) { put32(b, 64 + 12, 0x7FFFFFFF); }},
  };
  const Case in_narrow_form[] = {
      {"shorter than the root", [](Bytes& b) { b.erase(b.begin(), b.end() - (kRootSize - 1)); }},
      {"cells after the node that lists them", [&](Bytes& b) { put32(b, 36, 64 - 36); }},
      {"misaligned cell array", [&](Bytes& b) { put32(b, 36, static_cast<std::uint32_t>(-34)); }},
      {"cells before the shard", [&](Bytes& b) { put32(b, 36, static_cast<std::uint32_t>(-40)); }},
      {"list count past the end", [&](Bytes& b) { put32(b, 40, 0xFFFFFFFF); }},
  };
  const Case in_wide_form[] = {
      {"shorter than the root", [](Bytes& b) { b.erase(b.begin(), b.end() - (kWideRootSize - 1)); }},
      {"cells after the node that lists them", [&](Bytes& b) { put64(b, 40, 64 - 36); }},
      {"misaligned cell array", [&](Bytes& b) { put64(b, 40, -34); }},
      {"cells before the shard", [&](Bytes& b) { put64(b, 40, -40); }},
      {"cells pointer past the largest offset", [&](Bytes& b) { put64(b, 40, INT64_MAX); }},
      {"cells pointer below the smallest offset", [&](Bytes& b) { put64(b, 40, INT64_MIN); }},
      {"list count past the end", [&](Bytes& b) { put32(b, 36, 0xFFFFFFFF); }},
  };
  const auto expect_refused = [](const Bytes& good, std::span<const Case> cases, const char* form) {
    for (const Case& c : cases) {
      Bytes bytes = good;
      c.damage(bytes);
      EXPECT_TRUE(is_archive_error(bytes)) << form << ": " << c.name;
    }
  };
  expect_refused(narrow, in_either_form, "narrow");
  expect_refused(narrow, in_narrow_form, "narrow");
  expect_refused(wide, in_either_form, "wide");
  expect_refused(wide, in_wide_form, "wide");

  // Cell types and kinds are not checked.
  EXPECT_TRUE(decode_container(one_node_shard(0)).ok());
  EXPECT_TRUE(decode_container(one_node_shard(999)).ok());
}

TEST(ShardFormat, MagicAndVersionAreCheckedAfterValidation) {
  Bytes bytes = one_node_shard();
  const std::size_t root = bytes.size() - kRootSize;
  bytes[root + 3] = 'Q';  // GMAQ
  auto decoded = decode_container(bytes);
  ASSERT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error().text(), "bad magic bytes \u2014 expected [71, 77, 65, 80], got [71, 77, 65, 81]");

  bytes[16 + 16] = 3;  // an invalid confidence is found first
  EXPECT_TRUE(is_archive_error(bytes));

  // Version 2 means the wide form, whose root this shard does not end with.
  for (const std::uint8_t version : {0, 2, 3}) {
    bytes = one_node_shard();
    bytes[root + 4] = version;
    decoded = decode_container(bytes);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().text(),
              "unsupported format version " + std::to_string(version) + " (this build supports 1)");
  }

  // A wide shard whose root names another magic or version is not read in the wide form: what the
  // narrow form's checks find is the answer.
  for (const std::size_t at : {std::size_t{3}, std::size_t{4}}) {
    bytes = one_node_shard(1, 0);
    bytes[bytes.size() - kWideRootSize + at] ^= 0x10;
    decoded = decode_container(bytes);
    ASSERT_FALSE(decoded.ok()) << at;
    EXPECT_EQ(decoded.error().text(), decode_container(bytes, ShardForm::Narrow).error().text()) << at;
  }
}

// The bytes of a shard decoded as a load decodes them, and in memory: the same container, or the
// same error.
void expect_equal_decodings(const Bytes& bytes, const std::string& what) {
  auto decoded = decode_container(bytes);
  auto from_file = decode_from_file(bytes);
  ASSERT_EQ(decoded.ok(), from_file.ok()) << what;
  if (decoded) {
    EXPECT_EQ(*from_file, *decoded) << what;
  } else {
    EXPECT_EQ(from_file.error().text(), decoded.error().text()) << what;
  }
}

TEST(ShardFormat, EveryTruncationAndBitFlipIsHandled) {
  // In either form; in the wide one, every narrow pointer keeps its full reach.
  for (const std::uint64_t narrow_reach : {kPointerReach, std::uint64_t{0}}) {
    const Bytes good = encode(Container::from_quarn(testing::sample_graph()), narrow_reach);
    const std::string form = narrow_reach == 0 ? "wide: " : "narrow: ";
    for (std::size_t length = 0; length < good.size(); ++length) {
      const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_FALSE(decode_container(cut).ok()) << form << length;
      expect_equal_decodings(cut, form + "cut at " + std::to_string(length));
    }
    // A flipped bit may still decode, since ids, kinds, padding and pointers that stay inside their
    // window are not checked. What it decodes to is then a container the format can hold: it encodes,
    // and its bytes decode to it again.
    std::size_t refused = 0;
    for (std::size_t i = 0; i < good.size(); ++i) {
      for (int bit = 0; bit < 8; bit += 3) {
        Bytes flipped = good;
        flipped[i] ^= static_cast<std::uint8_t>(1u << bit);
        const std::string what = form + "byte " + std::to_string(i) + " bit " + std::to_string(bit);
        expect_equal_decodings(flipped, what);
        auto decoded = decode_container(flipped);
        if (!decoded) {
          ++refused;
          continue;
        }
        auto again = encode_container(*decoded, narrow_reach);
        ASSERT_TRUE(again.ok()) << what;
        auto redecoded = decode_container(*again);
        ASSERT_TRUE(redecoded.ok()) << what;
        EXPECT_EQ(*redecoded, *decoded) << what;
      }
    }
    EXPECT_GT(refused, 0u);
  }
}

// A shard is written in the narrow form while every pointer of it reaches, in the wide one
// otherwise. The empty shard's furthest pointer is its last list's: 144 bytes back to position 0.
TEST(ShardFormat, OnlyAShardBeyondTheNarrowReachIsWrittenWide) {
  EXPECT_EQ(encode(Container{}, 144), encode(Container{}));
  EXPECT_EQ(encode(Container{}, 143), encode_wide(Container{}));

  const Container container = Container::from_quarn(testing::sample_graph());
  const Bytes narrow = encode(container);
  const std::size_t narrow_root = narrow.size() - kRootSize;
  // The first registry list, at the root's byte 16, points back to position 0.
  const Bytes wide = encode(container, narrow_root + 15);
  ASSERT_EQ(wide.size(), narrow.size() + kWideRootSize - kRootSize);
  EXPECT_EQ(wide, encode_wide(container));
  auto decoded = decode_container(wide);
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  EXPECT_EQ(decoded->header.format_version, WIDE_FORMAT_VERSION);
  Container expected = container;
  expected.header.format_version = WIDE_FORMAT_VERSION;
  EXPECT_EQ(*decoded, expected);
  expect_equal_decodings(wide, "wide");

  // A reader of format version 1 alone refuses it, with the archive error or a magic that is not
  // there: the last 152 bytes are the wide root's end.
  auto narrow_only = decode_container(wide, ShardForm::Narrow);
  ASSERT_FALSE(narrow_only.ok());
  EXPECT_TRUE(narrow_only.error().is<store_error::Archive>() || narrow_only.error().is<store_error::BadMagic>())
      << narrow_only.error().text();

  // A wide pointer that reaches beyond 32 bits points outside the shard: refused.
  Bytes far = wide;
  far[far.size() - kWideRootSize + 64 + 4 + 5] = 0x01;  // a high byte of the node list's pointer
  EXPECT_TRUE(is_archive_error(far));
}

// Streamed, a shard found beyond the narrow reach only once begun is handed over again in the wide
// form; one known to be beyond it from its size alone, and one within it, are handed over once.
TEST(ShardFormat, AStreamedShardIsRestartedOnlyWhenFoundBeyondTheReachLate) {
  const quarn_graph::Quarn graph = testing::bulky_graph(20000);
  auto narrow = encode_quarn(graph);
  ASSERT_TRUE(narrow.ok());
  const std::size_t narrow_root = narrow->size() - kRootSize;
  struct Case {
    const char* name;
    std::uint64_t narrow_reach;
    int restarts;
    Bytes expected;
  };
  const Case cases[] = {
      {"within the reach", kPointerReach, 0, *narrow},
      {"beyond it by its size", 1000, 0, *encode_quarn(graph, 0)},
      {"beyond it by its last pointers", narrow_root + 15, 1, *encode_quarn(graph, 0)},
  };
  for (const Case& c : cases) {
    CollectingSink sink;
    ASSERT_TRUE(encode_quarn(graph, sink, c.narrow_reach).ok()) << c.name;
    EXPECT_EQ(sink.restarts, c.restarts) << c.name;
    EXPECT_TRUE(sink.joined() == c.expected) << c.name;
    auto whole = encode_quarn(graph, c.narrow_reach);
    ASSERT_TRUE(whole.ok()) << c.name;
    EXPECT_TRUE(*whole == c.expected) << c.name;
  }
}

// A shard whose bytes before its narrow root happen to read as the start of a wide root is read in
// the narrow form, which comes first: here a call site's caller id reads "GMAP", then 2.
TEST(ShardFormat, ANarrowShardThatLooksWideIsReadNarrow) {
  Container container;
  container.calls = quarn_graph::CallSites({CallSite{NodeId{0x0000000250414D47}, quarn_code_domain::Bare{"f"}}});
  container.unresolved.push_back({NodeId{1}, NodeId{2}, quarn_code_domain::Bare{"g"}, 3});
  const Bytes bytes = encode(container);
  ASSERT_EQ(bytes.size(), 72 + kRootSize);
  ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(bytes.data()), 5), std::string_view("GMAP\x02", 5));
  ASSERT_FALSE(decode_container(bytes, ShardForm::Wide).ok());
  auto decoded = decode_container(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  EXPECT_EQ(*decoded, container);
  expect_equal_decodings(bytes, "narrow shard that looks wide");
}

}  // namespace
}  // namespace quarn_store
