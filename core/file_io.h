#pragma once
// The one place that reads and writes files. Repositories are untrusted: reads accept regular files
// only and never block; writes go to real directories through a temp file created beside the target.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"

namespace quarn_core {

inline constexpr std::uint64_t kDefaultMaxFileBytes = 16u << 20;  // 16 MiB

// True when a failed file-system call would fail the same way if tried again: the entry is absent
// (ENOENT, ENOTDIR), a link loop (ELOOP), too long a name (ENAMETOOLONG), denied by permission (EACCES,
// EPERM) or over a size cap (EFBIG). Anything else (EIO, EMFILE, ENFILE, ENOMEM and the like) may pass,
// so what it hid cannot be taken as absent.
bool error_lasts(int code);

// A file that could not be read: `code` is the errno of the failing call, 0 when the file itself was
// refused (a link, a FIFO, a directory ...), EFBIG when it is over the size cap. `path` is the file as
// the caller named it (for a read below a root, the parts below the root joined by "/"), so that the
// error says which file it concerns wherever it is passed on.
struct FileError {
  int code = 0;
  std::string reason;  // what went wrong, without the path
  std::string path;

  bool lasts() const { return code == 0 || error_lasts(code); }
  // "<path>: <reason>" (the reason alone before a path is known)
  std::string text() const { return path.empty() ? reason : path + ": " + reason; }
};

// Reads a whole regular file. A symlink as the final component, a FIFO, device, socket or directory is
// refused without blocking; a file larger than max_bytes is refused, and a file that grows while being
// read is never read past max_bytes.
Result<std::string, FileError> read_regular_file(const std::filesystem::path& path,
                                                 std::uint64_t max_bytes = kDefaultMaxFileBytes);
// read_regular_file of a path the caller has just found to be a regular file: that look, which keeps
// a device from being opened, is not taken twice. The open file is checked all the same, and a final
// link is still refused.
Result<std::string, FileError> read_looked_at_regular_file(const std::filesystem::path& path,
                                                           std::uint64_t max_bytes);

// read_regular_file of root/parts[0]/.../parts[n-1], where each part is one plain name and no
// component below root may be a link: the file read always lies inside root. An error's text starts
// with the parts joined by "/"; a link or non-directory on the way lasts like a refused file.
Result<std::string, FileError> read_regular_file_below(const std::filesystem::path& root,
                                                       std::span<const std::string_view> parts,
                                                       std::uint64_t max_bytes = kDefaultMaxFileBytes);
inline Result<std::string, FileError> read_regular_file_below(const std::filesystem::path& root,
                                                              std::initializer_list<std::string_view> parts,
                                                              std::uint64_t max_bytes = kDefaultMaxFileBytes) {
  return read_regular_file_below(root, std::span(parts.begin(), parts.size()), max_bytes);
}

// A file's bytes in storage that is not zero-filled before the file is read into it (a std::string
// would be written twice over: a pass that matters for a file of many megabytes). Storage of some
// megabytes is mapped apart, so that the memory of bytes no longer needed can be given back or moved
// while the rest is still in use.
class FileBytes {
 public:
  // Storage of at least this size is mapped apart, starting on a boundary of this size.
  static constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

  std::size_t size() const { return size_; }
  char* data() { return data_.get(); }
  std::span<const std::uint8_t> bytes() const { return {reinterpret_cast<const std::uint8_t*>(data_.get()), size_}; }
  // Keeps the first min(size(), size) bytes; any bytes beyond them are unset until written.
  void resize(std::size_t size);
  // Gives the memory of the whole pages inside [begin, end) back to the system, where the storage is
  // mapped apart (else nothing happens): for bytes the caller will not read again, which read as
  // zeros if it does.
  void give_back(std::size_t begin, std::size_t end);
  // Moves the memory of the bytes in [begin, end) to [to, to + (end - begin)), where the storage is
  // mapped apart and all three are huge-page boundaries, the two spans apart and inside the storage:
  // the bytes then read there, and [begin, end) reads as zeros. Bytes that are to be overwritten
  // anyway then take memory the process already holds, which the system need not clear first. False
  // when nothing was moved (storage not mapped apart, or a move the system refuses).
  bool move_memory(std::size_t begin, std::size_t end, std::size_t to);
  // The bytes below this have memory of their own already, where storage mapped apart was taken back
  // from storage released (whose pages its last user kept, up to where it gave back the rest): a
  // caller that would move memory or give it back there to take fresh pages later leaves it be.
  std::size_t held_below() const { return data_.get_deleter().held_bytes; }
  // Asks the system to back the storage with huge pages, where it is mapped apart (advice: where it
  // is refused, small pages serve as well).
  void offer_huge_pages();
  // Asks the system to back what it maps afresh in [begin, end) with small pages, where huge pages were
  // offered (else nothing happens): pages it already holds stay as they are.
  void keep_small_pages(std::size_t begin, std::size_t end);

