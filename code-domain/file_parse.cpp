/*
 * Implements the navigation map and the compact call qualifiers. In CodeNav, blocks_ holds the
 * entries in order of arrival and slots_ maps an id's hash to a position. Writes go through
 * entry_of, which grows the index, probes for the id and appends an entry if none is found; reads
 * go through find and position, which add nothing. The qualifier functions at the end let callers
 * handle the five call shapes without naming each variant.
 */
#include "code-domain/file_parse.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "core/memory.h"

namespace quarn_code_domain {

// The bit in parts_ marks the name as present, so an empty name still counts as one and name()
// returns a pointer to it, not null.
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
  // Leaves before children_list(), which would mark an empty list as present and make this entry
  // unequal to one without a list.
  if (!from.has(kChildren)) return;
  std::vector<NodeId>& list = children_list();
  if (list.empty()) {
    list = std::move(from.children_);
  } else {
    list.insert(list.end(), from.children_.begin(), from.children_.end());
  }
}

void NavEntry::shrink_to_fit() {
  name_.shrink_to_fit();
  qname_.shrink_to_fit();
  children_.shrink_to_fit();
}

void CodeNav::record(NodeId id, std::string name, std::string qname, NodeKindId kind,
                     std::optional<NodeId> parent) {
  ++generation_;
  NavEntry& recorded = entry_of(id);
  recorded.set_name(std::move(name));
  recorded.set_qname(std::move(qname));
  recorded.set_kind(kind);
  if (!parent) return;  // a parent recorded earlier stays
  recorded.set_parent(*parent);
  entry_of(*parent).children_list().push_back(id);  // last: it may move `recorded`
}

void CodeNav::merge(CodeNav&& from) {
  ++generation_;
  // The index at once, the blocks as they fill: a reserve of their list for each merge would move
  // the whole list every time.
  index_for(size_ + from.size_);
  // Merged into a new, empty entry, an entry moves over whole.
  for (std::vector<value_type>& block : from.blocks_) {
    for (auto& [id, entry] : block) entry_of(id).merge(std::move(entry));
  }
  // Drops the moved-from entries along with their index, leaving `from` a valid empty map.
  from = CodeNav();
}

namespace {

static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "a slot keeps half of a 64-bit hash");

// The low 32 bits hold position + 1, so that zero can mean an empty slot; the high 32 hold the
// hash's upper half.
constexpr std::uint64_t kPositionBits = 0xFFFFFFFFull;
constexpr std::uint64_t kHashBits = ~kPositionBits;

}  // namespace

const NavEntry* CodeNav::find(NodeId id) const {
  const std::optional<std::size_t> found = position(id);
  return found ? &at(*found).second : nullptr;
}

std::optional<std::size_t> CodeNav::position(NodeId id) const {
  // slot_of needs at least one slot: with none, its mask would wrap round and the probe would read
  // past the vector.
  if (slots_.empty()) return std::nullopt;
  const std::uint64_t slot = slots_[slot_of(id, NodeIdHash()(id))];
  if (slot == 0) return std::nullopt;
  return static_cast<std::size_t>((slot & kPositionBits) - 1);
}

CodeNav::value_type& CodeNav::append(NodeId id) {
  // Position + 1 must fit in the slot's low 32 bits. The check comes before any change, so the map
  // is intact when it throws.
  if (size_ >= kPositionBits) throw std::length_error("navigation map: too many entries");
  // A new block starts only when the last is full, because at() finds an entry by division alone:
  // position 35 is block 2, index 3.
  if (blocks_.empty() || blocks_.back().size() == kBlockEntries) {
    blocks_.emplace_back();
    if (blocks_.size() > 1) blocks_.back().reserve(kBlockEntries);
    // A map of a whole graph (a build's merge, a load) grows the heap block by block.
    quarn_core::prefault_heap_growth();
  }
  ++size_;
  return blocks_.back().emplace_back(std::piecewise_construct, std::forward_as_tuple(id), std::forward_as_tuple());
}

