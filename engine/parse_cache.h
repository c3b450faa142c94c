#pragma once
// The parse cache of incremental builds: per repository-relative path, the finished per-file result
// (front end plus framework extractors plus IMPORTS cells) with the content hash and language key it
// was made from. It lives in <repo>/.ai/quarn/parse_cache.bin. The file is untrusted: anything that
// does not decode exactly is an empty cache.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/file_parse.h"
#include "core/byte_buffer.h"
#include "core/file_io.h"
#include "core/result.h"
#include "core/version.h"

namespace quarn_engine::cache {

using quarn_code_domain::FileParse;

// A parse in its cache form (code-domain/cache_codec.h): the entry's own bytes, or a range of the
// file a cache was loaded from, which stays open and is read again when the bytes are needed, so
// that a loaded cache holds no entry's bytes in memory.
class EncodedParse {
 public:
  EncodedParse() = default;
  explicit EncodedParse(std::vector<std::uint8_t> own) : own_(std::move(own)) {}
  // `size` bytes at `offset` of `loaded`.
  EncodedParse(std::shared_ptr<const quarn_core::HeldFile> loaded, std::uint64_t offset, std::size_t size)
      : loaded_(std::move(loaded)), offset_(offset), size_(size) {}

  // The bytes: its own, or those of the loaded file read into `buffer`; none when the file no longer
  // holds the bytes it was loaded with (cut short or changed in place since).
  std::optional<std::span<const std::uint8_t>> bytes(std::vector<std::uint8_t>& buffer) const;
  // The same bytes handed to `each` in order, those of the loaded file read into `buffer` a piece of
  // at most kPieceBytes at a time, so that copying the largest entry holds no more than one piece.
  // Stops when `each` returns false; false when the file no longer holds the bytes it was loaded with.
  bool for_each_piece(std::vector<std::uint8_t>& buffer,
                      const std::function<bool(std::span<const std::uint8_t>)>& each) const;

  static constexpr std::size_t kPieceBytes = std::size_t{64} << 10;

 private:
  std::shared_ptr<const quarn_core::HeldFile> loaded_;
  std::uint64_t offset_ = 0;
  std::size_t size_ = 0;
  std::vector<std::uint8_t> own_;
};

// A decoded parse held apart, copied with its holder: an entry whose parse was taken, or never decoded,
// then holds a pointer through a build rather than an empty parse (240 bytes, for every file).
class DecodedParse {
 public:
  DecodedParse() = default;
  DecodedParse(const DecodedParse& other)
      : parse_(other.parse_ ? std::make_unique<FileParse>(*other.parse_) : nullptr) {}
  DecodedParse(DecodedParse&&) noexcept = default;
  DecodedParse& operator=(DecodedParse other) noexcept {
    parse_ = std::move(other.parse_);
    return *this;
  }
  ~DecodedParse() = default;

  FileParse& emplace() { return *(parse_ = std::make_unique<FileParse>()); }
  // The parse, leaving none.
  std::optional<FileParse> take() {
    if (!parse_) return std::nullopt;
    const std::unique_ptr<FileParse> taken = std::move(parse_);
    return std::move(*taken);
  }
  explicit operator bool() const { return parse_ != nullptr; }
  FileParse& operator*() { return *parse_; }

 private:
  std::unique_ptr<FileParse> parse_;
};

// An entry keeps its parse in the stored byte form, which a save writes out as it is: an unchanged
// file's parse is never encoded again. A loaded entry also holds the parse it decoded to check the
// file, until a build takes it.
struct CacheEntry {
  std::uint64_t content_hash = 0;
  std::string language;
  EncodedParse encoded;
  DecodedParse decoded;  // the parse of `encoded`, while not yet taken

  // Entries are equal when they store the same bytes.
  friend bool operator==(const CacheEntry& a, const CacheEntry& b);
};

// The text of the repository's source file at `path`, shared; null when there is none.
using SourceTexts = std::function<std::shared_ptr<const std::string>(std::string_view path)>;

// XXH64 (seed 0) of a file's text as the walk read it.
std::uint64_t content_hash(std::string_view text);

class ParseCache {
 public:
  // The version text of this build of the engine: its version and the file that holds its code, so
  // that a cache is reused only by the build that filled it (what a front end makes of a file may
  // change while the version text stays). None when that file cannot be named: no cache is then read.
  static const std::optional<std::string>& engine_build();

  // The stored fields, in stored order.
  std::string version{engine_build().value_or(std::string(quarn_core::ENGINE_VERSION))};
  std::string repo_canonical;  // "file://<repo path as given>" of the build that filled it
  std::string go_prefix;
  std::map<std::string, CacheEntry, std::less<>> entries;  // by repository-relative path

