#pragma once
// The Python files a benchmark reads: every regular .py file below a directory, in path order.
// Links are not followed; unreadable files are left out.

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/file_io.h"

namespace quarn_bench {

struct PythonFile {
  std::string rel_path;  // relative to the directory, with '/' separators
  std::string text;
};

inline std::vector<PythonFile> read_python_tree(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::vector<fs::path> paths;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec) && it->path().extension() == ".py") {
      paths.push_back(it->path());
    }
  }
  std::sort(paths.begin(), paths.end());
  std::vector<PythonFile> files;
  for (const fs::path& path : paths) {
    auto text = quarn_core::read_regular_file(path);
    if (text.ok()) files.push_back({fs::relative(path, root).generic_string(), std::move(*text)});
  }
  return files;
}

}  // namespace quarn_bench
