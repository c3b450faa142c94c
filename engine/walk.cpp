/*
 * Walks a repository depth first and gathers the text of its source files and documents, along
 * with the directories it leaves closed as vendored or build output. The entry point resolves the
 * root, reads the directory names to close from its .gitignore and hands both to a walker that
 * keeps its own stack of frames instead of recursing. Each entry is first resolved to a real path
 * and status, then takes the directory or the file branch. Names are sorted before they are
 * visited, so the order of results follows their bytes, not the file system. An entry that cannot
 * be resolved or read is dropped and the walk goes on.
 */
#include "engine/walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "core/file_io.h"
#include "core/text.h"
#include "engine/language.h"

namespace quarn_engine {

namespace {

// Matched against files and directories alike; a match leaves no region behind, unlike the two
// lists below.
constexpr std::string_view kSkippedNames[] = {".hg", ".git", ".svn", ".idea", ".vscode"};
constexpr std::string_view kVendoredNames[] = {".venv", "vendor", "node_modules", "site-packages",
                                               "bower_components"};
constexpr std::string_view kBuildOutputNames[] = {"out",    "dist",  "build",    ".next",    ".nuxt",
                                                  "target", ".cache", ".angular", "coverage", "__pycache__"};
constexpr std::string_view kHashedAssetEndings[] = {".js", ".mjs", ".css", ".map"};
constexpr std::string_view kVendored = "vendored";
constexpr std::string_view kBuildOutput = "build_output";

// The parser cannot address a text of 4 GiB or more, so no larger source file is worth reading.
constexpr std::uint64_t kMaxSourceBytes = 0xFFFF'FFFFull;
// A directory needs this many hashed asset files to count as bundler output.
constexpr int kHashedAssetsForRegion = 3;

using quarn_core::ends_with_one_of;
using quarn_core::is_one_of;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The entries of a directory other than "." and "..", unsorted; empty when it cannot be listed.
template <class Visit>
void for_each_entry(const std::string& dir_path, Visit&& visit) {
  DirHandle dir(::opendir(dir_path.c_str()));
  if (!dir) return;
  // The entry is valid only until the next readdir on this handle, so a visitor copies what it
  // keeps.
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!visit(*entry)) return;
  }
}

std::vector<std::string> sorted_names(const std::string& dir_path) {
  std::vector<std::string> names;
  for_each_entry(dir_path, [&](const dirent& entry) {
    names.emplace_back(entry.d_name);
    return true;
  });
  // std::string compares bytes as unsigned char: a raw byte order, a prefix first.
  std::sort(names.begin(), names.end());
  return names;
}

