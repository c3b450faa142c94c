/*
 * Turns one FileParse into the cache's byte form and back. cache_encode runs down through the
 * cache_write overloads, records calling those of their parts, and cache_decode runs a CacheReader
 * whose read overloads take the same fields in the same order. The format holds no field names or
 * version mark, so a change to a writer needs the matching change in its reader and in the minimum
 * sizes below. Reads return false on failure and callers pass that straight up, while the reader
 * keeps its position and the first error text. Variant indexes are written as numbers, which makes
 * the order of a variant's alternatives part of the format.
 */
#include "code-domain/cache_codec.h"

#include <algorithm>
#include <utility>

#include "core/text.h"

namespace quarn_code_domain {

using quarn_core::ByteWriter;

namespace {

// The fewest bytes one encoded element can take; a count is refused when even elements this small
// could not fit in the bytes left.
constexpr std::uint64_t kMinText = 8;
// The variant index and one name. The shapes that also hold a receiver take more, and a minimum
// must fit the smallest shape or valid input would be refused.
constexpr std::uint64_t kMinQualifier = 4 + kMinText;
constexpr std::uint64_t kMinCell = 4 + 4 + kMinText;
// Id, repo, confidence and the count of an empty cell list: 28 bytes.
constexpr std::uint64_t kMinNode = 8 + 8 + 4 + 8;
constexpr std::uint64_t kMinEdge = 24;
// The module form without an alias: from_module, variant index, path and the alias's presence
// byte, 21 bytes. The symbol form needs at least 33, so it does not set the minimum.
constexpr std::uint64_t kMinImport = kMinText + 4 + kMinText + 1;
constexpr std::uint64_t kMinCallSite = 8 + kMinQualifier;
constexpr std::uint64_t kMinUnresolved = 8 + 8 + kMinQualifier + 4;
// The kMinId sizes are for the nav's entries, each a node id followed by a text, a kind, another
// id or a list's count.
constexpr std::uint64_t kMinIdText = 8 + kMinText;
constexpr std::uint64_t kMinIdKind = 8 + 4;
constexpr std::uint64_t kMinIdId = 8 + 8;
constexpr std::uint64_t kMinIdList = 8 + 8;
constexpr std::uint64_t kId = 8;

// Map entries in ascending key order, so the bytes never depend on hash-map iteration order.
template <class Map>
std::vector<const typename Map::value_type*> sorted_by_id(const Map& map) {
  // Holds pointers into the map, so no entry is copied; the result is good only while the map
  // lives and stays unchanged.
  std::vector<const typename Map::value_type*> entries;
  entries.reserve(map.size());
  for (const auto& entry : map) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto* a, const auto* b) { return a->first.value < b->first.value; });
  return entries;
}

// The count goes first because read_list checks it against the input and reserves room before it
// reads an element.
template <class T>
void write_list(ByteWriter& out, const std::vector<T>& items) {
  out.u64(items.size());
  for (const T& item : items) cache_write(out, item);
}

// An absent text takes one byte and an empty one nine (the presence byte and a zero length), so
// the two stay distinct when read back.
void write_optional_text(ByteWriter& out, const std::optional<std::string>& text) {
  out.u8(text ? 1 : 0);
  if (text) cache_write_text(out, *text);
}

void write_ids(ByteWriter& out, const std::vector<NodeId>& ids) {
  out.u64(ids.size());
  for (NodeId id : ids) out.u64(id.value);
}

}  // namespace

// The length counts bytes, not characters: a two-byte UTF-8 letter takes 8 + 2 = 10 bytes. The
// text is not checked here, but read_text accepts only valid UTF-8.
void cache_write_text(ByteWriter& out, std::string_view text) {
  out.u64(text.size());
  out.bytes(text);
}

void cache_write(ByteWriter& out, Confidence confidence) { out.u32(static_cast<std::uint32_t>(confidence)); }

// Index 0 is text, 1 JSON and 2 bytes, as the reader expects. A cell of three bytes takes 4 + 4 +
// 8 + 3 = 19. Raw bytes go out by their own branch because they need not be UTF-8.
void cache_write(ByteWriter& out, const Cell& cell) {
  out.u32(cell.kind);
  out.u32(static_cast<std::uint32_t>(cell.payload.index()));
  if (const auto* bytes = std::get_if<quarn_core::BytesPayload>(&cell.payload)) {
    out.u64(bytes->bytes.size());
    out.bytes(bytes->bytes);
  } else {
    cache_write_text(out, *cell.payload_text());
  }
}

