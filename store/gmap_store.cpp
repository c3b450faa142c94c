#include "store/gmap_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/file_io.h"
#include "core/hash.h"
#include "core/version.h"
#include "store/stored_form.h"

namespace quarn_store {

namespace fs = std::filesystem;
using quarn_core::Err;
using quarn_core::Result;
using quarn_core::Unit;

namespace {

// How long a dated save waits for the file system's clock to move on: a tick of the kernel's clock
// is 10 ms at most.
constexpr auto kDatePatience = std::chrono::milliseconds(50);

StoreError io_error(std::string message) { return StoreError{store_error::Io{std::move(message)}}; }

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string file_name_of(std::string_view shard) { return std::string(shard) + ".gmap"; }

// Creates the gmap directory and any missing parents. The directory itself, and an ".ai" directory
// right above it, must be real directories: a link there could send the writes anywhere.
Result<fs::path, StoreError> prepare_dir(const fs::path& requested) {
  if (auto refused = refused_path(requested)) return Err(std::move(*refused));
  fs::path dir = requested.lexically_normal();
  if (!dir.has_filename() && dir.has_parent_path()) dir = dir.parent_path();  // a trailing separator
  const std::string name = dir.filename().string();
  if (!quarn_core::is_plain_file_name(name)) {
    // ".", ".." or "/": an existing directory the caller named.
    std::error_code error;
    if (!fs::is_directory(dir, error)) return Err(io_error(dir.string() + ": not a directory"));
    return dir;
  }
  fs::path root = dir.parent_path();
  const bool under_ai = root.filename() == ".ai";
  if (under_ai) root = root.parent_path();
  if (root.empty()) root = ".";
  std::error_code error;
  fs::create_directories(root, error);
  if (error) return Err(io_error(root.string() + ": " + error.message()));
  auto made = under_ai ? quarn_core::ensure_dir_chain(root, {".ai", name}) : quarn_core::ensure_dir_chain(root, {name});
  if (!made) return Err(io_error(made.error()));
  return *made;
}

Result<Unit, StoreError> write_atomic(const fs::path& dir, std::string_view file_name,
                                      std::span<const std::uint8_t> bytes) {
  auto written = quarn_core::write_file_atomic(dir, file_name, bytes);
  if (!written) return Err(io_error(written.error()));
  return Unit{};
}

// The manifest of the previous save, if its text can be read and parsed.
std::optional<Manifest> previous_manifest(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto manifest = parse_manifest(*text);
  if (!manifest) return std::nullopt;
  return std::move(*manifest);
}

// A shard file saved while its bytes are encoded, hashed on the way. When the file there may already
// hold them (`compare`), they are compared with it first and nothing is written while they are equal;
// at the first difference the file's equal beginning is copied into the new file (and checked against
// what was encoded, in case the file changed meanwhile) and the rest follows. Only the pieces in
// flight are held. Destroyed unfinished, it leaves the file there untouched.
class ShardFile final : public ShardSink {
 public:
  ShardFile(fs::path dir, std::string file_name, bool compare)
      : dir_(std::move(dir)), file_name_(std::move(file_name)), compare_(compare) {
    open_old();
  }

