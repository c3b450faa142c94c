#pragma once
// The stored form of graph records inside a shard: fixed-layout, aligned elements whose texts and
// lists point backwards with signed 32-bit offsets. ShardWriter builds a shard front to back;
// ShardReader validates and decodes one in the same order, so everything an object refers to lies
// before it and after whatever was validated earlier.
//
// Two lists may reach back over the whole shard: the root's, which comes last, and a node's cells,
// which come before the whole node array. They are far lists, laid out in one of two forms: narrow,
// like every other list, in format version 1, whose pointers reach 2 GiB back; wide (a u32 count,
// then a 64-bit pointer), in format version 2, only for a shard that version 1 cannot hold.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "code-domain/file_parse.h"
#include "core/file_io.h"
#include "core/hash.h"
#include "core/memory.h"
#include "graph/call_sites.h"
#include "graph/position.h"

namespace quarn_store {

using quarn_code_domain::CallQualifier;
using quarn_code_domain::CallSite;
using quarn_code_domain::UnresolvedRef;
using quarn_core::Edge;
using quarn_core::Node;
using quarn_core::NodeId;

// A text of this many bytes or more cannot be stored.
inline constexpr std::uint64_t kMaxStoredText = std::uint64_t{1} << 30;

enum class ShardForm : std::uint8_t { Narrow, Wide };
// How far a signed 32-bit pointer reaches, either way.
inline constexpr std::uint64_t kPointerReach = std::uint64_t{1} << 31;
inline constexpr std::size_t kNarrowListBytes = 8;
inline constexpr std::size_t kWideListBytes = 12;
inline constexpr std::size_t far_list_bytes(ShardForm form) {
  return form == ShardForm::Wide ? kWideListBytes : kNarrowListBytes;
}

// A text prepared for an 8-byte text field: longer than 8 bytes, its bytes were written at `data`.
struct TextSlot {
  std::string_view text;
  std::size_t data = 0;
};

// The slot of a text that ShardWriter::text_data wrote at `data`, which moves past the bytes the text
// took there.
TextSlot slot_written_at(std::string_view text, std::size_t& data);

// Where a ShardWriter hands the bytes it has finished, in order, piece by piece. Returning false fails
// the writer, which then hands over nothing more.
class ShardSink {
 public:
  virtual bool accept(std::span<const std::uint8_t> bytes) = 0;
  // Forgets every byte accepted: the shard is handed over again from its first byte.
  virtual void restart() = 0;

 protected:
  ~ShardSink() = default;
};

// Writes a shard front to back. The encoder fills each element array right after reserving it, and
// appends nothing before it is filled; everything below the array reserved last is final. A put_*
// outside that array (or once anything else was appended) fails the writer and writes nothing, so a
// writer with a sink keeps only the bytes it has not yet handed on.
class ShardWriter {
 public:
  // Keeps every byte; take() returns them. Its far lists take the `form`; a 32-bit pointer that
  // reaches further than `reach` back fails it (see out_of_reach()).
  explicit ShardWriter(ShardForm form = ShardForm::Narrow, std::uint64_t reach = kPointerReach)
      : form_(form), reach_(reach) {}
  // Hands the bytes on to `sink` in pieces of about kHeldBytes as they become final; finish() hands on
  // the rest. What it holds stays within kHeldBytes (larger bytes pass straight on), so its room is
  // taken once at that size rather than grown past it by doubling.
  explicit ShardWriter(ShardSink& sink, ShardForm form = ShardForm::Narrow, std::uint64_t reach = kPointerReach)
      : sink_(&sink), form_(form), reach_(reach) {
    buffer_.reserve(kHeldBytes);
  }
  static constexpr std::size_t kHeldBytes = std::size_t{256} << 10;

  ShardForm form() const { return form_; }

  std::size_t position() const { return base_ + buffer_.size(); }
  void pad_to(std::size_t alignment);
  // Appends `size` zero bytes (an element array to be filled in) and returns where they start.
  std::size_t reserve(std::size_t size);

  // Writes the bytes of a text that will not fit inline, where the writer stands. A text that is not
  // UTF-8 or is too long to store fails the writer.
  TextSlot text_data(std::string_view text);
  // Writes raw bytes where the writer stands and returns their position.
  std::size_t raw_bytes(std::span<const std::uint8_t> bytes);