// The entry itself is a regular file (a link does not count).
bool is_regular_entry(const std::string& dir_path, const dirent& entry) {
  // Some file systems leave the type unknown; only then is the extra lstat paid for.
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_REG;
  struct stat st;
  const std::string path = dir_path + "/" + entry.d_name;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Eight or more hex digits in either case: "3f2a9c1b" passes, "cafe" is too short.
bool is_hex_piece(std::string_view piece) {
  return piece.size() >= 8 && std::all_of(piece.begin(), piece.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Tests each piece between dots. For "main.3f2a9c1b.js" the ending matches, "main" fails and
// "3f2a9c1b" succeeds; "main.js" runs out of pieces and is refused.
bool is_hashed_asset_name(std::string_view name) {
  if (!ends_with_one_of(name, kHashedAssetEndings)) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    if (is_hex_piece(name.substr(start, dot == std::string_view::npos ? dot : dot - start))) return true;
    if (dot == std::string_view::npos) return false;
    start = dot + 1;
  }
}

// Bundler output: content-hashed script, style or source-map files.
bool holds_hashed_assets(const std::string& dir_path) {
  int count = 0;
  for_each_entry(dir_path, [&](const dirent& entry) {
    if (is_hashed_asset_name(entry.d_name) && is_regular_entry(dir_path, entry)) ++count;
    // Returning false at the third match ends the listing early, which matters in large
    // directories.
    return count < kHashedAssetsForRegion;
  });
  return count >= kHashedAssetsForRegion;
}

std::optional<std::string> real_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be released with
  // free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// The character after the prefix must be a slash: "/a/bc" starts with "/a/b" but is not within it.
// The root needs its own case because it already ends with the slash.
bool is_within(std::string_view path, std::string_view dir) {
  if (dir == "/") return path.starts_with('/');
  return path == dir || (path.starts_with(dir) && path.size() > dir.size() && path[dir.size()] == '/');
}

// The home directory with its links resolved, if there is one.
std::optional<std::string> real_home() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return real_path(home);
}

// Places a link must never lead the walk to, wherever the repository lies.
bool is_forbidden_target(std::string_view target, const std::optional<std::string>& home) {
  // Only the home directory itself is refused; a repository below it can still have links among
  // its own directories.
  return target == "/" || is_within(target, "/dev") || is_within(target, "/proc") || is_within(target, "/sys") ||
         (home && target == *home);
}

// Identifies a directory whatever path leads to it, which is how links back to an entered
// directory are noticed.
struct DirKey {
  dev_t device;
  ino_t inode;
  friend auto operator<=>(const DirKey&, const DirKey&) = default;
};

// One directory being listed: its entries in byte order and the next one to visit.
struct Frame {
  std::string real_dir;  // no symbolic link in any component
  std::string rel_dir;   // empty for the root
  std::vector<std::string> names;
  std::size_t next = 0;
};

class Walker {
 public:
  Walker(std::string root, std::set<std::string, std::less<>> ignore, WalkResult& out)
      : root_(std::move(root)), home_(real_home()), ignore_(std::move(ignore)), out_(out) {}

  void run(const struct stat& root_stat) {
    // The root counts as entered from the start, so a link pointing back at it is not followed.
    entered_.insert({root_stat.st_dev, root_stat.st_ino});
    std::vector<Frame> stack;
    stack.push_back({root_, {}, sorted_names(root_)});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.names.size()) {
        stack.pop_back();
        continue;
      }
      // Both references point into the stack's top frame. The index moves on before the visit, and
      // the push, which may reallocate the stack, comes last, when neither reference is used
      // again.
      const std::string& raw_name = top.names[top.next++];
      if (auto child = visit(top, raw_name)) stack.push_back(std::move(*child));
    }
  }

 private:
  // Where an entry leads: its real path and file status, links resolved.
  struct Target {
    std::string real_path;
    struct stat st;
    bool via_link = false;
  };

  std::optional<Target> resolve(const std::string& path) const {
    Target target{path, {}, false};
    // The path is built from a real directory, so an entry that is not a link is already a real
    // path and needs no realpath call.
    if (::lstat(path.c_str(), &target.st) != 0) return std::nullopt;
    if (!S_ISLNK(target.st.st_mode)) return target;
    auto resolved = real_path(path);
    // Dangling and circular links fail to resolve; the others must stay inside the root.
    if (!resolved || !is_within(*resolved, root_) || is_forbidden_target(*resolved, home_)) return std::nullopt;
    // Replaces the status of the link itself with that of its target, which decides the branch
    // taken in visit.
    if (::stat(resolved->c_str(), &target.st) != 0) return std::nullopt;
    target.real_path = std::move(*resolved);
    target.via_link = true;
    return target;
  }

  // Handles one entry of `parent`; returns the frame of a directory to enter next.
  std::optional<Frame> visit(const Frame& parent, const std::string& raw_name) {
    // The decoded name serves matching and reported paths; the raw bytes are kept for opening,
    // since lossy decoding may change them.
    const std::string name = quarn_core::decode_utf8_lossy(raw_name);
    if (is_one_of(name, kSkippedNames)) return std::nullopt;
    auto target = resolve(parent.real_dir + "/" + raw_name);
    if (!target) return std::nullopt;
    std::string rel_path = parent.rel_dir.empty() ? name : parent.rel_dir + "/" + name;
    if (S_ISDIR(target->st.st_mode)) return visit_directory(*target, std::move(rel_path), name);
    // FIFOs, sockets and devices match neither branch, so they are never opened.
    if (S_ISREG(target->st.st_mode)) visit_file(*target, std::move(rel_path));
    return std::nullopt;
  }

  std::optional<Frame> visit_directory(const Target& target, std::string rel_path, const std::string& name) {
    // Comes before the entered check, so a closed directory is recorded under each path that
    // reaches it and is never marked as entered.
    if (const auto kind = region_kind(name, target.real_path)) {
      out_.regions.push_back({std::move(rel_path), name, *kind});
      return std::nullopt;
    }
    const bool first_entry = entered_.insert({target.st.st_dev, target.st.st_ino}).second;
    // A link is followed only to a directory not entered before, which ends cycles. A real
    // directory is listed even if a link got there first, so its files can appear under both
    // paths.
    if (target.via_link && !first_entry) return std::nullopt;
    return Frame{target.real_path, std::move(rel_path), sorted_names(target.real_path)};
  }

  // The name tests come first because the last one has to list the directory. A vendored name wins
  // over the same name in .gitignore, and ignored names close directories only: files are not
  // tested against them.
  std::optional<std::string_view> region_kind(std::string_view name, const std::string& real_dir) const {
    if (is_one_of(name, kVendoredNames)) return kVendored;
    if (is_one_of(name, kBuildOutputNames)) return kBuildOutput;
    if (!ignore_.empty() && ignore_.contains(name)) return kBuildOutput;
    if (holds_hashed_assets(real_dir)) return kBuildOutput;
    return std::nullopt;
  }

  void visit_file(const Target& target, std::string rel_path) {
    // A document that is too large or unreadable falls through to the source test below; the path
    // is moved from only once its text has been read.
    if (quarn_core::ascii_lower(rel_path).ends_with(".md") &&
        static_cast<std::uint64_t>(target.st.st_size) <= kMaxDocumentBytes) {
      if (auto text = read_text(target.real_path, kMaxDocumentBytes)) {
        out_.documents.push_back({std::move(rel_path), std::move(*text)});
        return;
      }
    }
    if (!is_source_path(rel_path)) return;
    if (auto text = read_text(target.real_path, kMaxSourceBytes)) {
      out_.sources.push_back({std::move(rel_path), std::move(*text)});
    }
  }

  static bool is_source_path(std::string_view rel_path) {
    return is_yaml_path(rel_path) || is_dockerfile_path(rel_path) || is_dotenv_path(rel_path) ||
           detect_language(rel_path).has_value() || is_manifest_path(rel_path);
  }

  static std::optional<std::string> read_text(const std::string& path, std::uint64_t max_bytes) {
    auto text = quarn_core::read_regular_file(path, max_bytes);
    if (!text || !quarn_core::is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
  }

  std::string root_;
  std::optional<std::string> home_;
  // The transparent comparator allows lookups by string_view without building a string.
  std::set<std::string, std::less<>> ignore_;
  WalkResult& out_;
  std::set<DirKey> entered_;
};

}  // namespace