void cache_write(ByteWriter& out, const Node& node) {
  out.u64(node.id.value);
  out.u64(node.repo.value);
  cache_write(out, node.confidence);
  write_list(out, node.cells);
}

void cache_write(ByteWriter& out, const Edge& edge) {
  out.u64(edge.from.value);
  out.u64(edge.to.value);
  out.u32(edge.category);
  cache_write(out, edge.confidence);
}

void cache_write(ByteWriter& out, const ImportStmt& import) {
  cache_write_text(out, import.from_module);
  out.u32(static_cast<std::uint32_t>(import.target.index()));
  if (const auto* module = std::get_if<ModuleImport>(&import.target)) {
    cache_write_text(out, module->path);
    write_optional_text(out, module->alias);
  } else {
    const auto& symbol = std::get<SymbolImport>(import.target);
    cache_write_text(out, symbol.module);
    cache_write_text(out, symbol.name);
    write_optional_text(out, symbol.alias);
    out.u32(symbol.level);
  }
}

// No presence byte marks the receiver: the reader infers it from the index, so qualifier_receiver
// must give one for exactly the indexes 3 and 4.
void cache_write(ByteWriter& out, const CallQualifier& qualifier) {
  out.u32(static_cast<std::uint32_t>(qualifier.index()));
  if (const auto receiver = qualifier_receiver(qualifier)) cache_write_text(out, *receiver);
  cache_write_text(out, qualifier_name(qualifier));
}

void cache_write(ByteWriter& out, const CallSite& call) {
  out.u64(call.caller.value);
  cache_write(out, call.qualifier);
}

void cache_write(ByteWriter& out, const UnresolvedRef& ref) {
  out.u64(ref.from.value);
  out.u64(ref.from_module.value);
  cache_write(out, ref.qualifier);
  out.u32(ref.category);
}

// Writes one part of the nav: the number of entries that have it, then id and part of each, by id.
template <class Part, class Write>
void write_nav_part(ByteWriter& out, const std::vector<const CodeNav::value_type*>& by_id, Part part,
                    Write write) {
  // The count stands before the entries, so they are walked twice. Both walks must apply the same
  // test, or the reader would take the wrong number of entries and misread what follows.
  std::uint64_t count = 0;
  for (const auto* entry : by_id) count += (entry->second.*part)() ? 1 : 0;
  out.u64(count);
  for (const auto* entry : by_id) {
    const auto value = (entry->second.*part)();
    if (!value) continue;
    out.u64(entry->first.value);
    write(*value);
  }
}

// Stored part by part rather than entry by entry, so an absent part costs nothing and needs no
// mark. An entry that has none of the five parts leaves no trace in the bytes.
void cache_write(ByteWriter& out, const CodeNav& nav) {
  const auto by_id = sorted_by_id(nav);
  const auto text = [&out](const std::string& text) { cache_write_text(out, text); };
  write_nav_part(out, by_id, &NavEntry::name, text);
  write_nav_part(out, by_id, &NavEntry::qname, text);
  write_nav_part(out, by_id, &NavEntry::kind, [&out](NodeKindId kind) { out.u32(kind); });
  write_nav_part(out, by_id, &NavEntry::parent, [&out](NodeId parent) { out.u64(parent.value); });
  write_nav_part(out, by_id, &NavEntry::children, [&out](const std::vector<NodeId>& ids) { write_ids(out, ids); });
}

void cache_write(ByteWriter& out, const FileParse& parse) {
  write_list(out, parse.nodes);
  write_list(out, parse.edges);
  write_list(out, parse.imports);
  write_list(out, parse.calls);
  write_list(out, parse.unresolved);
  cache_write(out, parse.nav);
  // Copied out and sorted so that the set's own iteration order does not reach the bytes.
  std::vector<NodeId> properties(parse.properties.begin(), parse.properties.end());
  std::sort(properties.begin(), properties.end());
  write_ids(out, properties);
}

std::vector<std::uint8_t> cache_encode(const FileParse& parse) {
  ByteWriter out;
  cache_write(out, parse);
  return out.take();
}

// ---- reading --------------------------------------------------------------------------------------

bool CacheReader::fail(std::string what) {
  // Keeps the first failure, the one nearest the cause. Returning false lets a caller report and
  // give up in one return statement.
  if (error_.empty()) error_ = "malformed cache encoding at byte " + std::to_string(in_.position()) + ": " + what;
  return false;
}

// truncated() runs only when the read fails, and its result is false, so the whole expression is
// true just when the value was read.
bool CacheReader::read_u32(std::uint32_t& out) { return in_.read_u32(out) || truncated(); }
bool CacheReader::read_u64(std::uint64_t& out) { return in_.read_u64(out) || truncated(); }
bool CacheReader::read_id(NodeId& out) { return read_u64(out.value); }