  bool accept(std::span<const std::uint8_t> bytes) override {
    if (!out_) {
      const std::size_t same = matching_prefix(bytes);
      hash_->update(bytes.data(), same);
      equal_ += same;
      if (same == bytes.size()) return true;
      if (!start_writing()) return false;
      bytes = bytes.subspan(same);
    }
    hash_->update(bytes.data(), bytes.size());
    auto written = out_->append({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!written) error_ = std::move(written.error());
    return written.ok();
  }

  // As if nothing had been accepted: a new file begun is dropped, the file there compared again.
  void restart() override {
    if (out_) out_->abandon();
    out_.reset();
    old_.reset();
    error_.reset();
    hash_.emplace();
    equal_ = 0;
    piece_start_ = 0;
    piece_size_ = 0;
    open_old();
  }

  // The XXH64 of the bytes accepted, as hex_xxhash64 gives it.
  std::string hash() const { return quarn_core::hex_digest(hash_->digest()); }
  // Why bytes were refused, if they were.
  const std::optional<std::string>& error() const { return error_; }

  // Puts the new file in place, unless `keep_equal` and the file there holds exactly the bytes
  // accepted. Returns whether it wrote.
  Result<bool, std::string> finish(bool keep_equal) {
    if (error_) return Err(*error_);
    if (!out_) {
      if (keep_equal && old_ends_here()) return false;
      if (!start_writing()) return Err(*error_);
    }
    auto committed = out_->commit();
    if (!committed) return Err(std::move(committed.error()));
    return true;
  }

 private:
  static constexpr std::size_t kPieceBytes = 64 * 1024;

  void open_old() {
    if (!compare_) return;
    if (auto old = quarn_core::HeldFile::open(dir_ / file_name_, kMaxGmapBytes)) old_.emplace(std::move(*old));
    piece_.resize(kPieceBytes);
  }

  // How many leading bytes of `bytes` the old file holds next, reading it on as needed. A file that
  // cannot be read differs.
  std::size_t matching_prefix(std::span<const std::uint8_t> bytes) {
    if (!old_) return 0;
    std::size_t matched = 0;
    while (matched < bytes.size()) {
      const std::uint64_t at = equal_ + matched;
      if (at == piece_start_ + piece_size_) {
        auto read = old_->read_some_at(at, piece_);
        if (!read || *read == 0) return matched;
        piece_start_ = at;
        piece_size_ = *read;
      }
      const std::size_t offset = static_cast<std::size_t>(at - piece_start_);
      const std::size_t count = std::min(bytes.size() - matched, piece_size_ - offset);
      const std::uint8_t* next = bytes.data() + matched;
      const std::uint8_t* old = piece_.data() + offset;
      // Equal nearly always: memcmp compares whole words, and the first different byte is looked for
      // only once per shard.
      const std::size_t same = std::memcmp(next, old, count) == 0
                                   ? count
                                   : static_cast<std::size_t>(std::mismatch(next, next + count, old).first - next);
      matched += same;
      if (same < count) return matched;
    }
    return matched;
  }

  // True when the old file holds nothing past the bytes found equal.
  bool old_ends_here() {
    if (!old_) return false;
    std::uint8_t next = 0;
    auto read = old_->read_some_at(equal_, std::span(&next, 1));
    return read && *read == 0;
  }

  // Opens the new file and copies into it the old file's first equal_ bytes.
  bool start_writing() {
    auto opened = quarn_core::AtomicFileWriter::open(dir_, file_name_);
    if (!opened) {
      error_ = std::move(opened.error());
      return false;
    }
    out_.emplace(std::move(*opened));
    const bool copied = copy_equal_prefix();
    old_.reset();
    piece_ = {};
    return copied;
  }

  // Read again, the bytes copied must hash as the encoded ones did, else the file changed under the
  // save and the copy cannot be trusted.
  bool copy_equal_prefix() {
    quarn_core::Xxh64 copied;
    for (std::uint64_t at = 0; at < equal_;) {
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, equal_ - at));
      if (!old_->read_at(at, std::span(piece_.data(), wanted))) return changed_meanwhile();
      copied.update(piece_.data(), wanted);
      if (auto written = out_->append({reinterpret_cast<const char*>(piece_.data()), wanted}); !written) {
        error_ = std::move(written.error());
        return false;
      }
      at += wanted;
    }
    return copied.digest() == hash_->digest() || changed_meanwhile();
  }

  bool changed_meanwhile() {
    out_->abandon();
    error_ = (dir_ / file_name_).string() + ": changed while the store was being saved";
    return false;
  }

