#include "store/staleness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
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

// Lists one directory: true when the directory itself (an entry added, removed or renamed) or a
// regular file in it was modified after `limit`, or it could not be looked at for a reason that may
// pass; subdirectories to walk are pushed on `pending`.
bool lists_later_file(const std::string& dir, bool follow_link, const timespec& limit,
                      std::vector<std::string>& pending) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  const int fd = ::open(dir.c_str(), flags);
  if (fd < 0) return hides_files(errno);
  struct stat dir_stat;
  if (::fstat(fd, &dir_stat) != 0) {
    const int error = errno;
    ::close(fd);
    return hides_files(error);
  }
  if (quarn_core::later_file_time(dir_stat.st_mtim, limit)) {
    ::close(fd);
    return true;
  }
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    const int error = errno;
    ::close(fd);
    return hides_files(error);
  }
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
        found = S_ISREG(st.st_mode) && quarn_core::later_file_time(st.st_mtim, limit);
      }
    } else if (type == DT_DIR && !is_skipped_dir(name)) {
      pending.push_back(dir + "/" + std::string(name));
    }
  }
  ::closedir(listing);
  return found;
}

}  // namespace

std::string default_gmap_dir(std::string_view repo_path) {
  if (repo_path.empty()) return ".ai/quarn";
  std::string dir(repo_path);
  if (dir.back() != '/') dir += '/';
  return dir + ".ai/quarn";
}

bool is_gmap_stale(std::string_view gmap_dir, std::string_view repo_path) {
  // Joined as a path: an empty directory names the working directory, not the file system root.
  const std::string manifest_path = (std::filesystem::path(gmap_dir) / "manifest.json").string();
  struct stat st;
  if (::stat(manifest_path.c_str(), &st) != 0) return true;
  const timespec manifest_time = st.st_mtim;
  auto text = quarn_core::read_regular_file(manifest_path);
  if (!text) return true;
  auto manifest = parse_manifest(*text);
  if (!manifest || manifest->engine_version != quarn_core::ENGINE_VERSION) return true;

  // An explicit stack: a deep tree cannot exhaust the call stack.
  std::vector<std::string> pending;
  if (lists_later_file(std::string(repo_path), true, manifest_time, pending)) return true;
  while (!pending.empty()) {
    const std::string dir = std::move(pending.back());
    pending.pop_back();
    if (lists_later_file(dir, false, manifest_time, pending)) return true;
  }
  return false;
}

}  // namespace quarn_store
