#include "core/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/byte_buffer.h"
#include "core/memory.h"

namespace quarn_core {
namespace {

std::string errno_text(std::string_view what, int error) {
  std::string text(what);
  text += ": ";
  text += std::strerror(error);
  return text;
}

std::string_view file_type_name(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symlink";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// Opens a directory without following a final symlink; non-directories are refused.
FileError too_large(std::uint64_t max_bytes) {
  return {EFBIG, "larger than " + std::to_string(max_bytes) + " bytes"};
}

FileError failed(std::string_view what, int error) { return {error, errno_text(what, error)}; }

FileError refused(mode_t mode) { return {0, "is " + std::string(file_type_name(mode))}; }

// `error` naming the file it concerns.
FileError concerning(const std::filesystem::path& path, FileError error) {
  error.path = path.string();
  return error;
}

// A link or a non-directory in the way is refused for good (code 0); errno says the rest.
Result<int, FileError> open_real_dir(int parent_fd, const char* path) {
  const int fd = ::openat(parent_fd, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  const int error = errno;
  struct stat st;
  if (::fstatat(parent_fd, path, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return Err(FileError{0, "is a symlink"});
    if (!S_ISDIR(st.st_mode)) return Err(FileError{0, "is not a directory"});
  }
  return Err(failed("open failed", error));
}

// The directory `rel_dirs` (names joined by "/") below `root_fd`, opened in one system call that
// refuses a link anywhere on the way and any step out of root: the directory open_real_dir reaches
// one name at a time, without a call per name. -1 where the kernel (before 5.6) or a sandbox lacks
// the call, or the path fails in any way: the caller then goes one name at a time, whose errors say
// what failed.
int open_dir_beneath(int root_fd, const std::string& rel_dirs) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, root_fd, rel_dirs.c_str(), &how, sizeof how);
  return fd >= 0 ? static_cast<int>(fd) : -1;
}

// The most one read(2) asks for: a piece that size is still in the L2 cache when each_piece sees it.
constexpr std::size_t kMaxReadPiece = 256 * 1024;

// read(2), retried on EINTR.
ssize_t read_some(int fd, char* buffer, std::size_t size) {
  while (true) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

Result<Unit, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(errno_text("write failed", errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Unit{};
}

// Whether open_regular_file looks at the entry before opening it: not when the caller has just done so.
enum class LookFirst { Yes, AlreadyLooked };

// The checks before a read: `path` (relative to dir_fd, or AT_FDCWD) must name a regular file, which
// is opened without following a final link, and be no larger than max_bytes; `size` is the size
// fstat gave.
Result<Unit, FileError> open_regular_file(int dir_fd, const char* path, std::uint64_t max_bytes, Fd& fd,
                                          std::uint64_t& size, LookFirst look = LookFirst::Yes) {
  // Look before opening: opening a device can have effects of its own. The fstat of the open file
  // below is what counts, should the entry change in between.
  struct stat st;
  if (look == LookFirst::Yes) {
    if (::fstatat(dir_fd, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return Err(failed("stat failed", errno));
    if (!S_ISREG(st.st_mode)) return Err(refused(st.st_mode));
  }
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the fstat below then refuses it.
  fd.reset(::openat(dir_fd, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ELOOP) return Err(FileError{0, "is a symlink"});
    return Err(failed("open failed", errno));
  }
  if (::fstat(fd.get(), &st) != 0) return Err(failed("stat failed", errno));
  if (!S_ISREG(st.st_mode)) return Err(refused(st.st_mode));
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > max_bytes) return Err(too_large(max_bytes));
  size = static_cast<std::uint64_t>(st.st_size);
  return Unit{};
}

// Texts from this size on are read into pages backed at once (read_to_end_into).
constexpr std::uint64_t kPrefaultedTextBytes = 8192;

// Reads to end of file into `content` (std::string or FileBytes) sized first at `expected`: the size
// may have changed since fstat, in either direction. Pieces are read into place at most
// kMaxReadPiece bytes at a time so that each_piece sees them in cache.
template <class Buffer>
Result<Unit, FileError> read_to_end_into(int fd, std::uint64_t expected, std::uint64_t max_bytes,
                                         const std::function<void(std::string_view)>& each_piece, Buffer& content) {
  if constexpr (std::is_same_v<Buffer, std::string>) {
    // A text of a few pages or more is read into pages the system backs at once: cleared one page
    // fault at a time, the texts of a build cost more than reading them (in a virtual machine a fault
    // took 12 us, a page backed in bulk 1). FileBytes sees to its own pages.
    if (expected >= kPrefaultedTextBytes) {
      content.reserve(static_cast<std::size_t>(expected));
      prefault_for_write(content.data(), static_cast<std::size_t>(expected));
    }
  }
  content.resize(static_cast<std::size_t>(expected));
  std::size_t filled = 0;
  bool at_eof = false;
  while (filled < content.size()) {
    const std::size_t wanted = std::min(content.size() - filled, kMaxReadPiece);
    const ssize_t n = read_some(fd, content.data() + filled, wanted);
    if (n < 0) return Err(failed("read failed", errno));
    if (n == 0) {
      at_eof = true;
      break;
    }
    if (each_piece) each_piece(std::string_view(content.data() + filled, static_cast<std::size_t>(n)));
    filled += static_cast<std::size_t>(n);
  }
  content.resize(filled);
  char chunk[8192];
  while (!at_eof) {
    const ssize_t n = read_some(fd, chunk, sizeof chunk);
    if (n < 0) return Err(failed("read failed", errno));
    if (n == 0) break;
    if (static_cast<std::uint64_t>(n) > max_bytes - content.size()) return Err(too_large(max_bytes));
    if (each_piece) each_piece(std::string_view(chunk, static_cast<std::size_t>(n)));
    const std::size_t old_size = content.size();
    content.resize(old_size + static_cast<std::size_t>(n));
    std::memcpy(content.data() + old_size, chunk, static_cast<std::size_t>(n));
  }
  return Unit{};
}

template <class Buffer>
Result<Buffer, FileError> read_to_end(int fd, std::uint64_t expected, std::uint64_t max_bytes,
                                      const std::function<void(std::string_view)>& each_piece) {
  Buffer content;
  if (auto read = read_to_end_into(fd, expected, max_bytes, each_piece, content); !read) return Err(read.error());
  return content;
}

Result<std::string, FileError> read_whole_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                               LookFirst look) {
  Fd fd(-1);
  std::uint64_t size = 0;
  if (auto opened = open_regular_file(AT_FDCWD, path.c_str(), max_bytes, fd, size, look); !opened) {
    return Err(concerning(path, opened.error()));
  }
  auto text = read_to_end<std::string>(fd.get(), size, max_bytes, {});
  if (!text) return Err(concerning(path, text.error()));
  return text;
}

// A fresh temp file for `name` in the directory `dir_fd`: ".<name>.<pid>.<random>.tmp" (temp_target
// reads the name back), created
// exclusively and never through a link, so writers in other processes (or leftovers of a killed one)
// never share it. Returns its descriptor; `temp` receives its name.
constexpr std::string_view kTempEnd = ".tmp";
constexpr std::size_t kTempNonceDigits = 16;

Result<int, std::string> create_temp_beside(int dir_fd, const std::string& name, std::string& temp) {
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::uint64_t nonce = 0;
    if (::getrandom(&nonce, sizeof nonce, 0) != static_cast<ssize_t>(sizeof nonce)) {
      nonce = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) + attempt;
    }
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%ld.%016llx.tmp", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(nonce));
    temp = "." + name + suffix;
    const int fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return Err(errno_text("create failed", errno));
  }
  return Err(std::string("create failed: no free temporary name"));
}

// The target a temp of create_temp_beside is named for; none for any other name.
std::optional<std::string_view> temp_target(std::string_view name) {
  if (name.size() <= 1 + kTempEnd.size() || !name.starts_with('.') || !name.ends_with(kTempEnd)) return std::nullopt;
  std::string_view rest = name.substr(1, name.size() - 1 - kTempEnd.size());
  const auto take_field = [&rest](std::size_t min_digits, std::size_t max_digits, bool hex) {
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view digits = rest.substr(dot + 1);
    const bool plain = std::all_of(digits.begin(), digits.end(), [hex](char c) {
      return (c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f');
    });
    rest = rest.substr(0, dot);
    return plain && digits.size() >= min_digits && digits.size() <= max_digits;
  };
  if (!take_field(kTempNonceDigits, kTempNonceDigits, true) || !take_field(1, 20, false)) return std::nullopt;
  if (!is_plain_file_name(rest)) return std::nullopt;
  return rest;
}

}  // namespace

void FileBytes::Release::operator()(char* data) const {
  if (mapped_bytes == 0) {
    delete[] data;
  } else {
    keep_mapping(data, mapped_bytes, held_bytes);
  }
}

std::unique_ptr<char[], FileBytes::Release> FileBytes::allocate(std::size_t capacity) {
  // (The bound keeps the rounding below from wrapping: storage that large is refused by new[].)
  if (capacity >= kHugePageBytes && capacity <= std::numeric_limits<std::size_t>::max() / 2) {
    // Mapped with a huge page's room to spare, whose parts outside the aligned span are unmapped
    // again, so that the storage starts on a huge page: where the system backs it with huge pages,
    // the spans given back or moved are whole ones. Only a caller asks for them (offer_huge_pages):
    // on a virtual machine that returns free memory to its host, huge pages are made of the blocks
    // returned, and a long read that takes such blocks again and again cost far more in them (a load
    // of a 2 GB shard took 25 s of system time, against 1.7 s in small pages).
    const std::size_t page = page_bytes();
    const std::size_t length = (capacity + page - 1) / page * page;
    if (const KeptMapping kept = take_kept_mapping(length); kept.data != nullptr) {
      return {kept.data, Release{length, kept.held}};
    }
    void* mapped = ::mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
      char* const start = static_cast<char*>(mapped);
      const std::size_t head = (kHugePageBytes - reinterpret_cast<std::uintptr_t>(start) % kHugePageBytes) % kHugePageBytes;
      if (head > 0) ::munmap(start, head);
      ::munmap(start + head + length, kHugePageBytes - head);
      return {start + head, Release{length, 0}};
    }
  }
  return {new char[capacity], Release{0, 0}};
}

void FileBytes::resize(std::size_t size) {
  if (size > capacity_) {
    const std::size_t capacity = std::max(size, 2 * capacity_);
    auto data = allocate(capacity);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
    huge_pages_offered_ = false;
  }
  size_ = size;
}

void FileBytes::give_back(std::size_t begin, std::size_t end) {
  if (data_.get_deleter().mapped_bytes == 0) return;
  const std::size_t page = page_bytes();
  begin = (begin + page - 1) / page * page;
  const bool to_the_end = end >= capacity_;
  end = std::min(end, capacity_) / page * page;
  if (begin < end) ::madvise(data_.get() + begin, end - begin, MADV_DONTNEED);
  std::size_t& held = data_.get_deleter().held_bytes;
  // Giving back all after `begin` is how a user of the storage leaves it with what it holds below.
  held = to_the_end ? begin : std::min(held, begin);
}

void FileBytes::offer_huge_pages() {
  const std::size_t mapped = data_.get_deleter().mapped_bytes;
  if (mapped == 0) return;
  ::madvise(data_.get(), mapped, MADV_HUGEPAGE);
  huge_pages_offered_ = true;
}

void FileBytes::keep_small_pages(std::size_t begin, std::size_t end) {
  if (!huge_pages_offered_) return;
  const std::size_t mapped = data_.get_deleter().mapped_bytes;
  const std::size_t page = page_bytes();
  begin = begin / page * page;
  end = std::min(end, mapped);
  if (begin < end) ::madvise(data_.get() + begin, end - begin, MADV_NOHUGEPAGE);
}

bool FileBytes::move_memory(std::size_t begin, std::size_t end, std::size_t to) {
  const auto on_boundary = [](std::size_t at) { return at % kHugePageBytes == 0; };
  if (data_.get_deleter().mapped_bytes == 0 || !on_boundary(begin) || !on_boundary(end) || !on_boundary(to) ||
      end <= begin || end > capacity_ || to > capacity_ || end - begin > capacity_ - to ||
      (to < end && begin < to + (end - begin))) {
    return false;
  }
  // The pages move; the span they leave stays mapped, empty, so that nothing else is ever mapped
  // inside the storage.
  char* const base = data_.get();
  std::size_t& held = data_.get_deleter().held_bytes;
  held = std::min(held, begin);
  return ::mremap(base + begin, end - begin, end - begin, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP,
                  base + to) != MAP_FAILED;
}

bool error_lasts(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EACCES:
    case EPERM:
    case EFBIG:
      return true;
    default:
      return false;
  }
}

Result<std::string, FileError> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  return read_whole_file(path, max_bytes, LookFirst::Yes);
}

