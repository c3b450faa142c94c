#pragma once
// A built graph: one Quarn per language group of a repository, collected in a MergedGraph.

#include <string>
#include <unordered_map>
#include <vector>

#include "code-domain/file_parse.h"

namespace quarn_graph {

using quarn_code_domain::CallSite;
using quarn_code_domain::CodeNav;
using quarn_code_domain::NodeMap;
using quarn_code_domain::NodeSet;
using quarn_code_domain::UnresolvedRef;
using quarn_core::Confidence;
using quarn_core::Edge;
using quarn_core::Node;
using quarn_core::NodeId;
using quarn_core::RepoId;

using NameMap = std::unordered_map<std::string, NodeId>;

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
  std::vector<CallSite> calls;            // call sites left unresolved
  std::vector<UnresolvedRef> unresolved;  // references left unresolved
  NodeSet properties;                     // empty on a reloaded graph

  friend bool operator==(const Quarn&, const Quarn&) = default;
};

struct MergedGraph {
  std::vector<Quarn> graphs;
  std::vector<Edge> cross_edges;  // cross-graph resolvers, then the post passes
};

struct GraphError {
  std::string qname;  // ModuleQnameCollision, the only case
  std::string text() const { return "module qname collision: " + qname; }
};

}  // namespace quarn_graph