 private:
  struct Release {
    std::size_t mapped_bytes;  // 0 for storage from new[]
    std::size_t held_bytes;    // see held_below()
    void operator()(char* data) const;
  };
  static std::unique_ptr<char[], Release> allocate(std::size_t capacity);

  std::unique_ptr<char[], Release> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool huge_pages_offered_ = false;
};

// read_regular_file into FileBytes. each_piece, when given, sees the bytes in order as they are
// read, while they are still in cache: a large file can be hashed without a second pass over it.
Result<FileBytes, FileError> read_regular_file_bytes(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                       const std::function<void(std::string_view)>& each_piece = {});

// Owns a file descriptor; closes it unless released.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  void reset(int fd);
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes now, reporting the error close gives (it can carry a deferred write error).
  int close();

 private:
  int fd_;
};

// Reads files below one root as read_regular_file_below does, keeping the directory of the last file
// read open: files read in the walk's order mostly share their directory, which is then opened once
// rather than once a file (a rebuild reads every source of trees of tens of thousands of files, and
// each system call is dear). The root is opened at the first read.
class FilesBelow {
 public:
  explicit FilesBelow(std::filesystem::path root) : root_(std::move(root)) {}

  Result<std::string, FileError> read(std::span<const std::string_view> parts, std::uint64_t max_bytes);
  // Into `into`. FileBytes keeps its storage from one call to the next: a caller that looks at many
  // files once each, one after another, takes no fresh memory for each.
  Result<Unit, FileError> read_into(std::span<const std::string_view> parts, std::uint64_t max_bytes,
                                    FileBytes& into);
  Result<Unit, FileError> read_into(std::span<const std::string_view> parts, std::uint64_t max_bytes,
                                    std::string& into);

 private:
  template <class Buffer>
  Result<Unit, FileError> read_below_into(std::span<const std::string_view> parts, std::uint64_t max_bytes,
                                          Buffer& into);
  // The directory of parts[0..n-2], opened or held (`reused`); -1 with `error` set when it cannot be
  // reached.
  int dir_of(std::span<const std::string_view> parts, FileError& error, bool& reused);
  void forget_held_dir();

  std::filesystem::path root_;
  Fd root_fd_{-1};
  std::string held_dir_;  // the names of the directory held, joined by "/"
  Fd held_dir_fd_{-1};
};

// A regular file held open for reading at any offset: one opened with the checks of
// read_regular_file, or a scratch file of the process's own, written by appending. Each read sees the
// file as it is then: a caller that relies on bytes it read earlier checks them.
class HeldFile {
 public:
  static Result<HeldFile, FileError> open(const std::filesystem::path& path, std::uint64_t max_bytes);
  // An unnamed file in `dir`, a real directory (not a link), which is gone once closed: room on disk
  // for bytes too many to hold in memory until they are used. Fails where the file system has no
  // unnamed files.
  static Result<HeldFile, std::string> scratch_in(const std::filesystem::path& dir);
  HeldFile(HeldFile&&) noexcept = default;
  HeldFile& operator=(HeldFile&&) = delete;

  // Reads the bytes at `offset` into `out` until it is full or the file ends; returns how many.
  Result<std::size_t, FileError> read_some_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Reads exactly out.size() bytes at `offset`; a file that no longer holds them fails.
  Result<Unit, FileError> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // The file's size when it was opened (0 for a scratch file).
  std::uint64_t opened_size() const { return opened_ ? opened_->size : 0; }
  // Writes the bytes after those appended before (a scratch file only) and returns where they start.
  Result<std::uint64_t, std::string> append(std::span<const std::uint8_t> bytes);
  // Whether the file still holds what it held when opened: one replaced under its name still does
  // (it is not the file held), one written to or cut short in place does not. A scratch file, the
  // process's own, always does.
  bool unchanged() const;
  // `error` as one of this file's: naming the path it was opened by (a scratch file's directory).
  FileError named(FileError error) const {
    error.path = path_;
    return error;
  }

 private:
  // What a write in place changes: the size, the modification time, and the change time, which
  // nothing can set back; but unlinking the file (replacing it under its name) sets the change time
  // too, so that counts only while the file keeps its links.
  struct Identity {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    std::uint64_t links = 0;

    bool same_contents(const Identity& now) const {
      return size == now.size && modified_ns == now.modified_ns && (links != now.links || changed_ns == now.changed_ns);
    }
  };
  static std::optional<Identity> identity_of(int fd);

  HeldFile(Fd fd, std::string path, std::uint64_t max_bytes, std::optional<Identity> opened)
      : fd_(std::move(fd)), path_(std::move(path)), max_bytes_(max_bytes), opened_(opened) {}
  Fd fd_;
  std::string path_;
  std::uint64_t max_bytes_ = 0;
  std::optional<Identity> opened_;  // none for a scratch file
  std::uint64_t appended_ = 0;
};