  // The last per-file loop's counts; never stored.
  std::uint64_t reused = 0;
  std::uint64_t reparsed = 0;
  std::uint64_t evicted = 0;
  // Says the counts on standard error, as every incremental build does after its per-file loop.
  static void report_counts(std::uint64_t reused, std::uint64_t reparsed, std::uint64_t evicted);
  // Never stored: true while the context and entries are those of the file they were loaded from,
  // so an incremental build that changed nothing need not write the same bytes again.
  bool matches_file = false;

  // The cache of `repo_path`; empty (never an error) when the file is missing, unreadable, not a
  // regular file, reached through a linked .ai directory, malformed, of another engine version, or
  // does not match the checksum written after it, which covers this checkout's root directory (its
  // device and inode) with the bytes: a cache saved elsewhere is dropped. With `texts`, the cells of
  // each parse loaded are cut from its file's text where they hold a part of it, as the front end cut
  // them.
  static ParseCache load(const std::string& repo_path, const SourceTexts& texts = {});

  // The checksum written beside the cache file of `repo_path`, which names the cache as saved; none when
  // it is missing or unreadable. The cache itself is not read.
  static std::optional<std::string> stored_checksum(const std::string& repo_path);

  // Drops every entry when the cache was filled for another repository text or Go module prefix,
  // saying so on standard error when there were entries, and takes the given context.
  void validate_context(std::string_view repo_canonical, std::string_view go_prefix);

  // The cached parse of `path` when its hash and language match: the parse decoded at load, handed
  // over once, else decoded again from the entry's bytes.
  std::optional<FileParse> take(std::string_view path, std::uint64_t content_hash, std::string_view language);

  // Stores the parse of `path` in its byte form, replacing any entry.
  void put(std::string path, std::uint64_t content_hash, std::string language, const FileParse& parse);
  // Lets go of the room put encodes in: once a build's puts are done, it would only sit under the
  // graph build's peak.
  void end_puts() { encode_buffer_ = {}; }

  // Keeps exactly the entries whose path is in `kept`; returns how many were removed.
  std::uint64_t retain_only(const std::set<std::string, std::less<>>& kept);

  // Writes <repo>/.ai/quarn/parse_cache.bin, then its checksum beside it, through the atomic-write
  // helper; a linked or non-directory .ai or .ai/quarn is refused.
  quarn_core::Result<quarn_core::Unit, std::string> save(const std::string& repo_path) const;

  // Removes the cache file of `repo_path` and its checksum. A missing file, or a linked .ai that the
  // build never writes through, is success.
  static quarn_core::Result<quarn_core::Unit, std::string> purge(const std::string& repo_path);

  // The file's byte form (map entries in path order), and its strict reading: bytes after the record
  // are ignored; a version other than this engine build's reads as nothing. Encoding fails when an entry's
  // loaded file no longer holds its bytes.
  std::optional<std::vector<std::uint8_t>> encode() const;
  static std::optional<ParseCache> decode(std::span<const std::uint8_t> bytes);
  // The byte form handed to `append` piece by piece: entries' own bytes as they are, loaded ones read
  // back from their file through one buffer.
  quarn_core::Result<quarn_core::Unit, std::string> write_to(const quarn_core::AppendBytes& append) const;

 private:
  // decode, each entry's bytes made by encoded_at(offset, size).
  template <class EncodedAt>
  static std::optional<ParseCache> decode_with(std::span<const std::uint8_t> bytes, const EncodedAt& encoded_at);

  // The cache file's entries, when it can be read whole.
  static std::optional<ParseCache> read_file(const std::string& repo_path, const SourceTexts& texts);
  // A new parse's encoding as the cache keeps it: appended to the cache's scratch file, else copied at
  // exactly its size.
  EncodedParse stored(std::span<const std::uint8_t> encoding);
  // The scratch file, made in the cache's directory on first use; none where it cannot be made.
  quarn_core::HeldFile* scratch_file();

  // put encodes here, one parse after another.
  quarn_core::ByteWriter encode_buffer_;
  // A cache loaded for a repository keeps the parses a build puts into it in a scratch file beside
  // its own until it is saved: every parse of a first build, several times the bytes of the sources,
  // would otherwise stay in memory through the whole build.
  std::string repo_path_;
  std::shared_ptr<quarn_core::HeldFile> scratch_;
  bool scratch_refused_ = false;
};

}  // namespace quarn_engine::cache