// Reduces each plain pattern to its last path segment, so "docs/site" yields "site", which then
// matches at any depth. Comments, negations and lines with wildcards are passed over, and a line
// of slashes alone adds nothing.
std::set<std::string, std::less<>> parse_ignore_names(std::string_view gitignore) {
  std::set<std::string, std::less<>> names;
  for (std::string_view line : quarn_core::split_lines(gitignore)) {
    line = quarn_core::trim_ws(line);
    if (line.empty() || line.starts_with('#') || line.starts_with('!')) continue;
    if (line.find_first_of("*?[") != std::string_view::npos) continue;
    line = quarn_core::trim_chars(line, "/");
    const std::size_t slash = line.rfind('/');
    if (slash != std::string_view::npos) line = line.substr(slash + 1);
    if (!line.empty()) names.emplace(line);
  }
  return names;
}

// A .gitignore that is absent, unreadable or not valid UTF-8 gives an empty set, and the walk
// proceeds without it.
std::set<std::string, std::less<>> read_ignore_names(const std::string& repo_path) {
  auto text = quarn_core::read_regular_file(repo_path + "/.gitignore");
  if (!text || !quarn_core::is_valid_utf8(*text)) return {};
  return parse_ignore_names(*text);
}

// Returns an empty result when the path does not resolve to a directory. The root's own name is
// never tested, so a repository in a directory called "build" is still walked.
WalkResult walk_source_files(const std::string& repo_path) {
  WalkResult result;
  const auto root = real_path(repo_path);
  struct stat root_stat;
  if (!root || ::stat(root->c_str(), &root_stat) != 0 || !S_ISDIR(root_stat.st_mode)) return result;
  Walker(*root, read_ignore_names(*root), result).run(root_stat);
  return result;
}

}  // namespace quarn_engine
