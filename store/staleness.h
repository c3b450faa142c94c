#pragma once
// Whether a stored graph may still be used: the conventional gmap directory of a repository and the
// test that compares its manifest's time with every source file's and directory's.

#include <string>
#include <string_view>

namespace quarn_store {

// The repository path, one separator (unless it already ends in one), then ".ai/quarn". An empty
// repository path names no repository and gives the empty path, which every save and load refuses,
// rather than a directory below whatever the working directory is.
std::string default_gmap_dir(std::string_view repo_path);

// True when the manifest is missing or unreadable, was written by another engine version, or any
// regular file or directory of the repository was modified after it (a directory is when an entry is
// added, removed or renamed: a deleted or moved file shows there). Directories named .git, .venv,
// target, __pycache__, node_modules and .ai are neither entered nor looked at, nor is the gmap
// directory itself when it lies elsewhere in the repository; links are never followed. A file
// changed in place that keeps its old modification time (cp -p) goes unnoticed. A directory or file
// that cannot be looked at for a reason that may pass (an I/O error, no descriptors left) might hide
// a later file: then the answer is true as well. Never fails.
bool is_gmap_stale(std::string_view gmap_dir, std::string_view repo_path);

}  // namespace quarn_store
