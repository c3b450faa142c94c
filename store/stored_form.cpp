#include "store/stored_form.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "code-domain/cell_type.h"
#include "core/byte_buffer.h"
#include "core/text.h"

namespace quarn_store {

using quarn_core::Cell;
using quarn_core::Confidence;

namespace {

constexpr std::size_t kInlineText = 8;
constexpr std::uint8_t kInlineFill = 0xFF;

// A text this long sits in its 8-byte field; a longer one is written before the element and pointed to.
bool stored_inline(std::uint64_t length) { return length <= kInlineText; }

bool is_out_of_line(std::uint8_t first_byte) { return first_byte >= 0x80 && first_byte <= 0xBF; }

std::uint32_t out_of_line_header(std::uint64_t length) {
  return static_cast<std::uint32_t>((length & 0x3F) | 0x80 | ((length & ~std::uint64_t{0x3F}) << 2));
}

std::uint64_t out_of_line_length(std::uint32_t header) { return ((header >> 2) & ~0x3Fu) | (header & 0x3Fu); }

bool read_confidence(std::uint8_t byte, Confidence& out) {
  if (byte > 2) return false;
  out = static_cast<Confidence>(byte);
  return true;
}

// ---- call qualifiers: 20 bytes inside a call site or reference --------------------------------------

// A qualifier's texts in the order they are written: the base or receiver first where there are two.
struct QualifierTexts {
  std::string_view first;
  std::optional<std::string_view> second;  // tags 3 and 4 only
};

constexpr std::size_t kQualifierFirst = 4;
constexpr std::size_t kQualifierSecond = 12;

QualifierTexts qualifier_texts(const CallQualifier& qualifier) {
  using namespace quarn_code_domain;
  if (const auto receiver = qualifier_receiver(qualifier)) return {*receiver, qualifier_name(qualifier)};
  return {qualifier_name(qualifier), std::nullopt};
}

// Writes the qualifier's texts one after the other; the fill works their slots out again.
void write_qualifier_data(ShardWriter& out, const CallQualifier& qualifier) {
  const QualifierTexts texts = qualifier_texts(qualifier);
  out.text_data(texts.first);
  if (texts.second) out.text_data(*texts.second);
}

void fill_qualifier(ShardWriter& out, std::size_t at, const CallQualifier& qualifier, std::size_t& data) {
  const QualifierTexts texts = qualifier_texts(qualifier);
  out.put_u8(at, static_cast<std::uint8_t>(qualifier.index()));
  out.put_text(at + kQualifierFirst, slot_written_at(texts.first, data));
  // Tags 0-2 leave eight zero bytes.
  if (texts.second) out.put_text(at + kQualifierSecond, slot_written_at(*texts.second, data));
}

bool read_qualifier(ShardReader& in, std::size_t at, CallQualifier& out) {
  const std::uint8_t tag = in.u8(at);
  if (tag > 4) return false;
  std::string_view first;
  std::string_view second;
  if (!in.text(at + kQualifierFirst, first)) return false;
  // The two-name shapes (tags 3 and 4) hold their receiver first and their name second.
  if (tag < 3) {
    out = quarn_code_domain::make_qualifier(tag, {}, first);
    return true;
  }
  if (!in.text(at + kQualifierSecond, second)) return false;
  out = quarn_code_domain::make_qualifier(tag, first, second);
  return true;
}

// ---- cells: 16 bytes, alignment 4 ------------------------------------------------------------------

struct CellData {
  TextSlot text;
  std::size_t bytes = 0;  // where a Bytes payload was written
};

CellData write_cell_data(ShardWriter& out, const Cell& cell) {
  if (const auto* bytes = std::get_if<quarn_core::BytesPayload>(&cell.payload)) {
    return {{}, out.raw_bytes(bytes->bytes)};  // written even when empty
  }
  return {out.text_data(*cell.payload_text()), 0};
}

void fill_cell(ShardWriter& out, std::size_t at, const Cell& cell, const CellData& data) {
  out.put_u32(at, cell.kind);
  out.put_u8(at + 4, static_cast<std::uint8_t>(cell.payload.index()));
  if (const auto* bytes = std::get_if<quarn_core::BytesPayload>(&cell.payload)) {
    out.put_list(at + 8, data.bytes, bytes->bytes.size());
  } else {
    out.put_text(at + 8, data.text);
  }
}

bool read_cell(ShardReader& in, std::size_t at, quarn_core::CellTextSharer& texts, Cell& out) {
  out.kind = in.u32(at);
  const std::uint8_t tag = in.u8(at + 4);
  if (tag == 2) return in.byte_list(at + 8, out.payload.emplace<quarn_core::BytesPayload>().bytes);
  std::string_view text;
  if (tag > 2 || !in.text(at + 8, text)) return false;
  if (tag == 0) {
    out.payload = quarn_core::TextPayload{in.cell_text(out.kind, text, texts)};
  } else {
    out.payload = quarn_core::JsonPayload{in.cell_text(out.kind, text, texts)};
  }
  return true;
}

}  // namespace

// ---- ShardWriter -----------------------------------------------------------------------------------

void ShardWriter::pad_to(std::size_t alignment) {
  const std::size_t rest = position() % alignment;
  if (rest == 0) return;
  before_append(alignment - rest);
  buffer_.resize(buffer_.size() + alignment - rest, 0);
}

std::size_t ShardWriter::reserve(std::size_t size) {
  before_append(size);
  const std::size_t start = position();
  buffer_.resize(buffer_.size() + size, 0);
  open_begin_ = start;
  open_end_ = start + size;
  return start;
}

TextSlot ShardWriter::text_data(std::string_view text) {
  // The reader refuses a shard with a text that is not UTF-8; refusing it here keeps a save that
  // succeeded loadable.
  if (text.size() >= kMaxStoredText || !quarn_core::is_valid_utf8(text)) {
    failed_ = true;
    return {{}, 0};
  }
  if (stored_inline(text.size())) return {text, 0};
  return {text, append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})};
}

