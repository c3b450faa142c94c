#include "engine/parse_cache.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "code-domain/cache_codec.h"
#include "core/bytes.h"
#include "core/file_io.h"
#include "core/hash.h"

namespace quarn_engine::cache {

namespace {

using quarn_core::Err;
using quarn_core::Result;
using quarn_core::Unit;

constexpr std::string_view kAiDir = ".ai";
constexpr std::string_view kQuarnDir = "quarn";
constexpr std::string_view kFileName = "parse_cache.bin";
// The XXH64 of parse_cache.bin as 16 hex digits, written after it: a cache whose bytes do not hash to
// it (a damaged file, or a save cut off between the two) is dropped, never read as a wrong parse.
constexpr std::string_view kChecksumFileName = "parse_cache.bin.xxh64";
constexpr std::uint64_t kChecksumBytes = 16;
// The cache grows with the repository, to several times the bytes of the sources it covers (37 MB
// for the 11 MB of the Python standard library), so the 16 MiB of other fixed-name reads would turn
// incremental builds of mid-sized repositories into full ones.
constexpr std::uint64_t kMaxCacheBytes = std::uint64_t{1} << 30;
// An entry's smallest form: path text, hash, language text, and a parse of empty lists and maps.
constexpr std::uint64_t kMinEntryBytes = 8 + 8 + 8 + 5 * 8 + 5 * 8 + 8;

enum class DirState { Real, Absent, Refused };

DirState dir_state(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? DirState::Absent : DirState::Refused;
  return S_ISDIR(st.st_mode) ? DirState::Real : DirState::Refused;
}

// <repo>/.ai/quarn when both components exist as real directories, not links.
DirState cache_dir_state(const std::string& repo_path, std::filesystem::path& dir) {
  const std::filesystem::path ai = std::filesystem::path(repo_path) / kAiDir;
  if (const DirState state = dir_state(ai); state != DirState::Real) return state;
  dir = ai / kQuarnDir;
  return dir_state(dir);
}

}  // namespace

std::uint64_t content_hash(std::string_view text) { return quarn_core::xxh64(text); }

std::vector<std::string_view> ParseCache::encode_pieces(std::vector<std::uint8_t>& frame) const {
  quarn_core::ByteWriter out;
  std::size_t total = 3 * 8 + version.size() + repo_canonical.size() + go_prefix.size() + 8;
  for (const auto& [path, entry] : entries) total += 8 + path.size() + 8 + 8 + entry.language.size();
  out.reserve(total);
  quarn_code_domain::cache_write_text(out, version);
  quarn_code_domain::cache_write_text(out, repo_canonical);
  quarn_code_domain::cache_write_text(out, go_prefix);
  out.u64(entries.size());
  std::vector<std::size_t> cuts;  // where in the frame each entry's parse goes
  cuts.reserve(entries.size());
  for (const auto& [path, entry] : entries) {
    quarn_code_domain::cache_write_text(out, path);
    out.u64(entry.content_hash);
    quarn_code_domain::cache_write_text(out, entry.language);
    cuts.push_back(out.size());
  }
  frame = out.take();
  const auto frame_text = [&frame](std::size_t from, std::size_t to) {
    return std::string_view(reinterpret_cast<const char*>(frame.data()) + from, to - from);
  };
  std::vector<std::string_view> pieces;
  pieces.reserve(2 * entries.size() + 1);
  std::size_t at = 0;
  auto cut = cuts.begin();
  for (const auto& [path, entry] : entries) {
    pieces.push_back(frame_text(at, *cut));
    const std::span<const std::uint8_t> parse = entry.encoded.bytes();
    pieces.emplace_back(reinterpret_cast<const char*>(parse.data()), parse.size());
    at = *cut++;
  }
  pieces.push_back(frame_text(at, frame.size()));
  return pieces;
}

std::vector<std::uint8_t> ParseCache::encode() const {
  std::vector<std::uint8_t> frame;
  const std::vector<std::string_view> pieces = encode_pieces(frame);
  std::size_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(total);
  for (std::string_view piece : pieces) bytes.insert(bytes.end(), piece.begin(), piece.end());
  return bytes;
}

template <class EncodedAt>
std::optional<ParseCache> ParseCache::decode_with(std::span<const std::uint8_t> bytes, const EncodedAt& encoded_at) {
  quarn_code_domain::CacheReader in(bytes);
  ParseCache cache;
  std::uint64_t count = 0;
  if (!in.read_text(cache.version) || cache.version != quarn_core::ENGINE_VERSION) return std::nullopt;
  if (!in.read_text(cache.repo_canonical) || !in.read_text(cache.go_prefix)) return std::nullopt;
  if (!in.read_count(count, kMinEntryBytes)) return std::nullopt;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string path;
    CacheEntry entry;
    if (!in.read_text(path) || !in.read_u64(entry.content_hash) || !in.read_text(entry.language)) return std::nullopt;
    const std::size_t parse_start = in.position();
    if (!in.read(entry.decoded.emplace())) return std::nullopt;
    entry.encoded = encoded_at(parse_start, in.position() - parse_start);
    cache.entries.insert_or_assign(std::move(path), std::move(entry));
  }
  return cache;
}