  void put_u8(std::size_t at, std::uint8_t value) {
    if (patchable(at, 1)) buffer_[at - base_] = value;
  }
  void put_u32(std::size_t at, std::uint32_t value);
  void put_u64(std::size_t at, std::uint64_t value);
  void put_text(std::size_t field, const TextSlot& slot);
  void put_list(std::size_t field, std::size_t target, std::size_t count);
  // A far list in the writer's form: narrow as put_list; wide 12 bytes, the count as u32, then a
  // 64-bit relative pointer whose base is the field's first byte.
  void put_far_list(std::size_t field, std::size_t target, std::size_t count);

  // Sticky: a text that cannot be stored, a pointer beyond the reach, a count beyond 32 bits, a put_*
  // outside the open array, or a sink that refused its bytes.
  bool failed() const { return failed_; }
  // Fails the writer: for an encoder that finds its own bookkeeping wrong.
  void fail() { failed_ = true; }
  // Among the failures: a 32-bit pointer beyond the reach, which the wide form may still hold.
  bool out_of_reach() const { return out_of_reach_; }
  // Without a sink: the shard's bytes.
  std::vector<std::uint8_t> take() { return std::move(buffer_); }
  // With a sink: hands on the bytes still held. False when the writer failed.
  bool finish();

 private:
  // True when [at, at + size) lies inside the open array; else fails the writer.
  bool patchable(std::size_t at, std::size_t size);
  // The offset from `base` back to `target`; else, when it does not fit the reach, fails the writer.
  bool relative_offset(std::size_t base, std::size_t target, std::uint32_t& out);
  // Ahead of an append of `incoming` bytes: closes the open array and, with a sink, hands on what
  // is held when it and the incoming bytes would pass kHeldBytes.
  void before_append(std::size_t incoming);
  void hand_on();
  std::size_t append(std::span<const std::uint8_t> bytes);

  std::vector<std::uint8_t> buffer_;  // the bytes from position base_ on
  ShardSink* sink_ = nullptr;
  std::size_t base_ = 0;
  std::size_t open_begin_ = 0;  // the array put_* may fill
  std::size_t open_end_ = 0;
  ShardForm form_;
  std::uint64_t reach_;
  bool failed_ = false;
  bool out_of_reach_ = false;
};

// Reads a shard file into its storage as the reader comes to its bytes, rather than whole before it is
// decoded. Read whole, the file took memory fresh to the process, which the system clears before the
// read fills it (on the kernel's 2 GB shard, a third of a load); read as decoded, the memory of the
// bytes the reader has passed and the compactor let go of takes the bytes read next. What the reader
// asks for far beyond what was read (a list's array comes after everything its elements point to,
// the root after everything) is read apart, once. Every byte is read once and hashed in the file's
// order, so that the digest is that of the whole file as read.
class ShardFiller {
 public:
  // `shard` holds the file's size when it was opened; its bytes are unset until filled.
  ShardFiller(const quarn_core::HeldFile& file, std::shared_ptr<quarn_core::FileBytes> shard);

  const std::shared_ptr<quarn_core::FileBytes>& shard() const { return shard_; }
  bool holds(std::size_t begin, std::size_t end) const {
    return end <= read_to_ || std::any_of(apart_.begin(), apart_.end(), [&](const Span& span) {
             return span.begin <= begin && end <= span.end;
           });
  }
  // Makes the bytes of [begin, end) (inside the shard) readable; false once a read failed.
  bool fill(std::size_t begin, std::size_t end);
  // Whether fill(begin, end) would read those bytes apart from the ones before them.
  bool reads_apart(std::size_t begin, std::size_t end) const;
  // Gives back the memory of the whole huge pages in [begin, end) below read_to(): bytes read, hashed
  // and never read again, in the middle of bytes still to be read (a list's array as its elements are
  // decoded, while the texts they point to, before it, are still read). Returns where the memory given
  // back ends, or `begin` rounded up when none was.
  std::size_t give_back_passed(std::size_t begin, std::size_t end);
  // Every byte below this was read and hashed.
  std::size_t read_to() const { return read_to_; }
  // Where the bytes read in order end: the first span read apart, else the shard's end.
  std::size_t read_in_order_until() const { return apart_.empty() ? shard_->size() : apart_.front().begin; }
  // For the memory of [begin, end), bytes below read_to() that are never read again (huge-page
  // boundaries, as the compactor gives memory back): it takes bytes still to be read where there is
  // room for them, and the rest goes back to the system.
  void take_memory(std::size_t begin, std::size_t end);
  // The bytes of memory taken at a time at the least.
  std::size_t memory_step() const { return memory_step_; }
  // Reads and hashes every byte not yet read, and returns the digest of the file; fails when a read
  // failed or the file no longer holds what it held when opened. Called again, it reads nothing more.
  quarn_core::Result<std::uint64_t, quarn_core::FileError> finish();

