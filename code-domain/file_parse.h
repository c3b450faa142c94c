#pragma once
// The per-file parse result: what one front end (plus the framework extractors) makes of one file.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/compact_string.h"
#include "core/ids.h"
#include "core/records.h"

namespace quarn_code_domain {

using quarn_core::Cell;
using quarn_core::CompactString;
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

// What the navigation maps know of one node: its simple name, qualified name, kind, parent, and the
// children listed under it. Each part is there or not on its own: a front end records name,
// qualified name and kind together, but a stored graph or a test may give any of them alone.
class NavEntry {
 public:
  const std::string* name() const { return has(kName) ? &name_ : nullptr; }
  const std::string* qname() const { return has(kQname) ? &qname_ : nullptr; }
  std::optional<NodeKindId> kind() const { return has(kKind) ? std::optional(kind_) : std::nullopt; }
  std::optional<NodeId> parent() const { return has(kParent) ? std::optional(parent_) : std::nullopt; }
  const std::vector<NodeId>* children() const { return has(kChildren) ? &children_ : nullptr; }

  void set_name(std::string name);
  void set_qname(std::string qname);
  void set_kind(NodeKindId kind);
  void set_parent(NodeId parent);
  // The children list, made (empty) if there is none yet.
  std::vector<NodeId>& children_list();

  // Takes every part `from` has, replacing this entry's; its children are appended to this one's.
  void merge(NavEntry&& from);
  // Gives back the room its texts and children list keep for more.
  void shrink_to_fit();

  friend bool operator==(const NavEntry&, const NavEntry&) = default;

 private:
  enum Part : std::uint8_t { kName = 1, kQname = 2, kKind = 4, kParent = 8, kChildren = 16 };
  bool has(Part part) const { return (parts_ & part) != 0; }

  // Every part of a node sits in its one map entry.
  std::string name_;
  std::string qname_;
  std::vector<NodeId> children_;
  NodeId parent_;
  NodeKindId kind_ = 0;
  std::uint8_t parts_ = 0;  // Part bits; a missing part keeps its default value
};

// Navigation maps: simple name, qualified name, kind and parent of every node, children per parent.
// The entries lie one after the other in the order their ids were first given, which is the order
// they are visited in, and an open-addressed index of their positions finds them: a graph's map holds
// hundreds of thousands of entries, which a node-per-entry hash map allocates one by one and reaches
// through a cache miss per link. They lie in blocks, so that a large map takes its memory a block at a
// time: merged from many files' maps, it never holds a whole copy's worth beside theirs. Adding an
// entry may move every entry: hold no reference to one across a call that adds.
class CodeNav {
 public:
  using value_type = std::pair<NodeId, NavEntry>;  // reached only through const_iterator

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CodeNav::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return nav_->at(position_); }
    pointer operator->() const { return &nav_->at(position_); }
    const_iterator& operator++() {
      ++position_;
      return *this;
    }
    const_iterator operator++(int) {
      const const_iterator was = *this;
      ++position_;
      return was;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    friend class CodeNav;
    const_iterator(const CodeNav* nav, std::size_t position) : nav_(nav), position_(position) {}

    const CodeNav* nav_ = nullptr;
    std::size_t position_ = 0;
  };

  // Replaces name, qname and kind; with a parent, also sets it and appends id to the parent's
  // children (again if already there; an earlier parent's list is left as it is).
  void record(NodeId id, std::string name, std::string qname, NodeKindId kind,
              std::optional<NodeId> parent = std::nullopt);
  // Takes in another nav: its names, qnames, kinds and parents replace this one's for the same ids;
  // its children lists are appended to this one's.
  void merge(CodeNav&& from);

  const NavEntry* find(NodeId id) const;
  // Where id's entry stands in the map's order, if it has one: an entry keeps its position as
  // entries are added.
  std::optional<std::size_t> position(NodeId id) const;
  // The entry at a position below size().
  const value_type& at_position(std::size_t position) const { return at(position); }
  // The entry of id, made empty if there is none.
  NavEntry& entry(NodeId id) {
    ++generation_;
    return entry_of(id);
  }

