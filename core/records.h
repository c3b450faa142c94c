#pragma once
// The three records every graph is made of: nodes, edges and typed cells.

#include <cstdint>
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

struct TextPayload {
  std::string text;
  friend bool operator==(const TextPayload&, const TextPayload&) = default;
};
struct JsonPayload {
  std::string text;  // holds a JSON document; never parsed here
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