 private:
  struct Span {
    std::size_t begin;
    std::size_t end;
  };
  // Reads on from read_to_ until `end`, in steps of kReadStep at the least; a span read apart is
  // hashed when reached and stepped over.
  bool read_on(std::size_t end);
  bool read(std::size_t begin, std::size_t end);

  const quarn_core::HeldFile& file_;
  std::shared_ptr<quarn_core::FileBytes> shard_;
  const std::size_t memory_step_;
  quarn_core::Xxh64 hash_;
  std::size_t read_to_ = 0;
  std::vector<Span> apart_;     // read apart, ascending, all above read_to_
  std::size_t moved_to_ = 0;    // memory taken for bytes still to be read ends here
  std::optional<quarn_core::FileError> failed_;
};

// Moves the cell texts of a shard being read to the front of the shard's bytes, one behind the other,
// and gives the memory of the bytes read past them back to the system. Cells whose texts are slices
// of the bytes as read keep the whole shard in memory, its records and its lists with them, and every
// definition's code beside the code of its file, which holds it (stored, each is a text of its own):
// 1.9 GB held for the kernel's 1.1 GB of sources. Here a definition's code becomes a slice of its
// file's code where it is found there (a file's MODULE node, which holds the file's code, comes before
// the definitions in it), a text equal to the one before of its cell type is shared with it, and every
// other text is moved down; what a loaded shard then holds is little more than its texts, and never
// more than the shard as read.
//
// The reader's own rule makes this safe: whatever a field points to lies after everything read
// before it, so the bytes below the reader's low mark are never read again.
class CellTextCompactor {
 public:
  // For the shard `filler` reads as it is decoded: the memory given up goes to the filler.
  explicit CellTextCompactor(ShardFiller& filler);

  // The shard's bytes, which cells read from it are slices of.
  const quarn_core::CellText& shard() const { return shard_; }

  // The node's cells were read as slices of the shard's bytes, all at or after whatever was moved
  // before: each becomes a slice of the front of the shard (or, when short, a copy of its own).
  void compact(Node& node);
  // Gives back the memory of the bytes between the texts moved so far and `read_up_to`.
  void give_back_below(std::size_t read_up_to);
  // Gives back the memory of every byte after the texts moved: for once the shard is read.
  void give_back_rest();

 private:
  quarn_core::CellText move_to_front(std::string_view text);
  // Whether the texts still to come, at the rate they came so far, reach a huge page past the one `to`
  // lies in.
  bool texts_fill_beyond(std::size_t to) const;
  void look_in(std::string_view code);

  ShardFiller& filler_;           // holds the shard
  std::string_view whole_;         // the shard's bytes
  quarn_core::CellText shard_;     // all of them, which moved texts are slices of
  std::size_t end_ = 0;            // the moved texts end here
  std::size_t paged_in_to_ = 0;    // the memory below it was paged in for the moved texts
  std::size_t given_back_to_ = 0;  // the bytes below it and from end_ on are given back
  const std::size_t held_at_start_;  // the shard's storage came with memory below it
  // Each file's code, by the file its POSITION cells name (ordered: the names are the shard's, and no
  // choice of them makes a lookup slow), and that of the file of the node at hand, which definitions'
  // code is looked for in.
  std::map<std::string, std::string_view, std::less<>> codes_;
  std::string file_;
  std::string_view code_;
  std::optional<quarn_graph::FileTextLocator> locator_;
  std::size_t index_budget_;  // the bytes of code that may still be indexed for searches
  std::vector<std::pair<std::uint32_t, quarn_core::CellText>> last_;  // the last text of each cell type
};

// The bytes of a list's array a reader asks its filler for at a time.
inline constexpr std::size_t kElementsPieceBytes = std::size_t{256} << 10;

// A list's records whose memory is at least this large are paged in before they are decoded (the
// kernel's nodes, edges and call sites: some 60,000 page faults a load).
inline constexpr std::size_t kPrefaultedListBytes = std::size_t{1} << 20;

class ShardReader {
 public:
  // `end` is where the objects under validation must end (the root's position); far lists are read
  // in the `form`. Cell texts are read as copies.
  ShardReader(std::span<const std::uint8_t> bytes, std::size_t end, ShardForm form)
      : bytes_(bytes), high_(end), form_(form) {}
  // A reader of the shard `filler` reads, each byte as the reader comes to it, whose cell texts are
  // read as slices of the shard's bytes, which `compactor` then moves: the compactor's shard.
  ShardReader(ShardFiller& filler, std::size_t end, ShardForm form, CellTextCompactor& compactor)
      : bytes_(filler.shard()->bytes()), high_(end), form_(form), compactor_(&compactor), filler_(&filler) {}