NavEntry& CodeNav::entry_of(NodeId id) {
  // Must come before the slot reference is taken, since growing replaces the contents of slots_.
  index_for(size_ + 1);
  const std::uint64_t hash = NodeIdHash()(id);
  std::uint64_t& slot = slots_[slot_of(id, hash)];
  if (slot != 0) return at((slot & kPositionBits) - 1).second;
  NavEntry& added = append(id).second;
  // append has already raised size_, so it now equals the new entry's position plus one.
  slot = (hash & kHashBits) | size_;
  return added;
}

std::size_t CodeNav::slot_of(NodeId id, std::uint64_t hash) const {
  // The slot count is a power of two, so the mask does the work of a modulo. At least half the
  // slots are empty, which guarantees that the probe ends.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t probe = hash & mask;; probe = (probe + 1) & mask) {
    const std::uint64_t slot = slots_[probe];
    if (slot == 0) return probe;
    // The hash halves are compared first to avoid reaching the entry; the id itself must still be
    // compared, as different ids can share a half.
    if ((slot & kHashBits) == (hash & kHashBits) && at((slot & kPositionBits) - 1).first == id) return probe;
  }
}

void CodeNav::index_for(std::size_t count) {
  if (count <= slots_.size() / 2) return;
  // Keeps the index at most half full: a ninth entry exceeds half of 16 slots, and bit_ceil(18)
  // gives 32. The old slots are wiped, so the loop below places all entries again.
  slots_.assign(std::bit_ceil(std::max<std::size_t>(16, count * 2)), 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t position = 0; position < size_; ++position) {
    const std::uint64_t hash = NodeIdHash()(at(position).first);
    // The ids are distinct, so the first free slot will do and no comparison is needed.
    std::size_t probe = hash & mask;
    while (slots_[probe] != 0) probe = (probe + 1) & mask;
    slots_[probe] = (hash & kHashBits) | (position + 1);
  }
}

void CodeNav::shrink_to_fit() {
  for (std::vector<value_type>& block : blocks_) {
    // Entries may move in memory but keep their positions, so the index stays valid.
    block.shrink_to_fit();
    for (auto& [id, entry] : block) entry.shrink_to_fit();
  }
  blocks_.shrink_to_fit();
}

void CodeNav::reserve(std::size_t count) {
  // Only the first block gets its room here; append reserves later ones as they start. For 40
  // entries in an empty map that is a block of 16 and a block list with room for 3.
  if (blocks_.empty() && count > 0) blocks_.emplace_back().reserve(std::min(count, kBlockEntries));
  blocks_.reserve(count / kBlockEntries + 1);
  index_for(count);
}

bool operator==(const CodeNav& a, const CodeNav& b) {
  // Ids are unique within a map, so equal sizes and a match in `b` for each entry of `a` are
  // enough. The order of a children list does count.
  return a.size() == b.size() && std::all_of(a.begin(), a.end(), [&b](const CodeNav::value_type& entry) {
           const NavEntry* other = b.find(entry.first);
           return other != nullptr && *other == entry.second;
         });
}

const std::string* CodeNav::name(NodeId id) const {
  const NavEntry* found = find(id);
  // Null means either that the id has no entry or that its entry has no name; the lookups below
  // merge the two cases likewise.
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
  // The view must not outlive this pair, whose string it points into.
  return joined.substr(0, joined.find(kNamePairSeparator));
}

std::string_view NamePair::second() const {
  const std::string_view joined = joined_;
  const std::size_t separator = joined.find(kNamePairSeparator);
  // A default-made pair has no separator, and its second name is then empty.
  return separator == std::string_view::npos ? std::string_view() : joined.substr(separator + 1);
}

std::string_view qualifier_name(const CallQualifier& q) {
  return std::visit(
      [](const auto& shape) -> std::string_view {
        // The two-name shapes have a name() method and the others a name field; the choice is made
        // per type while compiling.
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

// The tags repeat the order of types in CallQualifier, so reordering the variant would break them.
// `receiver` is ignored for tags 0 to 2.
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
