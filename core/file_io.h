#pragma once
// The one place that reads and writes files. Repositories are untrusted: reads accept regular files
// only and never block; writes go to real directories through a temp file created beside the target.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quarn_core {

inline constexpr std::uint64_t kDefaultMaxFileBytes = 16u << 20;  // 16 MiB

// Reads a whole regular file. A symlink as the final component, a FIFO, device, socket or directory is
// refused without blocking; a file larger than max_bytes is refused, and a file that grows while being
// read is never read past max_bytes.
Result<std::string, std::string> read_regular_file(const std::filesystem::path& path,
                                                   std::uint64_t max_bytes = kDefaultMaxFileBytes);

// read_regular_file of root/parts[0]/.../parts[n-1], where each part is one plain name and no
// component below root may be a link: the file read always lies inside root.
Result<std::string, std::string> read_regular_file_below(const std::filesystem::path& root,
                                                         std::initializer_list<std::string_view> parts,
                                                         std::uint64_t max_bytes = kDefaultMaxFileBytes);

// A file's bytes in storage that is not zero-filled before the file is read into it (a std::string
// would be written twice over: a pass that matters for a file of many megabytes).
class FileBytes {
 public:
  std::size_t size() const { return size_; }
  char* data() { return data_.get(); }
  std::span<const std::uint8_t> bytes() const { return {reinterpret_cast<const std::uint8_t*>(data_.get()), size_}; }
  // Keeps the first min(size(), size) bytes; any bytes beyond them are unset until written.
  void resize(std::size_t size);

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// read_regular_file into FileBytes. each_piece, when given, sees the bytes in order as they are
// read, while they are still in cache: a large file can be hashed without a second pass over it.
Result<FileBytes, std::string> read_regular_file_bytes(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                       const std::function<void(std::string_view)>& each_piece = {});

// Creates root/parts[0]/parts[1]/... one component at a time. root must already exist; any component
// that exists as a symlink or as a non-directory is refused. Each part is a single plain name.
// Returns the full path of the last directory.
Result<std::filesystem::path, std::string> ensure_dir_chain(const std::filesystem::path& root,
                                                            std::initializer_list<std::string_view> parts);

// True when file_name is one plain path component: not empty, no '/', no NUL, not "." or "..".
bool is_plain_file_name(std::string_view file_name);

// Replaces dir/file_name atomically: dir must be a real directory (not a link); the bytes go to
// "." + file_name + ".tmp" beside the target (created with O_EXCL|O_NOFOLLOW, mode 0644), are fsynced,
// and the temp is renamed over the target, then the directory is fsynced. On failure the temp is removed.
Result<Unit, std::string> write_file_atomic(const std::filesystem::path& dir, std::string_view file_name,
                                            std::string_view bytes);
Result<Unit, std::string> write_file_atomic(const std::filesystem::path& dir, std::string_view file_name,
                                            std::span<const std::uint8_t> bytes);

enum class RemoveOutcome : std::uint8_t { Removed, Absent };

// Unlinks a file (a symlink itself, never its target). A missing file is Absent, not an error.
Result<RemoveOutcome, std::string> remove_file(const std::filesystem::path& path);

}  // namespace quarn_core
