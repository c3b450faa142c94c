#include "engine/parse_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "code-domain/cell_type.h"
#include "core/file_io.h"
#include "core/tests/fault_injection.h"
#include "temp_repo.h"

namespace quarn_engine::cache {
namespace {

using quarn_core::NodeId;
using testing::TempDir;
namespace fs = std::filesystem;

FileParse sample_parse(std::uint64_t seed) {
  FileParse parse;
  const NodeId module{seed};
  const NodeId child{seed + 1};
  parse.nodes.push_back({module, {7}, quarn_core::Confidence::Strong,
                         {quarn_core::Cell::json(quarn_code_domain::cell_type::IMPORTS, "[\"a\"]")}});
  parse.nodes.push_back({child, {7}, quarn_core::Confidence::Weak, {}});
  parse.edges.push_back({module, child, 1, quarn_core::Confidence::Medium});
  parse.imports.push_back({"m", quarn_code_domain::SymbolImport{"os", "path", "p", 1}});
  parse.calls.push_back({child, quarn_code_domain::Attribute{"self.x", "run"}});
  parse.unresolved.push_back({child, module, quarn_code_domain::Bare{"T"}, 5});
  parse.nav.record(module, "m", "m", 1);
  parse.nav.record(child, "f", "m::f", 3, module);
  parse.properties.insert(child);
  return parse;
}

ParseCache sample_cache() {
  ParseCache cache;
  cache.repo_canonical = "file:///r";
  cache.go_prefix = "example.org/x";
  cache.put("b.py", 2, "python", sample_parse(20));
  cache.put("a.py", 1, "python", sample_parse(10));
  return cache;
}

std::string stored_bytes(const ParseCache& cache) {
  const auto bytes = cache.encode();
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
}

// The length-prefixed text of the cache form.
std::string stored_text(std::string_view text) {
  std::string bytes(8, '\0');
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>((text.size() >> (8 * i)) & 0xFF);
  return bytes.append(text);
}

// This engine build's version text, and where it ends in the stored bytes: the repository text
// starts there.
const std::string kBuild = ParseCache::engine_build().value();
const std::size_t kVersionEnd = stored_text(kBuild).size();

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ParseCacheTest, EncodesTheStoredFieldsAndReadsThemBack) {
  const ParseCache cache = sample_cache();
  const std::string bytes = stored_bytes(cache);
  // version, repository text and prefix lead the record as length-prefixed texts.
  EXPECT_EQ(bytes.substr(0, kVersionEnd), stored_text(kBuild));
  EXPECT_TRUE(kBuild.starts_with(std::string(quarn_core::ENGINE_VERSION) + " "));
  EXPECT_EQ(bytes.substr(kVersionEnd, 17), stored_text("file:///r"));
  const auto decoded = ParseCache::decode(as_bytes(bytes));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->repo_canonical, "file:///r");
  EXPECT_EQ(decoded->go_prefix, "example.org/x");
  EXPECT_EQ(decoded->entries, cache.entries);
  // Equal caches give equal bytes, whatever the order of insertion.
  ParseCache reversed;
  reversed.repo_canonical = cache.repo_canonical;
  reversed.go_prefix = cache.go_prefix;
  reversed.put("a.py", 1, "python", sample_parse(10));
  reversed.put("b.py", 2, "python", sample_parse(20));
  EXPECT_EQ(stored_bytes(reversed), bytes);
  // Bytes after the record are ignored.
  EXPECT_TRUE(ParseCache::decode(as_bytes(bytes + "trailing")));
}