  fs::path dir_;
  std::string file_name_;
  bool compare_;
  std::optional<quarn_core::HeldFile> old_;  // the file there, while it may hold the bytes
  std::vector<std::uint8_t> piece_;          // a piece of it
  std::uint64_t piece_start_ = 0;
  std::size_t piece_size_ = 0;
  std::uint64_t equal_ = 0;  // how many bytes accepted the old file holds too
  std::optional<quarn_core::AtomicFileWriter> out_;
  std::optional<quarn_core::Xxh64> hash_{std::in_place};  // made anew by restart()
  std::optional<std::string> error_;
};

struct SavedShard {
  ShardEntry entry;
  bool written = false;
};

// Saves the shard `encode` writes into a ShardFile. `listed` holds the hashes the previous manifest gave
// this shard: the file is left as it is only when it holds exactly the new bytes and their hash is
// among them.
template <class Encode>
Result<SavedShard, StoreError> save_shard(const fs::path& dir, const std::string& name,
                                          const std::vector<std::string>& listed, Encode&& encode) {
  ShardFile file(dir, file_name_of(name), !listed.empty());
  auto encoded = encode(file);
  if (file.error()) return Err(io_error(*file.error()));
  if (!encoded) return Err(encoded.error());
  SavedShard saved{{name, file_name_of(name), file.hash()}};
  auto written = file.finish(std::find(listed.begin(), listed.end(), saved.entry.content_hash) != listed.end());
  if (!written) return Err(io_error(std::move(written.error())));
  saved.written = *written;
  return saved;
}

bool store_verbose() {
  const char* value = std::getenv("TAVO_STORE_VERBOSE");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

void print_summary(std::size_t skipped, std::size_t total, bool manifest_changed) {
  std::fprintf(stderr, "[store] write_sharded: %zu shards skipped (unchanged), %zu written, manifest %s\n", skipped,
               total - skipped, manifest_changed ? "rewritten" : "unchanged");
}

}  // namespace

std::optional<StoreError> refused_path(const fs::path& path) {
  if (path.empty()) return io_error("empty path");
  if (path.native().find('\0') != std::string::npos) return io_error("path holds a NUL byte");
  return std::nullopt;
}

std::string hex_xxhash64(std::span<const std::uint8_t> bytes) {
  return quarn_core::hex_digest(quarn_core::xxh64(bytes.data(), bytes.size()));
}

std::string shard_name(RepoId repo, std::size_t index, std::size_t graph_count) {
  std::string name = "repo-" + std::to_string(repo.value);
  if (graph_count == 1) return name;
  return name + (index < 10 ? "-0" : "-") + std::to_string(index);
}

namespace {

constexpr std::string_view kBuildRecordFile = "build_record";
constexpr std::uint64_t kMaxBuildRecordBytes = 64;

// The files a save writes, whose temps a killed save leaves behind.
bool is_store_file(std::string_view name) {
  return name == kManifestFile || name == kBuildRecordFile || name.ends_with(".gmap");
}

// "{inputs key} {cached parses} {manifest hash}": the manifest named by the XXH64 of its text.
std::string build_record_text(const BuildRecord& record, std::string_view manifest) {
  return quarn_core::hex_digest(record.inputs_key) + " " + std::to_string(record.cached_parses) + " " +
         quarn_core::hex_digest(quarn_core::xxh64(manifest));
}

// Replaces the manifest, dated `dated` when given.
Result<Unit, StoreError> write_manifest(const fs::path& dir, std::string_view text, std::optional<timespec> dated) {
  if (!dated) return write_atomic(dir, kManifestFile, as_bytes(text));
  auto file = quarn_core::AtomicFileWriter::open(dir, kManifestFile);
  if (!file) return Err(io_error(file.error()));
  auto written = file->append(text);
  if (written) written = file->commit(dated);
  if (!written) return Err(io_error(written.error()));
  return Unit{};
}

// write_sharded's work, with the directory prepared and its lock held: the shards, the manifest, and
// the build record when there is one.
Result<Manifest, StoreError> write_shards_locked(std::span<const NamedGraph> graphs,
                                                 std::span<const quarn_core::Edge> cross_edges, const fs::path& dir,
                                                 const std::optional<BuildRecord>& record,
                                                 std::optional<timespec> dated, std::uint64_t narrow_reach) {
  std::optional<std::string> old_text;
  if (auto text = quarn_core::read_regular_file(dir / std::string(kManifestFile))) old_text = std::move(*text);
  const std::optional<Manifest> previous = previous_manifest(old_text);

  Manifest manifest;
  manifest.engine_version = std::string(quarn_core::ENGINE_VERSION);
  std::size_t skipped = 0;
  for (const NamedGraph& named : graphs) {
    std::vector<std::string> listed;
    if (previous) {
      for (const ShardEntry& old : previous->shards) {
        if (old.name == named.name) listed.push_back(old.content_hash);
      }
    }
    auto shard = save_shard(dir, named.name, listed, [&named, narrow_reach](ShardSink& sink) {
      return encode_quarn(*named.graph, sink, narrow_reach);
    });
    if (!shard) return Err(shard.error());
    if (!shard->written) ++skipped;
    manifest.shards.push_back(std::move(shard->entry));
  }
  if (!cross_edges.empty()) {
    std::vector<std::string> listed;
    if (previous && previous->cross) listed.push_back(previous->cross->content_hash);
    auto shard = save_shard(dir, std::string(kCrossShardName), listed, [&cross_edges, narrow_reach](ShardSink& sink) {
      return encode_container(Container::for_cross_edges(cross_edges), sink, narrow_reach);
    });
    if (!shard) return Err(shard.error());
    if (!shard->written) ++skipped;
    manifest.cross = std::move(shard->entry);
  }

  // Always rewritten, even when every shard was skipped, so that its time is this save's, or that of
  // the moment its build began reading the sources.
  const std::string text = manifest_text(manifest);
  const bool changed = old_text != text;
  if (auto written = write_manifest(dir, text, dated); !written) return Err(written.error());
  if (store_verbose()) print_summary(skipped, graphs.size() + (cross_edges.empty() ? 0 : 1), changed);
  if (record) {
    const std::string line = build_record_text(*record, text);
    if (auto saved = write_atomic(dir, kBuildRecordFile, as_bytes(line)); !saved) return Err(saved.error());
  }
  return manifest;
}

// Saves into the gmap directory, prepared and locked for the whole save.
Result<Manifest, StoreError> save_locked(std::span<const NamedGraph> graphs,
                                         std::span<const quarn_core::Edge> cross_edges, const fs::path& requested,
                                         const std::optional<BuildRecord>& record, std::optional<timespec> dated,
                                         std::uint64_t narrow_reach = kPointerReach) {
  auto dir = prepare_dir(requested);
  if (!dir) return Err(dir.error());
  // Held to the end, so that saves into one directory never interleave: each reads the manifest the
  // last one left and leaves a manifest that matches the shards on disk.
  auto lock = quarn_core::lock_dir(*dir);
  if (!lock) return Err(io_error(dir->string() + ": " + lock.error()));
  quarn_core::remove_abandoned_temps(*dir, is_store_file);
  return write_shards_locked(graphs, cross_edges, *dir, record, dated, narrow_reach);
}

// The record in `dir` when it names `inputs_key` and the manifest text `manifest`.
std::optional<BuildRecord> matching_record(const fs::path& dir, std::uint64_t inputs_key, std::string_view manifest) {
  auto text = quarn_core::read_regular_file(dir / std::string(kBuildRecordFile), kMaxBuildRecordBytes);
  if (!text) return std::nullopt;
  const std::string key = quarn_core::hex_digest(inputs_key) + " ";
  const std::string manifest_hash = " " + quarn_core::hex_digest(quarn_core::xxh64(manifest));
  if (text->size() < key.size() + manifest_hash.size() || !text->starts_with(key) || !text->ends_with(manifest_hash)) {
    return std::nullopt;
  }
  const std::string_view count =
      std::string_view(*text).substr(key.size(), text->size() - key.size() - manifest_hash.size());
  BuildRecord record{inputs_key, 0};
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), record.cached_parses);
  if (count.empty() || error != std::errc() || end != count.data() + count.size()) return std::nullopt;
  return record;
}

}  // namespace

