#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "core/file_io.h"
#include "core/tests/fault_injection.h"
#include "core/version.h"
#include "store/gmap_store.h"
#include "store/stored_form.h"
#include "store/tests/sample_graph.h"

namespace quarn_store {
namespace {

namespace fs = std::filesystem;
using quarn_graph::MergedGraph;

class GmapStore : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("quarn-store-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::unsetenv("TAVO_STORE_VERBOSE");
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string read(const fs::path& path, std::uint64_t max_bytes = quarn_core::kDefaultMaxFileBytes) {
    auto text = quarn_core::read_regular_file(path, max_bytes);
    return text ? *text : "<unreadable>";
  }
  static void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }
  // The names of a directory's entries.
  static std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
  }
  static ino_t inode(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_ino;
  }
  static MergedGraph two_graphs_and_cross() {
    MergedGraph merged;
    merged.graphs.push_back(testing::sample_graph(77, "pkg::a"));
    merged.graphs.push_back(testing::sample_graph(77, "pkg::b"));
    merged.graphs[0].properties.insert(merged.graphs[0].nodes[2].id);  // not stored
    merged.cross_edges.push_back({merged.graphs[0].nodes[0].id, merged.graphs[1].nodes[0].id, 10,
                                  quarn_core::Confidence::Weak});
    return merged;
  }
  static std::set<fs::path> paths_below(const fs::path& dir) {
    return {fs::recursive_directory_iterator(dir), fs::recursive_directory_iterator()};
  }
  std::string read_error(const fs::path& dir) {
    auto loaded = read_merged_sharded(dir);
    return loaded ? "<loaded>" : loaded.error().text();
  }

  fs::path root_;
};

