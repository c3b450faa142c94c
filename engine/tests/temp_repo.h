#pragma once
// A repository made on disk for one test: files, directories, links and FIFOs under a fresh
// temporary directory, removed (links themselves, never their targets) when the test ends.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quarn_engine::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quarn-engine-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  fs::path operator/(std::string_view rel) const { return path_ / rel; }

  // Writes a file, creating its parent directories.
  void write(std::string_view rel, std::string_view bytes) const {
    const fs::path file = path_ / rel;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }
  void mkdir(std::string_view rel) const { fs::create_directories(path_ / rel); }
  void link(std::string_view rel, const fs::path& target) const {
    fs::create_directories((path_ / rel).parent_path());
    fs::create_symlink(target, path_ / rel);
  }
  void fifo(std::string_view rel) const { ASSERT_EQ(::mkfifo((path_ / rel).c_str(), 0600), 0); }
  void remove(std::string_view rel) const { fs::remove(path_ / rel); }

 private:
  fs::path path_;
};

}  // namespace quarn_engine::testing