TEST(ParseCacheTest, RefusesEveryMalformedOrForeignFile) {
  const std::string bytes = stored_bytes(sample_cache());
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_FALSE(ParseCache::decode(as_bytes(bytes.substr(0, cut)))) << cut;
  }
  // Every byte counts: a corrupted one is refused, or reads as another cache (which the checksum then
  // refuses at load), never as the original.
  const ParseCache original = sample_cache();
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string corrupted = bytes;
    corrupted[at] = static_cast<char>(~corrupted[at]);
    const auto decoded = ParseCache::decode(as_bytes(corrupted));
    if (decoded) {
      EXPECT_FALSE(decoded->repo_canonical == original.repo_canonical && decoded->go_prefix == original.go_prefix &&
                   decoded->entries == original.entries)
          << at;
    }
  }
  std::string other_version = bytes;
  other_version[kVersionEnd - 1] ^= 1;
  EXPECT_FALSE(ParseCache::decode(as_bytes(other_version)));
  // Another build of the engine with the same version text, or the version text alone, as caches
  // were once keyed: what that build made of the files may differ from what this one makes.
  for (const std::string& version : {std::string(quarn_core::ENGINE_VERSION) + " 1:2:3:4.5",
                                    std::string(quarn_core::ENGINE_VERSION)}) {
    EXPECT_FALSE(ParseCache::decode(as_bytes(stored_text(version) + bytes.substr(kVersionEnd)))) << version;
  }
  std::string huge_count = bytes;
  const std::size_t count_at = kVersionEnd + 8 + 9 + 8 + 13;  // after "file:///r" and "example.org/x"
  huge_count.replace(count_at, 8, std::string(8, '\xFF'));
  EXPECT_FALSE(ParseCache::decode(as_bytes(huge_count)));
  std::string bad_text = bytes;
  bad_text[kVersionEnd + 8] = '\xFF';  // inside "file:///r"
  EXPECT_FALSE(ParseCache::decode(as_bytes(bad_text)));
}

TEST(ParseCacheTest, LookupsMatchPathHashAndLanguage) {
  ParseCache cache = sample_cache();
  EXPECT_EQ(cache.take("a.py", 1, "python"), sample_parse(10));
  EXPECT_FALSE(cache.take("a.py", 2, "python"));
  EXPECT_FALSE(cache.take("a.py", 1, "typescript"));
  EXPECT_FALSE(cache.take("c.py", 1, "python"));
  cache.put("a.py", 3, "python", sample_parse(30));
  EXPECT_EQ(cache.take("a.py", 3, "python"), sample_parse(30));
  EXPECT_EQ(cache.retain_only({"a.py", "gone.py"}), 1u);
  EXPECT_EQ(cache.entries.size(), 1u);
  EXPECT_EQ(cache.retain_only({}), 1u);
  EXPECT_TRUE(cache.entries.empty());
}

TEST(ParseCacheTest, ContextChangeDropsEntries) {
  ParseCache cache = sample_cache();
  ::testing::internal::CaptureStderr();
  cache.validate_context("file:///r", "example.org/x");
  EXPECT_EQ(cache.entries.size(), 2u);
  cache.validate_context("file:///r/", "example.org/x");
  EXPECT_TRUE(cache.entries.empty());
  EXPECT_EQ(cache.repo_canonical, "file:///r/");
  cache.validate_context("file:///r/", "other");  // no entries: silent
  EXPECT_EQ(cache.go_prefix, "other");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[incremental] build context changed (repo path or go.mod module), discarding 2 cached parses\n");
}

TEST(ParseCacheTest, SavesLoadsAndPurgesInsideTheRepository) {
  TempDir repo;
  EXPECT_TRUE(ParseCache::load(repo.str()).entries.empty());
  EXPECT_TRUE(ParseCache::purge(repo.str()).ok());  // nothing there yet
  const ParseCache cache = sample_cache();
  ASSERT_TRUE(cache.save(repo.str()).ok());
  EXPECT_EQ(quarn_core::read_regular_file(repo / ".ai/quarn/parse_cache.bin").value(), stored_bytes(cache));
  auto loaded = ParseCache::load(repo.str());
  EXPECT_TRUE(loaded.matches_file);
  EXPECT_EQ(loaded.entries, cache.entries);
  EXPECT_EQ(loaded.repo_canonical, cache.repo_canonical);
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(repo / ".ai/quarn")) files.insert(entry.path().filename());
  EXPECT_EQ(files, (std::set<std::string>{".lock", "parse_cache.bin", "parse_cache.bin.xxh64"}));
  loaded.validate_context(cache.repo_canonical, cache.go_prefix);
  EXPECT_EQ(loaded.retain_only({"a.py", "b.py"}), 0u);
  EXPECT_TRUE(loaded.matches_file);
  loaded.put("c.py", 3, "python", {});
  EXPECT_FALSE(loaded.matches_file);

  repo.write(".ai/quarn/parse_cache.bin", "garbage");
  EXPECT_TRUE(ParseCache::load(repo.str()).entries.empty());
  ASSERT_TRUE(ParseCache::purge(repo.str()).ok());
  EXPECT_FALSE(fs::exists(repo / ".ai/quarn/parse_cache.bin"));
  EXPECT_FALSE(fs::exists(repo / ".ai/quarn/parse_cache.bin.xxh64"));
}

