#pragma once
// A built graph: one Quarn per language group of a repository, collected in a MergedGraph.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "activation/activation.h"
#include "code-domain/file_parse.h"
#include "core/hash.h"
#include "graph/call_sites.h"

namespace quarn_graph {

using quarn_code_domain::CodeNav;
using quarn_code_domain::NavEntry;
using quarn_code_domain::NodeMap;
using quarn_code_domain::NodeSet;
using quarn_code_domain::UnresolvedRef;
using quarn_core::Confidence;
using quarn_core::Edge;
using quarn_core::Node;
using quarn_core::NodeId;
using quarn_core::RepoId;
using quarn_activation::ActivationParams;
using quarn_activation::ActivationResult;
using quarn_activation::Direction;

using NameMap = std::unordered_map<std::string, NodeId, quarn_core::StringHash, std::equal_to<>>;

struct SymbolTable {
  NameMap modules;                        // module qname -> MODULE node
  NodeMap<NameMap> module_members;        // MODULE/PACKAGE -> simple name -> child
  NodeMap<NameMap> class_methods;         // CLASS/STRUCT -> simple name -> METHOD child
  NodeMap<NameMap> import_bindings;       // importing MODULE -> bound name -> module or member

  friend bool operator==(const SymbolTable&, const SymbolTable&) = default;
};

struct Quarn {
  RepoId repo;
  std::vector<Node> nodes;  // one entry per id, in order of first appearance
  std::vector<Edge> edges;  // file edges in file order, then the builder's edges
  CodeNav nav;
  SymbolTable symbols;
  CallSites calls;                        // call sites left unresolved
  std::vector<UnresolvedRef> unresolved;  // references left unresolved
  NodeSet properties;                     // empty on a reloaded graph

  friend bool operator==(const Quarn&, const Quarn&) = default;
};

// One node reached by a blast radius.
struct BlastHit {
  NodeId id;
  std::size_t depth = 0;       // hops from the seed, from 1
  double score = 0.0;          // activation score from the seed; 0.0 when it gave none
  std::uint32_t category = 0;  // category of the edge over which the walk first reached the node

  friend bool operator==(const BlastHit&, const BlastHit&) = default;
};

class PositionIndex;

// The indexes the queries share: the adjacency over every node and edge of a merged graph, the
// names, and the positions of the nodes. Each is built on first use and rebuilt when a list it was
// built from has been replaced or resized; the lists are only ever appended to after a build, and a
// node's cells are not changed once it is in the graph. A cache is no part of a graph's value.
// Building it writes to a const graph, so one graph must not be queried from two threads at once.
class QueryIndex {
 public:
  friend bool operator==(const QueryIndex&, const QueryIndex&) { return true; }

 private:
  friend struct MergedGraph;
  // Identities by exact qualified name and by simple name, every graph's entries together: each list
  // holds a (text, identity) pair per entry, sorted, so that the identities of one text lie together in
  // ascending order. Sorted lists build several times faster than maps of lists on a graph of
  // hundreds of thousands of names, and take a third of their memory.
  struct Names {
    using Pairs = std::vector<std::pair<std::string_view, NodeId>>;
    Pairs by_qname;
    Pairs by_name;
  };
  using Storage = std::vector<std::pair<const void*, std::size_t>>;

  std::shared_ptr<const quarn_activation::Adjacency> adjacency_;
  Storage adjacency_built_from_;
  std::shared_ptr<const Names> names_;
  Storage names_built_from_;
  std::shared_ptr<const PositionIndex> positions_;
  Storage positions_built_from_;
};

class EdgeRange;

struct MergedGraph {
  std::vector<Quarn> graphs;
  std::vector<Edge> cross_edges;  // cross-graph resolvers, then the post passes
  mutable QueryIndex query_index;

  // Every edge: each graph's edges in graph order, then cross_edges.
  EdgeRange all_edges() const;