Result<std::string, FileError> read_looked_at_regular_file(const std::filesystem::path& path,
                                                           std::uint64_t max_bytes) {
  return read_whole_file(path, max_bytes, LookFirst::AlreadyLooked);
}

Result<FileBytes, FileError> read_regular_file_bytes(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                       const std::function<void(std::string_view)>& each_piece) {
  Fd fd(-1);
  std::uint64_t size = 0;
  if (auto opened = open_regular_file(AT_FDCWD, path.c_str(), max_bytes, fd, size); !opened) {
    return Err(concerning(path, opened.error()));
  }
  auto bytes = read_to_end<FileBytes>(fd.get(), size, max_bytes, each_piece);
  if (!bytes) return Err(concerning(path, bytes.error()));
  return bytes;
}

Result<HeldFile, FileError> HeldFile::open(const std::filesystem::path& path, std::uint64_t max_bytes) {
  Fd fd(-1);
  std::uint64_t size = 0;
  if (auto opened = open_regular_file(AT_FDCWD, path.c_str(), max_bytes, fd, size); !opened) {
    return Err(concerning(path, opened.error()));
  }
  const std::optional<Identity> identity = identity_of(fd.get());
  if (!identity) return Err(concerning(path, failed("stat failed", errno)));
  return HeldFile(std::move(fd), path.string(), max_bytes, identity);
}

