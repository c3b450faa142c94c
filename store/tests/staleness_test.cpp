#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/tests/fault_injection.h"
#include "store/gmap_store.h"
#include "store/staleness.h"

namespace quarn_store {
namespace {

namespace fs = std::filesystem;

TEST(DefaultGmapDir, JoinsWithOneSeparator) {
  EXPECT_EQ(default_gmap_dir("/src/repo"), "/src/repo/.ai/quarn");
  EXPECT_EQ(default_gmap_dir("/src/repo/"), "/src/repo/.ai/quarn");
  EXPECT_EQ(default_gmap_dir(""), "");
}

class Staleness : public ::testing::Test {
 protected:
  static constexpr timespec kSaved{1'700'000'000, 500};
  static constexpr timespec kBefore{kSaved.tv_sec - 10, 0};

  void SetUp() override {
    repo_ = fs::temp_directory_path() / ("quarn-stale-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(repo_);
    fs::create_directories(repo_ / "src");
    gmap_ = default_gmap_dir(repo_.string());
    ASSERT_TRUE(write_merged_sharded(quarn_graph::MergedGraph{}, gmap_).ok());
    set_time(fs::path(gmap_) / "manifest.json", kSaved);
    touch(repo_ / "src" / "main.py", kBefore);
    settle();
  }
  void TearDown() override { fs::remove_all(repo_); }

  static void set_time(const fs::path& path, timespec time) {
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
  // Writes a file at `time`: the directories it is made in change then too, down from the first one
  // that was there.
  static void touch(const fs::path& path, timespec time) {
    fs::path existing = path.parent_path();
    while (!fs::exists(existing)) existing = existing.parent_path();
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    set_time(path, time);
    for (fs::path dir = path.parent_path();; dir = dir.parent_path()) {
      set_time(dir, time);
      if (dir == existing) break;
    }
  }
  // Dates every directory of the repository (outside .ai) before the save, as if all was made then.
  void settle() const {
    set_time(repo_, kBefore);
    for (auto it = fs::recursive_directory_iterator(repo_); it != fs::recursive_directory_iterator(); ++it) {
      if (it->path().filename() == ".ai") {
        it.disable_recursion_pending();
      } else if (it->is_directory() && !it->is_symlink()) {
        set_time(it->path(), kBefore);
      }
    }
  }
  bool stale() const { return is_gmap_stale(gmap_, repo_.string()); }

  fs::path repo_;
  std::string gmap_;
};

TEST_F(Staleness, ManifestProblemsMakeItStale) {
  EXPECT_FALSE(stale());
  const fs::path manifest = fs::path(gmap_) / "manifest.json";
  for (const char* text : {"not json", R"({"schema_version": 1})",
                           R"({"schema_version": 1, "engine_version": "0.4.17", "shards": []})",
                           R"({"schema_version": 1, "shards": []})"}) {
    std::ofstream(manifest) << text;
    set_time(manifest, kSaved);
    EXPECT_TRUE(stale()) << text;
  }
  fs::remove(manifest);
  EXPECT_TRUE(stale());
  EXPECT_TRUE(is_gmap_stale((repo_ / "nowhere").string(), repo_.string()));
}

TEST_F(Staleness, EmptyGmapDirNamesTheWorkingDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(gmap_);
  const bool empty_dir_stale = is_gmap_stale("", repo_.string());
  fs::current_path(before);
  EXPECT_FALSE(empty_dir_stale);
}

TEST_F(Staleness, ComparesModificationTimesToTheNanosecond) {
  touch(repo_ / "src" / "same.py", kSaved);
  EXPECT_FALSE(stale());
  touch(repo_ / "src" / "deep" / "er" / "later.py", {kSaved.tv_sec, kSaved.tv_nsec + 1});
  EXPECT_TRUE(stale());
  EXPECT_FALSE(is_gmap_stale(gmap_, (repo_ / "src" / "main.py").string()));  // not a directory
}

TEST_F(Staleness, SkippedDirectoriesAndLinksDoNotCount) {
  const timespec later{kSaved.tv_sec + 60, 0};
  const std::vector<std::string> skipped = {".git", ".venv", "target", "__pycache__", "node_modules", ".ai",
                                            "src/node_modules"};
  for (const std::string& dir : skipped) fs::create_directories(repo_ / dir);
  const fs::path outside = repo_.string() + "-outside";
  touch(outside / "newer.py", kBefore);
  fs::create_symlink(outside / "newer.py", repo_ / "src" / "link.py");
  fs::create_directory_symlink(outside, repo_ / "src" / "linked");
  settle();
  for (const std::string& dir : skipped) touch(repo_ / dir / "x" / "f", later);
  touch(outside / "newer.py", later);
  EXPECT_FALSE(stale());
  fs::remove_all(outside);

  for (const char* dir : {"Target", ".Git"}) {
    touch(repo_ / dir / "f", later);
    EXPECT_TRUE(stale()) << dir;
    fs::remove_all(repo_ / dir);
  }
}

// A file deleted or renamed leaves nothing behind to look at: its directory's time tells, at any depth.
// So does a file added with an old time (cp -p, an archive unpacked); an edit in place that keeps the
// old time goes unnoticed.
TEST_F(Staleness, FilesDeletedRenamedOrAddedShowInTheirDirectory) {
  struct Case {
    const char* name;
    std::function<void()> change;
    bool stale;
  };
  const fs::path src = repo_ / "src";
  const auto copy_keeping_time = [](const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    set_time(to, kBefore);
  };
  const std::vector<Case> cases = {
      {"deleted", [&] { fs::remove(src / "b.py"); }, true},
      {"deleted below", [&] { fs::remove(src / "sub" / "c.py"); }, true},
      {"deleted at the root", [&] { fs::remove(repo_ / "top.py"); }, true},
      {"renamed", [&] { fs::rename(src / "b.py", src / "z.py"); }, true},
      {"moved to another directory", [&] { fs::rename(src / "sub" / "c.py", src / "c.py"); }, true},
      {"directory renamed", [&] { fs::rename(src / "sub", src / "moved"); }, true},
      {"added with an old time", [&] { copy_keeping_time(src / "b.py", src / "new.py"); }, true},
      {"skipped directory made", [&] { fs::create_directory(src / "__pycache__"); }, true},
      {"edited in place keeping its time", [&] { copy_keeping_time(src / "sub" / "c.py", src / "b.py"); }, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(src);
    touch(src / "b.py", kBefore);
    touch(src / "sub" / "c.py", kBefore);
    touch(repo_ / "top.py", kBefore);
    settle();
    ASSERT_FALSE(stale()) << c.name;
    c.change();
    EXPECT_EQ(stale(), c.stale) << c.name;
  }
}

// A graph saved with the date prepare_dated_save gave before its build read anything: the store's
// directory it made (a change to the root) leaves the graph fresh, and a change made while the build
// ran, however soon after the date, makes it stale. Nothing is made for a path that is no directory.
TEST_F(Staleness, ASaveDatedBeforeItsBuildReadSeesEveryLaterChange) {
  const fs::path repo = repo_ / "fresh";
  const std::string gmap = default_gmap_dir(repo.string());
  for (int round = 0; round < 10; ++round) {
    fs::remove_all(repo);
    fs::create_directories(repo / "src");
    std::ofstream(repo / "src" / "a.py") << "x";
    const std::optional<timespec> dated = prepare_dated_save(gmap, repo.string());
    ASSERT_TRUE(dated.has_value());
    const bool edited = round % 2 == 1;
    if (edited) std::ofstream(repo / "src" / "a.py") << "y";
    ASSERT_TRUE(write_merged_sharded(quarn_graph::MergedGraph{}, gmap, std::nullopt, dated).ok());
    EXPECT_EQ(is_gmap_stale(gmap, repo.string()), edited) << round;
  }
  const fs::path missing = repo_ / "missing";
  EXPECT_FALSE(prepare_dated_save(default_gmap_dir(missing.string()), missing.string()).has_value());
  EXPECT_FALSE(fs::exists(missing));
}

// A gmap directory kept inside the repository, outside the skipped names, changes with every save
// into it: it is passed over, and the rest of the repository still counts.
TEST_F(Staleness, AStoreInsideTheRepositoryIsPassedOver) {
  const fs::path store = repo_ / "src" / "graph";
  ASSERT_TRUE(write_merged_sharded(quarn_graph::MergedGraph{}, store).ok());
  EXPECT_FALSE(is_gmap_stale(store.string(), repo_.string()));
  set_time(store / "manifest.json", kSaved);
  touch(store / "notes.txt", {kSaved.tv_sec + 60, 0});
  set_time(repo_ / "src", kBefore);
  EXPECT_FALSE(is_gmap_stale(store.string(), repo_.string()));
  touch(repo_ / "src" / "main.py", {kSaved.tv_sec + 60, 0});
  EXPECT_TRUE(is_gmap_stale(store.string(), repo_.string()));
}

// A directory or file that cannot be looked at for a reason that may pass might hide a later file;
// one that is absent or denied is passed over.
TEST_F(Staleness, FailuresThatMayPassMakeItStale) {
  struct Case {
    const char* suffix;
    int code;
    bool stale;
  };
  const Case cases[] = {
      {"/src", EIO, true}, {"/src", EMFILE, true}, {"/src", EACCES, false}, {"/src", ENOENT, false},
  };
  for (const Case& c : cases) {
    quarn_core::testing::InjectedFault fault(c.suffix, c.code);
    EXPECT_EQ(stale(), c.stale) << c.suffix << " " << c.code;
  }
  EXPECT_FALSE(stale());
}

}  // namespace
}  // namespace quarn_store