  // Identities whose qualified name equals / contains the text, ascending; an identity recorded by
  // two graphs is listed twice.
  std::vector<NodeId> qnames_exact(std::string_view qname) const;
  std::vector<NodeId> qnames_containing(std::string_view pattern) const;
  // The primary node of that qualified name / simple name.
  std::optional<NodeId> node_id_by_qname(std::string_view qname) const;
  std::optional<NodeId> resolve_name(std::string_view name) const;
  // The candidate with the most edges (a self-loop counts once), the lowest identity among equals.
  std::optional<NodeId> pick_primary(const std::vector<NodeId>& candidates) const;
  // The node whose POSITION span most tightly encloses the 1-based line, in the files of the same
  // base name that share the most trailing path components with `file`; the earliest among equal spans.
  std::optional<NodeId> resolve_frame(std::string_view file, std::uint32_t line) const;

  // A self-contained copy holding only the given nodes, the edges between them and their nav entries.
  MergedGraph subset(const std::vector<NodeId>& ids) const;

  // Spreading activation over every node of every graph and all_edges().
  ActivationResult activate(const std::vector<NodeId>& seeds, const ActivationParams& params) const;

  // The nodes a change to `seed` reaches over the given categories (absent: blast_carry_edges()),
  // breadth first up to max_depth, ranked by activation score from the seed. The seed is never listed.
  std::vector<BlastHit> blast_radius(NodeId seed, Direction direction, std::size_t max_depth,
                                     const std::optional<std::vector<std::uint32_t>>& categories = std::nullopt) const;

  // The nodes a stack trace, test ids or a diff point at, each once, in the order the text names them.
  // `kind` is "auto", "stacktrace", "test" or "diff"; any other kind gives nothing.
  std::vector<NodeId> resolve_signal(std::string_view text, std::string_view kind) const;

  // The adjacency of all nodes and all_edges() that the walks share (see QueryIndex); valid until the
  // graph changes.
  const quarn_activation::Adjacency& adjacency() const;

  // The nodes' positions that source locations are looked up in (see QueryIndex); valid until the
  // graph changes.
  const PositionIndex& position_index() const;

 private:
  const QueryIndex::Names& name_index() const;
};

// A forward range over references to every edge of a merged graph, valid while the graph is unchanged.
class EdgeRange {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Edge;
    using difference_type = std::ptrdiff_t;
    using pointer = const Edge*;
    using reference = const Edge&;

    Iterator() = default;
    reference operator*() const { return list()[position_]; }
    pointer operator->() const { return &list()[position_]; }
    Iterator& operator++() {
      ++position_;
      skip_exhausted();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.list_ == b.list_ && a.position_ == b.position_;
    }

   private:
    friend class EdgeRange;
    Iterator(const MergedGraph* graph, std::size_t list) : graph_(graph), list_(list) { skip_exhausted(); }
    // Lists 0 .. graphs.size() - 1 are the graphs' edges; list graphs.size() is cross_edges.
    const std::vector<Edge>& list() const {
      return list_ < graph_->graphs.size() ? graph_->graphs[list_].edges : graph_->cross_edges;
    }
    void skip_exhausted() {
      while (list_ <= graph_->graphs.size() && position_ >= list().size()) {
        ++list_;
        position_ = 0;
      }
    }

    const MergedGraph* graph_ = nullptr;
    std::size_t list_ = 0;
    std::size_t position_ = 0;
  };

  explicit EdgeRange(const MergedGraph& graph) : graph_(&graph) {}
  Iterator begin() const { return Iterator(graph_, 0); }
  Iterator end() const { return Iterator(graph_, graph_->graphs.size() + 1); }

 private:
  const MergedGraph* graph_;
};

inline EdgeRange MergedGraph::all_edges() const { return EdgeRange(*this); }

// The edge categories that carry the effect of a change, in their fixed order.
std::vector<std::uint32_t> blast_carry_edges();

// The activation parameters of code queries, and those of a named profile ("repair", "review",
// "onboard"); any other name gives the defaults.
ActivationParams code_activation_defaults();
ActivationParams code_activation_profile(std::string_view name);

struct GraphError {
  std::string qname;  // ModuleQnameCollision, the only case
  std::string text() const { return "module qname collision: " + qname; }
};

}  // namespace quarn_graph
