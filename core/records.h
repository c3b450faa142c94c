#pragma once
// The three records every graph is made of: nodes, edges and typed cells.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
// IMPORTS cell) without a copy each. It reads as a const std::string; equality compares contents.
class CellText {
 public:
  CellText() = default;
  CellText(std::string text) : text_(std::move(text)) {}
  static CellText shared(std::string text);

  const std::string& str() const {
    const auto* shared = std::get_if<Shared>(&text_);
    return shared == nullptr ? std::get<std::string>(text_) : **shared;
  }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  const char* data() const { return str().data(); }
  std::size_t size() const { return str().size(); }
  bool empty() const { return str().empty(); }

  friend bool operator==(const CellText& a, const CellText& b) { return a.str() == b.str(); }
  friend bool operator==(const CellText& a, std::string_view b) { return a.str() == b; }
  friend std::string operator+(std::string_view a, const CellText& b) { return std::string(a).append(b.str()); }
  friend std::string operator+(const CellText& a, std::string_view b) { return a.str() + std::string(b); }
  friend std::ostream& operator<<(std::ostream& out, const CellText& text);

 private:
  using Shared = std::shared_ptr<const std::string>;  // never null
  std::variant<std::string, Shared> text_;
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
  std::uint32_t kind = 0;  // cell-type id
  CellPayload payload;

  static Cell text(std::uint32_t kind, std::string text) { return {kind, TextPayload{std::move(text)}}; }
  static Cell json(std::uint32_t kind, std::string text) { return {kind, JsonPayload{std::move(text)}}; }
  // A cell that shares `text` with every other cell made from it (see CellText::shared).
  static Cell json(std::uint32_t kind, const CellText& text) { return {kind, JsonPayload{text}}; }
  // The text of a Text or Json payload; null for Bytes.
  const std::string* payload_text() const;

  friend bool operator==(const Cell&, const Cell&) = default;
};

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
