#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "core/tests/fault_injection.h"
#include "store/gmap_store.h"
#include "store/staleness.h"

namespace quarn_store {
namespace {

namespace fs = std::filesystem;

TEST(DefaultGmapDir, JoinsWithOneSeparator) {
  EXPECT_EQ(default_gmap_dir("/src/repo"), "/src/repo/.ai/quarn");
  EXPECT_EQ(default_gmap_dir("/src/repo/"), "/src/repo/.ai/quarn");
  EXPECT_EQ(default_gmap_dir(""), ".ai/quarn");
}

class Staleness : public ::testing::Test {
 protected:
  static constexpr timespec kSaved{1'700'000'000, 500};

  void SetUp() override {
    repo_ = fs::temp_directory_path() / ("quarn-stale-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(repo_);
    fs::create_directories(repo_ / "src");
    gmap_ = default_gmap_dir(repo_.string());
    touch(repo_ / "src" / "main.py", {kSaved.tv_sec - 10, 0});
    ASSERT_TRUE(write_merged_sharded(quarn_graph::MergedGraph{}, gmap_).ok());
    set_time(fs::path(gmap_) / "manifest.json", kSaved);
  }
  void TearDown() override { fs::remove_all(repo_); }

  static void set_time(const fs::path& path, timespec time) {
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
  static void touch(const fs::path& path, timespec time) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    set_time(path, time);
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
  for (const char* dir : {".git", ".venv", "target", "__pycache__", "node_modules", ".ai", "src/node_modules"}) {
    touch(repo_ / dir / "x" / "f", later);
  }
  const fs::path outside = repo_.string() + "-outside";
  touch(outside / "newer.py", later);
  fs::create_symlink(outside / "newer.py", repo_ / "src" / "link.py");
  fs::create_directory_symlink(outside, repo_ / "src" / "linked");
  EXPECT_FALSE(stale());
  fs::remove_all(outside);

  for (const char* dir : {"Target", ".Git"}) {
    touch(repo_ / dir / "f", later);
    EXPECT_TRUE(stale()) << dir;
    fs::remove_all(repo_ / dir);
  }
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