// A save killed before it moved its files into place leaves their temps: the next save removes them,
// and leaves the store's to the store.
TEST(ParseCacheTest, TempsOfKilledSavesAreRemovedByTheNextSave) {
  TempDir repo;
  const ParseCache cache = sample_cache();
  ASSERT_TRUE(cache.save(repo.str()).ok());
  const fs::path dir = repo / ".ai/quarn";
  for (const char* target : {"parse_cache.bin", "parse_cache.bin.xxh64", "manifest.json"}) {
    ASSERT_TRUE(quarn_core::testing::leave_killed_writers_temp(dir, target)) << target;
  }
  ASSERT_TRUE(cache.save(repo.str()).ok());
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (name.ends_with(".tmp")) left.push_back(name.substr(0, name.find('.', 1)));
  }
  EXPECT_EQ(left, std::vector<std::string>{".manifest"});
}

// A build takes each reused parse out of the loaded cache; the next save must still write it whole.
TEST(ParseCacheTest, ParsesTakenFromALoadedCacheAreSavedAgain) {
  TempDir repo;
  const ParseCache cache = sample_cache();
  ASSERT_TRUE(cache.save(repo.str()).ok());
  auto loaded = ParseCache::load(repo.str());
  EXPECT_EQ(loaded.take("a.py", 1, "python"), sample_parse(10));
  EXPECT_EQ(loaded.take("a.py", 1, "python"), sample_parse(10));  // decoded again from its bytes
  loaded.put("c.py", 3, "python", sample_parse(30));
  ASSERT_TRUE(loaded.save(repo.str()).ok());

  auto reloaded = ParseCache::load(repo.str());
  ASSERT_EQ(reloaded.entries.size(), 3u);
  EXPECT_EQ(reloaded.take("a.py", 1, "python"), sample_parse(10));
  EXPECT_EQ(reloaded.take("b.py", 2, "python"), sample_parse(20));
  EXPECT_EQ(reloaded.take("c.py", 3, "python"), sample_parse(30));
}

// A loaded cache's entries are ranges of the bytes read from its file: a copy that outlives the
// loaded cache, with the file replaced meanwhile, still holds and saves every entry whole.
TEST(ParseCacheTest, EntriesOfALoadedCacheOutliveItAndItsFile) {
  TempDir repo;
  const ParseCache cache = sample_cache();
  ASSERT_TRUE(cache.save(repo.str()).ok());
  std::optional<ParseCache> copy;
  {
    const ParseCache loaded = ParseCache::load(repo.str());
    copy = loaded;
  }
  // Replaced as a save replaces it: the entries still read from the file that was loaded.
  repo.write(".ai/quarn/other", "garbage");
  fs::rename(repo / ".ai/quarn/other", repo / ".ai/quarn/parse_cache.bin");
  EXPECT_EQ(copy->entries, cache.entries);
  EXPECT_EQ(stored_bytes(*copy), stored_bytes(cache));
  EXPECT_EQ(copy->take("b.py", 2, "python"), sample_parse(20));
  EXPECT_EQ(copy->take("b.py", 2, "python"), sample_parse(20));  // decoded again from the file
  ASSERT_TRUE(copy->save(repo.str()).ok());
  EXPECT_EQ(stored_bytes(ParseCache::load(repo.str())), stored_bytes(cache));
}