// Creates root/parts[0]/parts[1]/... one component at a time. root must already exist; any component
// that exists as a symlink or as a non-directory is refused. Each part is a single plain name.
// Returns the full path of the last directory.
Result<std::filesystem::path, std::string> ensure_dir_chain(const std::filesystem::path& root,
                                                            std::initializer_list<std::string_view> parts);

// True when file_name is one plain path component: not empty, no '/', no NUL, not "." or "..".
bool is_plain_file_name(std::string_view file_name);

// Replaces dir/file_name atomically with bytes appended piece by piece, so that a large file never
// has to be whole in memory. dir must be a real directory (not a link); the bytes go to a temp file
// of this writer's own beside the target ("." + file_name + ".<pid>.<random>.tmp", created with
// O_EXCL|O_NOFOLLOW, mode 0644); commit fsyncs it, renames it over the target and fsyncs the
// directory. A failed append or commit, abandon, and destruction before commit remove the temp; the
// target is then untouched. A commit given a time dates the file then instead of at its last write.
class AtomicFileWriter {
 public:
  static Result<AtomicFileWriter, std::string> open(const std::filesystem::path& dir, std::string_view file_name);
  ~AtomicFileWriter() { abandon(); }
  AtomicFileWriter(AtomicFileWriter&&) noexcept = default;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;

  Result<Unit, std::string> append(std::string_view bytes);
  Result<Unit, std::string> commit(std::optional<timespec> modified = std::nullopt);
  void abandon();

 private:
  AtomicFileWriter(Fd dir_fd, Fd fd, std::string name, std::string temp)
      : dir_fd_(std::move(dir_fd)), fd_(std::move(fd)), name_(std::move(name)), temp_(std::move(temp)) {}
  // Removes the temp and closes both descriptors; the writer is then spent.
  Result<Unit, std::string> fail(std::string error);
  void close_all();

  Fd dir_fd_;
  Fd fd_;  // the temp file's, closed once committed or abandoned
  std::string name_;
  std::string temp_;
};

// An AtomicFileWriter given all its bytes at once.
Result<Unit, std::string> write_file_atomic(const std::filesystem::path& dir, std::string_view file_name,
                                            std::string_view bytes);
Result<Unit, std::string> write_file_atomic(const std::filesystem::path& dir, std::string_view file_name,
                                            std::span<const std::uint8_t> bytes);

// The same with the bytes made by `produce`, which hands them to its `append` piece by piece in order:
// a file whose parts are read from elsewhere is never held whole in memory. An error that `produce`
// returns (or an append's, which `produce` passes on) fails the write.
using AppendBytes = std::function<Result<Unit, std::string>(std::string_view)>;
Result<Unit, std::string> write_file_atomic(const std::filesystem::path& dir, std::string_view file_name,
                                            const std::function<Result<Unit, std::string>(const AppendBytes&)>& produce);

// Whether file time `a` is later than `b`, to the nanosecond.
bool later_file_time(const timespec& a, const timespec& b);

// Sets the modification time of `dir`, a real directory (not a link), to the file system's time now,
// and returns that time: what the file system stamps a change made now with, in its own clock and
// resolution (the clock's tick, or whole seconds on some file systems).
Result<timespec, std::string> touch_dir(const std::filesystem::path& dir);

// An exclusive advisory lock (flock) on a directory's lock file, held until the object is destroyed.
// Writers that take it serialise; readers that do not are unaffected.
class [[nodiscard]] DirLock {
 public:
  DirLock(DirLock&&) noexcept = default;
  DirLock& operator=(DirLock&&) = delete;

 private:
  friend Result<DirLock, std::string> lock_dir(const std::filesystem::path&, std::chrono::milliseconds);
  explicit DirLock(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;  // closing the last descriptor releases the lock
};

// The lock file of a directory whose writers take lock_dir.
inline constexpr std::string_view kDirLockFile = ".lock";
inline constexpr std::chrono::milliseconds kLockPatience = std::chrono::minutes(2);

// Locks `dir` through dir/kDirLockFile, created (mode 0644) when missing. dir must be a real directory;
// the lock file is never followed if it is a link and must be a regular file. Waits up to `patience`
// for another holder to let go, then fails.
Result<DirLock, std::string> lock_dir(const std::filesystem::path& dir,
                                      std::chrono::milliseconds patience = kLockPatience);

// Removes the temp files AtomicFileWriters of targets `is_ours` accepts left in `dir` when their
// process died before commit or abandon: regular files named as such a writer names its temp (a link or
// anything else of the name is left). Only for a directory whose writers all take lock_dir, and only
// while holding that lock: no temp there then belongs to a live writer. Failures are passed over; what
// stays is removed by a later call.
void remove_abandoned_temps(const std::filesystem::path& dir, const std::function<bool(std::string_view)>& is_ours);

enum class RemoveOutcome : std::uint8_t { Removed, Absent };

// Unlinks a file (a symlink itself, never its target). A missing file is Absent, not an error.
Result<RemoveOutcome, std::string> remove_file(const std::filesystem::path& path);

}  // namespace quarn_core