std::optional<HeldFile::Identity> HeldFile::identity_of(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  const auto nanoseconds = [](const timespec& time) { return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; };
  return Identity{static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim),
                  static_cast<std::uint64_t>(st.st_nlink)};
}

bool HeldFile::unchanged() const {
  if (!opened_) return true;
  const std::optional<Identity> now = identity_of(fd_.get());
  return now && opened_->same_contents(*now);
}

Result<HeldFile, std::string> HeldFile::scratch_in(const std::filesystem::path& dir) {
  auto opened = open_real_dir(AT_FDCWD, dir.c_str());
  if (!opened) return Err(concerning(dir, opened.error()).text());
  Fd dir_fd(*opened);
  Fd fd(::openat(dir_fd.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!fd.valid()) return Err(dir.string() + ": " + errno_text("unnamed file not created", errno));
  return HeldFile(std::move(fd), dir.string(), std::numeric_limits<std::uint64_t>::max(), std::nullopt);
}

Result<std::uint64_t, std::string> HeldFile::append(std::span<const std::uint8_t> bytes) {
  const std::uint64_t start = appended_;
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_.get(), bytes.data(), bytes.size(), static_cast<off_t>(appended_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err(errno_text("write failed", errno));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    appended_ += static_cast<std::uint64_t>(n);
  }
  return start;
}

Result<std::size_t, FileError> HeldFile::read_some_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = ::pread(fd_.get(), out.data() + filled, out.size() - filled, static_cast<off_t>(offset + filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err(named(failed("read failed", errno)));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  // A file that grew past the cap since it was opened is refused.
  std::uint64_t end = 0;
  if (!checked_add(offset, filled, end) || end > max_bytes_) return Err(named(too_large(max_bytes_)));
  return filled;
}

Result<Unit, FileError> HeldFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  auto read = read_some_at(offset, out);
  if (!read) return Err(read.error());
  if (*read < out.size()) return Err(named(FileError{0, "is shorter than when it was opened"}));
  return Unit{};
}

namespace {

std::string joined_path(std::span<const std::string_view> parts) {
  std::string path;
  for (std::string_view part : parts) {
    if (!path.empty()) path += '/';
    path += part;
  }
  return path;
}

// A read error below root: it names the parts joined by "/".
FileError error_below(std::span<const std::string_view> parts, FileError error) {
  error.path = joined_path(parts);
  return error;
}

}  // namespace

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int Fd::close() {
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0 ? 0 : errno;
}

void FilesBelow::forget_held_dir() {
  held_dir_fd_.reset(-1);
  held_dir_.clear();
}

int FilesBelow::dir_of(std::span<const std::string_view> parts, FileError& error, bool& reused) {
  reused = false;
  if (!root_fd_.valid()) {
    root_fd_.reset(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd_.valid()) {
      error = failed("open failed", errno);
      return -1;
    }
  }
  const std::size_t dir_count = parts.size() - 1;
  if (dir_count == 0) return root_fd_.get();
  const std::string dir = joined_path(parts.first(dir_count));
  if (held_dir_fd_.valid() && dir == held_dir_) {
    reused = true;
    return held_dir_fd_.get();
  }
  Fd opened(open_dir_beneath(root_fd_.get(), dir));
  if (!opened.valid()) {
    // Each directory is opened relative to the one before it and refused when it is a link, so no
    // component can lead out of root or be swapped for a link between the check and the use.
    for (std::string_view part : parts.first(dir_count)) {
      auto next = open_real_dir(opened.valid() ? opened.get() : root_fd_.get(), std::string(part).c_str());
      if (!next) {
        error = std::move(next.error());
        return -1;
      }
      opened.reset(*next);
    }
  }
  held_dir_fd_.reset(opened.release());
  held_dir_ = dir;
  return held_dir_fd_.get();
}

template <class Buffer>
Result<Unit, FileError> FilesBelow::read_below_into(std::span<const std::string_view> parts,
                                                    std::uint64_t max_bytes, Buffer& into) {
  if (parts.size() == 0) return Err(FileError{0, "no file name given"});
  for (std::string_view part : parts) {
    if (!is_plain_file_name(part)) return Err(FileError{0, "not a plain file name: \"" + std::string(part) + "\""});
  }
  const auto below = [&](FileError error) { return Err(error_below(parts, std::move(error))); };
  FileError error;
  bool reused = false;
  int dir_fd = dir_of(parts, error, reused);
  if (dir_fd < 0) return below(std::move(error));
  Fd fd(-1);
  std::uint64_t size = 0;
  const std::string file_name(parts.back());
  auto opened = open_regular_file(dir_fd, file_name.c_str(), max_bytes, fd, size);
  if (!opened && reused) {
    // The directory held may since have been replaced: the file is looked for again as a fresh
    // open would find it.
    forget_held_dir();
    dir_fd = dir_of(parts, error, reused);
    if (dir_fd < 0) return below(std::move(error));
    opened = open_regular_file(dir_fd, file_name.c_str(), max_bytes, fd, size);
  }
  if (!opened) return below(opened.error());
  if (auto read = read_to_end_into(fd.get(), size, max_bytes, {}, into); !read) return below(read.error());
  return Unit{};
}

Result<std::string, FileError> FilesBelow::read(std::span<const std::string_view> parts, std::uint64_t max_bytes) {
  std::string text;
  if (auto read = read_below_into(parts, max_bytes, text); !read) return Err(read.error());
  return text;
}

Result<Unit, FileError> FilesBelow::read_into(std::span<const std::string_view> parts, std::uint64_t max_bytes,
                                              FileBytes& into) {
  return read_below_into(parts, max_bytes, into);
}

Result<Unit, FileError> FilesBelow::read_into(std::span<const std::string_view> parts, std::uint64_t max_bytes,
                                              std::string& into) {
  return read_below_into(parts, max_bytes, into);
}

Result<std::string, FileError> read_regular_file_below(const std::filesystem::path& root,
                                                       std::span<const std::string_view> parts,
                                                       std::uint64_t max_bytes) {
  return FilesBelow(root).read(parts, max_bytes);
}

bool is_plain_file_name(std::string_view file_name) {
  return !file_name.empty() && file_name != "." && file_name != ".." &&
         file_name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

Result<std::filesystem::path, std::string> ensure_dir_chain(const std::filesystem::path& root,
                                                            std::initializer_list<std::string_view> parts) {
  // Each step works relative to the descriptor of the directory before it, so no component can be
  // swapped for a link between the check and the use.
  Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return Err(root.string() + ": " + errno_text("open failed", errno));
  std::filesystem::path current = root;
  for (std::string_view part : parts) {
    if (!is_plain_file_name(part)) return Err("not a plain directory name: \"" + std::string(part) + "\"");
    const std::string name(part);
    current /= name;
    if (::mkdirat(dir.get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
      return Err(current.string() + ": " + errno_text("mkdir failed", errno));
    }
    auto next = open_real_dir(dir.get(), name.c_str());
    if (!next) return Err(concerning(current, next.error()).text());
    dir.reset(*next);
  }
  return current;
}

Result<Unit, std::string> write_file_atomic(const std::filesystem::path& dir, std::string_view file_name,
                                            std::span<const std::uint8_t> bytes) {
  return write_file_atomic(dir, file_name,
                           std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<Unit, std::string> write_file_atomic(const std::filesystem::path& dir, std::string_view file_name,
                                            std::string_view bytes) {
  return write_file_atomic(dir, file_name, [bytes](const AppendBytes& append) { return append(bytes); });
}

Result<Unit, std::string> write_file_atomic(const std::filesystem::path& dir, std::string_view file_name,
                                            const std::function<Result<Unit, std::string>(const AppendBytes&)>& produce) {
  auto file = AtomicFileWriter::open(dir, file_name);
  if (!file) return Err(std::move(file.error()));
  const AppendBytes append = [&file](std::string_view piece) { return file->append(piece); };
  if (auto produced = produce(append); !produced) {
    file->abandon();
    return produced;
  }
  return file->commit();
}

Result<AtomicFileWriter, std::string> AtomicFileWriter::open(const std::filesystem::path& dir,
                                                             std::string_view file_name) {
  if (!is_plain_file_name(file_name)) return Err("not a plain file name: \"" + std::string(file_name) + "\"");
  auto opened = open_real_dir(AT_FDCWD, dir.c_str());
  if (!opened) return Err(concerning(dir, opened.error()).text());
  Fd dir_fd(*opened);
  std::string name(file_name);
  std::string temp;
  auto created = create_temp_beside(dir_fd.get(), name, temp);
  if (!created) return Err(std::move(created.error()));
  return AtomicFileWriter(std::move(dir_fd), Fd(*created), std::move(name), std::move(temp));
}

Result<Unit, std::string> AtomicFileWriter::append(std::string_view bytes) {
  if (!fd_.valid()) return Err(std::string("write failed: the file is no longer open"));
  if (auto written = write_all(fd_.get(), bytes); !written) return fail(std::move(written.error()));
  return Unit{};
}

Result<Unit, std::string> AtomicFileWriter::commit(std::optional<timespec> modified) {
  if (!fd_.valid()) return Err(std::string("write failed: the file is no longer open"));
  if (modified) {
    const timespec times[2] = {{0, UTIME_OMIT}, *modified};
    if (::futimens(fd_.get(), times) != 0) return fail(errno_text("setting the modification time failed", errno));
  }
  if (::fsync(fd_.get()) != 0) return fail(errno_text("fsync failed", errno));
  if (const int closed = fd_.close(); closed != 0) return fail(errno_text("close failed", closed));
  if (::renameat(dir_fd_.get(), temp_.c_str(), dir_fd_.get(), name_.c_str()) != 0) {
    return fail(errno_text("rename failed", errno));
  }
  // The rename is durable once the directory is synced; file systems that cannot sync a directory
  // say EINVAL, and there the rename is as durable as it gets.
  const int synced = ::fsync(dir_fd_.get()) == 0 || errno == EINVAL ? 0 : errno;
  close_all();
  if (synced != 0) return Err(errno_text("directory fsync failed", synced));
  return Unit{};
}

void AtomicFileWriter::abandon() {
  if (fd_.valid()) ::unlinkat(dir_fd_.get(), temp_.c_str(), 0);
  close_all();
}

Result<Unit, std::string> AtomicFileWriter::fail(std::string error) {
  ::unlinkat(dir_fd_.get(), temp_.c_str(), 0);
  close_all();
  return Err(std::move(error));
}

void AtomicFileWriter::close_all() {
  fd_.reset(-1);
  dir_fd_.reset(-1);
}

bool later_file_time(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

Result<timespec, std::string> touch_dir(const std::filesystem::path& dir) {
  auto opened = open_real_dir(AT_FDCWD, dir.c_str());
  if (!opened) return Err(concerning(dir, opened.error()).text());
  Fd dir_fd(*opened);
  struct stat st;
  if (::futimens(dir_fd.get(), nullptr) != 0) return Err(dir.string() + ": " + errno_text("touch failed", errno));
  if (::fstat(dir_fd.get(), &st) != 0) return Err(dir.string() + ": " + errno_text("stat failed", errno));
  return st.st_mtim;
}

Result<DirLock, std::string> lock_dir(const std::filesystem::path& dir, std::chrono::milliseconds patience) {
  auto opened = open_real_dir(AT_FDCWD, dir.c_str());
  if (!opened) return Err(concerning(dir, opened.error()).text());
  Fd dir_fd(*opened);
  const std::string name(kDirLockFile);
  // O_NONBLOCK: a FIFO planted under the name must not block the open; fstat then refuses it.
  Fd lock(::openat(dir_fd.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!lock.valid()) {
    if (errno == ELOOP) return Err(name + ": is a symlink");
    return Err(name + ": " + errno_text("open failed", errno));
  }
  struct stat st;
  if (::fstat(lock.get(), &st) != 0) return Err(name + ": " + errno_text("stat failed", errno));
  if (!S_ISREG(st.st_mode)) return Err(name + ": is " + std::string(file_type_name(st.st_mode)));

  // Polled rather than blocking, so a holder that never lets go costs a failed save, not a hung host.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  auto pause = std::chrono::milliseconds(1);
  while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return Err(name + ": " + errno_text("lock failed", errno));
    if (std::chrono::steady_clock::now() >= deadline) {
      return Err(name + ": still held by another writer");
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(2 * pause, std::chrono::milliseconds(50));
  }
  return DirLock(std::move(lock));
}

void remove_abandoned_temps(const std::filesystem::path& dir, const std::function<bool(std::string_view)>& is_ours) {
  auto opened = open_real_dir(AT_FDCWD, dir.c_str());
  if (!opened) return;
  DIR* listing = ::fdopendir(*opened);
  if (listing == nullptr) {
    ::close(*opened);
    return;
  }
  // Removed once listed: a listing need not show every entry while entries are being removed.
  std::vector<std::string> abandoned;
  while (const dirent* entry = ::readdir(listing)) {
    const std::optional<std::string_view> target = temp_target(entry->d_name);
    if (target && is_ours(*target)) abandoned.emplace_back(entry->d_name);
  }
  const int dir_fd = ::dirfd(listing);
  for (const std::string& name : abandoned) {
    struct stat st;
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(dir_fd, name.c_str(), 0);
    }
  }
  ::closedir(listing);
}

Result<RemoveOutcome, std::string> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0) return RemoveOutcome::Removed;
  if (errno == ENOENT) return RemoveOutcome::Absent;
  return Err(errno_text("remove failed", errno));
}

}  // namespace quarn_core
