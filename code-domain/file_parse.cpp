#include "code-domain/file_parse.h"

#include <utility>

namespace quarn_code_domain {

void NavEntry::set_name(std::string name) {
  name_ = std::move(name);
  parts_ |= kName;
}

void NavEntry::set_qname(std::string qname) {
  qname_ = std::move(qname);
  parts_ |= kQname;
}

void NavEntry::set_kind(NodeKindId kind) {
  kind_ = kind;
  parts_ |= kKind;
}

void NavEntry::set_parent(NodeId parent) {
  parent_ = parent;
  parts_ |= kParent;
}

std::vector<NodeId>& NavEntry::children_list() {
  parts_ |= kChildren;
  return children_;
}

void NavEntry::merge(NavEntry&& from) {
  if (from.has(kName)) set_name(std::move(from.name_));
  if (from.has(kQname)) set_qname(std::move(from.qname_));
  if (from.has(kKind)) set_kind(from.kind_);
  if (from.has(kParent)) set_parent(from.parent_);
  if (!from.has(kChildren)) return;
  std::vector<NodeId>& list = children_list();
  if (list.empty()) {
    list = std::move(from.children_);
  } else {
    list.insert(list.end(), from.children_.begin(), from.children_.end());
  }
}

void CodeNav::record(NodeId id, std::string name, std::string qname, NodeKindId kind,
                     std::optional<NodeId> parent) {
  ++generation_;
  NavEntry& recorded = entries_[id];
  recorded.set_name(std::move(name));
  recorded.set_qname(std::move(qname));
  recorded.set_kind(kind);
  if (!parent) return;  // a parent recorded earlier stays
  recorded.set_parent(*parent);
  entries_[*parent].children_list().push_back(id);
}

void CodeNav::merge(CodeNav&& from) {
  ++generation_;
  // An entry new to this nav moves over whole, its allocation with it.
  while (!from.entries_.empty()) {
    auto moved = entries_.insert(from.entries_.extract(from.entries_.begin()));
    if (!moved.inserted) moved.position->second.merge(std::move(moved.node.mapped()));
  }
}

const NavEntry* CodeNav::find(NodeId id) const {
  const auto found = entries_.find(id);
  return found == entries_.end() ? nullptr : &found->second;
}

const std::string* CodeNav::name(NodeId id) const {
  const NavEntry* found = find(id);
  return found ? found->name() : nullptr;
}

const std::string* CodeNav::qname(NodeId id) const {
  const NavEntry* found = find(id);
  return found ? found->qname() : nullptr;
}

std::optional<NodeKindId> CodeNav::kind(NodeId id) const {
  const NavEntry* found = find(id);
  return found ? found->kind() : std::nullopt;
}

std::optional<NodeId> CodeNav::parent(NodeId id) const {
  const NavEntry* found = find(id);
  return found ? found->parent() : std::nullopt;
}

const std::vector<NodeId>* CodeNav::children(NodeId id) const {
  const NavEntry* found = find(id);
  return found ? found->children() : nullptr;
}

namespace {

constexpr char kNamePairSeparator = '\xFF';

}  // namespace

NamePair::NamePair(std::string_view first, std::string_view second)
    : joined_(std::string(first).append(1, kNamePairSeparator).append(second)) {}

std::string_view NamePair::first() const {
  const std::string_view joined = joined_;
  return joined.substr(0, joined.find(kNamePairSeparator));
}

std::string_view NamePair::second() const {
  const std::string_view joined = joined_;
  const std::size_t separator = joined.find(kNamePairSeparator);
  return separator == std::string_view::npos ? std::string_view() : joined.substr(separator + 1);
}

std::string_view qualifier_name(const CallQualifier& q) {
  return std::visit(
      [](const auto& shape) -> std::string_view {
        if constexpr (requires { shape.name(); }) {
          return shape.name();
        } else {
          return shape.name;
        }
      },
      q);
}

std::optional<std::string_view> qualifier_receiver(const CallQualifier& q) {
  if (const auto* attribute = std::get_if<Attribute>(&q)) return attribute->base();
  if (const auto* complex = std::get_if<ComplexReceiver>(&q)) return complex->receiver();
  return std::nullopt;
}

CallQualifier make_qualifier(std::size_t tag, std::string_view receiver, std::string_view name) {
  switch (tag) {
    case 0: return Bare{name};
    case 1: return SelfMethod{name};
    case 2: return SuperMethod{name};
    case 3: return Attribute(receiver, name);
    default: return ComplexReceiver(receiver, name);
  }
}

}  // namespace quarn_code_domain
