#pragma once
// The repository walk: one depth-first pass in byte order of names that decides for every entry
// whether it is skipped, set aside as a region (dependency or build-output directory, never
// entered), taken as a markdown document, or read as a source file; and the reads of the root files
// that shape a build (.gitignore, go.mod).
//
// A repository is untrusted. A symbolic link is followed only when its target lies inside the
// repository root; a directory reached through a link is not entered when it was already entered by
// any path; only regular files are read.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/build_error.h"

namespace quarn_engine {

struct RegionAnchor {
  std::string path;  // repository-relative, '/'-separated
  std::string name;  // the directory's own name
  std::string_view kind;  // "vendored" or "build_output"

  friend bool operator==(const RegionAnchor&, const RegionAnchor&) = default;
};

// A file's repository-relative path (non-UTF-8 bytes replaced by U+FFFD) and its whole text, shared:
// cells cut from the text keep it alive. The text is null only for a file the walk was asked to leave
// unread. `below_root` is where the walk found it: its path below the walk's root with links resolved
// and names as they are on disk, so that it can be read (again); empty for a file not found below the
// root. `size` is the text's size, or for a file left unread the size the walk found it to have.
struct WalkedFile {
  std::string rel_path;
  std::shared_ptr<const std::string> text;
  std::string below_root;
  std::uint64_t size = 0;

  friend bool operator==(const WalkedFile& a, const WalkedFile& b) {
    if (a.rel_path != b.rel_path || (a.text == nullptr) != (b.text == nullptr)) return false;
    return a.text == nullptr ? a.size == b.size : *a.text == *b.text;
  }
};

struct WalkResult {
  std::string root;  // the repository's path with links resolved; empty when it could not be walked
  std::vector<WalkedFile> sources;
  std::vector<RegionAnchor> regions;
  std::vector<WalkedFile> documents;  // markdown files of at most kMaxDocumentBytes
  // In walk order, each a File record. What lasts (absent, a link out of the repository, denied by
  // permission, not UTF-8) is left out silently; a source file over kMaxSourceBytes gets a record, and
  // so does any failure that may pass: a walk with such a record has missed files that exist.
  std::vector<BuildError> errors;
};

inline constexpr std::uint64_t kMaxDocumentBytes = 500'000;
// Parsing takes about 85 bytes of memory per source byte, so a larger file would exhaust the host.
inline constexpr std::uint64_t kMaxSourceBytes = std::uint64_t{64} << 20;

// The directories the root .gitignore sets aside as build output. A plain name, with or without a
// '/' at its end, names every directory of that name at any depth; a line with a '/' at its start or
// inside names the one directory at that path below the root, as git reads it (the kernel's `/linux`
// is its built binary, not every `include/linux`). Patterns with wildcards, negations and comments
// give nothing.
struct IgnoreRules {
  std::set<std::string, std::less<>> names;
  std::set<std::string, std::less<>> paths;  // repository-relative, '/'-separated

  bool covers(std::string_view name, std::string_view rel_path) const {
    return names.contains(name) || paths.contains(rel_path);
  }
  friend bool operator==(const IgnoreRules&, const IgnoreRules&) = default;
};

// The rules of the root .gitignore; a read failure that may pass is added to `errors`.
IgnoreRules read_ignore_rules(const std::string& repo_path, std::vector<BuildError>& errors);

// The same, from the file's text.
IgnoreRules parse_ignore_rules(std::string_view gitignore);

// The module path of the repository's root go.mod ("module <path>"), empty when there is none. A read
// failure that may pass (the file exists but could not be read) is added to `errors`.
std::string read_go_module_prefix(const std::string& repo_path, std::vector<BuildError>* errors = nullptr);

// Source files the caller will read itself, by repository-relative path: the walk takes their size
// and place but not their text, so that a build without a parse cache reads each once.
using LeaveUnread = std::function<bool(std::string_view rel_path)>;

// Walks the repository at `repo_path`. Never fails: what cannot be listed or read is left out, with an
// error record when the failure may pass. A source file found below the root for which `leave_unread`
// holds is not read: the caller reads it, and leaves it out if it is then not a readable UTF-8 file.
WalkResult walk_source_files(const std::string& repo_path, const LeaveUnread& leave_unread = {});

}  // namespace quarn_engine