// A load reads the file in pieces of a mebibyte: entries cut by a piece's end, and one larger than
// several pieces, load whole, and the file saved again is the same.
TEST(ParseCacheTest, LoadsEntriesCutByTheReadPieces) {
  TempDir repo;
  ParseCache cache = sample_cache();
  for (std::uint64_t i = 0; i < 40; ++i) {
    FileParse parse = sample_parse(100 + 2 * i);
    // 3.5 MiB for one entry, 70 KiB for the others: many entries straddle a piece's end.
    const std::size_t size = i == 7 ? (std::size_t{7} << 19) : std::size_t{70} << 10;
    parse.nodes[1].cells.push_back(quarn_core::Cell::text(quarn_code_domain::cell_type::CODE, std::string(size, 'a' + i % 26)));
    cache.put("m" + std::to_string(i) + ".py", i, "python", parse);
  }
  ASSERT_TRUE(cache.save(repo.str()).ok());
  ParseCache loaded = ParseCache::load(repo.str());
  EXPECT_EQ(loaded.entries, cache.entries);
  EXPECT_EQ(stored_bytes(loaded), stored_bytes(cache));
  FileParse big = sample_parse(114);
  big.nodes[1].cells.push_back(quarn_core::Cell::text(quarn_code_domain::cell_type::CODE, std::string(std::size_t{7} << 19, 'h')));
  EXPECT_EQ(loaded.take("m7.py", 7, "python"), big);
}

// How many of this process's open descriptors name a file below `dir` (a scratch file included:
// unnamed, it shows as its directory's path with a name of its own).
std::size_t open_files_below(const fs::path& dir) {
  const std::string prefix = fs::canonical(dir).string() + "/";
  std::size_t count = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(fd.path(), error);
    if (!error && target.string().starts_with(prefix)) ++count;
  }
  return count;
}

// A cache loaded for a repository keeps the parses put into it in an unnamed scratch file in its
// directory, gone with the cache; they read, save and load back as those of a cache in memory.
TEST(ParseCacheTest, ParsesPutIntoALoadedCacheWaitInAScratchFile) {
  TempDir repo;
  const ParseCache in_memory = sample_cache();
  {
    ParseCache loaded = ParseCache::load(repo.str());
    loaded.repo_canonical = in_memory.repo_canonical;
    loaded.go_prefix = in_memory.go_prefix;
    loaded.put("b.py", 2, "python", sample_parse(20));
    loaded.put("a.py", 1, "python", sample_parse(10));
    EXPECT_EQ(open_files_below(repo / ".ai/quarn"), 1u);
    EXPECT_TRUE(fs::is_empty(repo / ".ai/quarn"));
    EXPECT_EQ(loaded.entries, in_memory.entries);
    EXPECT_EQ(loaded.take("a.py", 1, "python"), sample_parse(10));
    ASSERT_TRUE(loaded.save(repo.str()).ok());
  }
  EXPECT_EQ(open_files_below(repo.path()), 0u);
  EXPECT_EQ(stored_bytes(ParseCache::load(repo.str())), stored_bytes(in_memory));
}

// Given the repository's texts, a load cuts its parses' cells from them, as the front end did.
TEST(ParseCacheTest, ALoadCutsCellsFromTheTextsGiven) {
  TempDir repo;
  const std::string body = "def f():\n    return 'a text of more than sixty-four bytes, worth sharing'\n";
  const auto text = std::make_shared<const std::string>("x = 1\n" + body);
  FileParse parse = sample_parse(10);
  parse.nodes[1].cells = {quarn_core::Cell::text(quarn_code_domain::cell_type::CODE, body)};
  ParseCache cache;
  cache.put("a.py", 1, "python", parse);
  ASSERT_TRUE(cache.save(repo.str()).ok());

  ParseCache loaded = ParseCache::load(repo.str(), [&text](std::string_view path) {
    return path == "a.py" ? text : nullptr;
  });
  auto taken = loaded.take("a.py", 1, "python");
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, parse);
  const std::string_view cut = taken->nodes[1].cells[0].payload_text()->view();
  EXPECT_EQ(cut.data(), text->data() + 6);
}