std::optional<ParseCache> ParseCache::decode(std::span<const std::uint8_t> bytes) {
  return decode_with(bytes, [bytes](std::size_t offset, std::size_t size) {
    const auto parse = bytes.subspan(offset, size);
    return EncodedParse(std::vector<std::uint8_t>(parse.begin(), parse.end()));
  });
}

ParseCache ParseCache::load(const std::string& repo_path) {
  std::filesystem::path dir;
  if (cache_dir_state(repo_path, dir) != DirState::Real) return {};
  // Hashed piece by piece as read, while each piece is still in cache.
  quarn_core::Xxh64 hash;
  auto read = quarn_core::read_regular_file_bytes(dir / kFileName, kMaxCacheBytes,
                                                 [&hash](std::string_view piece) { hash.update(piece); });
  if (!read) return {};
  auto checksum = stored_checksum(repo_path);
  if (!checksum || *checksum != quarn_core::hex_digest(hash.digest())) return {};
  // The entries keep ranges of the file's bytes, which live as long as one of them does.
  const auto bytes = std::make_shared<const quarn_core::FileBytes>(std::move(*read));
  auto decoded = decode_with(bytes->bytes(), [&bytes](std::size_t offset, std::size_t size) {
    return EncodedParse(bytes, offset, size);
  });
  if (!decoded) return {};
  decoded->matches_file = true;
  return std::move(*decoded);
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
  if (entry.decoded) {
    std::optional<FileParse> parse = std::move(entry.decoded);
    entry.decoded.reset();
    return parse;
  }
  auto parse = quarn_code_domain::cache_decode(entry.encoded.bytes());
  if (!parse) return std::nullopt;
  return std::move(*parse);
}

void ParseCache::put(std::string path, std::uint64_t hash, std::string language, const FileParse& parse) {
  encode_buffer_.clear();
  quarn_code_domain::cache_write(encode_buffer_, parse);
  const std::vector<std::uint8_t>& written = encode_buffer_.data();
  EncodedParse encoded(std::vector<std::uint8_t>(written.begin(), written.end()));
  entries.insert_or_assign(std::move(path), CacheEntry{hash, std::move(language), std::move(encoded), std::nullopt});
  matches_file = false;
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
  // Written in pieces: joined, the file would hold every entry's bytes a second time in memory.
  std::vector<std::uint8_t> frame;
  const std::vector<std::string_view> pieces = encode_pieces(frame);
  quarn_core::Xxh64 hash;
  for (std::string_view piece : pieces) hash.update(piece);
  // Under the directory's write lock, so that concurrent builds never pair one's cache with the
  // other's checksum.
  auto lock = quarn_core::lock_dir(*dir);
  if (!lock) return Err(lock.error());
  if (auto written = quarn_core::write_file_atomic(*dir, kFileName, pieces); !written) return written;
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
