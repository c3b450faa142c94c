#include "engine/repo_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "core/file_io.h"
#include "core/text.h"
#include "engine/file_paths.h"

namespace quarn_engine {

namespace {

constexpr std::string_view kSkippedNames[] = {".hg", ".git", ".svn", ".idea", ".vscode"};
constexpr std::string_view kVendoredNames[] = {".venv", "vendor", "node_modules", "site-packages",
                                               "bower_components"};
constexpr std::string_view kBuildOutputNames[] = {"out",    "dist",  "build",    ".next",    ".nuxt",
                                                  "target", ".cache", ".angular", "coverage", "__pycache__"};
constexpr std::string_view kHashedAssetEndings[] = {".js", ".mjs", ".css", ".map"};
constexpr std::string_view kVendored = "vendored";
constexpr std::string_view kBuildOutput = "build_output";

// A directory needs this many hashed asset files to count as bundler output.
constexpr int kHashedAssetsForRegion = 3;

using quarn_core::ends_with_one_of;
using quarn_core::is_one_of;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Visits the entries of a directory other than "." and "..", unsorted. Returns 0, or the errno of a
// listing that failed (to open or part way).
template <class Visit>
int for_each_entry(const std::string& dir_path, Visit&& visit) {
  DirHandle dir(::opendir(dir_path.c_str()));
  if (!dir) return errno;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) return errno;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    visit(*entry);
  }
}