  const std::string* name(NodeId id) const;
  const std::string* qname(NodeId id) const;
  std::optional<NodeKindId> kind(NodeId id) const;
  std::optional<NodeId> parent(NodeId id) const;
  const std::vector<NodeId>* children(NodeId id) const;

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Room for `count` entries, so that adding up to that many neither moves them nor grows the index.
  void reserve(std::size_t count);
  // Gives back the room the entries' lists keep for entries to come; adding more grows them again.
  void shrink_to_fit();

  // Changes whenever an entry may have been added or changed, so that an index built over the nav
  // can tell it is out of date. Not part of the nav's value.
  std::uint64_t generation() const { return generation_; }

  // Equal when both hold the same entries, in whatever order.
  friend bool operator==(const CodeNav& a, const CodeNav& b);

 private:
  // The first block grows as a vector does, up to a block's size; every later one is made whole.
  // Small blocks fit the room that the maps merged in give back: blocks of 1,024 entries left it
  // unused, and a build's peak memory grew by 3%.
  static constexpr std::size_t kBlockEntries = 16;

  value_type& at(std::size_t position) { return blocks_[position / kBlockEntries][position % kBlockEntries]; }
  const value_type& at(std::size_t position) const {
    return blocks_[position / kBlockEntries][position % kBlockEntries];
  }
  // Adds an empty entry for id, which the map does not hold yet, behind the others.
  value_type& append(NodeId id);
  NavEntry& entry_of(NodeId id);
  // The slot that holds id's position, or the empty slot where it would go; the index has slots.
  std::size_t slot_of(NodeId id, std::uint64_t hash) const;
  // Makes the index large enough for `count` entries, placing every entry anew when it grows.
  void index_for(std::size_t count);

  std::vector<std::vector<value_type>> blocks_;
  std::size_t size_ = 0;
  // A slot holds 0 when empty, else the entry's position plus one in its low half and the high half
  // of its id's hash in its high half, which rules out almost every other entry without reaching it.
  // At most half the slots are taken, a power of two of them.
  std::vector<std::uint64_t> slots_;
  std::uint64_t generation_ = 0;
};

// The shape of a call or named reference. Variant index is the encoded tag (0..4).
struct Bare {
  CompactString name;
  friend bool operator==(const Bare&, const Bare&) = default;
};
struct SelfMethod {
  CompactString name;
  friend bool operator==(const SelfMethod&, const SelfMethod&) = default;
};
struct SuperMethod {
  CompactString name;
  friend bool operator==(const SuperMethod&, const SuperMethod&) = default;
};

// Two names in one 16-byte string, apart by the byte 0xFF, which UTF-8 never holds: the receiver of a
// call and the name called on it, so that the two-name shapes take no more room than the others.
class NamePair {
 public:
  NamePair() = default;
  NamePair(std::string_view first, std::string_view second);
  std::string_view first() const;
  std::string_view second() const;
  friend bool operator==(const NamePair&, const NamePair&) = default;

 private:
  CompactString joined_;
};

struct Attribute {
  Attribute() = default;
  Attribute(std::string_view base, std::string_view name) : names_(base, name) {}
  std::string_view base() const { return names_.first(); }
  std::string_view name() const { return names_.second(); }
  friend bool operator==(const Attribute&, const Attribute&) = default;

 private:
  NamePair names_;
};
struct ComplexReceiver {
  ComplexReceiver() = default;
  ComplexReceiver(std::string_view receiver, std::string_view name) : names_(receiver, name) {}
  std::string_view receiver() const { return names_.first(); }
  std::string_view name() const { return names_.second(); }
  friend bool operator==(const ComplexReceiver&, const ComplexReceiver&) = default;

 private:
  NamePair names_;
};
using CallQualifier = std::variant<Bare, SelfMethod, SuperMethod, Attribute, ComplexReceiver>;

// The called or referenced name of any qualifier variant.
std::string_view qualifier_name(const CallQualifier& q);
// The receiver of a two-name shape (an attribute's base, a complex receiver); none for the others.
std::optional<std::string_view> qualifier_receiver(const CallQualifier& q);
// The shape of variant index `tag` (at most 4), with `receiver` for the two-name shapes.
CallQualifier make_qualifier(std::size_t tag, std::string_view receiver, std::string_view name);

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
