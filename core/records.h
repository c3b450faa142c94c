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

// The immutable text of a cell. A text is the cell's own, copied with it, unless it was made shared:
// then copies share one buffer, so that every node of a file can carry the file's one text (its
// IMPORTS cell) without a copy each. A shared text may be a slice of a larger buffer, so that the
// texts a front end cuts from its file (the CODE cells of nested definitions, which repeat their
// parents' text) hold the file's text once. It reads as a string_view; equality compares contents.
class CellText {
 public:
  CellText() = default;
  CellText(std::string text) : text_(std::move(text)) {}
  static CellText shared(std::string text);
  // `part` of `buffer`, which it keeps alive. `part` must lie inside *buffer.
  static CellText slice(std::shared_ptr<const std::string> buffer, std::string_view part);
  // `part` of `whole`, bytes that `owner` keeps alive (a file's bytes as read, say). `part` must lie
  // inside `whole`.
  static CellText slice(std::shared_ptr<const void> owner, std::string_view whole, std::string_view part);

  std::string_view view() const {
    const auto* slice = std::get_if<Slice>(&text_);
    return slice == nullptr ? std::string_view(std::get<std::string>(text_)) : slice->part;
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

 private:
  struct Slice {
    std::shared_ptr<const void> owner;  // never null
    std::string_view part;              // inside the bytes owner keeps alive
  };
  std::variant<std::string, Slice> text_;
};

// Gives the texts of decoded cells their CellText. A text equal to the last one of the same cell type
// is shared with it, so that read back from a file the cells of one file's nodes share that file's
// IMPORTS text again instead of holding a copy each. The texts it is given are views into the bytes
// being decoded, which must outlive it.
class CellTextSharer {
 public:
  CellText share(std::uint32_t cell_type, std::string_view text);

 private:
  struct Last {
    std::uint32_t cell_type;
    std::string_view text;
    std::optional<CellText> shared;  // made when the text comes a second time
  };
  std::vector<Last> last_;  // per cell type seen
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

  static Cell text(std::uint32_t kind, std::string text) { return {kind, TextPayload{std::move(text)}}; }
  static Cell json(std::uint32_t kind, std::string text) { return {kind, JsonPayload{std::move(text)}}; }
  // A cell that shares `text` with every other cell made from it (see CellText::shared).
  static Cell json(std::uint32_t kind, const CellText& text) { return {kind, JsonPayload{text}}; }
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
