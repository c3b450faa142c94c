#include "store/staleness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "core/file_io.h"
#include "core/version.h"
#include "store/manifest.h"

namespace quarn_store {
namespace {

bool is_skipped_dir(std::string_view name) {
  static constexpr std::array<std::string_view, 6> kSkipped = {".git", ".venv", "target", "__pycache__",
                                                               "node_modules", ".ai"};
  for (std::string_view skipped : kSkipped) {
    if (name == skipped) return true;
  }
  return false;
}

// The entry's type as the listing reports it, asking the file system (without following a link)
// only when the listing does not say.
unsigned char entry_type(int dir_fd, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type;
  struct stat st;
  if (::fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  if (S_ISREG(st.st_mode)) return DT_REG;
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  return DT_UNKNOWN;
}

// A failure that may pass (an I/O error, no descriptors or memory left) could hide a later file, so
// the store cannot be called fresh; what lasts (absent, denied, a link) is passed over.
bool hides_files(int error) { return !quarn_core::error_lasts(error); }

// The walk of a repository for anything modified after `limit`, the stored manifest's time. It
// passes over the store's own directory when it lies inside the repository: every save changes it.
class LaterChangeWalk {
 public:
  LaterChangeWalk(const timespec& limit, const std::string& store_dir) : limit_(limit) {
    struct stat st;
    if (::stat(store_dir.c_str(), &st) == 0) store_dir_ = std::pair(st.st_dev, st.st_ino);
  }

  // True when a directory or regular file below `root` (the root included, which is listed even when
  // it is a link) was modified after the limit, or could not be looked at for a reason that may pass.
  bool finds_later_change(const std::string& root) {
    // An explicit stack: a deep tree cannot exhaust the call stack.
    if (lists_later_change(root, true)) return true;
    while (!pending_.empty()) {
      const std::string dir = std::move(pending_.back());
      pending_.pop_back();
      if (lists_later_change(dir, false)) return true;
    }
    return false;
  }

 private:
  // Lists one directory: true when the directory itself (an entry added, removed or renamed) or a
  // regular file in it was modified after the limit, or it could not be looked at for a reason that
  // may pass; subdirectories to walk are pushed on `pending_`.
  bool lists_later_change(const std::string& dir, bool is_root) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (is_root ? 0 : O_NOFOLLOW);
    quarn_core::Fd dir_fd(::open(dir.c_str(), flags));
    if (!dir_fd.valid()) return hides_files(errno);
    struct stat dir_stat;
    if (::fstat(dir_fd.get(), &dir_stat) != 0) return hides_files(errno);
    if (!is_root && store_dir_ == std::pair(dir_stat.st_dev, dir_stat.st_ino)) return false;
    if (quarn_core::later_file_time(dir_stat.st_mtim, limit_)) return true;
    DIR* listing = ::fdopendir(dir_fd.get());
    if (listing == nullptr) return hides_files(errno);
    const int fd = dir_fd.release();  // the listing owns it now
    bool found = false;
    while (!found) {
      errno = 0;
      const dirent* entry = ::readdir(listing);
      if (entry == nullptr) {
        found = errno != 0 && hides_files(errno);
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      const unsigned char type = entry_type(fd, *entry);
      if (type == DT_REG) {
        struct stat st;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          found = hides_files(errno);
        } else {
          found = S_ISREG(st.st_mode) && quarn_core::later_file_time(st.st_mtim, limit_);
        }
      } else if (type == DT_DIR && !is_skipped_dir(name)) {
        pending_.push_back(dir + "/" + std::string(name));
      }
    }
    ::closedir(listing);
    return found;
  }

  timespec limit_;
  std::optional<std::pair<dev_t, ino_t>> store_dir_;
  std::vector<std::string> pending_;
};

}  // namespace

std::string default_gmap_dir(std::string_view repo_path) {
  if (repo_path.empty()) return "";  // no repository, no directory: the store refuses the empty path
  std::string dir(repo_path);
  if (dir.back() != '/') dir += '/';
  return dir + ".ai/quarn";
}

bool is_gmap_stale(std::string_view gmap_dir, std::string_view repo_path) {
  // Joined as a path: an empty directory names the working directory, not the file system root.
  const std::filesystem::path store_dir = std::filesystem::path(gmap_dir).empty() ? "." : gmap_dir;
  const std::string manifest_path = (store_dir / "manifest.json").string();
  struct stat st;
  if (::stat(manifest_path.c_str(), &st) != 0) return true;
  const timespec manifest_time = st.st_mtim;
  auto text = quarn_core::read_regular_file(manifest_path);
  if (!text) return true;
  auto manifest = parse_manifest(*text);
  if (!manifest || manifest->engine_version != quarn_core::ENGINE_VERSION) return true;

  return LaterChangeWalk(manifest_time, store_dir.string()).finds_later_change(std::string(repo_path));
}

}  // namespace quarn_store
