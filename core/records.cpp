#include "core/records.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>

#include "core/text.h"

namespace quarn_core {

std::string_view confidence_text(Confidence c) {
  switch (c) {
    case Confidence::Strong: return "strong";
    case Confidence::Medium: return "medium";
    case Confidence::Weak: return "weak";
  }
  return "weak";
}

// The bytes of long texts: a reference count, then either the bytes themselves or the owner of the
// buffer the texts view.
struct CellText::Holder {
  enum class Kind : std::uint8_t { Bytes, Owner };

  std::atomic<std::uint32_t> references{1};
  Kind kind;

  explicit Holder(Kind kind) : kind(kind) {}
  const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
};

namespace {

struct OwnerHolder : CellText::Holder {
  explicit OwnerHolder(std::shared_ptr<const void> owner) : Holder(Kind::Owner), owner(std::move(owner)) {}
  std::shared_ptr<const void> owner;
};

// A holder with the text's bytes right behind it, one allocation for both.
CellText::Holder* holding_bytes(std::string_view text) {
  void* memory = ::operator new(sizeof(CellText::Holder) + text.size());
  auto* holder = new (memory) CellText::Holder(CellText::Holder::Kind::Bytes);
  std::memcpy(const_cast<char*>(holder->bytes()), text.data(), text.size());
  return holder;
}

void destroy(CellText::Holder* holder) {
  if (holder->kind == CellText::Holder::Kind::Owner) {
    delete static_cast<OwnerHolder*>(holder);
  } else {
    holder->~Holder();
    ::operator delete(holder);
  }
}

}  // namespace

CellText::CellText(std::string_view text) : near_{}, tag_(kEmptyTag) {
  if (text.size() <= kHeldInline) {
    std::copy(text.begin(), text.end(), near_);  // an empty view may hold no pointer at all
    tag_ = (text.size() << 1) | 1;
  } else {
    Holder* holder = holding_bytes(text);
    far_ = {holder->bytes(), text.size()};
    tag_ = reinterpret_cast<std::uintptr_t>(holder);
  }
}

CellText::CellText(Holder* holder, std::string_view part) noexcept
    : far_{part.data(), part.size()}, tag_(reinterpret_cast<std::uintptr_t>(holder)) {}

CellText::CellText(const CellText& other) noexcept : near_{}, tag_(other.tag_) {
  std::memcpy(near_, other.near_, kHeldInline);
  if ((tag_ & 1) != 0) return;
  // A count about to wrap (some four billion copies of one text) is left alone: this copy takes bytes
  // of its own.
  std::atomic<std::uint32_t>& references = holder()->references;
  std::uint32_t seen = references.load(std::memory_order_relaxed);
  do {
    if (seen == std::numeric_limits<std::uint32_t>::max()) {
      Holder* own = holding_bytes(other.view());
      far_.data = own->bytes();
      tag_ = reinterpret_cast<std::uintptr_t>(own);
      return;
    }
  } while (!references.compare_exchange_weak(seen, seen + 1, std::memory_order_relaxed));
}

CellText::CellText(CellText&& other) noexcept : near_{}, tag_(other.tag_) {
  std::memcpy(near_, other.near_, kHeldInline);
  other.tag_ = kEmptyTag;
}

CellText& CellText::operator=(const CellText& other) noexcept {
  if (this != &other) *this = CellText(other);
  return *this;
}

CellText& CellText::operator=(CellText&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(near_, other.near_, kHeldInline);
    tag_ = other.tag_;
    other.tag_ = kEmptyTag;
  }
  return *this;
}

void CellText::release() noexcept {
  if ((tag_ & 1) != 0) return;
  if (holder()->references.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(holder());
  tag_ = kEmptyTag;
}

CellText CellText::of_buffer(std::shared_ptr<const void> owner, std::string_view whole) {
  if (whole.empty()) return CellText();  // needs no buffer
  return CellText(new OwnerHolder(std::move(owner)), whole);
}

CellText CellText::of_buffer(std::shared_ptr<const std::string> buffer) {
  const std::string_view whole = *buffer;
  return of_buffer(std::shared_ptr<const void>(std::move(buffer)), whole);
}

CellText CellText::slice(std::string_view part) const {
  // A part from elsewhere would be a view into memory the text does not keep alive: copy it instead.
  if (part.size() <= kHeldInline || (tag_ & 1) != 0 || !is_part_of(part, view())) return CellText(part);
  CellText sliced(*this);
  sliced.far_ = {part.data(), part.size()};
  return sliced;
}

std::ostream& operator<<(std::ostream& out, const CellText& text) { return out << text.view(); }

CellText CellTextSharer::share(std::uint32_t cell_type, std::string_view text) {
  // Real graphs use a handful of cell types; a hostile file with many more gets no sharing for the
  // rest, so the search stays short.
  constexpr std::size_t kTrackedTypes = 32;
  auto last = std::find_if(last_.begin(), last_.end(), [&](const auto& entry) { return entry.first == cell_type; });
  if (last != last_.end() && last->second.view() == text) return last->second;
  CellText made(text);
  if (last != last_.end()) {
    last->second = made;
  } else if (last_.size() < kTrackedTypes) {
    last_.emplace_back(cell_type, made);
  }
  return made;
}

const CellText* Cell::payload_text() const {
  if (auto* t = std::get_if<TextPayload>(&payload)) return &t->text;
  if (auto* j = std::get_if<JsonPayload>(&payload)) return &j->text;
  return nullptr;
}

}  // namespace quarn_core