// The entry itself is a regular file (a link does not count).
bool is_regular_entry(const std::string& dir_path, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_REG;
  struct stat st;
  const std::string path = dir_path + "/" + entry.d_name;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_hex_piece(std::string_view piece) {
  return piece.size() >= 8 && std::all_of(piece.begin(), piece.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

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

// The path with every link resolved; nullopt with errno set when that fails.
std::optional<std::string> real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// "{path}: {what}: {error}", the root named ".".
BuildError unread_error(std::string_view rel_path, std::string_view what, int code) {
  std::string path(rel_path.empty() ? "." : rel_path);
  return BuildError::unread(std::move(path), std::string(what) + ": " + std::strerror(code));
}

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
  return target == "/" || is_within(target, "/dev") || is_within(target, "/proc") || is_within(target, "/sys") ||
         (home && target == *home);
}

struct DirKey {
  dev_t device;
  ino_t inode;
  friend auto operator<=>(const DirKey&, const DirKey&) = default;
};

// A name a directory listed; `regular` when the listing says it is a regular file, which then needs no
// look of its own unless the walk would read it.
struct ListedName {
  std::string name;
  bool regular = false;
};

// One directory being listed: its entries in byte order and the next one to visit.
struct Frame {
  std::string real_dir;  // no symbolic link in any component
  std::string rel_dir;   // empty for the root
  std::vector<ListedName> names;
  std::size_t next = 0;
};

class Walker {
 public:
  Walker(std::string root, IgnoreRules ignore, const LeaveUnread& leave_unread,
         WalkResult& out)
      : root_(std::move(root)),
        home_(real_home()),
        ignore_(std::move(ignore)),
        leave_unread_(leave_unread),
        out_(out) {}

  void run(const struct stat& root_stat) {
    entered_.insert({root_stat.st_dev, root_stat.st_ino});
    std::vector<Frame> stack;
    stack.push_back({root_, {}, root_names()});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.names.size()) {
        stack.pop_back();
        continue;
      }
      const ListedName& listed = top.names[top.next++];
      if (auto child = visit(top, listed)) stack.push_back(std::move(*child));
    }
  }

 private:
  // Where an entry leads: its real path and file status, links resolved.
  struct Target {
    std::string real_path;
    struct stat st;
    bool via_link = false;
  };

  std::optional<Target> resolve(const std::string& path, std::string_view rel_path) {
    Target target{path, {}, false};
    if (::lstat(path.c_str(), &target.st) != 0) return failed(rel_path, "stat failed", errno);
    if (!S_ISLNK(target.st.st_mode)) return target;
    auto resolved = real_path(path);
    if (!resolved) return failed(rel_path, "resolving the link failed", errno);
    if (!is_within(*resolved, root_) || is_forbidden_target(*resolved, home_)) return std::nullopt;
    if (::stat(resolved->c_str(), &target.st) != 0) return failed(rel_path, "stat failed", errno);
    target.real_path = std::move(*resolved);
    target.via_link = true;
    return target;
  }

  // Leaves `rel_path` out; with a line when the failure may pass.
  std::nullopt_t failed(std::string_view rel_path, std::string_view what, int code) {
    if (!quarn_core::error_lasts(code)) out_.errors.push_back(unread_error(rel_path, what, code));
    return std::nullopt;
  }

  // A directory's names in byte order, each listed once, and whether they are bundler output:
  // content-hashed script, style or source-map files.
  struct Listing {
    std::vector<ListedName> names;
    bool hashed_assets = false;
    int error = 0;  // of a listing that failed, to open or part way
  };

  static Listing list_directory(const std::string& dir_path) {
    Listing listing;
    int hashed_assets = 0;
    listing.error = for_each_entry(dir_path, [&](const dirent& entry) {
      listing.names.push_back({entry.d_name, entry.d_type == DT_REG});
      if (hashed_assets < kHashedAssetsForRegion && is_hashed_asset_name(entry.d_name) &&
          is_regular_entry(dir_path, entry)) {
        ++hashed_assets;
      }
    });
    listing.hashed_assets = hashed_assets >= kHashedAssetsForRegion;
    // std::string compares bytes as unsigned char: a raw byte order, a prefix first.
    std::sort(listing.names.begin(), listing.names.end(),
              [](const ListedName& a, const ListedName& b) { return a.name < b.name; });
    return listing;
  }

  // The root's names; those listed before a failure that may pass, with a line.
  std::vector<ListedName> root_names() {
    Listing listing = list_directory(root_);
    if (listing.error != 0) failed({}, "listing failed", listing.error);
    return std::move(listing.names);
  }

  // Handles one entry of `parent`; returns the frame of a directory to enter next.
  std::optional<Frame> visit(const Frame& parent, const ListedName& listed) {
    const std::string name = quarn_core::decode_utf8_lossy(listed.name);
    if (is_one_of(name, kSkippedNames)) return std::nullopt;
    std::string rel_path = parent.rel_dir.empty() ? name : parent.rel_dir + "/" + name;
    // Most files of a large tree are neither code nor documents: passed over unlooked at.
    if (listed.regular && !is_document_path(rel_path) && !is_source_path(rel_path)) return std::nullopt;
    auto target = resolve(parent.real_dir + "/" + listed.name, rel_path);
    if (!target) return std::nullopt;
    if (S_ISDIR(target->st.st_mode)) return visit_directory(*target, std::move(rel_path), name);
    if (S_ISREG(target->st.st_mode)) visit_file(*target, std::move(rel_path));
    return std::nullopt;
  }

  std::optional<Frame> visit_directory(const Target& target, std::string rel_path, const std::string& name) {
    if (auto kind = named_region_kind(name, rel_path)) {
      out_.regions.push_back({std::move(rel_path), name, *kind});
      return std::nullopt;
    }
    Listing listing = list_directory(target.real_path);
    if (listing.hashed_assets) {
      out_.regions.push_back({std::move(rel_path), name, kBuildOutput});
      return std::nullopt;
    }
    // Short of them, a listing that failed for a reason that may pass cannot tell bundler output: the
    // directory is then neither walked nor set aside.
    if (listing.error != 0 && !quarn_core::error_lasts(listing.error)) {
      return failed(rel_path, "listing failed", listing.error);
    }
    const bool first_entry = entered_.insert({target.st.st_dev, target.st.st_ino}).second;
    if (target.via_link && !first_entry) return std::nullopt;
    return Frame{target.real_path, std::move(rel_path), std::move(listing.names)};
  }

  // The region a directory is by its name or the ignore rules, if any.
  std::optional<std::string_view> named_region_kind(std::string_view name, std::string_view rel_path) const {
    if (is_one_of(name, kVendoredNames)) return kVendored;
    if (is_one_of(name, kBuildOutputNames) || ignore_.covers(name, rel_path)) return kBuildOutput;
    return std::nullopt;
  }

  void visit_file(const Target& target, std::string rel_path) {
    const auto size = static_cast<std::uint64_t>(target.st.st_size);
    if (is_document_path(rel_path) && size <= kMaxDocumentBytes) {
      if (auto text = read_text(target.real_path, kMaxDocumentBytes, rel_path)) {
        const std::uint64_t text_size = text->size();
        out_.documents.push_back(
            {std::move(rel_path), std::make_shared<const std::string>(std::move(*text)), {}, text_size});
        return;
      }
    }
    if (!is_source_path(rel_path)) return;
    if (size > kMaxSourceBytes) return too_large(rel_path, std::to_string(size) + " bytes");
    std::string below = below_root(target.real_path);
    if (!below.empty() && leave_unread_ && leave_unread_(rel_path)) {
      out_.sources.push_back({std::move(rel_path), nullptr, std::move(below), size});
      return;
    }
    if (auto text = read_text(target.real_path, kMaxSourceBytes, rel_path)) {
      const std::uint64_t text_size = text->size();
      out_.sources.push_back({std::move(rel_path), std::make_shared<const std::string>(std::move(*text)),
                              std::move(below), text_size});
    }
  }

  // A real path inside the root, relative to it; empty for one that is not below the root.
  std::string below_root(std::string_view real_path) const {
    if (real_path == root_ || !is_within(real_path, root_)) return {};
    return std::string(real_path.substr(root_ == "/" ? 1 : root_.size() + 1));
  }

  void too_large(std::string_view rel_path, std::string_view size) {
    std::string message = "left out: " + std::string(size) + " is over the " + std::to_string(kMaxSourceBytes) +
                          "-byte limit for source files";
    out_.errors.push_back(BuildError::file(std::string(rel_path), std::move(message)));
  }

  static bool is_document_path(std::string_view rel_path) { return quarn_core::ascii_lower(rel_path).ends_with(".md"); }

  static bool is_source_path(std::string_view rel_path) {
    return is_yaml_path(rel_path) || is_dockerfile_path(rel_path) || is_dotenv_path(rel_path) ||
           detect_language(rel_path).has_value() || is_manifest_path(rel_path);
  }

  // The text of a file resolve() found regular; nullopt when it cannot be read (with a line when that
  // may pass) or is not UTF-8.
  std::optional<std::string> read_text(const std::string& path, std::uint64_t max_bytes, std::string_view rel_path) {
    auto text = quarn_core::read_looked_at_regular_file(path, max_bytes);
    if (!text) {
      const quarn_core::FileError& error = text.error();
      // A source file that grew past the limit since it was measured.
      if (error.code == EFBIG && max_bytes == kMaxSourceBytes) too_large(rel_path, "more than that");
      if (!error.lasts()) out_.errors.push_back(BuildError::unread(std::string(rel_path), error.reason));
      return std::nullopt;
    }
    if (!quarn_core::is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
  }

  std::string root_;
  std::optional<std::string> home_;
  IgnoreRules ignore_;
  const LeaveUnread& leave_unread_;
  WalkResult& out_;
  std::set<DirKey> entered_;
};

}  // namespace

