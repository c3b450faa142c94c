#include "engine/parse_cache.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "code-domain/cache_codec.h"
#include "core/byte_buffer.h"
#include "core/file_io.h"
#include "core/hash.h"
#include "engine/cached_cells.h"
#include "engine/engine_identity.h"

namespace quarn_engine::cache {

namespace {

using quarn_core::Err;
using quarn_core::Result;
using quarn_core::Unit;

constexpr std::string_view kAiDir = ".ai";
constexpr std::string_view kQuarnDir = "quarn";
constexpr std::string_view kFileName = "parse_cache.bin";
// The XXH64 of parse_cache.bin seeded with this checkout's identity, as 16 hex digits, written after
// the cache: a cache whose bytes do not hash to it (a damaged file, a save cut off between the two,
// or a cache from elsewhere) is dropped, never read as a wrong parse.
constexpr std::string_view kChecksumFileName = "parse_cache.bin.xxh64";
constexpr std::uint64_t kChecksumBytes = 16;
// The cache grows with the repository, to several times the bytes of the sources it covers (37 MB
// for the 11 MB of the Python standard library, 1.9 GB for the 1.1 GB of the kernel's sources), so
// the 16 MiB of other fixed-name reads would turn incremental builds of mid-sized repositories into
// full ones, and 1 GiB those of the largest: the bound is the stored graph's.
constexpr std::uint64_t kMaxCacheBytes = std::uint64_t{1} << 32;
// The room put keeps for the next parse's encoding. The largest files are parsed first: the room their
// encodings took, kept, would sit under every later parse and the graph build's peak.
constexpr std::size_t kKeptEncodeRoom = std::size_t{256} << 10;

enum class DirState { Real, Absent, Refused };

DirState dir_state(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? DirState::Absent : DirState::Refused;
  return S_ISDIR(st.st_mode) ? DirState::Real : DirState::Refused;
}

// <repo>/.ai/quarn when both components exist as real directories, not links.
DirState cache_dir_state(const std::string& repo_path, std::filesystem::path& dir) {
  // The empty path names no repository; joined below it would name the working directory's cache.
  if (repo_path.empty()) return DirState::Absent;
  const std::filesystem::path ai = std::filesystem::path(repo_path) / kAiDir;
  if (const DirState state = dir_state(ai); state != DirState::Real) return state;
  dir = ai / kQuarnDir;
  return dir_state(dir);
}

// The seed of a cache's checksum: what names this checkout, its root directory's device and inode. A
// repository can carry a cache with the checksum of its bytes, which anyone can compute (and a
// relative repository path makes its context match anywhere): bound to the directory it was saved in,
// a cache that arrives in a clone or archive, or is left by a copy of the directory, is dropped.
std::optional<std::uint64_t> checkout_seed(const std::string& repo_path) {
  struct stat st;
  if (::stat(repo_path.c_str(), &st) != 0) return std::nullopt;
  const std::uint64_t identity[] = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return quarn_core::xxh64(identity, sizeof identity);
}

}  // namespace

std::uint64_t content_hash(std::string_view text) { return quarn_core::xxh64(text); }

std::optional<std::span<const std::uint8_t>> EncodedParse::bytes(std::vector<std::uint8_t>& buffer) const {
  if (!loaded_) return std::span<const std::uint8_t>(own_);
  buffer.resize(size_);
  // Checked after the read: a write in place during it shows too.
  if (!loaded_->read_at(offset_, buffer) || !loaded_->unchanged()) return std::nullopt;
  return std::span<const std::uint8_t>(buffer);
}

bool EncodedParse::for_each_piece(std::vector<std::uint8_t>& buffer,
                                  const std::function<bool(std::span<const std::uint8_t>)>& each) const {
  if (!loaded_) {
    each(own_);
    return true;
  }
  buffer.resize(std::min(size_, kPieceBytes));
  for (std::size_t done = 0; done < size_;) {
    const std::span<std::uint8_t> piece(buffer.data(), std::min(size_ - done, buffer.size()));
    if (!loaded_->read_at(offset_ + done, piece)) return false;
    if (!each(piece)) return true;
    done += piece.size();
  }
  // Checked after the reads: a write in place during them shows too.
  return loaded_->unchanged();
}

bool operator==(const CacheEntry& a, const CacheEntry& b) {
  std::vector<std::uint8_t> a_buffer;
  std::vector<std::uint8_t> b_buffer;
  const auto a_bytes = a.encoded.bytes(a_buffer);
  const auto b_bytes = b.encoded.bytes(b_buffer);
  return a.content_hash == b.content_hash && a.language == b.language && a_bytes && b_bytes &&
         std::ranges::equal(*a_bytes, *b_bytes);
}

const std::optional<std::string>& ParseCache::engine_build() {
  static const std::optional<std::string> build = [] {
    std::optional<std::string> file = engine_file_identity();
    return file ? std::optional(std::string(quarn_core::ENGINE_VERSION) + " " + *file) : std::nullopt;
  }();
  return build;
}

Result<Unit, std::string> ParseCache::write_to(const quarn_core::AppendBytes& append) const {
  quarn_core::ByteWriter frame;
  quarn_code_domain::cache_write_text(frame, version);
  quarn_code_domain::cache_write_text(frame, repo_canonical);
  quarn_code_domain::cache_write_text(frame, go_prefix);
  frame.u64(entries.size());
  const auto flush_frame = [&frame, &append] {
    const std::vector<std::uint8_t>& bytes = frame.data();
    auto written = append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    frame.clear();
    return written;
  };
  std::vector<std::uint8_t> buffer;  // a piece of a loaded entry's bytes, read back
  for (const auto& [path, entry] : entries) {
    quarn_code_domain::cache_write_text(frame, path);
    frame.u64(entry.content_hash);
    quarn_code_domain::cache_write_text(frame, entry.language);
    if (auto written = flush_frame(); !written) return written;
    Result<Unit, std::string> written = Unit{};
    const bool intact = entry.encoded.for_each_piece(buffer, [&](std::span<const std::uint8_t> piece) {
      written = append(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
      return written.ok();
    });
    if (!written) return written;
    if (!intact) return Err("the parse cache file changed while in use: " + path);
  }
  return flush_frame();
}

std::optional<std::vector<std::uint8_t>> ParseCache::encode() const {
  std::vector<std::uint8_t> bytes;
  auto written = write_to([&bytes](std::string_view piece) -> Result<Unit, std::string> {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return Unit{};
  });
  if (!written) return std::nullopt;
  return bytes;
}

namespace {

// Decodes a cache's bytes as they arrive, piece by piece: the context, then each entry once all of
// its bytes are there, so that only the bytes of the entry being read are held. A record that does
// not decode from the bytes at hand is tried again when they have doubled, and for the last time when
// every byte has arrived: a malformed file costs a few tries, and a large entry a few partial reads.
class CacheDecoder {
 public:
  // Makes an entry's stored form from the file offset and bytes of its parse.
  using EncodedAt = std::function<EncodedParse(std::uint64_t offset, std::span<const std::uint8_t> bytes)>;

  // With `texts`, each parse's cells are cut from its file's text.
  explicit CacheDecoder(EncodedAt encoded_at, SourceTexts texts = {})
      : encoded_at_(std::move(encoded_at)), texts_(std::move(texts)) {}

  // Room for `size` more bytes at the end of the window, to be read into and then handed over by
  // filled(): read in place, a loaded file is copied once.
  std::span<std::uint8_t> room(std::size_t size) {
    const std::size_t start = window_.size();
    window_.resize(start + size);
    return {reinterpret_cast<std::uint8_t*>(window_.data()) + start, size};
  }

  // Takes the first `size` bytes of the last room() and decodes what they complete.
  void filled(std::size_t room_size, std::size_t size) {
    window_.resize(window_.size() - room_size + (done() ? 0 : size));  // bytes after the record are ignored
    if (!done()) decode_ready(false);
  }

  void add(std::span<const std::uint8_t> bytes) {
    const std::span<std::uint8_t> into = room(bytes.size());
    std::copy(bytes.begin(), bytes.end(), into.begin());
    filled(bytes.size(), bytes.size());
  }

  std::optional<ParseCache> finish() && {
    decode_ready(true);
    if (!done() || malformed_) return std::nullopt;
    return std::move(cache_);
  }

 private:
  bool done() const { return malformed_ || (context_read_ && decoded_ == count_); }

  void decode_ready(bool at_end) {
    while (!done()) {
      const std::size_t unread = window_.size() - consumed_;
      if (!at_end && unread < retry_at_) break;
      if (!(context_read_ ? read_entry() : read_context())) {
        if (at_end) malformed_ = true;
        retry_at_ = 2 * unread;
        break;
      }
      retry_at_ = 0;
    }
    if (consumed_ == 0) return;
    window_offset_ += consumed_;
    const std::size_t rest = window_.size() - consumed_;
    std::memmove(window_.data(), window_.data() + consumed_, rest);
    window_.resize(rest);
    consumed_ = 0;
  }

  std::span<const std::uint8_t> unread() const { return window_.bytes().subspan(consumed_); }

  bool read_context() {
    quarn_code_domain::CacheReader in(unread());
    if (!in.read_text(cache_.version)) return false;
    if (!ParseCache::engine_build() || cache_.version != *ParseCache::engine_build()) {
      malformed_ = true;
      return false;
    }
    // The count is not checked against the bytes left: entries are read one by one, never reserved
    // by it, so a count the bytes cannot hold fails when they run out.
    if (!in.read_text(cache_.repo_canonical) || !in.read_text(cache_.go_prefix) || !in.read_u64(count_)) return false;
    consumed_ += in.position();
    context_read_ = true;
    return true;
  }

  bool read_entry() {
    quarn_code_domain::CacheReader head(unread());
    std::string path;
    CacheEntry entry;
    if (!head.read_text(path) || !head.read_u64(entry.content_hash) || !head.read_text(entry.language)) return false;
    const std::size_t parse_start = head.position();
    // The cells of a file whose text the build holds are cut from it as they are decoded.
    std::optional<FileCellTexts> cell_texts;
    if (texts_) {
      if (auto text = texts_(path)) cell_texts.emplace(std::move(text));
    }
    quarn_code_domain::CacheReader in(unread().subspan(parse_start), cell_texts ? &*cell_texts : nullptr);
    if (!in.read(entry.decoded.emplace())) return false;
    entry.encoded = encoded_at_(window_offset_ + consumed_ + parse_start, unread().subspan(parse_start, in.position()));
    cache_.entries.insert_or_assign(std::move(path), std::move(entry));
    consumed_ += parse_start + in.position();
    ++decoded_;
    return true;
  }

  EncodedAt encoded_at_;
  SourceTexts texts_;
  ParseCache cache_;
  bool context_read_ = false;
  bool malformed_ = false;
  std::uint64_t count_ = 0;
  std::uint64_t decoded_ = 0;
  quarn_core::FileBytes window_;  // bytes not yet decoded, from file offset window_offset_
  std::uint64_t window_offset_ = 0;
  std::size_t consumed_ = 0;  // of the window, by the records decoded since it was last trimmed
  std::size_t retry_at_ = 0;  // the unread bytes a failed record waits for
};

// Loaded caches are read in pieces of this size; a record still incomplete at a piece's end costs a
// partial read of itself, a small share of a piece this large.
constexpr std::size_t kLoadPieceBytes = std::size_t{1} << 20;

}  // namespace

std::optional<ParseCache> ParseCache::decode(std::span<const std::uint8_t> bytes) {
  CacheDecoder decoder([](std::uint64_t, std::span<const std::uint8_t> parse) {
    return EncodedParse(std::vector<std::uint8_t>(parse.begin(), parse.end()));
  });
  decoder.add(bytes);
  return std::move(decoder).finish();
}

ParseCache ParseCache::load(const std::string& repo_path, const SourceTexts& texts) {
  ParseCache cache = read_file(repo_path, texts).value_or(ParseCache{});
  cache.repo_path_ = repo_path;
  return cache;
}

std::optional<ParseCache> ParseCache::read_file(const std::string& repo_path, const SourceTexts& texts) {
  std::filesystem::path dir;
  if (cache_dir_state(repo_path, dir) != DirState::Real) return std::nullopt;
  auto opened = quarn_core::HeldFile::open(dir / kFileName, kMaxCacheBytes);
  if (!opened) return std::nullopt;
  // The entries keep ranges of the open file, read again only to save them or decode them twice.
  const auto file = std::make_shared<const quarn_core::HeldFile>(std::move(*opened));
  CacheDecoder decoder(
      [&file](std::uint64_t offset, std::span<const std::uint8_t> parse) {
        return EncodedParse(file, offset, parse.size());
      },
      texts);
  // Hashed piece by piece as read, while each piece is still in cache.
  const std::optional<std::uint64_t> seed = checkout_seed(repo_path);
  if (!seed) return std::nullopt;
  quarn_core::Xxh64 hash(*seed);
  for (std::uint64_t offset = 0;;) {
    const std::span<std::uint8_t> room = decoder.room(kLoadPieceBytes);
    auto read = file->read_some_at(offset, room);
    if (!read) return std::nullopt;
    hash.update(std::string_view(reinterpret_cast<const char*>(room.data()), *read));
    decoder.filled(room.size(), *read);
    if (*read < room.size()) break;  // the end of the file
    offset += *read;
  }
  auto stored = stored_checksum(repo_path);
  if (!stored || *stored != quarn_core::hex_digest(hash.digest())) return std::nullopt;
  auto decoded = std::move(decoder).finish();
  if (decoded) decoded->matches_file = true;
  return decoded;
}

void ParseCache::report_counts(std::uint64_t reused, std::uint64_t reparsed, std::uint64_t evicted) {
  std::fprintf(stderr, "[incremental] reused %llu, reparsed %llu, evicted %llu (parse cache)\n",
               static_cast<unsigned long long>(reused), static_cast<unsigned long long>(reparsed),
               static_cast<unsigned long long>(evicted));
}

std::optional<std::string> ParseCache::stored_checksum(const std::string& repo_path) {
  std::filesystem::path dir;
  if (cache_dir_state(repo_path, dir) != DirState::Real) return std::nullopt;
  auto checksum = quarn_core::read_regular_file(dir / kChecksumFileName, kChecksumBytes);
  if (!checksum) return std::nullopt;
  return std::move(*checksum);
}

void ParseCache::validate_context(std::string_view canonical, std::string_view prefix) {
  if (repo_canonical == canonical && go_prefix == prefix) return;
  if (!entries.empty()) {
    std::fprintf(stderr,
                 "[incremental] build context changed (repo path or go.mod module), discarding %zu cached parses\n",
                 entries.size());
  }
  entries.clear();
  matches_file = false;
  repo_canonical = canonical;
  go_prefix = prefix;
}

std::optional<FileParse> ParseCache::take(std::string_view path, std::uint64_t hash, std::string_view language) {
  const auto at = entries.find(path);
  if (at == entries.end() || at->second.content_hash != hash || at->second.language != language) {
    return std::nullopt;
  }
  CacheEntry& entry = at->second;
  if (entry.decoded) return entry.decoded.take();
  std::vector<std::uint8_t> buffer;
  const auto bytes = entry.encoded.bytes(buffer);
  if (!bytes) return std::nullopt;
  auto parse = quarn_code_domain::cache_decode(*bytes);
  if (!parse) return std::nullopt;
  return std::move(*parse);
}

void ParseCache::put(std::string path, std::uint64_t hash, std::string language, const FileParse& parse) {
  encode_buffer_.clear();
  quarn_code_domain::cache_write(encode_buffer_, parse);
  entries.insert_or_assign(std::move(path),
                           CacheEntry{hash, std::move(language), stored(encode_buffer_.data()), {}});
  matches_file = false;
  if (encode_buffer_.data().capacity() > kKeptEncodeRoom) encode_buffer_ = {};
}

EncodedParse ParseCache::stored(std::span<const std::uint8_t> encoding) {
  if (quarn_core::HeldFile* scratch = scratch_file()) {
    if (auto at = scratch->append(encoding)) {
      return EncodedParse(scratch_, *at, encoding.size());
    }
  }
  return EncodedParse(std::vector<std::uint8_t>(encoding.begin(), encoding.end()));
}

quarn_core::HeldFile* ParseCache::scratch_file() {
  if (scratch_ || scratch_refused_ || repo_path_.empty()) return scratch_.get();
  auto dir = quarn_core::ensure_dir_chain(repo_path_, {kAiDir, kQuarnDir});
  auto file = dir ? quarn_core::HeldFile::scratch_in(*dir) : Err(dir.error());
  if (file) {
    scratch_ = std::make_shared<quarn_core::HeldFile>(std::move(*file));
  } else {
    scratch_refused_ = true;
  }
  return scratch_.get();
}

std::uint64_t ParseCache::retain_only(const std::set<std::string, std::less<>>& kept) {
  const std::size_t before = entries.size();
  std::erase_if(entries, [&](const auto& entry) { return !kept.contains(entry.first); });
  if (entries.size() != before) matches_file = false;
  return before - entries.size();
}

Result<Unit, std::string> ParseCache::save(const std::string& repo_path) const {
  auto dir = quarn_core::ensure_dir_chain(repo_path, {kAiDir, kQuarnDir});
  if (!dir) return Err(dir.error());
  // Under the directory's write lock, so that concurrent builds never pair one's cache with the
  // other's checksum. Written piece by piece, hashed as written: joined, the file would hold every
  // entry's bytes a second time in memory.
  auto lock = quarn_core::lock_dir(*dir);
  if (!lock) return Err(lock.error());
  quarn_core::remove_abandoned_temps(*dir, [](std::string_view name) {
    return name == kFileName || name == kChecksumFileName;
  });
  const std::optional<std::uint64_t> seed = checkout_seed(repo_path);
  if (!seed) return Err(repo_path + ": " + std::strerror(errno));
  quarn_core::Xxh64 hash(*seed);
  auto written = quarn_core::write_file_atomic(*dir, kFileName, [&](const quarn_core::AppendBytes& append) {
    return write_to([&](std::string_view piece) {
      hash.update(piece);
      return append(piece);
    });
  });
  if (!written) return written;
  return quarn_core::write_file_atomic(*dir, kChecksumFileName, quarn_core::hex_digest(hash.digest()));
}

Result<Unit, std::string> ParseCache::purge(const std::string& repo_path) {
  std::filesystem::path dir;
  if (cache_dir_state(repo_path, dir) != DirState::Real) return Unit{};
  for (std::string_view name : {kFileName, kChecksumFileName}) {
    auto removed = quarn_core::remove_file(dir / name);
    if (!removed) return Err(removed.error());
  }
  return Unit{};
}

}  // namespace quarn_engine::cache
