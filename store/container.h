#pragma once
// The value one shard file holds, and its encoding: everything a graph keeps, with the hash maps
// turned into lists sorted by key so that equal graphs give byte-identical shards.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/file_io.h"
#include "core/result.h"
#include "graph/graph.h"
#include "store/store_error.h"
#include "store/stored_form.h"

namespace quarn_store {

using quarn_code_domain::CallSite;
using quarn_code_domain::UnresolvedRef;
using quarn_core::Cell;
using quarn_core::Edge;
using quarn_core::Node;
using quarn_core::NodeId;
using quarn_core::NodeKindId;
using quarn_core::RepoId;

inline constexpr std::uint32_t SHARD_MAGIC = 0x50414D47;  // "GMAP" written little-endian
// The format of every shard whose pointers reach in 32 bits, whose root takes the last 152 bytes.
inline constexpr std::uint32_t FORMAT_VERSION = 1;
inline constexpr std::size_t kRootSize = 152;
// The format of a shard too large for that (about 2 GiB): its far lists are wide (stored_form.h),
// its root 224 bytes.
inline constexpr std::uint32_t WIDE_FORMAT_VERSION = 2;
inline constexpr std::size_t kWideRootSize = 224;

struct RegistryEntry {
  std::uint32_t id = 0;
  std::string name;
  friend bool operator==(const RegistryEntry&, const RegistryEntry&) = default;
};

struct Header {
  std::uint32_t magic = SHARD_MAGIC;
  std::uint32_t format_version = FORMAT_VERSION;  // as read; a writer writes that of the form it lays out
  std::string domain = "code";
  std::array<std::vector<RegistryEntry>, 3> registries;  // always written empty, ignored when read
  friend bool operator==(const Header&, const Header&) = default;
};

struct CodeNavStore {
  std::vector<std::pair<NodeId, std::string>> names;
  std::vector<std::pair<NodeId, std::string>> qnames;
  std::vector<std::pair<NodeId, NodeKindId>> kinds;
  std::vector<std::pair<NodeId, NodeId>> parents;
  std::vector<std::pair<NodeId, std::vector<NodeId>>> children;  // inner lists in recording order

  static CodeNavStore from_owned(const quarn_code_domain::CodeNav& nav);
  // Later duplicates of a key win. Takes the lists, which are freed before it returns.
  quarn_code_domain::CodeNav to_owned() &&;
  friend bool operator==(const CodeNavStore&, const CodeNavStore&) = default;
};

struct SymbolTableStore {
  using Names = std::vector<std::pair<std::string, NodeId>>;  // sorted by the text's bytes
  Names modules;
  std::vector<std::pair<NodeId, Names>> module_members;
  std::vector<std::pair<NodeId, Names>> class_methods;
  std::vector<std::pair<NodeId, Names>> import_bindings;

  static SymbolTableStore from_owned(const quarn_graph::SymbolTable& symbols);
  // Later duplicates of a key win. Takes the lists, each freed once its map is made.
  quarn_graph::SymbolTable to_owned_table() &&;
  friend bool operator==(const SymbolTableStore&, const SymbolTableStore&) = default;
};

struct Container {
  Header header;
  RepoId repo_id;
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  CodeNavStore code_nav;
  SymbolTableStore symbol_table;
  quarn_graph::CallSites calls;
  std::vector<UnresolvedRef> unresolved;

  // The graph's properties set is not stored.
  static Container from_quarn(const quarn_graph::Quarn& graph);
  static Container for_cross_edges(std::span<const Edge> edges);
  // A graph whose properties set is empty.
  quarn_graph::Quarn to_quarn() &&;
  friend bool operator==(const Container&, const Container&) = default;
};

// The shard file's bytes: in the narrow form (format version 1) when every pointer of it reaches
// within `narrow_reach` (what a signed 32-bit pointer reaches, unless a test takes less), else in the
// wide form (format version 2). Archive when a text is not UTF-8 or is 2^30 bytes or longer, or when
// even the wide form cannot hold the shard.
quarn_core::Result<std::vector<std::uint8_t>, StoreError> encode_container(const Container& container,
                                                                           std::uint64_t narrow_reach = kPointerReach);
// The bytes of Container::from_quarn(graph), encoded from the graph's own lists without copying them.
quarn_core::Result<std::vector<std::uint8_t>, StoreError> encode_quarn(const quarn_graph::Quarn& graph,
                                                                       std::uint64_t narrow_reach = kPointerReach);
// The same bytes handed to `sink` in order as they are encoded, so that the shard is never whole in
// memory. A shard found too large for the narrow form only once begun restarts the sink and is
// encoded again in the wide form. Archive as above, or when the sink refuses its bytes (the sink
// knows why).
quarn_core::Result<quarn_core::Unit, StoreError> encode_container(const Container& container, ShardSink& sink,
                                                                  std::uint64_t narrow_reach = kPointerReach);
quarn_core::Result<quarn_core::Unit, StoreError> encode_quarn(const quarn_graph::Quarn& graph, ShardSink& sink,
                                                              std::uint64_t narrow_reach = kPointerReach);

// Validates every byte the shard refers to before it is interpreted (Archive on any fault), then
// checks the magic (BadMagic) and the format version (UnsupportedFormatVersion), all as a shard of
// format version 1. When that fails and the shard ends with a root of format version 2 instead (the
// magic, then the version), the shard is read in that form, whose validation then decides. The
// nodes' cell texts are copies.
quarn_core::Result<Container, StoreError> decode_container(std::span<const std::uint8_t> bytes);
// The same checks in the one form.
quarn_core::Result<Container, StoreError> decode_container(std::span<const std::uint8_t> bytes, ShardForm form);
// The same for the shard `filler` reads from its file as it is decoded, into memory that the nodes'
// cell texts then share: as it is decoded, the cell texts move to the front of that memory (a
// definition's code becomes a slice of its file's code there) and the memory of the rest is reused
// for the bytes read next or goes back to the system (see CellTextCompactor). A shard that decodes has
// the rest of its file read for the digest before the memory past its texts goes back; decoded or
// not, the filler's finish() then gives the digest of the whole file. A shard that fails to decode is
// left in pieces.
quarn_core::Result<Container, StoreError> decode_container(ShardFiller& filler);

}  // namespace quarn_store