TEST_F(GmapStore, SaveAndLoadRoundTrip) {
  const MergedGraph merged = two_graphs_and_cross();
  const fs::path dir = root_ / "repo" / ".ai" / "quarn";
  auto manifest = write_merged_sharded(merged, dir);
  ASSERT_TRUE(manifest.ok()) << manifest.error().text();
  ASSERT_EQ(manifest->shards.size(), 2u);
  EXPECT_EQ(manifest->shards[0].name, "repo-77-00");
  EXPECT_EQ(manifest->shards[1].path, "repo-77-01.gmap");
  ASSERT_TRUE(manifest->cross.has_value());
  EXPECT_EQ(manifest->cross->path, "cross_stack.gmap");
  EXPECT_EQ(manifest->engine_version, quarn_core::ENGINE_VERSION);
  EXPECT_EQ(read(dir / "manifest.json"), manifest_text(*manifest));
  // Each listed hash is that of the bytes the file holds.
  for (const ShardEntry& entry : {manifest->shards[0], manifest->shards[1], *manifest->cross}) {
    const std::string bytes = read(dir / entry.path);
    EXPECT_EQ(entry.content_hash,
              hex_xxhash64(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  }

  auto loaded = read_merged_sharded(dir);
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  ASSERT_EQ(loaded->graphs.size(), 2u);
  quarn_graph::Quarn expected = merged.graphs[0];
  expected.properties.clear();
  EXPECT_EQ(loaded->graphs[0], expected);
  EXPECT_EQ(loaded->graphs[1], merged.graphs[1]);
  EXPECT_EQ(loaded->cross_edges, merged.cross_edges);

  MergedGraph empty;
  ASSERT_TRUE(write_merged_sharded(empty, root_ / "empty").ok());
  EXPECT_EQ(read(root_ / "empty" / "manifest.json"),
            "{\n  \"schema_version\": 1,\n  \"engine_version\": \"" + std::string(quarn_core::ENGINE_VERSION) +
                "\",\n  \"shards\": []\n}");
  auto loaded_empty = read_merged_sharded(root_ / "empty");
  ASSERT_TRUE(loaded_empty.ok());
  EXPECT_TRUE(loaded_empty->graphs.empty() && loaded_empty->cross_edges.empty());
}

TEST_F(GmapStore, ShardNames) {
  EXPECT_EQ(shard_name(RepoId{5}, 0, 1), "repo-5");
  EXPECT_EQ(shard_name(RepoId{5}, 0, 2), "repo-5-00");
  EXPECT_EQ(shard_name(RepoId{5}, 1, 2), "repo-5-01");
  EXPECT_EQ(shard_name(RepoId{~std::uint64_t{0}}, 100, 101), "repo-18446744073709551615-100");
  // Published XXH64 test vectors.
  EXPECT_EQ(hex_xxhash64({}), "ef46db3751d8e999");
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(hex_xxhash64(abc), "44bc2cf5ad770999");
}

TEST_F(GmapStore, UnchangedShardsAreSkippedOnlyWhileTheirFilesAreIntact) {
  const MergedGraph merged = two_graphs_and_cross();
  const fs::path dir = root_ / "gmap";
  ASSERT_TRUE(write_merged_sharded(merged, dir).ok());
  const ino_t shard0 = inode(dir / "repo-77-00.gmap");
  const std::string original = read(dir / "repo-77-01.gmap");

  write(dir / "repo-77-01.gmap", "damaged by hand");
  fs::remove(dir / "cross_stack.gmap");
  ::setenv("TAVO_STORE_VERBOSE", "1", 1);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(write_merged_sharded(merged, dir).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[store] write_sharded: 1 shards skipped (unchanged), 2 written, manifest unchanged\n");
  EXPECT_EQ(inode(dir / "repo-77-00.gmap"), shard0);
  EXPECT_EQ(read(dir / "repo-77-01.gmap"), original);
  // Written again (a new file may get the freed inode number back, so its bytes are what tells).
  EXPECT_TRUE(fs::is_regular_file(dir / "cross_stack.gmap"));
  EXPECT_TRUE(read_merged_sharded(dir).ok());

  // A save that changes nothing still rewrites the manifest, so it is never older than a shard.
  const ino_t manifest = inode(dir / "manifest.json");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(write_merged_sharded(merged, dir).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[store] write_sharded: 3 shards skipped (unchanged), 0 written, manifest unchanged\n");
  EXPECT_NE(inode(dir / "manifest.json"), manifest);

  for (const char* value : {"true", "11", " 1"}) {
    ::setenv("TAVO_STORE_VERBOSE", value, 1);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(write_merged_sharded(merged, dir).ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << value;
  }

  // Only the exact bytes count: a file of the same length with one byte changed, or one with more
  // bytes after the shard, is written again.
  std::string flipped = original;
  flipped[flipped.size() / 2] ^= 1;
  for (const std::string& damaged : {flipped, original + "x"}) {
    write(dir / "repo-77-01.gmap", damaged);
    ASSERT_TRUE(write_merged_sharded(merged, dir).ok());
    EXPECT_EQ(read(dir / "repo-77-01.gmap"), original);
  }
}

// A shard of many pieces is compared with its file as it is encoded: an intact file is left as it
// is; a file that differs anywhere, or is a link, is replaced by one holding exactly the new bytes.
TEST_F(GmapStore, ALargeShardIsWrittenOnlyWhereItsFileDiffers) {
  MergedGraph merged;
  merged.graphs.push_back(testing::bulky_graph(20000, ShardWriter::kHeldBytes + 3));
  const fs::path dir = root_ / "gmap";
  ASSERT_TRUE(write_merged_sharded(merged, dir).ok());
  const fs::path shard = dir / "repo-77.gmap";
  auto whole = encode_quarn(merged.graphs[0]);
  ASSERT_TRUE(whole.ok());
  const std::string original(whole->begin(), whole->end());
  ASSERT_EQ(read(shard), original);
  const std::set<std::string> names = {".lock", "manifest.json", "repo-77.gmap"};
  ASSERT_EQ(names_in(dir), names);

  const auto save = [&] {
    ::setenv("TAVO_STORE_VERBOSE", "1", 1);
    ::testing::internal::CaptureStderr();
    auto saved = write_merged_sharded(merged, dir);
    std::string summary = ::testing::internal::GetCapturedStderr();
    return saved ? summary : saved.error().text();
  };
  struct stat before {};
  ASSERT_EQ(::lstat(shard.c_str(), &before), 0);
  EXPECT_EQ(save(), "[store] write_sharded: 1 shards skipped (unchanged), 0 written, manifest unchanged\n");
  struct stat after {};
  ASSERT_EQ(::lstat(shard.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  std::string flipped = original;
  flipped[original.size() / 2] ^= 1;
  write(root_ / "outside", original);
  struct Case {
    const char* name;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"a byte changed halfway", [&] { write(shard, flipped); }},
      {"cut short", [&] { write(shard, original.substr(0, original.size() - 1000)); }},
      {"longer", [&] { write(shard, original + "tail"); }},
      {"empty", [&] { write(shard, ""); }},
      {"a link to the very bytes",
       [&] {
         fs::remove(shard);
         fs::create_symlink(root_ / "outside", shard);
       }},
  };
  for (const Case& c : cases) {
    c.damage();
    EXPECT_EQ(save(), "[store] write_sharded: 0 shards skipped (unchanged), 1 written, manifest unchanged\n")
        << c.name;
    EXPECT_FALSE(fs::is_symlink(shard)) << c.name;
    EXPECT_TRUE(read(shard) == original) << c.name;
    EXPECT_EQ(names_in(dir), names) << c.name;
  }
  EXPECT_TRUE(read(root_ / "outside") == original);

  // The file intact, but listed with another hash: written again all the same.
  std::string manifest = read(dir / "manifest.json");
  const std::size_t hash_at = manifest.find(hex_xxhash64(*whole));
  ASSERT_NE(hash_at, std::string::npos);
  manifest.replace(hash_at, 16, std::string(16, '0'));
  write(dir / "manifest.json", manifest);
  EXPECT_EQ(save(), "[store] write_sharded: 0 shards skipped (unchanged), 1 written, manifest rewritten\n");
  EXPECT_TRUE(read(shard) == original);
  EXPECT_EQ(names_in(dir), names);

  // A graph that cannot be stored fails the save after the file was begun: the old file stays and
  // the new one is gone.
  merged.graphs[0].nodes[0].cells[0] = Cell::text(1, "changed near the start");
  merged.graphs[0].symbols.modules["not UTF-8 \xFF"] = merged.graphs[0].nodes[0].id;
  auto failed = write_merged_sharded(merged, dir);
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().is<store_error::Archive>()) << failed.error().text();
  EXPECT_TRUE(read(shard) == original);
  EXPECT_EQ(names_in(dir), names);
}

// A shard beyond the narrow reach is saved in the wide form, beside shards in the narrow one, and
// loads as it was saved; within the reach again, it is saved narrow. A shard found beyond the reach
// only at its end starts over: no temporary file stays behind, whether its file had been begun (the
// bytes differed early from the file there) or not.
TEST_F(GmapStore, AShardBeyondTheNarrowReachIsSavedWideAndLoads) {
  MergedGraph merged;
  merged.graphs.push_back(testing::bulky_graph(20000));
  quarn_graph::Quarn& graph = merged.graphs[0];
  merged.cross_edges.push_back({graph.nodes[0].id, graph.nodes[1].id, 10, quarn_core::Confidence::Weak});
  const std::vector<NamedGraph> graphs{{"repo-77", &graph}};
  const fs::path dir = root_ / "gmap";
  const fs::path shard = dir / "repo-77.gmap";
  const auto as_text = [](const auto& bytes) { return std::string(bytes->begin(), bytes->end()); };
  const std::string narrow = as_text(encode_quarn(graph));
  // The root's first registry list points back to the shard's start, one byte further than this.
  const std::uint64_t reach = narrow.size() - kRootSize + 15;
  const auto save = [&](std::uint64_t narrow_reach) {
    ::setenv("TAVO_STORE_VERBOSE", "1", 1);
    ::testing::internal::CaptureStderr();
    auto saved = write_sharded(graphs, merged.cross_edges, dir, narrow_reach);
    std::string summary = ::testing::internal::GetCapturedStderr();
    return saved ? summary : saved.error().text();
  };
  const auto expect_loads = [&](const char* when) {
    auto loaded = read_merged_sharded(dir);
    ASSERT_TRUE(loaded.ok()) << when << ": " << loaded.error().text();
    EXPECT_TRUE(loaded->graphs == merged.graphs) << when;
    EXPECT_EQ(loaded->cross_edges, merged.cross_edges) << when;
  };

  ASSERT_TRUE(write_sharded(graphs, merged.cross_edges, dir).ok());
  ASSERT_TRUE(read(shard, kMaxGmapBytes) == narrow);
  const std::string cross = read(dir / "cross_stack.gmap");
  ASSERT_EQ(cross.size(), 24 + kRootSize);
  const std::set<std::string> names = names_in(dir);

  EXPECT_EQ(save(reach), "[store] write_sharded: 1 shards skipped (unchanged), 1 written, manifest rewritten\n");
  EXPECT_TRUE(read(shard, kMaxGmapBytes) == as_text(encode_quarn(graph, 0)));
  EXPECT_EQ(read(dir / "cross_stack.gmap"), cross);
  EXPECT_EQ(names_in(dir), names);
  expect_loads("wide");
  EXPECT_EQ(save(reach), "[store] write_sharded: 2 shards skipped (unchanged), 0 written, manifest unchanged\n");

  // The same size, a byte changed near the start.
  Cell& cell = graph.nodes[graph.nodes.size() - 20000].cells[0];
  std::string code(cell.payload_text()->view());
  code.back() = 'y';
  cell = Cell::text(cell.kind, code);
  EXPECT_EQ(save(reach), "[store] write_sharded: 1 shards skipped (unchanged), 1 written, manifest rewritten\n");
  EXPECT_TRUE(read(shard, kMaxGmapBytes) == as_text(encode_quarn(graph, 0)));
  EXPECT_EQ(names_in(dir), names);
  expect_loads("wide, changed");

  EXPECT_EQ(save(kPointerReach), "[store] write_sharded: 1 shards skipped (unchanged), 1 written, manifest rewritten\n");
  EXPECT_TRUE(read(shard, kMaxGmapBytes) == as_text(encode_quarn(graph)));
  expect_loads("narrow again");
}

// A graph whose nodes hold texts of 1 MiB and more, each text twice (in two nodes one after the other):
// loaded, the second shares the first, and the memory of its bytes as read can take other bytes.
MergedGraph paired_texts(std::uint64_t pairs) {
  MergedGraph merged;
  merged.graphs.emplace_back();
  quarn_graph::Quarn& graph = merged.graphs[0];
  graph.repo = RepoId{77};
  for (std::uint64_t i = 0; i < pairs; ++i) {
    std::string text((std::size_t{1} << 20) + i * 4099, static_cast<char>('a' + i % 26));
    text.replace(0, 20, "text " + std::to_string(i));
    graph.nodes.push_back({NodeId{2 * i + 1}, RepoId{77}, quarn_core::Confidence::Strong, {Cell::text(1, text)}});
    graph.nodes.push_back(
        {NodeId{2 * i + 2}, RepoId{77}, quarn_core::Confidence::Strong, {Cell::text(1, std::move(text))}});
  }
  return merged;
}

// A shard of many steps of the memory taken while it is read: the memory of the bytes read past takes
// the bytes read next, and its node list lies far beyond its first texts. The graph reads the same.
TEST_F(GmapStore, AShardReadAsItIsDecodedReadsTheSame) {
  const MergedGraph merged = paired_texts(64);
  const fs::path dir = root_ / "gmap";
  auto manifest = write_merged_sharded(merged, dir);
  ASSERT_TRUE(manifest.ok());
  auto loaded = read_merged_sharded(dir);
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  ASSERT_EQ(loaded->graphs.size(), 1u);
  EXPECT_TRUE(loaded->graphs[0] == merged.graphs[0]);
}

// A list whose array, read on from the texts before it, spans several huge pages: it is read, and its
// memory given back, a piece at a time as its elements are decoded. The graph reads the same. (The
// shard is large enough for its root, at its end, to be read apart, so that its lists are read as
// they are decoded.)
TEST_F(GmapStore, ALongListReadOnFromItsTextsReadsTheSame) {
  MergedGraph merged;
  merged.graphs.push_back(testing::sample_graph());
  quarn_graph::Quarn& graph = merged.graphs[0];
  quarn_graph::CallSites::List calls;
  for (std::size_t i = 0; i < 400000; ++i) {
    calls.push_back({graph.nodes[i % graph.nodes.size()].id,
                     quarn_code_domain::make_qualifier(i % 5, "receiver", "called_function_" + std::to_string(i))});
  }
  graph.calls.append(std::move(calls));
  const fs::path dir = root_ / "gmap";
  ASSERT_TRUE(write_merged_sharded(merged, dir).ok());
  auto loaded = read_merged_sharded(dir);
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  ASSERT_EQ(loaded->graphs.size(), 1u);
  EXPECT_TRUE(loaded->graphs[0] == merged.graphs[0]);
}

// A shard whose node list lies far beyond its first texts, changed: the hash catches a byte changed
// anywhere, also in the parts read apart. With the manifest agreeing with the changed bytes, the
// decoder's own checks decide, wherever the root's lists then point: before what was read, far beyond
// it, or past the end.
TEST_F(GmapStore, AChangedShardReadAsDecodedIsRefused) {
  const fs::path dir = root_ / "gmap";
  auto manifest = write_merged_sharded(paired_texts(12), dir);
  ASSERT_TRUE(manifest.ok());
  const fs::path shard = dir / manifest->shards[0].path;
  const std::string original = read(shard, quarn_store::kMaxGmapBytes);
  ASSERT_EQ(original.size(), fs::file_size(shard));
  const std::size_t root = original.size() - kRootSize;
  // In a text, in the node list, in the root.
  for (const std::size_t at : {original.size() / 2, root - 200, original.size() - 1}) {
    std::string changed = original;
    changed[at] ^= 0x20;
    write(shard, changed);
    EXPECT_TRUE(read_error(dir).starts_with("content hash mismatch on shard repo-77")) << at;
  }
  // Each field's offset (of a text, its length) by 8 MiB and by 2 GiB and more, and its count.
  for (std::size_t at = root + 8; at < original.size(); at += 4) {
    for (const std::size_t byte : {2, 3}) {
      const std::uint8_t change = 0x80;
      std::string changed = original;
      changed[at + byte] = static_cast<char>(static_cast<std::uint8_t>(changed[at + byte]) ^ change);
      write(shard, changed);
      Manifest agreeing = *manifest;
      agreeing.shards[0].content_hash =
          hex_xxhash64(std::span(reinterpret_cast<const std::uint8_t*>(changed.data()), changed.size()));
      write(dir / "manifest.json", manifest_text(agreeing));
      const std::string error = read_error(dir);
      EXPECT_TRUE(error == "<loaded>" || error == StoreError{store_error::Archive{}}.text())
          << at - root << " " << byte << ": " << error;
    }
  }
}

// A graph saved with a build record is found again only by its key, only while the directory holds the
// manifest the record was written with and every shard loads; finding it rewrites the manifest.
TEST_F(GmapStore, ARecordedGraphIsFoundOnlyByItsKeyWhileIntact) {
  const MergedGraph merged = two_graphs_and_cross();
  const fs::path dir = root_ / "repo" / ".ai" / "quarn";
  std::uint64_t parses = 0;
  EXPECT_FALSE(reuse_merged_sharded(dir, 5, parses).has_value());
  EXPECT_FALSE(fs::exists(dir));  // nothing made for a directory without a record

  ASSERT_TRUE(write_merged_sharded(merged, dir, BuildRecord{5, 12}).ok());
  int told = 0;  // the caller hears before the load, only when the record matched
  EXPECT_FALSE(reuse_merged_sharded(dir, 6, parses, [&] { ++told; }).has_value());
  EXPECT_EQ(told, 0);
  EXPECT_TRUE(reuse_merged_sharded(dir, 5, parses, [&] { ++told; }).has_value());
  EXPECT_EQ(told, 1);
  const ino_t manifest = inode(dir / "manifest.json");
  ::setenv("TAVO_STORE_VERBOSE", "1", 1);
  ::testing::internal::CaptureStderr();
  auto found = reuse_merged_sharded(dir, 5, parses);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[store] write_sharded: 3 shards skipped (unchanged), 0 written, manifest unchanged\n");
  ::unsetenv("TAVO_STORE_VERBOSE");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(parses, 12u);
  EXPECT_EQ(found->graphs, read_merged_sharded(dir)->graphs);
  EXPECT_EQ(found->cross_edges, merged.cross_edges);
  EXPECT_NE(inode(dir / "manifest.json"), manifest);

  // A save without a record keeps the record; it names the manifest, which another graph changes.
  MergedGraph other = merged;
  other.cross_edges.clear();
  ASSERT_TRUE(write_merged_sharded(merged, dir).ok());
  EXPECT_TRUE(reuse_merged_sharded(dir, 5, parses).has_value());
  ASSERT_TRUE(write_merged_sharded(other, dir).ok());
  EXPECT_FALSE(reuse_merged_sharded(dir, 5, parses).has_value());

  ASSERT_TRUE(write_merged_sharded(merged, dir, BuildRecord{5, 12}).ok());
  const std::string record = read(dir / "build_record");
  for (const std::string& damaged : {std::string("garbage"), std::string(), record + "\n",
                                     record.substr(0, 17) + "x" + record.substr(19),
                                     record.substr(0, 17) + "99999999999999999999999" + record.substr(19)}) {
    write(dir / "build_record", damaged);
    EXPECT_FALSE(reuse_merged_sharded(dir, 5, parses).has_value()) << damaged;
  }
  write(dir / "build_record", record);
  ASSERT_TRUE(reuse_merged_sharded(dir, 5, parses).has_value());
  write(dir / "repo-77-01.gmap", "damaged by hand");
  EXPECT_FALSE(reuse_merged_sharded(dir, 5, parses).has_value());

  // A recorded graph reached through a linked .ai is not used (nor its manifest written again).
  const fs::path outside = root_ / "outside";
  ASSERT_TRUE(write_merged_sharded(merged, outside / "quarn", BuildRecord{5, 12}).ok());
  fs::create_directories(root_ / "linked");
  fs::create_directory_symlink(outside, root_ / "linked" / ".ai");
  const ino_t outside_manifest = inode(outside / "quarn" / "manifest.json");
  EXPECT_FALSE(reuse_merged_sharded(root_ / "linked" / ".ai" / "quarn", 5, parses).has_value());
  EXPECT_EQ(inode(outside / "quarn" / "manifest.json"), outside_manifest);
}

TEST_F(GmapStore, ShrinkingToOneGraphLeavesOldShardsUnlisted) {
  MergedGraph merged = two_graphs_and_cross();
  const fs::path dir = root_ / "gmap";
  ASSERT_TRUE(write_merged_sharded(merged, dir).ok());
  merged.graphs.pop_back();
  merged.cross_edges.clear();
  auto manifest = write_merged_sharded(merged, dir);
  ASSERT_TRUE(manifest.ok());
  ASSERT_EQ(manifest->shards.size(), 1u);
  EXPECT_EQ(manifest->shards[0].name, "repo-77");
  EXPECT_FALSE(manifest->cross.has_value());
  EXPECT_TRUE(fs::exists(dir / "repo-77-01.gmap") && fs::exists(dir / "cross_stack.gmap"));
  auto loaded = read_merged_sharded(dir);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->graphs.size(), 1u);
  EXPECT_TRUE(loaded->cross_edges.empty());
}

TEST_F(GmapStore, RefusesLinkedOrNonDirectoryTargets) {
  const MergedGraph merged = two_graphs_and_cross();
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere / "quarn");

  const fs::path linked_ai = root_ / "linked-ai";
  fs::create_directories(linked_ai);
  fs::create_directory_symlink(elsewhere, linked_ai / ".ai");
  auto result = write_merged_sharded(merged, linked_ai / ".ai" / "quarn");
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().is<store_error::Io>()) << result.error().text();

  const fs::path linked_gmap = root_ / "linked-gmap";
  fs::create_directories(linked_gmap / ".ai");
  fs::create_directory_symlink(elsewhere / "quarn", linked_gmap / ".ai" / "quarn");
  EXPECT_FALSE(write_merged_sharded(merged, linked_gmap / ".ai" / "quarn").ok());
  fs::create_directory_symlink(elsewhere / "quarn", root_ / "plain-link");
  EXPECT_FALSE(write_merged_sharded(merged, root_ / "plain-link").ok());

  const fs::path file_ai = root_ / "file-ai";
  fs::create_directories(file_ai);
  write(file_ai / ".ai", "not a directory");
  EXPECT_FALSE(write_merged_sharded(merged, file_ai / ".ai" / "quarn").ok());

  EXPECT_TRUE(fs::is_empty(elsewhere / "quarn"));
}

// The empty path would name whatever the working directory is, and a NUL byte would cut the path
// short: both are refused, even where the working directory holds a stored graph, and nothing is made.
TEST_F(GmapStore, EmptyPathOrOneHoldingNulIsRefused) {
  const MergedGraph merged = two_graphs_and_cross();
  ASSERT_TRUE(write_merged_sharded(merged, root_ / "cwd").ok());
  const std::set<fs::path> stored = paths_below(root_);
  const fs::path before = fs::current_path();
  fs::current_path(root_ / "cwd");
  std::vector<std::string> refusals;
  for (const fs::path& path : {fs::path(""), fs::path(std::string("a\0b", 3))}) {
    const auto saved = write_merged_sharded(merged, path);
    const auto loaded = read_merged_sharded(path);
    refusals.push_back(saved.ok() ? "saved" : saved.error().text());
    refusals.push_back(loaded.ok() ? "loaded" : loaded.error().text());
  }
  fs::current_path(before);
  EXPECT_EQ(refusals, (std::vector<std::string>{"io: empty path", "io: empty path", "io: path holds a NUL byte",
                                                "io: path holds a NUL byte"}));
  EXPECT_EQ(paths_below(root_), stored) << "nothing but the graph stored before";
}

TEST_F(GmapStore, PlantedTemporaryLinkIsNotFollowed) {
  MergedGraph merged;
  merged.graphs.push_back(testing::sample_graph());
  const fs::path dir = root_ / "gmap";
  fs::create_directories(dir);
  const fs::path victim = root_ / "victim";
  write(victim, "precious");
  fs::create_symlink(victim, dir / ".repo-77.gmap.tmp");
  fs::create_symlink(victim, dir / ".manifest.json.tmp");
  ASSERT_TRUE(write_merged_sharded(merged, dir).ok());
  EXPECT_EQ(read(victim), "precious");
  EXPECT_TRUE(read_merged_sharded(dir).ok());
}

TEST_F(GmapStore, ReadRejectsPathsOutsideTheDirectory) {
  MergedGraph merged;
  merged.graphs.push_back(testing::sample_graph());
  const fs::path dir = root_ / "gmap";
  auto manifest = write_merged_sharded(merged, dir);
  ASSERT_TRUE(manifest.ok());
  // A copy of the real shard just outside, with its real hash: only the path is wrong.
  fs::copy_file(dir / "repo-77.gmap", root_ / "x");
  fs::create_symlink(dir / "repo-77.gmap", dir / "link.gmap");
  const std::string hash = manifest->shards[0].content_hash;
  for (const std::string& path :
       std::vector<std::string>{"../x", (root_ / "x").string(), "/etc/passwd", "link.gmap", ".", ""}) {
    Manifest hostile = *manifest;
    hostile.shards[0].path = path;
    write(dir / "manifest.json", manifest_text(hostile));
    const std::string error = read_error(dir);
    EXPECT_TRUE(error.starts_with("io: ")) << path << ": " << error;
  }
  std::uint64_t budget = 100;
  auto too_large = load_verified_shard(dir, manifest->shards[0], budget);
  ASSERT_FALSE(too_large.ok());
  EXPECT_TRUE(too_large.error().is<store_error::Io>());
  EXPECT_EQ(budget, 100u);
  budget = kMaxGmapBytes;
  EXPECT_TRUE(load_verified_shard(dir, manifest->shards[0], budget).ok());
  EXPECT_EQ(budget, kMaxGmapBytes - fs::file_size(dir / "repo-77.gmap"));
}

TEST_F(GmapStore, DamagedDirectoriesGiveStoreErrors) {
  const MergedGraph merged = two_graphs_and_cross();
  const fs::path dir = root_ / "gmap";
  auto written = write_merged_sharded(merged, dir);
  ASSERT_TRUE(written.ok());
  const Manifest manifest = *written;
  const std::string shard = read(dir / "repo-77-00.gmap");
  const auto restore = [&] {
    write(dir / "manifest.json", manifest_text(manifest));
    write(dir / "repo-77-00.gmap", shard);
  };
  const auto with_manifest = [&](auto change) {
    Manifest changed = manifest;
    change(changed);
    write(dir / "manifest.json", manifest_text(changed));
  };

  fs::remove(dir / "manifest.json");
  EXPECT_TRUE(read_error(dir).starts_with("io: "));

  restore();
  write(dir / "manifest.json", "{\"schema_version\": 1}");
  EXPECT_EQ(read_error(dir), "manifest json: missing field `shards` at line 1 column 21");

  restore();
  with_manifest([](Manifest& m) { m.schema_version = 2; });
  EXPECT_EQ(read_error(dir), "unsupported manifest schema version 2 (this build supports 1)");

  restore();
  with_manifest([](Manifest& m) { m.engine_version = "0.0.1"; });
  EXPECT_EQ(read_error(dir), "<loaded>");

  restore();
  fs::remove(dir / "repo-77-01.gmap");
  EXPECT_EQ(read_error(dir), "manifest references shard repo-77-01 but the file is missing");

  restore();
  std::string flipped = shard;
  flipped[flipped.size() / 2] ^= 0x10;
  write(dir / "repo-77-00.gmap", flipped);
  const std::string actual =
      hex_xxhash64(std::span(reinterpret_cast<const std::uint8_t*>(flipped.data()), flipped.size()));
  EXPECT_EQ(read_error(dir), "content hash mismatch on shard repo-77-00 \u2014 manifest says " +
                                 manifest.shards[0].content_hash + ", file is " + actual);

  // With the manifest agreeing with the damaged bytes, the shard's own checks decide: validation,
  // then the magic, then the version.
  const auto with_shard = [&](const std::string& bytes) {
    write(dir / "repo-77-00.gmap", bytes);
    with_manifest([&](Manifest& m) {
      m.shards[0].content_hash = hex_xxhash64(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    });
  };
  with_shard(shard.substr(0, shard.size() - 8));
  EXPECT_EQ(read_error(dir), StoreError{store_error::Archive{}}.text());
  const std::size_t root = shard.size() - kRootSize;
  struct RootCase {
    std::size_t at;
    char byte;
    const char* error;
  };
  const RootCase root_cases[] = {
      {3, 'Q', "bad magic bytes \u2014 expected [71, 77, 65, 80], got [71, 77, 65, 81]"},
      {4, 2, "unsupported format version 2 (this build supports 1)"},
  };
  for (const RootCase& c : root_cases) {
    std::string changed = shard;
    changed[root + c.at] = c.byte;
    with_shard(changed);
    EXPECT_EQ(read_error(dir), c.error);
  }

  // A directory where the shard should be cannot be read.
  restore();
  fs::remove(dir / "repo-77-00.gmap");
  fs::create_directory(dir / "repo-77-00.gmap");
  EXPECT_TRUE(read_error(dir).starts_with("io: ")) << read_error(dir);
  fs::remove(dir / "repo-77-00.gmap");

  restore();
  with_manifest([](Manifest& m) {
    for (char& c : m.shards[0].content_hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  });
  EXPECT_TRUE(read_error(dir).starts_with("content hash mismatch on shard repo-77-00"));
}

// Two processes saving different graphs into one directory at once (the same shard names, other
// bytes): every save succeeds, and the directory always ends up holding exactly one of the graphs.
// A save killed before it moved its files into place leaves their temps: the next save removes them,
// and nothing that is not a temp of a store file.
TEST_F(GmapStore, TempsOfKilledSavesAreRemovedByTheNextSave) {
  const MergedGraph merged = two_graphs_and_cross();
  const fs::path dir = root_ / "repo" / ".ai" / "quarn";
  ASSERT_TRUE(write_merged_sharded(merged, dir).ok());
  std::set<std::string> kept = names_in(dir);
  for (const char* target : {"repo-77-00.gmap", "cross_stack.gmap", "manifest.json", "build_record"}) {
    ASSERT_TRUE(quarn_core::testing::leave_killed_writers_temp(dir, target)) << target;
  }
  for (const char* other : {".parse_cache.bin.1.0123456789abcdef.tmp", ".notes.1.0123456789abcdef.tmp"}) {
    write(dir / other, "not the store's");
    kept.insert(other);
  }
  ASSERT_EQ(names_in(dir).size(), kept.size() + 4);
  ASSERT_TRUE(write_merged_sharded(merged, dir).ok());
  EXPECT_EQ(names_in(dir), kept);
}

TEST_F(GmapStore, ConcurrentSavesSerialise) {
  MergedGraph first = two_graphs_and_cross();
  first.graphs[0].properties.clear();  // not stored, so not loaded
  MergedGraph second = first;
  second.graphs[1] = testing::sample_graph(77, "pkg::c");
  second.cross_edges.clear();
  const fs::path dir = root_ / "repo" / ".ai" / "quarn";
  constexpr int kRounds = 100;
  for (int round = 0; round < kRounds; ++round) {
    // Both start their save at once: each waits for the other's byte on a pipe.
    int to_child[2], to_parent[2];
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(to_parent), 0);
    char byte = 0;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool ready = ::write(to_parent[1], "c", 1) == 1 && ::read(to_child[0], &byte, 1) == 1;
      ::_exit(ready && write_merged_sharded(second, dir).ok() ? 0 : 1);
    }
    ASSERT_EQ(::read(to_parent[0], &byte, 1), 1);
    ASSERT_EQ(::write(to_child[1], "p", 1), 1);
    auto saved = write_merged_sharded(first, dir);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);
    EXPECT_TRUE(saved.ok()) << round << ": " << saved.error().text();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << round;
    auto loaded = read_merged_sharded(dir);
    ASSERT_TRUE(loaded.ok()) << round << ": " << loaded.error().text();
    const auto holds = [&](const MergedGraph& graph) {
      return loaded->graphs == graph.graphs && loaded->cross_edges == graph.cross_edges;
    };
    EXPECT_TRUE(holds(first) || holds(second)) << round;
  }
}

TEST_F(GmapStore, ManifestEntriesDecideWhatLoads) {
  const MergedGraph merged = two_graphs_and_cross();
  const fs::path dir = root_ / "gmap";
  auto manifest = write_merged_sharded(merged, dir);
  ASSERT_TRUE(manifest.ok());

  // A graph shard named as the cross shard gives only its edges.
  Manifest changed = *manifest;
  changed.shards = {manifest->shards[1]};
  changed.cross = manifest->shards[0];
  write(dir / "manifest.json", manifest_text(changed));
  auto loaded = read_merged_sharded(dir);
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  ASSERT_EQ(loaded->graphs.size(), 1u);
  EXPECT_EQ(loaded->graphs[0], merged.graphs[1]);
  EXPECT_EQ(loaded->cross_edges, merged.graphs[0].edges);

  // The same shard listed twice is refused, not loaded as a doubled graph.
  changed.shards = {manifest->shards[1], manifest->shards[1]};
  changed.cross.reset();
  write(dir / "manifest.json", manifest_text(changed));
  auto doubled = read_merged_sharded(dir);
  ASSERT_FALSE(doubled.ok());
  EXPECT_TRUE(doubled.error().is<store_error::ManifestJson>());
  EXPECT_TRUE(doubled.error().text().starts_with("manifest json: duplicate shard name `" + manifest->shards[1].name +
                                                 "` at line "))
      << doubled.error().text();
}

}  // namespace
}  // namespace quarn_store