// With 24-byte edges, a count of 3 needs 72 bytes and is refused when 71 are left. The
// multiplication is checked because 2^61 ids of 8 bytes would wrap to 0 and seem to fit. A zero
// count passes even at the end of the input.
bool CacheReader::read_count(std::uint64_t& count, std::uint64_t min_element_bytes) {
  if (!read_u64(count)) return false;
  std::uint64_t needed = 0;
  if (!quarn_core::checked_mul(count, min_element_bytes, needed) || needed > in_.remaining()) {
    return fail("count " + std::to_string(count) + " exceeds the bytes left");
  }
  return true;
}

bool CacheReader::read_text(std::string& out) {
  std::string_view text;
  if (!read_text(text)) return false;
  out.assign(text);
  return true;
}

// The view points into the input bytes and must not outlive them. The length is read as a count of
// one-byte elements, so one beyond the input is refused before the text is taken.
bool CacheReader::read_text(std::string_view& out) {
  std::uint64_t length = 0;
  if (!read_count(length, 1)) return false;
  const auto bytes = in_.read_string(length);
  if (!bytes) return truncated();
  if (!quarn_core::is_valid_utf8(*bytes)) return fail("text is not valid UTF-8");
  out = *bytes;
  return true;
}

// max_tag is the last valid index, not the number of alternatives.
bool CacheReader::read_tag(std::uint32_t& tag, std::uint32_t max_tag) {
  if (!read_u32(tag)) return false;
  return tag <= max_tag || fail("variant index " + std::to_string(tag) + " out of range");
}

bool CacheReader::read_optional_text(std::optional<std::string>& out) {
  std::uint8_t present = 0;
  if (!in_.read_u8(present)) return truncated();
  if (present > 1) return fail("optional tag " + std::to_string(present) + " is neither 0 nor 1");
  if (present == 0) {
    out.reset();
    return true;
  }
  // The optional is filled before the read, so after a failure it may hold an empty or unfinished
  // text.
  return read_text(out.emplace());
}

// Clearing first lets a target that already holds elements be reused. Each new element is read in
// place by the read overload for its type, and a failure leaves the elements read so far in the
// list.
template <class T>
bool CacheReader::read_list(std::vector<T>& out, std::uint64_t min_element_bytes) {
  std::uint64_t count = 0;
  if (!read_count(count, min_element_bytes)) return false;
  out.clear();
  out.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!read(out.emplace_back())) return false;
  }
  return true;
}

bool CacheReader::read(Confidence& out) {
  std::uint32_t tag = 0;
  // Checked before the cast, so no number above 2 becomes a Confidence.
  if (!read_tag(tag, 2)) return false;
  out = static_cast<Confidence>(tag);
  return true;
}

bool CacheReader::read(Cell& out) {
  std::uint32_t tag = 0;
  if (!read_u32(out.kind) || !read_tag(tag, 2)) return false;
  if (tag == 2) {
    std::uint64_t size = 0;
    if (!read_count(size, 1)) return false;
    const auto bytes = in_.read_bytes(size);
    if (!bytes) return truncated();
    out.payload = quarn_core::BytesPayload{{bytes->begin(), bytes->end()}};
    // An empty view keeps the place of a bytes cell: text, bytes and JSON cells give three views,
    // and index 2 still belongs to the JSON cell.
    if (node_texts_ != nullptr) node_cell_texts_.emplace_back();
    return true;
  }
  std::string_view text;
  if (!read_text(text)) return false;
  // Given a NodeTexts, the node's texts are given their CellText once all its cells are read.
  quarn_core::CellText held;
  // With a NodeTexts the view is only noted and the payload gets an empty CellText for now;
  // otherwise the text is shared at once under the cell's kind.
  if (node_texts_ != nullptr) {
    node_cell_texts_.push_back(text);
  } else {
    held = texts_.share(out.kind, text);
  }
  if (tag == 0) {
    out.payload = quarn_core::TextPayload{std::move(held)};
  } else {
    out.payload = quarn_core::JsonPayload{std::move(held)};
  }
  return true;
}

bool CacheReader::read(Node& out) {
  // The vector is reused from node to node, so the last node's views must go before this node's
  // cells add theirs.
  node_cell_texts_.clear();
  if (!read_id(out.id) || !read_u64(out.repo.value) || !read(out.confidence) || !read_list(out.cells, kMinCell)) {
    return false;
  }
  if (node_texts_ != nullptr) node_texts_->give(out, node_cell_texts_);
  return true;
}

