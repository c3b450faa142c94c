#pragma once
// The three records every graph is made of: nodes, edges and typed cells.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/ids.h"

namespace quarn_core {

// A larger value is a weaker claim.
enum class Confidence : std::uint8_t { Strong = 0, Medium = 1, Weak = 2 };

std::string_view confidence_text(Confidence c);  // "strong", "medium", "weak"
inline Confidence weaker(Confidence a, Confidence b) { return a > b ? a : b; }

// The immutable text of a cell, read as a string_view; equality compares contents. Up to 16 bytes
// sit in the value itself. Longer bytes are shared by every copy (a copy takes a reference, never the
// bytes): bytes of the text's own, or a slice of a buffer its owner keeps alive, so that the texts a
// front end cuts from its file (the CODE cells of nested definitions, which repeat their parents' text)
// hold the file's text once. A value takes 24 bytes, so that a cell takes 32: a graph holds several
// cells per node.
class CellText {
 public:
  // Texts up to this long are held in the value.
  static constexpr std::size_t kHeldInline = 16;

  CellText() noexcept : near_{}, tag_(kEmptyTag) {}
  CellText(std::string_view text);
  CellText(const std::string& text) : CellText(std::string_view(text)) {}
  CellText(const char* text) : CellText(std::string_view(text)) {}
  CellText(const CellText& other) noexcept;
  CellText(CellText&& other) noexcept;
  CellText& operator=(const CellText& other) noexcept;
  CellText& operator=(CellText&& other) noexcept;
  ~CellText() { release(); }

  // All of `whole`, bytes that `owner` keeps alive (a file's bytes as read, say): the text its slices
  // are cut from, sharing one reference to the owner.
  static CellText of_buffer(std::shared_ptr<const void> owner, std::string_view whole);
  static CellText of_buffer(std::shared_ptr<const std::string> buffer);
  // `part` of this text, sharing its bytes; a part of 16 bytes or less, or one from elsewhere, is a
  // copy of its own.
  CellText slice(std::string_view part) const;

  std::string_view view() const {
    return (tag_ & 1) != 0 ? std::string_view(near_, tag_ >> 1) : std::string_view(far_.data, far_.size);
  }
  operator std::string_view() const { return view(); }
  const char* data() const { return view().data(); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }

  friend bool operator==(const CellText& a, const CellText& b) { return a.view() == b.view(); }
  friend bool operator==(const CellText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const CellText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const CellText& a, const char* b) { return a.view() == b; }
  friend std::string operator+(std::string_view a, const CellText& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(const CellText& a, std::string_view b) { return std::string(a.view()).append(b); }
  friend std::ostream& operator<<(std::ostream& out, const CellText& text);

  struct Holder;

 private:
  struct Far {
    const char* data;
    std::size_t size;
  };
  static_assert(sizeof(Far) == kHeldInline);
  static constexpr std::uintptr_t kEmptyTag = 1;

  CellText(Holder* holder, std::string_view part) noexcept;
  void release() noexcept;
  Holder* holder() const { return reinterpret_cast<Holder*>(tag_); }

  union {
    Far far_;                 // when the tag is a holder
    char near_[kHeldInline];  // when the tag is odd
  };
  // Odd: the length of the bytes in near_, times two, plus one. Even: the Holder of the bytes far_ views.
  std::uintptr_t tag_;
};
static_assert(sizeof(CellText) == 24);

// Gives the texts of decoded cells their CellText. A text equal to the last one of the same cell type
// is shared with it, so that read back from a file the cells of one file's nodes share that file's
// IMPORTS text again instead of holding a copy each. It keeps copies only, never the views it is
// given, which may go as soon as share returns.
class CellTextSharer {
 public:
  CellText share(std::uint32_t cell_type, std::string_view text);

 private:
  std::vector<std::pair<std::uint32_t, CellText>> last_;  // the last text of each cell type seen
};

struct TextPayload {
  CellText text;
  friend bool operator==(const TextPayload&, const TextPayload&) = default;
};
struct JsonPayload {
  CellText text;  // holds a JSON document; never parsed here
  friend bool operator==(const JsonPayload&, const JsonPayload&) = default;
};
struct BytesPayload {
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const BytesPayload&, const BytesPayload&) = default;
};

// Variant index is the stored tag: 0 Text, 1 Json, 2 Bytes.
using CellPayload = std::variant<TextPayload, JsonPayload, BytesPayload>;

struct Cell {
  Cell() = default;
  Cell(std::uint32_t kind, CellPayload payload) : payload(std::move(payload)), kind(kind) {}

  // The payload comes first so that the kind can sit in its padding: a graph holds several cells per
  // node.
  [[no_unique_address]] CellPayload payload;
  std::uint32_t kind = 0;  // cell-type id

  // Cells made from one CellText share its bytes.
  static Cell text(std::uint32_t kind, CellText text) { return {kind, TextPayload{std::move(text)}}; }
  static Cell json(std::uint32_t kind, CellText text) { return {kind, JsonPayload{std::move(text)}}; }
  // The text of a Text or Json payload; null for Bytes.
  const CellText* payload_text() const;

  friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == sizeof(CellPayload), "a cell's kind sits in its payload's padding");

struct Node {
  NodeId id;
  RepoId repo;
  Confidence confidence = Confidence::Strong;
  std::vector<Cell> cells;

  friend bool operator==(const Node&, const Node&) = default;
};

struct Edge {
  NodeId from;
  NodeId to;
  std::uint32_t category = 0;  // edge-category id
  Confidence confidence = Confidence::Strong;

  friend bool operator==(const Edge&, const Edge&) = default;
};

}  // namespace quarn_core
