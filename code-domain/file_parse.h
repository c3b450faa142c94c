#pragma once
// The per-file parse result: what one front end (plus the framework extractors) makes of one file.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/ids.h"
#include "core/records.h"

namespace quarn_code_domain {

using quarn_core::Cell;
using quarn_core::Confidence;
using quarn_core::Edge;
using quarn_core::Node;
using quarn_core::NodeId;
using quarn_core::NodeIdHash;
using quarn_core::NodeKindId;
using quarn_core::RepoId;

template <class V>
using NodeMap = std::unordered_map<NodeId, V, NodeIdHash>;
using NodeSet = std::unordered_set<NodeId, NodeIdHash>;

// Navigation maps: simple name, qualified name, kind and parent of every node, children per parent.
// Filled only through record(); iteration order of the maps carries no meaning.
struct CodeNav {
  NodeMap<std::string> names;
  NodeMap<std::string> qnames;
  NodeMap<NodeKindId> kinds;
  NodeMap<NodeId> parents;
  NodeMap<std::vector<NodeId>> children;

  // Replaces name, qname and kind; with a parent, also sets it and appends id to the parent's
  // children (again if already there; an earlier parent's list is left as it is).
  void record(NodeId id, std::string name, std::string qname, NodeKindId kind,
              std::optional<NodeId> parent = std::nullopt);
  // Takes in another nav: its names, qnames, kinds and parents replace this one's for the same ids;
  // its children lists are appended to this one's.
  void merge(CodeNav&& from);

  friend bool operator==(const CodeNav&, const CodeNav&) = default;
};

// The shape of a call or named reference. Variant index is the encoded tag (0..4).
struct Bare {
  std::string name;
  friend bool operator==(const Bare&, const Bare&) = default;
};
struct SelfMethod {
  std::string name;
  friend bool operator==(const SelfMethod&, const SelfMethod&) = default;
};
struct SuperMethod {
  std::string name;
  friend bool operator==(const SuperMethod&, const SuperMethod&) = default;
};
struct Attribute {
  std::string base;
  std::string name;
  friend bool operator==(const Attribute&, const Attribute&) = default;
};
struct ComplexReceiver {
  std::string receiver;
  std::string name;
  friend bool operator==(const ComplexReceiver&, const ComplexReceiver&) = default;
};
using CallQualifier = std::variant<Bare, SelfMethod, SuperMethod, Attribute, ComplexReceiver>;

// The called or referenced name of any qualifier variant.
const std::string& qualifier_name(const CallQualifier& q);

struct CallSite {
  NodeId caller;
  CallQualifier qualifier;
  friend bool operator==(const CallSite&, const CallSite&) = default;
};

// Variant index is the encoded tag: 0 Module, 1 Symbol.
struct ModuleImport {
  std::string path;
  std::optional<std::string> alias;
  friend bool operator==(const ModuleImport&, const ModuleImport&) = default;
};
struct SymbolImport {
  std::string module;
  std::string name;
  std::optional<std::string> alias;
  std::uint32_t level = 0;  // leading dots of a relative import; 0 when absolute
  friend bool operator==(const SymbolImport&, const SymbolImport&) = default;
};
using ImportTarget = std::variant<ModuleImport, SymbolImport>;

struct ImportStmt {
  std::string from_module;  // qualified module name of the importing file
  ImportTarget target;
  friend bool operator==(const ImportStmt&, const ImportStmt&) = default;
};

struct UnresolvedRef {
  NodeId from;
  NodeId from_module;  // MODULE node of the referring file
  CallQualifier qualifier;
  std::uint32_t category = 0;  // edge category of the edge made on resolution
  friend bool operator==(const UnresolvedRef&, const UnresolvedRef&) = default;
};

struct FileParse {
  std::vector<Node> nodes;  // the MODULE node first; one id may occur more than once
  std::vector<Edge> edges;
  std::vector<ImportStmt> imports;
  std::vector<CallSite> calls;
  std::vector<UnresolvedRef> unresolved;
  CodeNav nav;
  NodeSet properties;  // Python methods decorated as properties

  friend bool operator==(const FileParse&, const FileParse&) = default;
};

}  // namespace quarn_code_domain