  // Plain values of an element that already lies inside the validated bytes.
  std::uint8_t u8(std::size_t at) const { return bytes_[at]; }
  std::uint32_t u32(std::size_t at) const { return little_endian<std::uint32_t>(at); }
  std::uint64_t u64(std::size_t at) const { return little_endian<std::uint64_t>(at); }

  bool text(std::size_t field, std::string& out);
  // The same, as a view of the shard's bytes.
  bool text(std::size_t field, std::string_view& out);
  bool byte_list(std::size_t field, std::vector<std::uint8_t>& out);
  // A text read as a view of the shard's bytes, as a cell holds it: a slice of the bytes of a shard
  // read by a filler, else a copy (shared with the last equal one of the same cell type, by `texts`).
  quarn_core::CellText cell_text(std::uint32_t cell_type, std::string_view text,
                                 quarn_core::CellTextSharer& texts) const;
  // Validates the list whose 8-byte field is at `field` and decodes its elements into `out`, in
  // order: each(position, element) validates and fills one element. While the elements are read, the
  // window ends where their array starts, so whatever they point to lies before the array.
  template <class T, class Each>
  bool list(std::size_t field, std::size_t element_size, std::size_t alignment, std::vector<T>& out,
            Each&& each) {
    return list_at(field, static_cast<std::int32_t>(u32(field)), u32(field + 4), element_size, alignment, out,
                   std::forward<Each>(each));
  }
  // The same for a far list (put_far_list) in the reader's form.
  template <class T, class Each>
  bool far_list(std::size_t field, std::size_t element_size, std::size_t alignment, std::vector<T>& out,
                Each&& each) {
    if (form_ == ShardForm::Narrow) return list(field, element_size, alignment, out, std::forward<Each>(each));
    return list_at(field, static_cast<std::int64_t>(u64(field + 4)), u32(field), element_size, alignment, out,
                   std::forward<Each>(each));
  }

  // The node's cells are read: with a compactor, their texts move and the memory of what was read
  // past them is given back.
  void node_read(Node& node);
  // Everything below the low mark is read: with a compactor, its memory is given back.
  void give_back_read();

 private:
  // Defined here so that every field read compiles to a single load.
  template <class Int>
  Int little_endian(std::size_t at) const {
    Int value = 0;
    for (std::size_t i = 0; i < sizeof(Int); ++i) value |= Int{bytes_[at + i]} << (8 * i);
    return value;
  }

  template <class T, class Each>
  bool list_at(std::size_t field, std::int64_t relative, std::size_t count, std::size_t element_size,
               std::size_t alignment, std::vector<T>& out, Each&& each);

  // Resolves the relative pointer at `field` and checks that [target, target + size) lies inside the
  // window and is aligned.
  bool locate(std::size_t field, std::int64_t relative, std::uint64_t size, std::size_t alignment,
              std::size_t& start) const;
  // Makes the bytes of [begin, end) readable: with a filler, reads them unless it holds them.
  bool readable(std::size_t begin, std::size_t end) const;
  // The elements of a list being decoded: its array of `count` at `start`, those below `readable`
  // readable, and the memory of its bytes below `given_back` given back.
  struct ElementsRead {
    std::size_t start;
    std::size_t count;
    std::size_t element_size;
    std::size_t readable = 0;
    std::size_t given_back = 0;
  };
  // Makes the next elements readable. An array read on from the bytes before it (its elements' texts)
  // is read, and given back, a piece at a time rather than held whole beside the list decoded from it;
  // one read apart is read whole.
  bool fill_elements(ElementsRead& elements);
  // Below this the bytes are read and never read again.
  std::size_t passed() const { return std::min(low_, filler_->read_to()); }