Result<Manifest, StoreError> write_sharded(std::span<const NamedGraph> graphs,
                                           std::span<const quarn_core::Edge> cross_edges, const fs::path& dir,
                                           std::uint64_t narrow_reach) {
  return save_locked(graphs, cross_edges, dir, std::nullopt, std::nullopt, narrow_reach);
}

Result<Manifest, StoreError> write_merged_sharded(const quarn_graph::MergedGraph& merged, const fs::path& requested,
                                                  const std::optional<BuildRecord>& record,
                                                  std::optional<timespec> dated) {
  std::vector<NamedGraph> graphs;
  graphs.reserve(merged.graphs.size());
  for (std::size_t i = 0; i < merged.graphs.size(); ++i) {
    graphs.push_back({shard_name(merged.graphs[i].repo, i, merged.graphs.size()), &merged.graphs[i]});
  }
  return save_locked(graphs, merged.cross_edges, requested, record, dated);
}

std::optional<timespec> prepare_dated_save(const fs::path& requested, const std::string& repo_path) {
  // Nothing is made for a repository path that names no directory: the build fails on it.
  struct stat root;
  if (::stat(repo_path.c_str(), &root) != 0 || !S_ISDIR(root.st_mode)) return std::nullopt;
  auto dir = prepare_dir(requested);
  if (!dir) return std::nullopt;
  if (::stat(repo_path.c_str(), &root) != 0) return std::nullopt;
  // The file system stamps changes with its clock, which may advance a tick at a time: a change made
  // in the tick the build begins in could be either side of the beginning. So the date is a nanosecond
  // before the first stamp of a later tick than that of a change made now, and later than the root's
  // time, which making ".ai" has just set: everything made before is then not later than the date,
  // and every change after is. A file system that keeps whole seconds is not waited for; a change
  // made in the second before the build then reads as later too (a stale answer, never a false fresh).
  auto first = quarn_core::touch_dir(*dir);
  if (!first) return std::nullopt;
  const timespec floor = quarn_core::later_file_time(root.st_mtim, *first) ? root.st_mtim : *first;
  const auto give_up = std::chrono::steady_clock::now() + kDatePatience;
  for (;;) {
    auto now = quarn_core::touch_dir(*dir);
    if (!now) return std::nullopt;
    if (quarn_core::later_file_time(*now, floor) || std::chrono::steady_clock::now() >= give_up) {
      return now->tv_nsec > 0 ? timespec{now->tv_sec, now->tv_nsec - 1} : timespec{now->tv_sec - 1, 999'999'999};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// ---- reading ---------------------------------------------------------------------------------------

// A shard up to this size is read into huge pages (the texts moved to its front, as far as they will
// fill them: CellTextCompactor). Each small page the system maps afresh costs a fault (or a bulk
// backing) and then, on a virtual machine, a slow first touch: a load of the standard library's 38 MB
// shard in a fresh process took 0.105 s in small pages and 0.079 s so (medians of ten). A larger shard
// is read over seconds, giving back the memory it has passed and taking more: where a virtual machine
// returns free memory to its host, the huge pages it then takes are made of the returned blocks (a
// kernel's 2 GB shard took 25 s of system time in them, against 1.7 s).
constexpr std::size_t kMaxHugePagedShardBytes = std::size_t{256} << 20;

Result<Container, StoreError> load_verified_shard(const fs::path& dir, const ShardEntry& entry,
                                                 std::uint64_t& budget) {
  if (!quarn_core::is_plain_file_name(entry.path)) {
    return Err(io_error("shard " + entry.name + ": path \"" + entry.path +
                        "\" is not a file name inside the gmap directory"));
  }
  const fs::path path = dir / entry.path;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Err(StoreError{store_error::MissingShard{entry.name}});
  auto file = quarn_core::HeldFile::open(path, budget);
  if (!file) return Err(io_error(file.error().text()));
  // The shard's cell texts, most of its bytes, stay in the memory they were read into, moved to its
  // front, rather than being copied out one allocation each; the file is read as it is decoded.
  auto shard = std::make_shared<quarn_core::FileBytes>();
  shard->resize(static_cast<std::size_t>(file->opened_size()));
  if (shard->size() <= kMaxHugePagedShardBytes) shard->offer_huge_pages();
  ShardFiller filler(*file, shard);
  auto decoded = decode_container(filler);
  const auto digest = filler.finish();
  if (!digest) return Err(io_error(digest.error().text()));
  std::string actual = quarn_core::hex_digest(*digest);
  if (actual != entry.content_hash) {
    return Err(StoreError{store_error::HashMismatch{entry.name, entry.content_hash, std::move(actual)}});
  }
  budget -= shard->size();
  return decoded;
}

Result<ShardedGmap, StoreError> ShardedGmap::open(const fs::path& dir) {
  if (auto refused = refused_path(dir)) return Err(std::move(*refused));
  const fs::path manifest_path = dir / std::string(kManifestFile);
  auto text = quarn_core::read_regular_file(manifest_path);
  if (!text) return Err(io_error(text.error().text()));
  auto manifest = parse_manifest(*text);
  if (!manifest) return Err(manifest.error());
  if (manifest->schema_version != MANIFEST_SCHEMA_VERSION) {
    return Err(StoreError{store_error::UnsupportedManifestSchema{manifest->schema_version, MANIFEST_SCHEMA_VERSION}});
  }
  ShardedGmap gmap;
  std::uint64_t budget = kMaxGmapBytes;
  for (const ShardEntry& entry : manifest->shards) {
    auto container = load_verified_shard(dir, entry, budget);
    if (!container) return Err(container.error());
    gmap.shards.emplace_back(entry.name, std::move(*container));
  }
  if (manifest->cross) {
    auto container = load_verified_shard(dir, *manifest->cross, budget);
    if (!container) return Err(container.error());
    gmap.cross = std::move(*container);
  }
  gmap.manifest = std::move(*manifest);
  return gmap;
}

namespace {

quarn_graph::MergedGraph merged_from(ShardedGmap gmap) {
  quarn_graph::MergedGraph merged;
  merged.graphs.reserve(gmap.shards.size());
  for (auto& [name, container] : gmap.shards) merged.graphs.push_back(std::move(container).to_quarn());
  if (gmap.cross) merged.cross_edges = std::move(gmap.cross->edges);
  return merged;
}

}  // namespace

Result<quarn_graph::MergedGraph, StoreError> read_merged_sharded(const fs::path& dir) {
  auto gmap = ShardedGmap::open(dir);
  if (!gmap) return Err(gmap.error());
  return merged_from(std::move(*gmap));
}

std::optional<quarn_graph::MergedGraph> reuse_merged_sharded(const fs::path& requested, std::uint64_t inputs_key,
                                                             std::uint64_t& cached_parses,
                                                             const std::function<void()>& before_load,
                                                             std::optional<timespec> dated) {
  // Nothing is made for a directory that does not exist, and nothing is read through a link: the
  // directory and an ".ai" above it are checked as a save checks them before the record is read.
  struct stat st;
  if (::lstat(requested.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  auto dir = prepare_dir(requested);
  if (!dir) return std::nullopt;
  // Held like a save's, so that no save changes the directory between the checks and the rewrite.
  auto lock = quarn_core::lock_dir(*dir);
  if (!lock) return std::nullopt;
  quarn_core::remove_abandoned_temps(*dir, is_store_file);
  auto text = quarn_core::read_regular_file(*dir / std::string(kManifestFile));
  if (!text) return std::nullopt;
  std::optional<BuildRecord> record = matching_record(*dir, inputs_key, *text);
  if (!record) return std::nullopt;
  if (before_load) before_load();
  auto gmap = ShardedGmap::open(*dir);
  if (!gmap) return std::nullopt;
  if (!write_manifest(*dir, *text, dated)) return std::nullopt;
  if (store_verbose()) {
    const std::size_t total = gmap->manifest.shards.size() + (gmap->manifest.cross ? 1 : 0);
    print_summary(total, total, false);
  }
  cached_parses = record->cached_parses;
  return merged_from(std::move(*gmap));
}

}  // namespace quarn_store
