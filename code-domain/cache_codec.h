#pragma once
// The parse cache's byte form of the graph records: sequential and little-endian with no alignment.
// A text, list, map or set starts with its 64-bit count, a tagged union with its 32-bit variant index,
// an optional value with one byte 0 or 1. Map and set entries are written sorted by key, so equal
// values always give equal bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/file_parse.h"
#include "core/byte_buffer.h"
#include "core/result.h"

namespace quarn_code_domain {

void cache_write_text(quarn_core::ByteWriter& out, std::string_view text);
void cache_write(quarn_core::ByteWriter& out, Confidence confidence);
void cache_write(quarn_core::ByteWriter& out, const Cell& cell);
void cache_write(quarn_core::ByteWriter& out, const Node& node);
void cache_write(quarn_core::ByteWriter& out, const Edge& edge);
void cache_write(quarn_core::ByteWriter& out, const ImportStmt& import);
void cache_write(quarn_core::ByteWriter& out, const CallQualifier& qualifier);
void cache_write(quarn_core::ByteWriter& out, const CallSite& call);
void cache_write(quarn_core::ByteWriter& out, const UnresolvedRef& ref);
void cache_write(quarn_core::ByteWriter& out, const CodeNav& nav);
void cache_write(quarn_core::ByteWriter& out, const FileParse& parse);

std::vector<std::uint8_t> cache_encode(const FileParse& parse);

// Gives the cells of each node a CacheReader decodes their texts once all of the node's cells are read,
// so that it may cut a text from the file it came from rather than copy it: where in the file to look
// is named by another of the node's cells.
class NodeTexts {
 public:
  virtual ~NodeTexts() = default;
  // `node`'s Text and Json cells hold no text yet; `texts[i]` is cell i's text (empty for a cell of
  // bytes), a view of the bytes being decoded that lasts only until the call returns.
  virtual void give(Node& node, std::span<const std::string_view> texts) = 0;
};

// Reads the cache form back from untrusted bytes. Every count is checked against the bytes left
// (each element takes at least a known number of bytes) before anything is allocated. A read that
// fails leaves its target in an unspecified state; the first failure's text stays in error().
class CacheReader {
 public:
  // Without `node_texts`, each cell's text is a copy of its own, shared with the last equal one of
  // its cell type.
  explicit CacheReader(std::span<const std::uint8_t> bytes, NodeTexts* node_texts = nullptr)
      : in_(bytes), node_texts_(node_texts) {}

  bool read_u32(std::uint32_t& out);
  bool read_u64(std::uint64_t& out);
  bool read_text(std::string& out);
  // The same, as a view of the input.
  bool read_text(std::string_view& out);
  // A list, map or set count whose elements take at least min_element_bytes each.
  bool read_count(std::uint64_t& count, std::uint64_t min_element_bytes);

  bool read(Confidence& out);
  bool read(Cell& out);
  bool read(Node& out);
  bool read(Edge& out);
  bool read(ImportStmt& out);
  bool read(CallQualifier& out);
  bool read(CallSite& out);
  bool read(UnresolvedRef& out);
  bool read(CodeNav& out);
  bool read(FileParse& out);

  bool at_end() const { return in_.at_end(); }
  std::size_t position() const { return in_.position(); }
  const std::string& error() const { return error_; }

 private:
  bool fail(std::string what);
  bool truncated() { return fail("input ends inside a value"); }
  bool read_tag(std::uint32_t& tag, std::uint32_t max_tag);
  bool read_optional_text(std::optional<std::string>& out);
  bool read_id(NodeId& out);
  template <class T>
  bool read_list(std::vector<T>& out, std::uint64_t min_element_bytes);

  quarn_core::ByteReader in_;
  quarn_core::CellTextSharer texts_;  // the cells of one file's nodes share its IMPORTS text
  NodeTexts* node_texts_;
  std::vector<std::string_view> node_cell_texts_;  // the texts of the node being read, for node_texts_
  std::string error_;
};

// One FileParse filling the whole input; bytes after it are an error.
quarn_core::Result<FileParse, std::string> cache_decode(std::span<const std::uint8_t> bytes);

}  // namespace quarn_code_domain