IgnoreRules parse_ignore_rules(std::string_view gitignore) {
  IgnoreRules rules;
  for (std::string_view line : quarn_core::split_lines(gitignore)) {
    line = quarn_core::trim_ws(line);
    if (line.empty() || line.starts_with('#') || line.starts_with('!')) continue;
    if (line.find_first_of("*?[") != std::string_view::npos) continue;
    // A '/' at the start or inside ties the line to the root, as git reads it; one at the end only
    // says the line names a directory.
    const bool anchored = line.starts_with('/');
    line = quarn_core::trim_chars(line, "/");
    if (line.empty()) continue;
    (anchored || line.find('/') != std::string_view::npos ? rules.paths : rules.names).emplace(line);
  }
  return rules;
}

IgnoreRules read_ignore_rules(const std::string& repo_path, std::vector<BuildError>& errors) {
  auto text = quarn_core::read_regular_file(repo_path + "/.gitignore");
  if (!text) {
    if (!text.error().lasts()) errors.push_back(BuildError::unread(".gitignore", text.error().reason));
    return {};
  }
  if (!quarn_core::is_valid_utf8(*text)) return {};
  return parse_ignore_rules(*text);
}

std::string read_go_module_prefix(const std::string& repo_path, std::vector<BuildError>* errors) {
  auto text = quarn_core::read_regular_file(repo_path + "/go.mod");
  if (!text) {
    if (errors != nullptr && !text.error().lasts()) errors->push_back(BuildError::unread("go.mod", text.error().reason));
    return {};
  }
  if (!quarn_core::is_valid_utf8(*text)) return {};
  constexpr std::string_view kModule = "module ";
  for (std::string_view line : quarn_core::split_lines(*text)) {
    line = quarn_core::trim_ws(line);
    if (line.starts_with(kModule)) return std::string(quarn_core::trim_ws(line.substr(kModule.size())));
  }
  return {};
}

WalkResult walk_source_files(const std::string& repo_path, const LeaveUnread& leave_unread) {
  WalkResult result;
  const auto root = real_path(repo_path);
  struct stat root_stat;
  const char* failure = !root ? "resolving the path failed" : ::stat(root->c_str(), &root_stat) != 0 ? "stat failed" : nullptr;
  if (failure != nullptr) {
    if (!quarn_core::error_lasts(errno)) result.errors.push_back(unread_error({}, failure, errno));
    return result;
  }
  if (!S_ISDIR(root_stat.st_mode)) return result;
  result.root = *root;
  auto ignore = read_ignore_rules(*root, result.errors);
  Walker(*root, std::move(ignore), leave_unread, result).run(root_stat);
  return result;
}

}  // namespace quarn_engine
