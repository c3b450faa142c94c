#pragma once
// What a framework extractor returns, and the one builder every extractor makes it with: nodes named
// by kind and qname in the file's repository, each recorded in the navigation maps (under the file's
// MODULE node unless said otherwise), edges from the file, and the set of identities made so far
// for the rules that keep only the first occurrence of a name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/file_parse.h"

namespace quarn_code_extractors {

using quarn_code_domain::CodeNav;
using quarn_code_domain::EdgeCategoryId;
using quarn_code_domain::NodeSet;
using quarn_core::Cell;
using quarn_core::Confidence;
using quarn_core::Edge;
using quarn_core::Node;
using quarn_core::NodeId;
using quarn_core::NodeKindId;
using quarn_core::RepoId;

// Nodes and their navigation records, for extractors that make no edges.
struct NodesOut {
  std::vector<Node> nodes;
  CodeNav nav;
};

struct NodesEdgesOut {
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  CodeNav nav;
};

// One node to make: its kind, its simple name in the navigation maps, its qname (which, with the
// kind and the repository, gives its identity), its confidence and cells.
struct NodeSpec {
  NodeKindId kind = 0;
  std::string name;
  std::string qname;
  Confidence confidence = Confidence::Medium;
  std::vector<Cell> cells = {};
};

class OutputBuilder {
 public:
  OutputBuilder(NodeId file_id, RepoId repo) : file_id_(file_id), repo_(repo) {}

  NodeId file_id() const { return file_id_; }
  RepoId repo() const { return repo_; }
  // The identity of a node of `kind` named `qname` in this repository.
  NodeId id_of(NodeKindId kind, std::string_view qname) const;
  // Whether this builder has made a node with this identity.
  bool made(NodeId id) const { return made_.contains(id); }

  // Appends the node and records it with the file's MODULE node as its parent. Returns its identity.
  NodeId add(NodeSpec spec);
  // The same with the given parent, or none.
  NodeId add_with_parent(NodeSpec spec, std::optional<NodeId> parent);
  // Appends the node under the file only when this builder has not made its identity yet (the first
  // occurrence wins); returns the identity when it did.
  std::optional<NodeId> add_once(NodeSpec spec);

  // A client-side route: "GET " and the path, kind ROUTE, one ROUTE_METHOD text cell "GET", its qname
  // as its simple name, no parent; once per identity, and never for a path that is a URL to call
  // (quarn_code_domain::endpoint::is_client_url). Returns whether it was made.
  bool add_client_route(std::string_view path);

  // An edge from the file's MODULE node.
  void link(NodeId to, EdgeCategoryId category, Confidence confidence = Confidence::Medium);
  void link(NodeId from, NodeId to, EdgeCategoryId category, Confidence confidence = Confidence::Medium);

  NodesOut take_nodes() &&;
  NodesEdgesOut take() &&;

 private:
  NodeId file_id_;
  RepoId repo_;
  std::vector<Node> nodes_;
  std::vector<Edge> edges_;
  CodeNav nav_;
  NodeSet made_;
};

}  // namespace quarn_code_extractors