// A loaded file written over in place no longer holds the entries' bytes: they are never read as
// another parse, and a save that would copy them fails and leaves the file as it found it.
TEST(ParseCacheTest, ALoadedFileChangedInPlaceIsNeverCopiedOrReadAgain) {
  TempDir repo;
  ASSERT_TRUE(sample_cache().save(repo.str()).ok());
  ParseCache loaded = ParseCache::load(repo.str());
  ASSERT_EQ(loaded.take("b.py", 2, "python"), sample_parse(20));  // decoded while loading
  std::string changed = stored_bytes(sample_cache());
  changed[changed.size() - 9] ^= 1;  // inside the last entry's parse (b.py)
  changed += '\0';  // ignored by a load; a write in the same clock tick as the save shows in the size
  repo.write(".ai/quarn/parse_cache.bin", changed);

  EXPECT_EQ(loaded.take("b.py", 2, "python"), std::nullopt);
  EXPECT_EQ(loaded.take("a.py", 1, "python"), sample_parse(10));  // still the one decoded at load
  const auto saved = loaded.save(repo.str());
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().find("changed while in use"), std::string::npos) << saved.error();
  EXPECT_EQ(quarn_core::read_regular_file(repo / ".ai/quarn/parse_cache.bin", 1 << 20).value(), changed);
}

// The cache is taken only with the checksum written after it: a cache that decodes but was changed,
// or whose checksum is missing or of another cache, is dropped.
TEST(ParseCacheTest, LoadsOnlyACacheThatMatchesItsChecksum) {
  TempDir repo;
  ASSERT_TRUE(sample_cache().save(repo.str()).ok());
  const std::string good = stored_bytes(sample_cache());
  EXPECT_FALSE(ParseCache::load(repo.str()).entries.empty());

  std::string renamed = good;
  renamed[renamed.find("a.py")] = 'c';  // still decodes: a cache of c.py and b.py
  ASSERT_TRUE(ParseCache::decode(as_bytes(renamed)));
  repo.write(".ai/quarn/parse_cache.bin", renamed);
  EXPECT_TRUE(ParseCache::load(repo.str()).entries.empty());

  repo.write(".ai/quarn/parse_cache.bin", good);
  EXPECT_FALSE(ParseCache::load(repo.str()).entries.empty());
  repo.write(".ai/quarn/parse_cache.bin.xxh64", "0000000000000000");
  EXPECT_TRUE(ParseCache::load(repo.str()).entries.empty());
  repo.remove(".ai/quarn/parse_cache.bin.xxh64");
  EXPECT_TRUE(ParseCache::load(repo.str()).entries.empty());
}

TEST(ParseCacheTest, NeverReadsOrWritesThroughALinkedCacheDirectory) {
  TempDir outside;
  const ParseCache cache = sample_cache();
  ASSERT_TRUE(cache.save(outside.str()).ok());
  const fs::path planted = outside / ".ai/quarn/parse_cache.bin";
  const auto planted_bytes = quarn_core::read_regular_file(planted);
  ASSERT_TRUE(planted_bytes.ok());

  TempDir linked_ai;
  linked_ai.link(".ai", outside / ".ai");
  TempDir linked_quarn;
  linked_quarn.link(".ai/quarn", outside / ".ai/quarn");
  TempDir linked_file;
  linked_file.link(".ai/quarn/parse_cache.bin", planted);
  for (const TempDir* repo : {&linked_ai, &linked_quarn, &linked_file}) {
    ParseCache loaded = ParseCache::load(repo->str());
    EXPECT_TRUE(loaded.entries.empty());
    // A parse put into it stays in memory: its scratch file would lie outside the repository.
    loaded.put("c.py", 3, "python", sample_parse(30));
    EXPECT_EQ(loaded.take("c.py", 3, "python"), sample_parse(30));
    EXPECT_EQ(open_files_below(outside.path()), 0u);
  }
  EXPECT_TRUE(ParseCache::purge(linked_ai.str()).ok());
  EXPECT_TRUE(ParseCache::purge(linked_quarn.str()).ok());
  EXPECT_FALSE(cache.save(linked_ai.str()).ok());
  EXPECT_FALSE(cache.save(linked_quarn.str()).ok());
  ASSERT_TRUE(cache.save(linked_file.str()).ok());  // replaces the link itself
  EXPECT_FALSE(fs::is_symlink(linked_file / ".ai/quarn/parse_cache.bin"));
  EXPECT_EQ(quarn_core::read_regular_file(planted).value(), planted_bytes.value());
}

}  // namespace
}  // namespace quarn_engine::cache