  std::span<const std::uint8_t> bytes_;
  std::size_t low_ = 0;
  std::size_t high_;
  ShardForm form_;
  CellTextCompactor* compactor_ = nullptr;  // set with filler_
  ShardFiller* filler_ = nullptr;
};

template <class T, class Each>
bool ShardReader::list_at(std::size_t field, std::int64_t relative, std::size_t count, std::size_t element_size,
                          std::size_t alignment, std::vector<T>& out, Each&& each) {
  std::size_t start = 0;
  if (!locate(field, relative, std::uint64_t{count} * element_size, alignment, start)) return false;
  out.clear();
  out.reserve(count);
  if (count * sizeof(T) >= kPrefaultedListBytes) quarn_core::prefault_for_write(out.data(), count * sizeof(T));
  const std::size_t saved_high = high_;
  high_ = start;
  ElementsRead elements{start, count, element_size, 0, start};
  for (std::size_t i = 0; i < count; ++i) {
    if (i == elements.readable && !fill_elements(elements)) return false;
    if (i % 16 == 0) quarn_core::prefault_heap_growth();
    if (!each(start + i * element_size, out.emplace_back())) return false;
  }
  high_ = saved_high;
  low_ = start + count * element_size;
  return true;
}

// Lists of the four graph records. Each write returns the position of the element array, which the
// caller stores in a root list field with put_far_list; each read validates and decodes the far list
// at `field`.
std::size_t write_nodes(ShardWriter& out, std::span<const Node> nodes);
std::size_t write_edges(ShardWriter& out, std::span<const Edge> edges);
std::size_t write_call_sites(ShardWriter& out, const quarn_graph::CallSites& calls);
std::size_t write_unresolved(ShardWriter& out, std::span<const UnresolvedRef> refs);

// What the four lists take of a shard at the least: their records and the bytes these point to,
// without padding. A text takes its field, and bytes of its own only when longer than the field.
std::uint64_t unpadded_text_bytes(std::string_view text);
std::uint64_t unpadded_bytes(std::span<const Node> nodes);
std::uint64_t unpadded_bytes(std::span<const Edge> edges);
std::uint64_t unpadded_bytes(const quarn_graph::CallSites& calls);
std::uint64_t unpadded_bytes(std::span<const UnresolvedRef> refs);

bool read_nodes(ShardReader& in, std::size_t field, std::vector<Node>& out);
bool read_edges(ShardReader& in, std::size_t field, std::vector<Edge>& out);
bool read_call_sites(ShardReader& in, std::size_t field, quarn_graph::CallSites& out);
bool read_unresolved(ShardReader& in, std::size_t field, std::vector<UnresolvedRef>& out);

// Writes a list of the T in `items` (a range that can be gone through twice): first each element's
// out-of-line data through write_data(element), which returns what fill needs, then (aligned) the
// element array, each element filled by fill(position, element, data) over zero bytes. Returns the
// array's position.
template <class T, class Items, class WriteData, class Fill>
std::size_t write_list(ShardWriter& out, const Items& items, std::size_t element_size, std::size_t alignment,
                       WriteData&& write_data, Fill&& fill) {
  using Data = decltype(write_data(std::declval<const T&>()));
  std::vector<Data> data;
  data.reserve(std::size(items));
  for (const T& item : items) data.push_back(write_data(item));
  out.pad_to(alignment);
  // Each element is reserved as it is filled, so that a writer with a sink hands filled ones on and
  // never holds a long array whole.
  const std::size_t start = out.position();
  std::size_t i = 0;
  for (const T& item : items) fill(out.reserve(element_size), item, data[i++]);
  return start;
}

// As write_list, for a list whose elements' out-of-line data lie one behind the other in element
// order: nothing is kept per element between the two passes. fill(position, element, data) is handed
// where the element's data starts and moves `data` past it (slot_written_at, for each text the
// element wrote through text_data); a fill that does not fails the writer.
template <class T, class Items, class WriteData, class Fill>
std::size_t write_list_in_step(ShardWriter& out, const Items& items, std::size_t element_size, std::size_t alignment,
                               WriteData&& write_data, Fill&& fill) {
  std::size_t data = out.position();
  for (const T& item : items) write_data(item);
  const std::size_t data_end = out.position();
  out.pad_to(alignment);
  const std::size_t start = out.position();
  for (const T& item : items) fill(out.reserve(element_size), item, data);
  if (data != data_end) out.fail();
  return start;
}

}  // namespace quarn_store