TextSlot slot_written_at(std::string_view text, std::size_t& data) {
  if (stored_inline(text.size())) return {text, 0};
  const TextSlot slot{text, data};
  data += text.size();
  return slot;
}

std::size_t ShardWriter::raw_bytes(std::span<const std::uint8_t> bytes) { return append(bytes); }

std::size_t ShardWriter::append(std::span<const std::uint8_t> bytes) {
  before_append(bytes.size());
  const std::size_t start = position();
  if (sink_ != nullptr && buffer_.empty() && bytes.size() >= kHeldBytes) {
    // Final as it stands: handed on without a copy.
    if (!failed_ && !sink_->accept(bytes)) failed_ = true;
    base_ += bytes.size();
    return start;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return start;
}

void ShardWriter::before_append(std::size_t incoming) {
  open_begin_ = open_end_ = 0;
  if (sink_ != nullptr && !buffer_.empty() && incoming > kHeldBytes - std::min(buffer_.size(), kHeldBytes)) hand_on();
}

void ShardWriter::hand_on() {
  if (!failed_ && !sink_->accept(buffer_)) failed_ = true;
  base_ += buffer_.size();
  buffer_.clear();
}

bool ShardWriter::finish() {
  if (sink_ != nullptr && !buffer_.empty()) hand_on();
  return !failed_;
}

bool ShardWriter::patchable(std::size_t at, std::size_t size) {
  if (at >= open_begin_ && at <= open_end_ && size <= open_end_ - at) return true;
  failed_ = true;
  return false;
}

void ShardWriter::put_u32(std::size_t at, std::uint32_t value) {
  if (!patchable(at, 4)) return;
  for (std::size_t i = 0; i < 4; ++i) buffer_[at - base_ + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void ShardWriter::put_u64(std::size_t at, std::uint64_t value) {
  if (!patchable(at, 8)) return;
  for (std::size_t i = 0; i < 8; ++i) buffer_[at - base_ + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool ShardWriter::relative_offset(std::size_t base, std::size_t target, std::uint32_t& out) {
  const auto offset = static_cast<std::int64_t>(target) - static_cast<std::int64_t>(base);
  const auto reach = static_cast<std::int64_t>(std::min(reach_, kPointerReach));
  if (offset < -reach || offset >= reach) {
    failed_ = out_of_reach_ = true;
    return false;
  }
  out = static_cast<std::uint32_t>(static_cast<std::int32_t>(offset));
  return true;
}

void ShardWriter::put_text(std::size_t field, const TextSlot& slot) {
  if (stored_inline(slot.text.size())) {
    if (!patchable(field, kInlineText)) return;
    const auto at = buffer_.begin() + static_cast<std::ptrdiff_t>(field - base_);
    std::fill_n(at, kInlineText, kInlineFill);
    std::copy(slot.text.begin(), slot.text.end(), at);
    return;
  }
  std::uint32_t offset = 0;
  relative_offset(field, slot.data, offset);
  put_u32(field, out_of_line_header(slot.text.size()));
  put_u32(field + 4, offset);
}

void ShardWriter::put_list(std::size_t field, std::size_t target, std::size_t count) {
  std::uint32_t offset = 0;
  relative_offset(field, target, offset);
  if (count > std::numeric_limits<std::uint32_t>::max()) failed_ = true;
  put_u32(field, offset);
  put_u32(field + 4, static_cast<std::uint32_t>(count));
}

void ShardWriter::put_far_list(std::size_t field, std::size_t target, std::size_t count) {
  if (form_ == ShardForm::Narrow) return put_list(field, target, count);
  if (count > std::numeric_limits<std::uint32_t>::max()) failed_ = true;
  put_u32(field, static_cast<std::uint32_t>(count));
  put_u64(field + 4, static_cast<std::uint64_t>(static_cast<std::int64_t>(target) - static_cast<std::int64_t>(field)));
}

// ---- ShardReader -----------------------------------------------------------------------------------

bool ShardReader::locate(std::size_t field, std::int64_t relative, std::uint64_t size, std::size_t alignment,
                         std::size_t& start) const {
  std::int64_t target = 0;
  if (__builtin_add_overflow(static_cast<std::int64_t>(field), relative, &target)) return false;
  if (target < static_cast<std::int64_t>(low_) || target > static_cast<std::int64_t>(high_)) return false;
  const auto position = static_cast<std::uint64_t>(target);
  if (position % alignment != 0 || size > high_ - position) return false;
  start = static_cast<std::size_t>(position);
  return true;
}

bool ShardReader::readable(std::size_t begin, std::size_t end) const {
  return filler_ == nullptr || filler_->holds(begin, end) || filler_->fill(begin, end);
}

bool ShardReader::fill_elements(ElementsRead& elements) {
  const std::size_t end = elements.start + elements.count * elements.element_size;
  const std::size_t from = elements.start + elements.readable * elements.element_size;
  const bool whole =
      filler_ == nullptr || (elements.readable == 0 && (filler_->holds(from, end) || filler_->reads_apart(from, end)));
  if (whole) {
    elements.readable = elements.count;
    return readable(from, end);
  }
  elements.given_back = filler_->give_back_passed(elements.given_back, from);
  const std::size_t piece = std::max<std::size_t>(1, kElementsPieceBytes / elements.element_size);
  elements.readable = std::min(elements.count, elements.readable + piece);
  return readable(from, elements.start + elements.readable * elements.element_size);
}

bool ShardReader::text(std::size_t field, std::string& out) {
  std::string_view text;
  if (!this->text(field, text)) return false;
  out.assign(text);
  return true;
}

bool ShardReader::text(std::size_t field, std::string_view& out) {
  if (!is_out_of_line(bytes_[field])) {
    const auto* begin = reinterpret_cast<const char*>(bytes_.data() + field);
    const std::string_view inline_bytes(begin, kInlineText);
    out = inline_bytes.substr(0, inline_bytes.find(static_cast<char>(kInlineFill)));
    return quarn_core::is_valid_utf8(out);
  }
  const std::uint64_t length = out_of_line_length(u32(field));
  std::size_t start = 0;
  if (stored_inline(length) || !locate(field, static_cast<std::int32_t>(u32(field + 4)), length, 1, start) ||
      !readable(start, start + static_cast<std::size_t>(length))) {
    return false;
  }
  out = std::string_view(reinterpret_cast<const char*>(bytes_.data() + start), static_cast<std::size_t>(length));
  if (!quarn_core::is_valid_utf8(out)) return false;
  low_ = start + out.size();
  return true;
}

bool ShardReader::byte_list(std::size_t field, std::vector<std::uint8_t>& out) {
  return list(field, 1, 1, out, [this](std::size_t at, std::uint8_t& byte) {
    byte = bytes_[at];
    return true;
  });
}

quarn_core::CellText ShardReader::cell_text(std::uint32_t cell_type, std::string_view text,
                                            quarn_core::CellTextSharer& texts) const {
  if (filler_ == nullptr) return texts.share(cell_type, text);
  return compactor_->shard().slice(text);
}

void ShardReader::node_read(Node& node) {
  if (compactor_ == nullptr) return;
  compactor_->compact(node);
  compactor_->give_back_below(passed());
}

void ShardReader::give_back_read() {
  if (compactor_ != nullptr) compactor_->give_back_below(passed());
}

// ---- ShardFiller -----------------------------------------------------------------------------------

namespace {

constexpr std::size_t kHugePage = quarn_core::FileBytes::kHugePageBytes;

std::size_t huge_page_below(std::size_t at) { return at / kHugePage * kHugePage; }
std::size_t huge_page_above(std::size_t at) { return huge_page_below(at + kHugePage - 1); }

// The bytes read at a time at the least: few enough calls, and small enough to be still in a core's
// own cache when hashed and decoded (4 MiB steps left the bytes to the shared cache: a kernel load
// took 0.3 to 0.4 s more of user time).
constexpr std::size_t kReadStep = std::size_t{256} << 10;
// What the reader asks for this far beyond what was read is read apart; at most this many spans.
constexpr std::size_t kApartDistance = std::size_t{16} << 20;
constexpr std::size_t kMaxApart = 4;
// Memory is taken for bytes still to be read in steps of at least kMinMemoryStep, and in no more than
// about kMaxMemorySteps steps a shard: each move leaves the storage's mapping in more pieces, of which
// a process may hold only so many. A step of a few huge pages lets a shard of some tens of MB give
// back what it has passed while it is read, rather than holding it whole until its end (a load of the
// Python corpus's 71 MB shard peaked 40 MB higher with steps of 64 MB); a step of one lets the 38 MB
// shard of the standard library's graph take a thousand fewer fresh pages than steps of two did.
constexpr std::size_t kMinMemoryStep = std::size_t{2} << 20;
constexpr std::size_t kMaxMemorySteps = 32;

}  // namespace

ShardFiller::ShardFiller(const quarn_core::HeldFile& file, std::shared_ptr<quarn_core::FileBytes> shard)
    : file_(file),
      shard_(std::move(shard)),
      memory_step_(std::max(kMinMemoryStep, huge_page_above(shard_->size() / kMaxMemorySteps))) {}

bool ShardFiller::reads_apart(std::size_t begin, std::size_t end) const {
  const auto overlaps = [&](const Span& span) { return begin < span.end && span.begin < end; };
  return begin >= read_to_ && begin - read_to_ >= kApartDistance && apart_.size() < kMaxApart &&
         std::none_of(apart_.begin(), apart_.end(), overlaps);
}

std::size_t ShardFiller::give_back_passed(std::size_t begin, std::size_t end) {
  begin = huge_page_above(begin);
  end = huge_page_below(std::min(end, read_to_));
  if (end <= begin) return begin;
  shard_->give_back(begin, end);
  return end;
}

bool ShardFiller::fill(std::size_t begin, std::size_t end) {
  if (begin >= end) return true;
  if (!reads_apart(begin, end)) return read_on(end);
  if (!read(begin, end)) return false;
  const auto at = std::find_if(apart_.begin(), apart_.end(), [&](const Span& span) { return span.begin > begin; });
  apart_.insert(at, Span{begin, end});
  return true;
}

bool ShardFiller::read_on(std::size_t end) {
  const std::size_t size = shard_->size();
  while (read_to_ < end) {
    if (!apart_.empty() && apart_.front().begin == read_to_) {
      const Span span = apart_.front();
      hash_.update(shard_->data() + span.begin, span.end - span.begin);
      read_to_ = span.end;
      apart_.erase(apart_.begin());
      continue;
    }
    std::size_t until = std::max(end, read_to_ + std::min(kReadStep, size - read_to_));
    if (!apart_.empty()) until = std::min(until, apart_.front().begin);
    if (!read(read_to_, until)) return false;
    hash_.update(shard_->data() + read_to_, until - read_to_);
    read_to_ = until;
  }
  return true;
}

bool ShardFiller::read(std::size_t begin, std::size_t end) {
  if (failed_) return false;
  // Memory new to the process (the front of a shard, what was given back and not yet taken again)
  // is paged in with one call for the whole step rather than faulted a page at a time inside the
  // read: on a virtual machine each fault costs more than the page's bytes.
  quarn_core::prefault_for_write(shard_->data() + begin, end - begin);
  auto read = file_.read_at(begin, std::span(reinterpret_cast<std::uint8_t*>(shard_->data()) + begin, end - begin));
  if (!read) failed_ = read.error();
  return read.ok();
}

void ShardFiller::take_memory(std::size_t begin, std::size_t end) {
  // Taken for the bytes next read: whole huge pages above what was read and above the memory taken
  // before, where no page holds bytes (a move drops what the pages moved over held): below the first
  // span read apart, or past the spans with no room below them (what the memory does not reach before
  // them is read into memory of its own, as it would be once this memory went back to the system).
  std::size_t to = std::max(huge_page_above(read_to_), moved_to_);
  std::size_t limit = huge_page_below(shard_->size());
  for (const Span& span : apart_) {
    if (huge_page_below(span.begin) > to) {
      limit = std::min(limit, huge_page_below(span.begin));
      break;
    }
    to = std::max(to, huge_page_above(span.end));
  }
  const std::size_t room = limit > to ? limit - to : 0;
  const std::size_t moved = std::min(end - begin, room);
  if (moved > 0 && shard_->move_memory(begin, begin + moved, to)) {
    moved_to_ = to + moved;
    begin += moved;
  }
  shard_->give_back(begin, end);
}

quarn_core::Result<std::uint64_t, quarn_core::FileError> ShardFiller::finish() {
  if (!read_on(shard_->size())) return quarn_core::Err(*failed_);
  if (!file_.unchanged()) return quarn_core::Err(file_.named(quarn_core::FileError{0, "changed while it was read"}));
  return hash_.digest();
}

// ---- CellTextCompactor -----------------------------------------------------------------------------

namespace {

// Texts at least this long are looked for in their file's code: a shorter one costs about as much moved.
constexpr std::size_t kMinLookedForBytes = 64;

quarn_core::CellText* text_of(Cell& cell) {
  if (auto* text = std::get_if<quarn_core::TextPayload>(&cell.payload)) return &text->text;
  if (auto* json = std::get_if<quarn_core::JsonPayload>(&cell.payload)) return &json->text;
  return nullptr;
}

}  // namespace

CellTextCompactor::CellTextCompactor(ShardFiller& filler)
    : filler_(filler),
      whole_(filler.shard()->data(), filler.shard()->size()),
      shard_(quarn_core::CellText::of_buffer(filler.shard(), whole_)),
      held_at_start_(filler.shard()->held_below()),
      index_budget_(4 * whole_.size()) {
  look_in({});
}

void CellTextCompactor::compact(Node& node) {
  namespace cell_type = quarn_code_domain::cell_type;
  const std::optional<quarn_graph::Position> position = quarn_graph::position_of(node.cells);
  if (position && position->file != file_) {
    file_.assign(position->file);
    const auto known = codes_.find(file_);
    look_in(known == codes_.end() ? std::string_view() : known->second);
  }
  for (Cell& cell : node.cells) {
    quarn_core::CellText* text = text_of(cell);
    if (text == nullptr) continue;
    const std::string_view part = text->view();
    if (part.empty()) continue;
    // A text short enough to sit in the value is a copy of its own, never moved.
    if (part.size() <= quarn_core::CellText::kHeldInline) {
      *text = quarn_core::CellText(part);
      continue;
    }
    const bool looked_for = position && std::holds_alternative<quarn_core::TextPayload>(cell.payload) &&
                            part.size() >= kMinLookedForBytes;
    if (looked_for) {
      if (const auto at = locator_->find(position->start_line, part)) {
        *text = shard_.slice(code_.substr(*at, part.size()));
        continue;
      }
    }
    auto last = std::find_if(last_.begin(), last_.end(), [&](const auto& entry) { return entry.first == cell.kind; });
    if (last != last_.end() && last->second.view() == part) {
      *text = last->second;
      continue;
    }
    *text = move_to_front(part);
    if (last == last_.end()) {
      last_.emplace_back(cell.kind, *text);
    } else {
      last->second = *text;
    }
    // The longest code of a file not found in the file's code known before is the file's own (its
    // MODULE node's), which holds its definitions' code.
    if (looked_for && cell.kind == cell_type::CODE && part.size() > code_.size()) {
      codes_[file_] = text->view();
      look_in(text->view());
    }
  }
}

void CellTextCompactor::look_in(std::string_view code) {
  // A file's code is indexed by line for its first search: files whose nodes alternate (no shard this
  // system writes has them) would index their code again at every turn, so the bytes indexed are
  // bounded by a few times the shard's; past that, nothing more is looked for.
  if (code.size() > index_budget_) code = {};
  index_budget_ -= code.size();
  code_ = code;
  locator_.emplace(code_);
}

bool CellTextCompactor::texts_fill_beyond(std::size_t to) const {
  // The texts come from the nodes' cells, which lie before the lists read apart (the nodes' array
  // first); they have come at the rate of the bytes read in order so far.
  const std::size_t read = filler_.read_to();
  const std::size_t until = filler_.read_in_order_until();
  if (read == 0 || read >= until) return false;
  // `to` lies past the texts moved so far (it is past the end of the one being moved), so the huge
  // page after its own does too.
  const std::size_t wanted = huge_page_above(to) + kHugePage - end_;
  std::uint64_t moved_times_left = 0;
  if (!quarn_core::checked_mul(end_, until - read, moved_times_left)) return true;
  return moved_times_left / read >= wanted;
}

quarn_core::CellText CellTextCompactor::move_to_front(std::string_view text) {
  char* front = filler_.shard()->data() + end_;
  // The memory above the front's huge page went to the bytes read next: the texts moved there take
  // fresh memory, paged in a read step at a time (as the filler's reads are) rather than a fault a
  // page, and never past the huge page the front ends in, which is never given back. It comes in
  // huge pages while the texts still to come will fill them, else in small ones: the huge page the
  // front ends in would be held whole when the load's memory peaks, at its end (1.4 MiB more on the
  // standard library's graph).
  const std::size_t end = end_ + text.size();
  if (end > paged_in_to_) {
    const std::size_t to = std::min({std::max(end, paged_in_to_ + kReadStep), huge_page_above(end), whole_.size()});
    if (!texts_fill_beyond(to)) filler_.shard()->keep_small_pages(paged_in_to_, to);
    quarn_core::prefault_for_write(filler_.shard()->data() + paged_in_to_, to - paged_in_to_);
    paged_in_to_ = to;
  }
  std::memmove(front, text.data(), text.size());
  end_ += text.size();
  return shard_.slice(std::string_view(front, text.size()));
}

void CellTextCompactor::give_back_below(std::size_t read_up_to) {
  // Whole huge pages only, and none the front has reached: a huge page cut by a give-back would be
  // filled again page by page, each page cleared anew. Nor any of those the storage came with, which
  // the front of a graph read before held: the front of this one will likely reach as far.
  const std::size_t from = std::max({huge_page_above(end_), given_back_to_, huge_page_above(held_at_start_)});
  const std::size_t to = huge_page_below(read_up_to);
  if (to <= from || to - from < filler_.memory_step()) return;
  filler_.take_memory(from, to);
  given_back_to_ = to;
}

void CellTextCompactor::give_back_rest() {
  filler_.shard()->give_back(end_, whole_.size());
  given_back_to_ = whole_.size();
}

// ---- the four record lists -------------------------------------------------------------------------

std::size_t write_nodes(ShardWriter& out, std::span<const Node> nodes) {
  const auto write_cells = [&out](const Node& node) {
    return write_list<Cell>(
        out, node.cells, 16, 4, [&out](const Cell& cell) { return write_cell_data(out, cell); },
        [&out](std::size_t at, const Cell& cell, const CellData& data) { fill_cell(out, at, cell, data); });
  };
  return write_list<Node>(out, nodes, 32, 8, write_cells, [&out](std::size_t at, const Node& node, std::size_t cells) {
    out.put_u64(at, node.id.value);
    out.put_u64(at + 8, node.repo.value);
    out.put_u8(at + 16, static_cast<std::uint8_t>(node.confidence));
    out.put_far_list(at + 20, cells, node.cells.size());
  });
}

std::size_t write_edges(ShardWriter& out, std::span<const Edge> edges) {
  return write_list_in_step<Edge>(
      out, edges, 24, 8, [](const Edge&) {},
      [&out](std::size_t at, const Edge& edge, std::size_t&) {
        out.put_u64(at, edge.from.value);
        out.put_u64(at + 8, edge.to.value);
        out.put_u32(at + 16, edge.category);
        out.put_u8(at + 20, static_cast<std::uint8_t>(edge.confidence));
      });
}

std::size_t write_call_sites(ShardWriter& out, const quarn_graph::CallSites& calls) {
  return write_list_in_step<CallSite>(
      out, calls, 32, 8, [&out](const CallSite& call) { write_qualifier_data(out, call.qualifier); },
      [&out](std::size_t at, const CallSite& call, std::size_t& data) {
        out.put_u64(at, call.caller.value);
        fill_qualifier(out, at + 8, call.qualifier, data);
      });
}

std::size_t write_unresolved(ShardWriter& out, std::span<const UnresolvedRef> refs) {
  return write_list_in_step<UnresolvedRef>(
      out, refs, 40, 8, [&out](const UnresolvedRef& ref) { write_qualifier_data(out, ref.qualifier); },
      [&out](std::size_t at, const UnresolvedRef& ref, std::size_t& data) {
        out.put_u64(at, ref.from.value);
        out.put_u64(at + 8, ref.from_module.value);
        fill_qualifier(out, at + 16, ref.qualifier, data);
        out.put_u32(at + 36, ref.category);
      });
}

std::uint64_t unpadded_text_bytes(std::string_view text) {
  return stored_inline(text.size()) ? kInlineText : kInlineText + text.size();
}

std::uint64_t unpadded_bytes(std::span<const Node> nodes) {
  std::uint64_t bytes = 32 * std::uint64_t{nodes.size()};
  for (const Node& node : nodes) {
    for (const Cell& cell : node.cells) {
      const auto* raw = std::get_if<quarn_core::BytesPayload>(&cell.payload);
      bytes += 8 + (raw != nullptr ? 8 + raw->bytes.size() : unpadded_text_bytes(cell.payload_text()->view()));
    }
  }
  return bytes;
}

std::uint64_t unpadded_bytes(std::span<const Edge> edges) { return 24 * std::uint64_t{edges.size()}; }

namespace {

std::uint64_t unpadded_qualifier_bytes(const CallQualifier& qualifier) {
  const QualifierTexts texts = qualifier_texts(qualifier);
  return 4 + unpadded_text_bytes(texts.first) + (texts.second ? unpadded_text_bytes(*texts.second) : kInlineText);
}

}  // namespace

std::uint64_t unpadded_bytes(const quarn_graph::CallSites& calls) {
  std::uint64_t bytes = 0;
  for (const CallSite& call : calls) bytes += 8 + unpadded_qualifier_bytes(call.qualifier);
  return bytes;
}

std::uint64_t unpadded_bytes(std::span<const UnresolvedRef> refs) {
  std::uint64_t bytes = 0;
  for (const UnresolvedRef& ref : refs) bytes += 20 + unpadded_qualifier_bytes(ref.qualifier);
  return bytes;
}

bool read_nodes(ShardReader& in, std::size_t field, std::vector<Node>& out) {
  quarn_core::CellTextSharer texts;
  return in.far_list(field, 32, 8, out, [&in, &texts](std::size_t at, Node& node) {
    node.id.value = in.u64(at);
    node.repo.value = in.u64(at + 8);
    if (!read_confidence(in.u8(at + 16), node.confidence) ||
        !in.far_list(at + 20, 16, 4, node.cells,
                     [&in, &texts](std::size_t cell_at, Cell& cell) { return read_cell(in, cell_at, texts, cell); })) {
      return false;
    }
    in.node_read(node);
    return true;
  });
}

bool read_edges(ShardReader& in, std::size_t field, std::vector<Edge>& out) {
  return in.far_list(field, 24, 8, out, [&in](std::size_t at, Edge& edge) {
    edge.from.value = in.u64(at);
    edge.to.value = in.u64(at + 8);
    edge.category = in.u32(at + 16);
    return read_confidence(in.u8(at + 20), edge.confidence);
  });
}

bool read_call_sites(ShardReader& in, std::size_t field, quarn_graph::CallSites& out) {
  quarn_graph::CallSites::List calls;
  const bool read = in.far_list(field, 32, 8, calls, [&in](std::size_t at, CallSite& call) {
    call.caller.value = in.u64(at);
    return read_qualifier(in, at + 8, call.qualifier);
  });
  out = quarn_graph::CallSites(std::move(calls));
  return read;
}

bool read_unresolved(ShardReader& in, std::size_t field, std::vector<UnresolvedRef>& out) {
  return in.far_list(field, 40, 8, out, [&in](std::size_t at, UnresolvedRef& ref) {
    ref.from.value = in.u64(at);
    ref.from_module.value = in.u64(at + 8);
    ref.category = in.u32(at + 36);
    return read_qualifier(in, at + 16, ref.qualifier);
  });
}

}  // namespace quarn_store
