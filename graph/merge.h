#pragma once
// The first steps of every language builder: merging the per-file results of a language group into
// one graph, deriving its symbol table, and the lookups that import, call and reference resolution use.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/file_parse.h"
#include "graph/graph.h"

namespace quarn_graph {

using quarn_code_domain::EdgeCategoryId;
using quarn_code_domain::FileParse;
using quarn_code_domain::ImportStmt;
using quarn_core::NodeKindId;

// A merged group: the graph plus the records that resolution still has to work through, each list in
// file order and, within a file, in the file's own order. Import statements and call sites stay in
// their files' lists, so that merging never holds them twice.
struct MergedParses {
  Quarn graph;                                   // repo, nodes, edges, nav and properties filled; the rest empty
  std::vector<std::vector<ImportStmt>> imports;  // per file that has any
  CallSites calls;
  std::vector<UnresolvedRef> refs;
};

// One node per id, placed where it first appears and keeping that entry's repo and confidence; the
// cells of every later entry of the id are appended to it. Edges are kept as they come, without
// deduplication. Navigation entries of a later file replace those of an earlier one, children lists
// are concatenated.
MergedParses merge_parses(RepoId repo, std::vector<FileParse> parses);

// Fills modules, module_members and class_methods from the graph's navigation maps.
void build_symbol_table(Quarn& graph);

// Appends a Strong edge.
void push_edge(Quarn& graph, NodeId from, NodeId to, EdgeCategoryId category);

// The kind recorded for `id`, if any.
std::optional<NodeKindId> kind_of(const CodeNav& nav, NodeId id);

// The enclosing module, package and class of nodes, walking up the parent chain. A chain that comes
// back to a node it passed (a cycle) gives nothing. The index remembers the answer for every node it
// walks past, so many questions about one graph cost no more than one walk over each chain; it
// borrows `nav`, which must not change while the index is used.
class EnclosingIndex {
 public:
  explicit EnclosingIndex(const CodeNav& nav) : nav_(nav) {}

  // `id` itself when it is a MODULE, else its nearest MODULE ancestor.
  std::optional<NodeId> module(NodeId id);
  // The nearest PACKAGE ancestor; `id` itself never counts.
  std::optional<NodeId> package(NodeId id);
  // The nearest CLASS or STRUCT ancestor; `id` itself never counts.
  std::optional<NodeId> class_or_struct(NodeId id);

 private:
  enum class Target : std::size_t { Module, Package, ClassOrStruct };

  static bool accepts(Target target, const NavEntry& entry);
  // `start` or its nearest ancestor that `target` accepts.
  std::optional<NodeId> nearest(Target target, NodeId start);

  // Per target, by nav position: the answer for each entry walked past (kUnknown for none yet).
  static constexpr std::uint32_t kUnknown = 0;
  static constexpr std::uint32_t kNone = 1;  // also marks an entry on the walk at hand
  std::vector<std::uint32_t>& answers(Target target);

  const CodeNav& nav_;
  std::vector<std::uint32_t> known_[3];  // kNone, or an answer's position plus 2
};

// One-off questions; use an EnclosingIndex for many.
std::optional<NodeId> enclosing_module(const CodeNav& nav, NodeId id);
std::optional<NodeId> enclosing_package(const CodeNav& nav, NodeId id);
std::optional<NodeId> enclosing_class_or_struct(const CodeNav& nav, NodeId id);

// Names that identify a single node across the whole graph. Built once per graph after
// build_symbol_table; it borrows the names of `symbols`, so its modules, module_members and
// class_methods must stay unchanged while the index is used (import_bindings may change).
class GlobalNames {
 public:
  explicit GlobalNames(const SymbolTable& symbols);

  // The module whose qname ends in the segment `name`, when exactly one module does.
  std::optional<NodeId> unique_global_module(std::string_view name) const;
  // The member registered under `name` by any module or package, when all of them name the same node.
  std::optional<NodeId> unique_global_function(std::string_view name) const;
  // The method registered under `name`, when exactly one class or struct has one by that name.
  std::optional<NodeId> unique_class_method(std::string_view name) const;

 private:
  // A name and the node it identifies, ordered by the name's hash and then the name.
  struct Named {
    std::size_t hash;
    std::string_view name;
    NodeId id;
  };
  // Only the names that identify one node, in order, as a list: a hash map takes three times the room,
  // and it is held at a large build's peak.
  using Index = std::vector<Named>;
  // When a name found more than once still identifies one node.
  enum class Repeats { SameNode, Never };

  static void add(Index& occurrences, std::string_view name, NodeId id);
  // Every name the maps hold, with the node it names.
  static Index occurrences_in(const quarn_code_domain::NodeMap<NameMap>& maps);
  // The names among `occurrences` that identify one node.
  static Index unique_of(Index occurrences, Repeats repeats);
  static std::optional<NodeId> lookup(const Index& index, std::string_view name);

  Index modules_by_last_segment_;
  Index members_by_name_;
  Index methods_by_name_;
};

}  // namespace quarn_graph