bool CacheReader::read(Edge& out) {
  return read_id(out.from) && read_id(out.to) && read_u32(out.category) && read(out.confidence);
}

bool CacheReader::read(ImportStmt& out) {
  std::uint32_t tag = 0;
  if (!read_text(out.from_module) || !read_tag(tag, 1)) return false;
  if (tag == 0) {
    auto& module = out.target.emplace<ModuleImport>();
    return read_text(module.path) && read_optional_text(module.alias);
  }
  auto& symbol = out.target.emplace<SymbolImport>();
  return read_text(symbol.module) && read_text(symbol.name) && read_optional_text(symbol.alias) &&
         read_u32(symbol.level);
}

bool CacheReader::read(CallQualifier& out) {
  std::uint32_t tag = 0;
  if (!read_tag(tag, 4)) return false;
  std::string_view receiver;
  std::string_view name;
  // The two-name shapes (tags 3 and 4) store their receiver first.
  if ((tag >= 3 && !read_text(receiver)) || !read_text(name)) return false;
  // For the one-name shapes the receiver is still the empty view here, and the tag tells
  // make_qualifier which shape to build.
  out = make_qualifier(tag, receiver, name);
  return true;
}

bool CacheReader::read(CallSite& out) { return read_id(out.caller) && read(out.qualifier); }

bool CacheReader::read(UnresolvedRef& out) {
  return read_id(out.from) && read_id(out.from_module) && read(out.qualifier) && read_u32(out.category);
}

// Reads the five parts in the order they were written. An id may turn up in several of them, and
// out.entry(id) brings its parts together in one entry.
bool CacheReader::read(CodeNav& out) {
  out = CodeNav{};
  std::uint64_t count = 0;
  // Names and qualified names have the same layout, so one loop reads both, and the order of the
  // setters is the order in the input.
  for (auto set_text : {&NavEntry::set_name, &NavEntry::set_qname}) {
    if (!read_count(count, kMinIdText)) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
      NodeId id;
      std::string text;
      if (!read_id(id) || !read_text(text)) return false;
      (out.entry(id).*set_text)(std::move(text));
    }
  }
  if (!read_count(count, kMinIdKind)) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    NodeId id;
    NodeKindId kind = 0;
    if (!read_id(id) || !read_u32(kind)) return false;
    out.entry(id).set_kind(kind);
  }
  if (!read_count(count, kMinIdId)) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    // The child comes first because it is the key of the entry that holds the parent.
    NodeId child, parent;
    if (!read_id(child) || !read_id(parent)) return false;
    out.entry(child).set_parent(parent);
  }
  if (!read_count(count, kMinIdList)) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    NodeId parent;
    std::uint64_t child_count = 0;
    if (!read_id(parent) || !read_count(child_count, kId)) return false;
    // The count was checked at 8 bytes an id, so this allocation is bounded by the bytes left.
    std::vector<NodeId> children(static_cast<std::size_t>(child_count));
    for (NodeId& child : children) {
      if (!read_id(child)) return false;
    }
    out.entry(parent).children_list() = std::move(children);
  }
  return true;
}

bool CacheReader::read(FileParse& out) {
  if (!read_list(out.nodes, kMinNode) || !read_list(out.edges, kMinEdge) || !read_list(out.imports, kMinImport) ||
      !read_list(out.calls, kMinCallSite) || !read_list(out.unresolved, kMinUnresolved) || !read(out.nav)) {
    return false;
  }
  std::uint64_t count = 0;
  if (!read_count(count, kId)) return false;
  out.properties.clear();
  // The ids are written in ascending order, but the reader does not depend on it, since inserting
  // into the set gives the same result in any order.
  for (std::uint64_t i = 0; i < count; ++i) {
    NodeId id;
    if (!read_id(id)) return false;
    out.properties.insert(id);
  }
  return true;
}

// The reader gets no NodeTexts, so cell texts are copied and the result does not depend on `bytes`
// afterwards.
quarn_core::Result<FileParse, std::string> cache_decode(std::span<const std::uint8_t> bytes) {
  CacheReader reader(bytes);
  FileParse parse;
  if (!reader.read(parse)) return quarn_core::Err(reader.error());
  // A complete value with bytes after it is refused: if 100 bytes came in and the value ended at
  // 96, the error reports 4.
  if (!reader.at_end()) return quarn_core::Err("malformed cache encoding: " +
                                               std::to_string(bytes.size() - reader.position()) +
                                               " bytes after the value");
  return parse;
}

}  // namespace quarn_code_domain
