#include "core/file_io.h"
#include "core/memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

namespace quarn_core {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quarn-core-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write_plain(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The names of a directory's entries.
  static std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
  }
  static std::string read_plain(const fs::path& path) {
    auto content = read_regular_file(path);
    return content.ok() ? *content : "<" + content.error().text() + ">";
  }

  fs::path root_;
};

TEST_F(FileIoTest, ReadsRegularFilesOnly) {
  write_plain(root_ / "f", "hello");
  write_plain(root_ / "empty", "");
  EXPECT_EQ(read_plain(root_ / "f"), "hello");
  EXPECT_EQ(read_plain(root_ / "empty"), "");

  fs::create_symlink(root_ / "f", root_ / "link");
  fs::create_directory(root_ / "dir");
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  // No writer holds the FIFO open: a blocking open would hang here.
  const auto start = std::chrono::steady_clock::now();
  for (const char* name : {"link", "dir", "fifo", "missing"}) {
    auto result = read_regular_file(root_ / name);
    EXPECT_FALSE(result.ok()) << name;
    if (!result.ok()) {
      // The error names the file it concerns, and then why.
      EXPECT_EQ(result.error().path, (root_ / name).string());
      EXPECT_EQ(result.error().text(), (root_ / name).string() + ": " + result.error().reason);
      EXPECT_FALSE(result.error().reason.empty());
      EXPECT_TRUE(result.error().lasts()) << name;  // trying again would meet the same refusal
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(read_regular_file("/dev/null").ok());
}

TEST_F(FileIoTest, SizeCap) {
  write_plain(root_ / "f", std::string(100, 'x'));
  EXPECT_EQ(read_regular_file(root_ / "f", 100)->size(), 100u);
  auto over = read_regular_file(root_ / "f", 99);
  ASSERT_FALSE(over.ok());
  EXPECT_NE(over.error().text().find("larger than 99 bytes"), std::string::npos);
  EXPECT_EQ(over.error().code, EFBIG);
  EXPECT_TRUE(over.error().lasts());
  EXPECT_FALSE(read_regular_file(root_ / "f", 0).ok());
}

TEST_F(FileIoTest, PiecesSeeEveryByteInOrder) {
  // Large enough to be read in several pieces.
  std::string bytes(700 * 1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  write_plain(root_ / "f", bytes);
  std::string seen;
  std::size_t pieces = 0;
  auto content = read_regular_file_bytes(root_ / "f", bytes.size(), [&](std::string_view piece) {
    seen.append(piece);
    ++pieces;
  });
  ASSERT_TRUE(content.ok()) << content.error().text();
  EXPECT_EQ(std::string_view(content->data(), content->size()), bytes);
  EXPECT_EQ(read_plain(root_ / "f"), bytes);
  EXPECT_EQ(seen, bytes);
  EXPECT_GT(pieces, 1u);
}

// An open file reads at any offset what it holds at the time of the read: a range it no longer
// holds fails instead of reading short, and a file replaced by another is still the one opened.
TEST_F(FileIoTest, HeldFileReadsRangesOfTheFileItOpened) {
  write_plain(root_ / "f", "0123456789");
  auto file = HeldFile::open(root_ / "f", 10);
  ASSERT_TRUE(file.ok()) << file.error().text();
  std::vector<std::uint8_t> out(4);
  ASSERT_TRUE(file->read_at(3, out).ok());
  EXPECT_EQ(std::string(out.begin(), out.end()), "3456");
  EXPECT_FALSE(file->read_at(8, out).ok());                  // past the end
  EXPECT_FALSE(file->read_at(~std::uint64_t{0}, out).ok());  // past any size

  write_plain(root_ / "g", "abcdefghij");
  fs::rename(root_ / "g", root_ / "f");
  ASSERT_TRUE(file->read_at(0, out).ok());
  EXPECT_EQ(std::string(out.begin(), out.end()), "0123");
  EXPECT_TRUE(file->unchanged());
  fs::resize_file(root_ / "f", 2);  // the new file: the opened one is unchanged
  ASSERT_TRUE(file->read_at(6, out).ok());

  auto cut = HeldFile::open(root_ / "f", 10);
  ASSERT_TRUE(cut.ok());
  ASSERT_TRUE(cut->read_at(0, std::span<std::uint8_t>(out.data(), 2)).ok());
  EXPECT_TRUE(cut->unchanged());
  fs::resize_file(root_ / "f", 1);  // cut short in place
  EXPECT_FALSE(cut->unchanged());
  const auto short_read = cut->read_at(0, std::span<std::uint8_t>(out.data(), 2));
  ASSERT_FALSE(short_read.ok());
  EXPECT_EQ(short_read.error().text(), (root_ / "f").string() + ": is shorter than when it was opened");
  EXPECT_FALSE(HeldFile::open(root_ / "f", 0).ok());  // over the size cap
}

TEST_F(FileIoTest, ReadBelowStaysInsideTheRoot) {
  fs::create_directories(root_ / "repo" / ".tavo" / "snap");
  write_plain(root_ / "repo" / ".tavo" / "snap" / "m.jsonl", "inside");
  EXPECT_EQ(*read_regular_file_below(root_ / "repo", {".tavo", "snap", "m.jsonl"}), "inside");
  EXPECT_FALSE(read_regular_file_below(root_ / "repo", {".tavo", "snap", "m.jsonl"}, 5).ok());

  // A link anywhere below the root is refused, whether it leads out of the root or stays inside.
  fs::create_directories(root_ / "outside" / "snap");
  write_plain(root_ / "outside" / "snap" / "m.jsonl", "outside");
  fs::create_directory(root_ / "linked");
  fs::create_directory_symlink(root_ / "outside", root_ / "linked" / ".tavo");
  fs::create_directory_symlink(root_ / "repo" / ".tavo" / "snap", root_ / "repo" / ".tavo" / "alias");
  fs::create_symlink(root_ / "outside" / "snap" / "m.jsonl", root_ / "repo" / ".tavo" / "snap" / "l.jsonl");
  EXPECT_FALSE(read_regular_file_below(root_ / "linked", {".tavo", "snap", "m.jsonl"}).ok());
  const auto through_alias = read_regular_file_below(root_ / "repo", {".tavo", "alias", "m.jsonl"});
  ASSERT_FALSE(through_alias.ok());
  EXPECT_EQ(through_alias.error().text(), ".tavo/alias/m.jsonl: is a symlink");  // names what is in the way
  EXPECT_TRUE(through_alias.error().lasts());
  EXPECT_FALSE(read_regular_file_below(root_ / "repo", {".tavo", "snap", "l.jsonl"}).ok());
  EXPECT_FALSE(read_regular_file_below(root_ / "repo", {"..", "outside", "snap", "m.jsonl"}).ok());
  EXPECT_FALSE(read_regular_file_below(root_ / "repo", {".tavo/snap/m.jsonl"}).ok());
  EXPECT_FALSE(read_regular_file_below(root_ / "repo", {".tavo", "snap"}).ok());  // a directory
  EXPECT_FALSE(read_regular_file_below(root_ / "repo", {".tavo", "missing"}).ok());
}

TEST_F(FileIoTest, FilesBelowReadInTurnAreReadAsOneAtATime) {
  fs::create_directories(root_ / "repo" / "a" / "b");
  fs::create_directories(root_ / "repo" / "c");
  write_plain(root_ / "repo" / "top", "top");
  write_plain(root_ / "repo" / "a" / "one", "a1");
  write_plain(root_ / "repo" / "a" / "two", "a2");
  write_plain(root_ / "repo" / "a" / "b" / "deep", "ab");
  write_plain(root_ / "repo" / "c" / "three", "c3");
  fs::create_directory_symlink(root_ / "repo" / "c", root_ / "repo" / "a" / "link");
  const std::vector<std::vector<std::string_view>> order = {
      {"a", "one"}, {"a", "two"}, {"a", "b", "deep"}, {"top"}, {"a", "two"}, {"c", "three"},
      {"a", "link", "three"}, {"c", "missing"}, {"c", "three"}, {"a", "b"}, {"..", "repo", "top"}};
  FilesBelow files(root_ / "repo");
  for (const auto& parts : order) {
    const auto held = files.read(parts, 100);
    const auto fresh = read_regular_file_below(root_ / "repo", parts, 100);
    ASSERT_EQ(held.ok(), fresh.ok()) << parts.back();
    EXPECT_EQ(held.ok() ? *held : held.error().text(), fresh.ok() ? *fresh : fresh.error().text());
  }

  // The directory held is replaced between two reads: the second finds what is there now.
  ASSERT_EQ(*files.read(std::vector<std::string_view>{"c", "three"}, 100), "c3");
  fs::remove_all(root_ / "repo" / "c");
  fs::create_directory(root_ / "repo" / "c");
  write_plain(root_ / "repo" / "c" / "three", "new");
  EXPECT_EQ(*files.read(std::vector<std::string_view>{"c", "three"}, 100), "new");
  fs::remove_all(root_ / "repo" / "c");
  fs::create_directory_symlink(root_ / "repo" / "a", root_ / "repo" / "c");
  write_plain(root_ / "repo" / "a" / "three", "through a link");
  EXPECT_FALSE(files.read(std::vector<std::string_view>{"c", "three"}, 100).ok());
}

TEST(FileBytesTest, ResizeKeepsTheBytesWritten) {
  FileBytes buffer;
  buffer.resize(3);
  std::memcpy(buffer.data(), "abc", 3);
  buffer.resize(5000);  // grows the storage
  buffer.resize(2);
  buffer.resize(3);  // within the storage: the third byte is unset again, then written
  buffer.data()[2] = 'z';
  EXPECT_EQ(std::string_view(buffer.data(), buffer.size()), "abz");
}

// Storage of some megabytes is mapped apart, on a huge page's boundary: growing into it and within it
// keeps the bytes too.
TEST(FileBytesTest, GrowingIntoLargeStorageKeepsTheBytes) {
  const auto byte_at = [](std::size_t i) { return static_cast<char>(i * 31 + i / 4093); };
  FileBytes buffer;
  std::string expected;
  for (const std::size_t size : {std::size_t{4096}, std::size_t{3} << 20, std::size_t{9} << 20}) {
    for (std::size_t i = buffer.size(); i < size; ++i) expected.push_back(byte_at(i));
    const std::size_t old_size = buffer.size();
    buffer.resize(size);
    for (std::size_t i = old_size; i < size; ++i) buffer.data()[i] = byte_at(i);
    ASSERT_EQ(std::string_view(buffer.data(), buffer.size()), expected) << size;
    if (size >= FileBytes::kHugePageBytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % FileBytes::kHugePageBytes, 0u) << size;
    }
  }
}

// Memory moved within storage mapped apart carries its bytes to where it went and leaves zeros; a move
// of spans not on huge-page boundaries, overlapping, or reaching past the storage moves nothing.
TEST(FileBytesTest, MovedMemoryCarriesItsBytes) {
  constexpr std::size_t huge = FileBytes::kHugePageBytes;
  FileBytes storage;
  storage.resize(8 * huge);
  for (std::size_t i = 0; i < storage.size(); ++i) storage.data()[i] = static_cast<char>(i % 251);
  const std::string before(storage.data(), storage.size());

  struct Refused {
    std::size_t begin, end, to;
  };
  for (const Refused& move : {Refused{1, huge, 4 * huge}, Refused{0, huge, 4 * huge + 4096},
                              Refused{0, 2 * huge, huge}, Refused{2 * huge, 4 * huge, huge},
                              Refused{0, huge, 8 * huge}, Refused{0, 9 * huge, 0}, Refused{huge, huge, 4 * huge}}) {
    EXPECT_FALSE(storage.move_memory(move.begin, move.end, move.to)) << move.begin << " " << move.end << " " << move.to;
  }
  EXPECT_EQ(std::string_view(storage.data(), storage.size()), before);

  ASSERT_TRUE(storage.move_memory(huge, 3 * huge, 5 * huge));
  EXPECT_EQ(std::string_view(storage.data() + 5 * huge, 2 * huge), std::string_view(before).substr(huge, 2 * huge));
  EXPECT_EQ(std::string_view(storage.data() + huge, 2 * huge), std::string(2 * huge, '\0'));
  EXPECT_EQ(std::string_view(storage.data(), huge), std::string_view(before).substr(0, huge));
  EXPECT_EQ(std::string_view(storage.data() + 7 * huge, huge), std::string_view(before).substr(7 * huge));
  storage.data()[huge] = 'x';  // the span left behind is memory still
  EXPECT_EQ(storage.data()[huge], 'x');

  FileBytes small;  // storage from the heap
  small.resize(4096);
  EXPECT_FALSE(small.move_memory(0, 0, 0));
}

// Storage in huge pages gives back and moves its memory as storage in small pages does: a page given
// back inside a huge page reads as zeros and leaves the bytes around it, a move carries whole ones,
// and asking for small pages again changes no byte.
TEST(FileBytesTest, StorageOfferedHugePagesGivesBackAndMovesItsBytes) {
  constexpr std::size_t huge = FileBytes::kHugePageBytes;
  constexpr std::size_t page = 4096;
  FileBytes storage;
  storage.resize(4 * huge);
  storage.offer_huge_pages();
  for (std::size_t i = 0; i < storage.size(); ++i) storage.data()[i] = static_cast<char>(i % 251);
  const std::string before(storage.data(), storage.size());

  storage.give_back(huge + page, huge + 3 * page);
  EXPECT_EQ(std::string_view(storage.data() + huge + page, 2 * page), std::string(2 * page, '\0'));
  EXPECT_EQ(std::string_view(storage.data(), huge + page), std::string_view(before).substr(0, huge + page));
  EXPECT_EQ(std::string_view(storage.data() + huge + 3 * page, huge - 3 * page),
            std::string_view(before).substr(huge + 3 * page, huge - 3 * page));

  // Pages it holds stay as they are when the span asks for small pages; those given back come again.
  storage.keep_small_pages(huge, 2 * huge);
  EXPECT_EQ(std::string_view(storage.data(), huge + page), std::string_view(before).substr(0, huge + page));
  std::memset(storage.data() + huge + page, 'x', 2 * page);
  EXPECT_EQ(std::string_view(storage.data() + huge + page, 2 * page), std::string(2 * page, 'x'));

  ASSERT_TRUE(storage.move_memory(2 * huge, 3 * huge, 3 * huge));
  EXPECT_EQ(std::string_view(storage.data() + 3 * huge, huge), std::string_view(before).substr(2 * huge, huge));
  EXPECT_EQ(std::string_view(storage.data() + 2 * huge, huge), std::string(huge, '\0'));

  FileBytes small;  // storage from the heap: nothing to offer
  small.resize(page);
  std::memset(small.data(), 'a', page);
  small.offer_huge_pages();
  small.keep_small_pages(0, page);
  EXPECT_EQ(std::string_view(small.data(), page), std::string(page, 'a'));
}

// Large storage let go of serves the next that fits in it, from its start on a huge page, with the
// memory below where its user gave back the rest: a load after a load takes its shard's memory back
// rather than pages the system maps afresh, and knows how far the front of the last one reached.
TEST(FileBytesTest, ReleasedLargeStorageServesTheNext) {
  constexpr std::size_t huge = FileBytes::kHugePageBytes;
  give_back_freed_memory();  // nothing kept from another test
  const char* released = nullptr;
  {
    FileBytes storage;
    storage.resize(5 * huge);
    EXPECT_EQ(storage.held_below(), 0u);
    std::memset(storage.data(), 'a', storage.size());
    storage.give_back(4 * huge, 5 * huge - 1);  // not to the end: nothing said of what is held
    EXPECT_EQ(storage.held_below(), 0u);
    storage.give_back(3 * huge, storage.size());
    EXPECT_EQ(storage.held_below(), 3 * huge);
    released = storage.data();
  }
  FileBytes next;
  next.resize(3 * huge + 100);
  EXPECT_EQ(next.data(), released);
  EXPECT_EQ(next.held_below(), 3 * huge);
  // Its pages are those the storage before wrote (fresh ones would read as zeros).
  EXPECT_EQ(std::string_view(next.data(), 3 * huge), std::string(3 * huge, 'a'));
  std::memset(next.data(), 'b', next.size());
  EXPECT_EQ(std::string_view(next.data(), next.size()), std::string(next.size(), 'b'));
  EXPECT_TRUE(next.move_memory(huge, 2 * huge, 2 * huge));
  EXPECT_EQ(next.held_below(), huge) << "a move leaves the span it moved from empty";
}

TEST_F(FileIoTest, EnsureDirChainCreatesRealDirectoriesOnly) {
  auto made = ensure_dir_chain(root_, {".ai", "quarn"});
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(*made, root_ / ".ai" / "quarn");
  EXPECT_TRUE(fs::is_directory(root_ / ".ai" / "quarn"));
  EXPECT_TRUE(ensure_dir_chain(root_, {".ai", "quarn"}).ok());  // already there

  // A link in the chain is refused and nothing is created through it.
  fs::create_directory(root_ / "outside");
  fs::create_directory(root_ / "repo");
  fs::create_directory_symlink(root_ / "outside", root_ / "repo" / ".ai");
  EXPECT_FALSE(ensure_dir_chain(root_ / "repo", {".ai", "quarn"}).ok());
  EXPECT_FALSE(fs::exists(root_ / "outside" / "quarn"));

  write_plain(root_ / "file", "");
  EXPECT_FALSE(ensure_dir_chain(root_, {"file", "x"}).ok());
  EXPECT_FALSE(ensure_dir_chain(root_, {".."}).ok());
  EXPECT_FALSE(ensure_dir_chain(root_, {"a/b"}).ok());
  EXPECT_FALSE(ensure_dir_chain(root_ / "missing", {"a"}).ok());
}

TEST_F(FileIoTest, WriteAtomicRoundTripAndReplace) {
  const mode_t old_umask = ::umask(022);
  ASSERT_TRUE(write_file_atomic(root_, "out.json", "first").ok());
  EXPECT_EQ(read_plain(root_ / "out.json"), "first");
  ASSERT_TRUE(write_file_atomic(root_, "out.json", "second, longer").ok());
  EXPECT_EQ(read_plain(root_ / "out.json"), "second, longer");
  ASSERT_TRUE(write_file_atomic(root_, "out.json", "").ok());
  EXPECT_EQ(read_plain(root_ / "out.json"), "");
  const std::vector<std::uint8_t> binary = {0, 0xFF, '\n'};
  ASSERT_TRUE(write_file_atomic(root_, "out.bin", binary).ok());
  EXPECT_EQ(read_plain(root_ / "out.bin"), std::string("\0\xFF\n", 3));
  EXPECT_EQ(names_in(root_), (std::set<std::string>{"out.bin", "out.json"}));  // no temp left behind
  struct stat st;
  ASSERT_EQ(::stat((root_ / "out.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ::umask(old_umask);
}

TEST_F(FileIoTest, WriteAtomicNeverFollowsLinks) {
  fs::create_directory(root_ / "outside");
  write_plain(root_ / "outside" / "victim", "keep");

  // Each write has a temp of its own: a link planted where a temp used to be named is left alone.
  fs::create_directory(root_ / "d");
  fs::create_symlink(root_ / "outside" / "victim", root_ / "d" / ".out.tmp");
  ASSERT_TRUE(write_file_atomic(root_ / "d", "out", "new").ok());
  EXPECT_EQ(read_plain(root_ / "outside" / "victim"), "keep");
  EXPECT_EQ(read_plain(root_ / "d" / "out"), "new");
  EXPECT_EQ(names_in(root_ / "d"), (std::set<std::string>{".out.tmp", "out"}));

  // A symlinked directory is refused.
  fs::create_directory_symlink(root_ / "outside", root_ / "linked");
  EXPECT_FALSE(write_file_atomic(root_ / "linked", "victim", "bad").ok());
  EXPECT_EQ(read_plain(root_ / "outside" / "victim"), "keep");

  // A link at the target name is replaced itself; its target is untouched.
  fs::create_symlink(root_ / "outside" / "victim", root_ / "d" / "target");
  ASSERT_TRUE(write_file_atomic(root_ / "d", "target", "mine").ok());
  EXPECT_FALSE(fs::is_symlink(root_ / "d" / "target"));
  EXPECT_EQ(read_plain(root_ / "d" / "target"), "mine");
  EXPECT_EQ(read_plain(root_ / "outside" / "victim"), "keep");
}

TEST_F(FileIoTest, WriteAtomicFailuresLeaveNoTemp) {
  for (std::string_view bad : {"", ".", "..", "a/b"}) {
    EXPECT_FALSE(write_file_atomic(root_, bad, "x").ok()) << bad;
  }
  EXPECT_FALSE(write_file_atomic(root_ / "missing", "f", "x").ok());
  write_plain(root_ / "file", "");
  EXPECT_FALSE(write_file_atomic(root_ / "file", "f", "x").ok());

  fs::create_directory(root_ / "occupied");  // the target is a directory: rename fails
  auto result = write_file_atomic(root_, "occupied", "x");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("rename failed: ", 0), 0u) << result.error();
  EXPECT_EQ(names_in(root_), (std::set<std::string>{"file", "occupied"}));
}

TEST_F(FileIoTest, StreamedWriteAppearsOnlyOnCommit) {
  write_plain(root_ / "out", "old");
  {
    auto file = AtomicFileWriter::open(root_, "out");
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_TRUE(file->append("new ").ok());
    ASSERT_TRUE(file->append("").ok());
    ASSERT_TRUE(file->append("bytes").ok());
    EXPECT_EQ(read_plain(root_ / "out"), "old");
    EXPECT_EQ(names_in(root_).size(), 2u);  // the target and the writer's temp
    ASSERT_TRUE(file->commit().ok());
    EXPECT_FALSE(file->append("late").ok());
    EXPECT_FALSE(file->commit().ok());
  }
  EXPECT_EQ(read_plain(root_ / "out"), "new bytes");
  EXPECT_EQ(names_in(root_), (std::set<std::string>{"out"}));

  // Abandoned, or dropped before commit: the temp is gone and the target untouched (a failed commit
  // is WriteAtomicFailuresLeaveNoTemp's).
  {
    auto abandoned = AtomicFileWriter::open(root_, "out");
    ASSERT_TRUE(abandoned.ok());
    ASSERT_TRUE(abandoned->append("lost").ok());
    abandoned->abandon();
    EXPECT_FALSE(abandoned->append("more").ok());
    EXPECT_FALSE(abandoned->commit().ok());
    auto dropped = AtomicFileWriter::open(root_, "out");
    ASSERT_TRUE(dropped.ok());
    ASSERT_TRUE(dropped->append("lost too").ok());
  }
  EXPECT_EQ(read_plain(root_ / "out"), "new bytes");
  EXPECT_EQ(names_in(root_), (std::set<std::string>{"out"}));

  // A linked directory, or a name that is not one plain component, is refused before anything is made.
  fs::create_directory(root_ / "outside");
  fs::create_directory_symlink(root_ / "outside", root_ / "linked");
  EXPECT_FALSE(AtomicFileWriter::open(root_ / "linked", "f").ok());
  EXPECT_FALSE(AtomicFileWriter::open(root_, "a/b").ok());
  EXPECT_TRUE(fs::is_empty(root_ / "outside"));
}

// A file can be dated when it is moved into place; a directory's time can be set to the file
// system's time now, which is what a change made now is stamped with.
TEST_F(FileIoTest, FilesAndDirectoriesAreDatedOnRequest) {
  const timespec past{1'600'000'000, 42};
  auto file = AtomicFileWriter::open(root_, "dated");
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(file->append("x").ok());
  ASSERT_TRUE(file->commit(past).ok());
  struct stat st;
  ASSERT_EQ(::stat((root_ / "dated").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, past.tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, past.tv_nsec);

  auto touched = touch_dir(root_);
  ASSERT_TRUE(touched.ok()) << touched.error();
  ASSERT_EQ(::stat(root_.c_str(), &st), 0);
  EXPECT_FALSE(later_file_time(st.st_mtim, *touched) || later_file_time(*touched, st.st_mtim));
  EXPECT_TRUE(later_file_time(*touched, past));
  write_plain(root_ / "later", "y");
  ASSERT_EQ(::stat((root_ / "later").c_str(), &st), 0);
  EXPECT_FALSE(later_file_time(*touched, st.st_mtim));

  fs::create_directory_symlink(root_, root_ / "linked");
  EXPECT_FALSE(touch_dir(root_ / "linked").ok());
  EXPECT_FALSE(touch_dir(root_ / "dated").ok());
}

// Reading some bytes stops short only where the file ends; reading past the size cap fails.
TEST_F(FileIoTest, HeldFileReadsSomeBytesUpToItsEnd) {
  write_plain(root_ / "f", "0123456789");
  auto file = HeldFile::open(root_ / "f", 10);
  auto roomy = HeldFile::open(root_ / "f", 20);
  ASSERT_TRUE(file.ok() && roomy.ok());
  struct Case {
    std::uint64_t offset;
    std::string_view expected;
  };
  for (const Case& c : {Case{0, "0123"}, Case{3, "3456"}, Case{8, "89"}, Case{10, ""}}) {
    std::vector<std::uint8_t> out(4);
    auto read = file->read_some_at(c.offset, out);
    ASSERT_TRUE(read.ok()) << c.offset;
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(*read)), c.expected) << c.offset;
  }
  write_plain(root_ / "f", "0123456789 and more");  // grown in place
  std::vector<std::uint8_t> out(64);
  EXPECT_FALSE(file->read_some_at(8, out).ok());
  auto read = roomy->read_some_at(8, out);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, 11u);
}

TEST_F(FileIoTest, DirectoryLockIsExclusiveAndNeverFollowsLinks) {
  auto held = lock_dir(root_);
  ASSERT_TRUE(held.ok()) << held.error();
  EXPECT_TRUE(fs::is_regular_file(root_ / ".lock"));
  {
    // A second holder waits for the first; with little patience it gives up.
    auto second = lock_dir(root_, std::chrono::milliseconds(30));
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), ".lock: still held by another writer");
  }
  { auto released = std::move(held).value(); }
  EXPECT_TRUE(lock_dir(root_, std::chrono::milliseconds(30)).ok());

  fs::create_directory(root_ / "outside");
  write_plain(root_ / "outside" / "victim", "keep");
  fs::create_directory(root_ / "linked");
  fs::create_symlink(root_ / "outside" / "victim", root_ / "linked" / ".lock");
  auto through_link = lock_dir(root_ / "linked");
  ASSERT_FALSE(through_link.ok());
  EXPECT_EQ(through_link.error(), ".lock: is a symlink");
  fs::create_directory(root_ / "piped");
  ASSERT_EQ(::mkfifo((root_ / "piped" / ".lock").c_str(), 0600), 0);
  EXPECT_FALSE(lock_dir(root_ / "piped").ok());
  fs::create_directory_symlink(root_ / "outside", root_ / "dir_link");
  EXPECT_FALSE(lock_dir(root_ / "dir_link").ok());
  EXPECT_EQ(names_in(root_ / "outside"), (std::set<std::string>{"victim"}));
  EXPECT_EQ(read_plain(root_ / "outside" / "victim"), "keep");
}

// Temps a killed writer left are removed by the name its writer gave them, for the targets the caller
// owns; nothing else in the directory, and nothing a link points at.
TEST_F(FileIoTest, AbandonedTempsOfOurTargetsAreRemoved) {
  const std::set<std::string> abandoned = {".manifest.json.4242.0123456789abcdef.tmp",
                                           ".repo-1-00.gmap.7.00000000000000ff.tmp"};
  const std::set<std::string> others = {
      "manifest.json",
      "manifest.json.tmp",
      ".manifest.json.tmp",
      ".manifest.json.4242.0123456789ABCDEF.tmp",
      ".manifest.json.42a.0123456789abcdef.tmp",
      ".manifest.json.4242.0123456789abcde.tmp",
      ".manifest.json..0123456789abcdef.tmp",
      ".notes.txt.4242.0123456789abcdef.tmp",
      "..4242.0123456789abcdef.tmp",
  };
  for (const std::string& name : abandoned) write_plain(root_ / name, "partial");
  for (const std::string& name : others) write_plain(root_ / name, "keep");
  fs::create_directory(root_ / "outside");
  write_plain(root_ / "outside" / "victim", "keep");
  const std::string linked = ".cross_stack.gmap.1.0000000000000001.tmp";
  const std::string directory = ".b.gmap.1.0000000000000002.tmp";
  fs::create_symlink(root_ / "outside" / "victim", root_ / linked);
  fs::create_directory(root_ / directory);

  remove_abandoned_temps(root_, [](std::string_view target) {
    return target == "manifest.json" || target.ends_with(".gmap");
  });
  std::set<std::string> left = others;
  left.insert({"outside", linked, directory});
  EXPECT_EQ(names_in(root_), left);
  EXPECT_EQ(read_plain(root_ / "outside" / "victim"), "keep");

  // A writer's own temp bears the name that is looked for.
  auto writer = AtomicFileWriter::open(root_, "manifest.json");
  ASSERT_TRUE(writer.ok());
  remove_abandoned_temps(root_, [](std::string_view target) { return target == "manifest.json"; });
  EXPECT_EQ(names_in(root_), left);
  EXPECT_FALSE(writer->commit().ok());
}

TEST_F(FileIoTest, RemoveFile) {
  write_plain(root_ / "target", "keep");
  fs::create_symlink(root_ / "target", root_ / "link");
  EXPECT_EQ(remove_file(root_ / "link").value(), RemoveOutcome::Removed);
  EXPECT_EQ(read_plain(root_ / "target"), "keep");
  EXPECT_EQ(remove_file(root_ / "link").value(), RemoveOutcome::Absent);
  fs::create_directory(root_ / "dir");
  EXPECT_FALSE(remove_file(root_ / "dir").ok());
}

}  // namespace
}  // namespace quarn_core
