#include "store/container.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <type_traits>

#include "store/stored_form.h"

namespace quarn_store {

using quarn_code_domain::CodeNav;
using quarn_code_domain::NavEntry;
using quarn_graph::NameMap;
using quarn_graph::Quarn;
using quarn_graph::SymbolTable;

namespace {

// Offsets of the root's fields: the header, the three registry lists, the repo id, then the graph's
// thirteen lists. Its lists are far lists, so where a field lies depends on the form.
constexpr std::size_t kRootMagic = 0;
constexpr std::size_t kRootVersion = 4;
constexpr std::size_t kRootDomain = 8;
enum RootList : std::size_t {
  kNodes,
  kEdges,
  kNames,
  kQnames,
  kKinds,
  kParents,
  kChildren,
  kModules,
  kModuleMembers,
  kClassMethods,
  kImportBindings,
  kCalls,
  kUnresolved,
  kRootLists
};

constexpr std::size_t aligned_to_8(std::size_t at) { return (at + 7) / 8 * 8; }

struct RootLayout {
  explicit constexpr RootLayout(ShardForm form) : list_bytes(far_list_bytes(form)) {}
  constexpr std::size_t registry(std::size_t i) const { return 16 + list_bytes * i; }
  constexpr std::size_t repo() const { return aligned_to_8(registry(3)); }
  constexpr std::size_t list(RootList list) const { return repo() + 8 + list_bytes * list; }
  constexpr std::size_t size() const { return aligned_to_8(list(kRootLists)); }

  std::size_t list_bytes;
};
static_assert(RootLayout(ShardForm::Narrow).repo() == 40 && RootLayout(ShardForm::Narrow).list(kNodes) == 48 &&
              RootLayout(ShardForm::Narrow).size() == kRootSize);
static_assert(RootLayout(ShardForm::Wide).repo() == 56 && RootLayout(ShardForm::Wide).list(kNodes) == 64 &&
              RootLayout(ShardForm::Wide).size() == kWideRootSize);

std::uint32_t format_version_of(ShardForm form) {
  return form == ShardForm::Wide ? WIDE_FORMAT_VERSION : FORMAT_VERSION;
}

constexpr std::array<std::uint8_t, 4> kMagicBytes = {71, 77, 65, 80};

// A node-keyed map's entries in the order a shard stores them, by pointer, so that encoding a graph
// copies none of its texts; sorted as (id, entry) pairs, so that no comparison reads the map. Keys are
// unique, so the order is the one order of the keys.
template <class Map>
std::vector<const typename Map::value_type*> entries_by_id(const Map& map) {
  std::vector<std::pair<std::uint64_t, const typename Map::value_type*>> keyed;
  keyed.reserve(map.size());
  for (const auto& entry : map) keyed.emplace_back(entry.first.value, &entry);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const typename Map::value_type*> entries;
  entries.reserve(keyed.size());
  for (const auto& [id, entry] : keyed) entries.push_back(entry);
  return entries;
}

using NameRefs = std::vector<const NameMap::value_type*>;

// The same for a name-keyed map: std::string compares as unsigned bytes (char_traits<char>::lt), a
// proper prefix first.
NameRefs names_in_order(const NameMap& names) {
  NameRefs entries;
  entries.reserve(names.size());
  for (const auto& entry : names) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  return entries;
}

std::vector<std::pair<NodeId, NameRefs>> nested_in_order(const quarn_code_domain::NodeMap<NameMap>& map) {
  std::vector<std::pair<NodeId, NameRefs>> entries;
  entries.reserve(map.size());
  for (const auto* entry : entries_by_id(map)) entries.emplace_back(entry->first, names_in_order(entry->second));
  return entries;
}

using NavRef = const quarn_code_domain::CodeNav::value_type*;

// The entries of a list of them, by id, that have one part of a navigation entry: gone through as
// a list is, without a list of their own, so that a save takes no memory for them.
class EntriesWith {
 public:
  using value_type = NavRef;
  using Has = bool (*)(const NavEntry&);

  // Steps over the entries without the part; all a loop over the list asks of it.
  class Cursor {
   public:
    Cursor(const NavRef* at, const NavRef* end, Has has) : at_(at), end_(end), has_(has) { skip(); }
    const NavRef& operator*() const { return *at_; }
    Cursor& operator++() {
      ++at_;
      skip();
      return *this;
    }
    bool operator!=(const Cursor& other) const { return at_ != other.at_; }

   private:
    void skip() {
      while (at_ != end_ && !has_((*at_)->second)) ++at_;
    }
    const NavRef* at_;
    const NavRef* end_;
    Has has_;
  };

  EntriesWith(const std::vector<NavRef>& by_id, Has has)
      : by_id_(by_id), has_(has), size_(static_cast<std::size_t>(std::ranges::count_if(by_id, [has](NavRef e) {
          return has(e->second);
        }))) {}

  Cursor begin() const { return {by_id_.data(), by_id_.data() + by_id_.size(), has_}; }
  Cursor end() const { return {by_id_.data() + by_id_.size(), by_id_.data() + by_id_.size(), has_}; }
  std::size_t size() const { return size_; }

 private:
  const std::vector<NavRef>& by_id_;
  Has has_;
  std::size_t size_;
};

// A graph's navigation map and symbol table as the lists a shard stores, by pointer into the graph's
// maps; the fields are named as in CodeNavStore and SymbolTableStore, so that one encoder
// writes either.
struct CodeNavRefs {
  using Entry = NavRef;

  // Each list holds the entries that have its part, by id.
  explicit CodeNavRefs(const CodeNav& nav)
      : by_id(entries_by_id(nav)),
        names(by_id, [](const NavEntry& e) { return e.name() != nullptr; }),
        qnames(by_id, [](const NavEntry& e) { return e.qname() != nullptr; }),
        kinds(by_id, [](const NavEntry& e) { return e.kind().has_value(); }),
        parents(by_id, [](const NavEntry& e) { return e.parent().has_value(); }),
        children(by_id, [](const NavEntry& e) { return e.children() != nullptr; }) {}
  CodeNavRefs(const CodeNavRefs&) = delete;  // the lists go through by_id
  CodeNavRefs& operator=(const CodeNavRefs&) = delete;

  const std::vector<Entry> by_id;
  const EntriesWith names;
  const EntriesWith qnames;
  const EntriesWith kinds;
  const EntriesWith parents;
  const EntriesWith children;
};

// A navigation list element's id and part, for a decoded store's (id, value) pairs and for entries
// of a graph's map alike.
using IdText = std::pair<NodeId, std::string>;
using IdChildren = std::pair<NodeId, std::vector<NodeId>>;
template <class T>
NodeId id_of(const std::pair<NodeId, T>& item) {
  return item.first;
}
NodeId id_of(CodeNavRefs::Entry entry) { return entry->first; }
const std::string& name_of(const IdText& item) { return item.second; }
const std::string& name_of(CodeNavRefs::Entry entry) { return *entry->second.name(); }
const std::string& qname_of(const IdText& item) { return item.second; }
const std::string& qname_of(CodeNavRefs::Entry entry) { return *entry->second.qname(); }
NodeKindId kind_of(const std::pair<NodeId, NodeKindId>& item) { return item.second; }
NodeKindId kind_of(CodeNavRefs::Entry entry) { return *entry->second.kind(); }
NodeId parent_of(const std::pair<NodeId, NodeId>& item) { return item.second; }
NodeId parent_of(CodeNavRefs::Entry entry) { return *entry->second.parent(); }
const std::vector<NodeId>& children_of(const IdChildren& item) { return item.second; }
const std::vector<NodeId>& children_of(CodeNavRefs::Entry entry) { return *entry->second.children(); }

struct SymbolTableRefs {
  NameRefs modules;
  std::vector<std::pair<NodeId, NameRefs>> module_members;
  std::vector<std::pair<NodeId, NameRefs>> class_methods;
  std::vector<std::pair<NodeId, NameRefs>> import_bindings;

  explicit SymbolTableRefs(const SymbolTable& symbols)
      : modules(names_in_order(symbols.modules)),
        module_members(nested_in_order(symbols.module_members)),
        class_methods(nested_in_order(symbols.class_methods)),
        import_bindings(nested_in_order(symbols.import_bindings)) {}
};

// Copies of the entries a list of pointers names.
template <class Entry>
auto copied(const std::vector<const Entry*>& refs) {
  std::vector<std::pair<std::remove_const_t<typename Entry::first_type>, typename Entry::second_type>> entries;
  entries.reserve(refs.size());
  for (const Entry* entry : refs) entries.emplace_back(entry->first, entry->second);
  return entries;
}

std::vector<std::pair<NodeId, SymbolTableStore::Names>> copied(const std::vector<std::pair<NodeId, NameRefs>>& refs) {
  std::vector<std::pair<NodeId, SymbolTableStore::Names>> entries;
  entries.reserve(refs.size());
  for (const auto& [id, names] : refs) entries.emplace_back(id, copied(names));
  return entries;
}

// The map of a decoded list, taking its keys and values (the list goes with the call, before the next
// map is made); a later duplicate of a key wins.
template <class Map, class List>
Map rebuilt(List list) {
  Map map;
  map.reserve(list.size());
  for (auto& [key, value] : list) map.insert_or_assign(std::move(key), std::move(value));
  return map;
}

NameMap rebuilt_names(SymbolTableStore::Names&& list) { return rebuilt<NameMap>(std::move(list)); }

quarn_code_domain::NodeMap<NameMap> rebuilt_nested(std::vector<std::pair<NodeId, SymbolTableStore::Names>> list) {
  quarn_code_domain::NodeMap<NameMap> map;
  map.reserve(list.size());
  for (auto& [id, names] : list) map.insert_or_assign(id, rebuilt_names(std::move(names)));
  return map;
}

// ---- writing ---------------------------------------------------------------------------------------

using IdTexts = std::vector<IdText>;
using NestedNames = std::vector<std::pair<NodeId, SymbolTableStore::Names>>;

// An element to encode, held in the list or pointed to.
template <class T>
const T& entry_of(const T& entry) {
  return entry;
}
template <class T>
const T& entry_of(const T* entry) {
  return *entry;
}

template <class Entries, class TextOf>
std::size_t write_id_texts(ShardWriter& out, const Entries& list, TextOf text_of) {
  using Item = typename Entries::value_type;
  return write_list_in_step<Item>(
      out, list, 16, 8, [&out, &text_of](const Item& item) { out.text_data(text_of(item)); },
      [&out, &text_of](std::size_t at, const Item& item, std::size_t& data) {
        out.put_u64(at, id_of(item).value);
        out.put_text(at + 8, slot_written_at(text_of(item), data));
      });
}

template <class Entries>
std::size_t write_names(ShardWriter& out, const Entries& list) {
  using Item = typename Entries::value_type;
  return write_list_in_step<Item>(
      out, list, 16, 8, [&out](const Item& item) { out.text_data(entry_of(item).first); },
      [&out](std::size_t at, const Item& item, std::size_t& data) {
        out.put_text(at, slot_written_at(entry_of(item).first, data));
        out.put_u64(at + 8, entry_of(item).second.value);
      });
}

template <class Entries>
std::size_t write_nested(ShardWriter& out, const Entries& list) {
  using Item = typename Entries::value_type;
  return write_list<Item>(
      out, list, 16, 8, [&out](const Item& item) { return write_names(out, item.second); },
      [&out](std::size_t at, const Item& item, std::size_t names) {
        out.put_u64(at, item.first.value);
        out.put_list(at + 8, names, item.second.size());
      });
}

std::size_t write_ids(ShardWriter& out, const std::vector<NodeId>& ids) {
  return write_list_in_step<NodeId>(
      out, ids, 8, 8, [](NodeId) {}, [&out](std::size_t at, NodeId id, std::size_t&) { out.put_u64(at, id.value); });
}

std::size_t write_registry(ShardWriter& out, const std::vector<RegistryEntry>& entries) {
  return write_list_in_step<RegistryEntry>(
      out, entries, 12, 4, [&out](const RegistryEntry& entry) { out.text_data(entry.name); },
      [&out](std::size_t at, const RegistryEntry& entry, std::size_t& data) {
        out.put_u32(at, entry.id);
        out.put_text(at + 4, slot_written_at(entry.name, data));
      });
}

// ---- reading ---------------------------------------------------------------------------------------

bool read_id_texts(ShardReader& in, std::size_t field, IdTexts& out) {
  return in.far_list(field, 16, 8, out, [&in](std::size_t at, auto& entry) {
    entry.first.value = in.u64(at);
    return in.text(at + 8, entry.second);
  });
}

// The names at `field`: a far list at the root, a plain one in a nested entry.
bool read_names(ShardReader& in, std::size_t field, bool far, SymbolTableStore::Names& out) {
  const auto entry = [&in](std::size_t at, auto& name) {
    name.second.value = in.u64(at + 8);
    return in.text(at, name.first);
  };
  return far ? in.far_list(field, 16, 8, out, entry) : in.list(field, 16, 8, out, entry);
}

bool read_nested(ShardReader& in, std::size_t field, NestedNames& out) {
  return in.far_list(field, 16, 8, out, [&in](std::size_t at, auto& entry) {
    entry.first.value = in.u64(at);
    return read_names(in, at + 8, false, entry.second);
  });
}

bool read_code_nav(ShardReader& in, std::size_t root, const RootLayout& layout, CodeNavStore& out) {
  return read_id_texts(in, root + layout.list(kNames), out.names) &&
         read_id_texts(in, root + layout.list(kQnames), out.qnames) &&
         in.far_list(root + layout.list(kKinds), 16, 8, out.kinds,
                     [&in](std::size_t at, auto& entry) {
                       entry.first.value = in.u64(at);
                       entry.second = in.u32(at + 8);
                       return true;
                     }) &&
         in.far_list(root + layout.list(kParents), 16, 8, out.parents,
                     [&in](std::size_t at, auto& entry) {
                       entry.first.value = in.u64(at);
                       entry.second.value = in.u64(at + 8);
                       return true;
                     }) &&
         in.far_list(root + layout.list(kChildren), 16, 8, out.children, [&in](std::size_t at, auto& entry) {
           entry.first.value = in.u64(at);
           return in.list(at + 8, 8, 8, entry.second, [&in](std::size_t id_at, NodeId& id) {
             id.value = in.u64(id_at);
             return true;
           });
         });
}

bool read_symbol_table(ShardReader& in, std::size_t root, const RootLayout& layout, SymbolTableStore& out) {
  return read_names(in, root + layout.list(kModules), true, out.modules) &&
         read_nested(in, root + layout.list(kModuleMembers), out.module_members) &&
         read_nested(in, root + layout.list(kClassMethods), out.class_methods) &&
         read_nested(in, root + layout.list(kImportBindings), out.import_bindings);
}

bool read_registry(ShardReader& in, std::size_t field, std::vector<RegistryEntry>& out) {
  return in.far_list(field, 12, 4, out, [&in](std::size_t at, RegistryEntry& entry) {
    entry.id = in.u32(at);
    return in.text(at + 4, entry.name);
  });
}

// Validates and decodes in the order the writer wrote, which is the order the window requires.
bool read_container(ShardReader& in, std::size_t root, const RootLayout& layout, Container& out) {
  if (!in.text(root + kRootDomain, out.header.domain)) return false;
  for (std::size_t i = 0; i < out.header.registries.size(); ++i) {
    if (!read_registry(in, root + layout.registry(i), out.header.registries[i])) return false;
  }
  out.repo_id.value = in.u64(root + layout.repo());
  // What each list was read from is given back once the list is decoded, where the reader compacts.
  const auto read_up = [&in](bool ok) {
    in.give_back_read();
    return ok;
  };
  return read_up(read_nodes(in, root + layout.list(kNodes), out.nodes)) &&
         read_up(read_edges(in, root + layout.list(kEdges), out.edges)) &&
         read_up(read_code_nav(in, root, layout, out.code_nav)) &&
         read_up(read_symbol_table(in, root, layout, out.symbol_table)) &&
         read_up(read_call_sites(in, root + layout.list(kCalls), out.calls)) &&
         read_unresolved(in, root + layout.list(kUnresolved), out.unresolved);
}

}  // namespace

CodeNavStore CodeNavStore::from_owned(const CodeNav& nav) {
  const CodeNavRefs refs(nav);
  CodeNavStore store;
  const auto copy = [](const EntriesWith& entries, auto& list, auto part_of) {
    list.reserve(entries.size());
    for (CodeNavRefs::Entry entry : entries) list.emplace_back(entry->first, part_of(entry));
  };
  copy(refs.names, store.names, [](CodeNavRefs::Entry e) { return name_of(e); });
  copy(refs.qnames, store.qnames, [](CodeNavRefs::Entry e) { return qname_of(e); });
  copy(refs.kinds, store.kinds, [](CodeNavRefs::Entry e) { return kind_of(e); });
  copy(refs.parents, store.parents, [](CodeNavRefs::Entry e) { return parent_of(e); });
  copy(refs.children, store.children, [](CodeNavRefs::Entry e) { return children_of(e); });
  return store;
}

namespace {

template <class List>
bool ids_ascend(const List& list) {
  return std::adjacent_find(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first >= b.first; }) ==
         list.end();
}

// Where a list stands in a merge by id.
template <class List>
struct ById {
  List& list;
  std::size_t at = 0;

  void lower(std::optional<NodeId>& id) const {
    if (at < list.size() && (!id || list[at].first < *id)) id = list[at].first;
  }
  // The part listed for `id`, if the list's next entry is that id's; the list moves past it.
  auto* take(NodeId id) { return at < list.size() && list[at].first == id ? &list[at++].second : nullptr; }
};

}  // namespace

CodeNav CodeNavStore::to_owned() && {
  // The lists go with this call, before the graph's other maps are made from theirs.
  auto [names, qnames, kinds, parents, children] = std::move(*this);
  CodeNav nav;
  // Sized for the longest list: a shard the writer made holds each id once per list.
  nav.reserve(std::max({names.size(), qnames.size(), kinds.size(), parents.size(), children.size()}));
  if (ids_ascend(names) && ids_ascend(qnames) && ids_ascend(kinds) && ids_ascend(parents) && ids_ascend(children)) {
    // As the writer lists them: each id's entry is looked up once for all its parts.
    ById<decltype(names)> by_name{names};
    ById<decltype(qnames)> by_qname{qnames};
    ById<decltype(kinds)> by_kind{kinds};
    ById<decltype(parents)> by_parent{parents};
    ById<decltype(children)> by_children{children};
    for (;;) {
      std::optional<NodeId> id;
      by_name.lower(id);
      by_qname.lower(id);
      by_kind.lower(id);
      by_parent.lower(id);
      by_children.lower(id);
      if (!id) return nav;
      NavEntry& entry = nav.entry(*id);
      if (auto* name = by_name.take(*id)) entry.set_name(std::move(*name));
      if (auto* qname = by_qname.take(*id)) entry.set_qname(std::move(*qname));
      if (auto* kind = by_kind.take(*id)) entry.set_kind(*kind);
      if (auto* parent = by_parent.take(*id)) entry.set_parent(*parent);
      if (auto* list = by_children.take(*id)) entry.children_list() = std::move(*list);
    }
  }
  for (auto& [id, name] : names) nav.entry(id).set_name(std::move(name));
  for (auto& [id, qname] : qnames) nav.entry(id).set_qname(std::move(qname));
  for (const auto& [id, kind] : kinds) nav.entry(id).set_kind(kind);
  for (const auto& [id, parent] : parents) nav.entry(id).set_parent(parent);
  for (auto& [id, list] : children) nav.entry(id).children_list() = std::move(list);
  return nav;
}

SymbolTableStore SymbolTableStore::from_owned(const SymbolTable& symbols) {
  const SymbolTableRefs refs(symbols);
  return {copied(refs.modules), copied(refs.module_members), copied(refs.class_methods),
          copied(refs.import_bindings)};
}

SymbolTable SymbolTableStore::to_owned_table() && {
  return {rebuilt_names(std::move(modules)), rebuilt_nested(std::move(module_members)),
          rebuilt_nested(std::move(class_methods)), rebuilt_nested(std::move(import_bindings))};
}

Container Container::from_quarn(const Quarn& graph) {
  Container container;
  container.repo_id = graph.repo;
  container.nodes = graph.nodes;
  container.edges = graph.edges;
  container.code_nav = CodeNavStore::from_owned(graph.nav);
  container.symbol_table = SymbolTableStore::from_owned(graph.symbols);
  container.calls = graph.calls;
  container.unresolved = graph.unresolved;
  return container;
}

Container Container::for_cross_edges(std::span<const Edge> edges) {
  Container container;
  container.repo_id = RepoId::from_canonical("cross_stack");
  container.edges.assign(edges.begin(), edges.end());
  return container;
}

Quarn Container::to_quarn() && {
  Quarn graph;
  graph.repo = repo_id;
  graph.nodes = std::move(nodes);
  graph.edges = std::move(edges);
  graph.nav = std::move(code_nav).to_owned();
  graph.symbols = std::move(symbol_table).to_owned_table();
  graph.calls = std::move(calls);
  graph.unresolved = std::move(unresolved);
  return graph;
}

namespace {

// What a shard holds, as views of lists kept elsewhere, so that a graph is encoded without a copy:
// the navigation maps and symbol table as CodeNavStore and SymbolTableStore or their *Refs.
template <class CodeNavLists, class SymbolLists>
struct ContainerView {
  const Header& header;
  RepoId repo_id;
  std::span<const Node> nodes;
  std::span<const Edge> edges;
  const CodeNavLists& code_nav;
  const SymbolLists& symbol_table;
  const quarn_graph::CallSites& calls;
  std::span<const UnresolvedRef> unresolved;
};

template <class CodeNavLists, class SymbolLists>
void write_view(const ContainerView<CodeNavLists, SymbolLists>& c, ShardWriter& out) {
  const TextSlot domain = out.text_data(c.header.domain);
  std::array<std::size_t, 3> registries{};
  for (std::size_t i = 0; i < registries.size(); ++i) registries[i] = write_registry(out, c.header.registries[i]);
  const std::size_t nodes = write_nodes(out, c.nodes);
  const std::size_t edges = write_edges(out, c.edges);
  const std::size_t names = write_id_texts(out, c.code_nav.names, [](const auto& item) -> const std::string& {
    return name_of(item);
  });
  const std::size_t qnames = write_id_texts(out, c.code_nav.qnames, [](const auto& item) -> const std::string& {
    return qname_of(item);
  });
  using KindItem = typename decltype(c.code_nav.kinds)::value_type;
  const std::size_t kinds = write_list_in_step<KindItem>(
      out, c.code_nav.kinds, 16, 8, [](const KindItem&) {},
      [&out](std::size_t at, const KindItem& item, std::size_t&) {
        out.put_u64(at, id_of(item).value);
        out.put_u32(at + 8, kind_of(item));
      });
  using ParentItem = typename decltype(c.code_nav.parents)::value_type;
  const std::size_t parents = write_list_in_step<ParentItem>(
      out, c.code_nav.parents, 16, 8, [](const ParentItem&) {},
      [&out](std::size_t at, const ParentItem& item, std::size_t&) {
        out.put_u64(at, id_of(item).value);
        out.put_u64(at + 8, parent_of(item).value);
      });
  using ChildrenItem = typename decltype(c.code_nav.children)::value_type;
  const std::size_t children = write_list<ChildrenItem>(
      out, c.code_nav.children, 16, 8, [&out](const ChildrenItem& item) { return write_ids(out, children_of(item)); },
      [&out](std::size_t at, const ChildrenItem& item, std::size_t ids) {
        out.put_u64(at, id_of(item).value);
        out.put_list(at + 8, ids, children_of(item).size());
      });
  const std::size_t modules = write_names(out, c.symbol_table.modules);
  const std::size_t module_members = write_nested(out, c.symbol_table.module_members);
  const std::size_t class_methods = write_nested(out, c.symbol_table.class_methods);
  const std::size_t import_bindings = write_nested(out, c.symbol_table.import_bindings);
  const std::size_t calls = write_call_sites(out, c.calls);
  const std::size_t unresolved = write_unresolved(out, c.unresolved);

  out.pad_to(8);
  const RootLayout layout(out.form());
  const std::size_t root = out.reserve(layout.size());
  out.put_u32(root + kRootMagic, c.header.magic);
  out.put_u32(root + kRootVersion, format_version_of(out.form()));
  out.put_text(root + kRootDomain, domain);
  for (std::size_t i = 0; i < registries.size(); ++i) {
    out.put_far_list(root + layout.registry(i), registries[i], c.header.registries[i].size());
  }
  out.put_u64(root + layout.repo(), c.repo_id.value);
  const auto put = [&](RootList list, std::size_t target, std::size_t count) {
    out.put_far_list(root + layout.list(list), target, count);
  };
  put(kNodes, nodes, c.nodes.size());
  put(kEdges, edges, c.edges.size());
  put(kNames, names, c.code_nav.names.size());
  put(kQnames, qnames, c.code_nav.qnames.size());
  put(kKinds, kinds, c.code_nav.kinds.size());
  put(kParents, parents, c.code_nav.parents.size());
  put(kChildren, children, c.code_nav.children.size());
  put(kModules, modules, c.symbol_table.modules.size());
  put(kModuleMembers, module_members, c.symbol_table.module_members.size());
  put(kClassMethods, class_methods, c.symbol_table.class_methods.size());
  put(kImportBindings, import_bindings, c.symbol_table.import_bindings.size());
  put(kCalls, calls, c.calls.size());
  put(kUnresolved, unresolved, c.unresolved.size());
}

ContainerView<CodeNavStore, SymbolTableStore> view_of(const Container& c) {
  return {c.header, c.repo_id, c.nodes, c.edges, c.code_nav, c.symbol_table, c.calls, c.unresolved};
}

// A graph's lists by reference, with the maps' entries in stored order.
struct QuarnLists {
  explicit QuarnLists(const Quarn& graph) : graph(graph), code_nav(graph.nav), symbol_table(graph.symbols) {}
  ContainerView<CodeNavRefs, SymbolTableRefs> view() const {
    return {header, graph.repo, graph.nodes, graph.edges, code_nav, symbol_table, graph.calls, graph.unresolved};
  }

  const Quarn& graph;
  const Header header{};
  const CodeNavRefs code_nav;
  const SymbolTableRefs symbol_table;
};

// What the shard of `c` takes before its root at the least, padding left out.
template <class CodeNavLists, class SymbolLists>
std::uint64_t unpadded_shard_bytes(const ContainerView<CodeNavLists, SymbolLists>& c) {
  const auto sum = [](const auto& list, auto bytes_of) {
    std::uint64_t bytes = 0;
    for (const auto& item : list) bytes += bytes_of(item);
    return bytes;
  };
  const auto name_bytes = [](const auto& item) { return 8 + unpadded_text_bytes(entry_of(item).first); };
  std::uint64_t bytes = unpadded_text_bytes(c.header.domain) - 8;
  for (const auto& registry : c.header.registries) {
    bytes += sum(registry, [](const RegistryEntry& entry) { return 4 + unpadded_text_bytes(entry.name); });
  }
  bytes += unpadded_bytes(c.nodes) + unpadded_bytes(c.edges) + unpadded_bytes(c.calls) + unpadded_bytes(c.unresolved);
  bytes += sum(c.code_nav.names, [](const auto& item) { return 8 + unpadded_text_bytes(name_of(item)); });
  bytes += sum(c.code_nav.qnames, [](const auto& item) { return 8 + unpadded_text_bytes(qname_of(item)); });
  bytes += 16 * std::uint64_t{c.code_nav.kinds.size() + c.code_nav.parents.size()};
  bytes += sum(c.code_nav.children, [](const auto& item) { return 16 + 8 * std::uint64_t{children_of(item).size()}; });
  bytes += sum(c.symbol_table.modules, name_bytes);
  for (const auto* nested : {&c.symbol_table.module_members, &c.symbol_table.class_methods,
                             &c.symbol_table.import_bindings}) {
    bytes += sum(*nested, [&](const auto& item) { return 16 + sum(item.second, name_bytes); });
  }
  return bytes;
}

// The form a shard is encoded in first: narrow, unless it is so large that the root's first list
// pointer, which reaches back to the shard's start, cannot reach there in 32 bits.
template <class View>
ShardForm first_form(const View& view, std::uint64_t narrow_reach) {
  return unpadded_shard_bytes(view) >= narrow_reach ? ShardForm::Wide : ShardForm::Narrow;
}

std::uint64_t reach_of(ShardForm form, std::uint64_t narrow_reach) {
  return form == ShardForm::Narrow ? narrow_reach : kPointerReach;
}

// Each encoding tries the narrow form first, unless first_form knows it cannot fit, and the wide form
// when a pointer of the narrow one did not reach.
template <class View>
quarn_core::Result<std::vector<std::uint8_t>, StoreError> encoded_in_memory(const View& view,
                                                                            std::uint64_t narrow_reach) {
  for (ShardForm form = first_form(view, narrow_reach);; form = ShardForm::Wide) {
    ShardWriter out(form, reach_of(form, narrow_reach));
    write_view(view, out);
    if (!out.failed()) return out.take();
    if (form == ShardForm::Wide || !out.out_of_reach()) return quarn_core::Err(StoreError{store_error::Archive{}});
  }
}

template <class View>
quarn_core::Result<quarn_core::Unit, StoreError> encoded_into(const View& view, ShardSink& sink,
                                                              std::uint64_t narrow_reach) {
  for (ShardForm form = first_form(view, narrow_reach);; form = ShardForm::Wide) {
    ShardWriter out(sink, form, reach_of(form, narrow_reach));
    write_view(view, out);
    if (out.finish()) return quarn_core::Unit{};
    if (form == ShardForm::Wide || !out.out_of_reach()) return quarn_core::Err(StoreError{store_error::Archive{}});
    sink.restart();
  }
}

}  // namespace

quarn_core::Result<std::vector<std::uint8_t>, StoreError> encode_container(const Container& c,
                                                                           std::uint64_t narrow_reach) {
  return encoded_in_memory(view_of(c), narrow_reach);
}

quarn_core::Result<quarn_core::Unit, StoreError> encode_container(const Container& c, ShardSink& sink,
                                                                  std::uint64_t narrow_reach) {
  return encoded_into(view_of(c), sink, narrow_reach);
}

quarn_core::Result<std::vector<std::uint8_t>, StoreError> encode_quarn(const Quarn& graph,
                                                                       std::uint64_t narrow_reach) {
  return encoded_in_memory(QuarnLists(graph).view(), narrow_reach);
}

quarn_core::Result<quarn_core::Unit, StoreError> encode_quarn(const Quarn& graph, ShardSink& sink,
                                                              std::uint64_t narrow_reach) {
  return encoded_into(QuarnLists(graph).view(), sink, narrow_reach);
}

namespace {

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

bool of_shard_size(std::span<const std::uint8_t> bytes, const RootLayout& layout) {
  return bytes.size() >= layout.size() && (bytes.size() - layout.size()) % 8 == 0;
}

// Whether the bytes end with a root of the `form` that begins with the magic and the form's version.
bool ends_with_root_of(std::span<const std::uint8_t> bytes, ShardForm form) {
  const RootLayout layout(form);
  if (!of_shard_size(bytes, layout)) return false;
  const std::size_t root = bytes.size() - layout.size();
  return u32_at(bytes, root + kRootMagic) == SHARD_MAGIC && u32_at(bytes, root + kRootVersion) == format_version_of(form);
}

// Validates the whole shard first, then its magic and version.
quarn_core::Result<Container, StoreError> decode_root(ShardReader& in, std::span<const std::uint8_t> bytes,
                                                      ShardForm form) {
  const RootLayout layout(form);
  const std::size_t root = bytes.size() - layout.size();
  Container container;
  if (!read_container(in, root, layout, container)) return quarn_core::Err(StoreError{store_error::Archive{}});

  container.header.magic = in.u32(root + kRootMagic);
  if (container.header.magic != SHARD_MAGIC) {
    store_error::BadMagic bad{kMagicBytes, {}};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(root), 4, bad.got.begin());
    return quarn_core::Err(StoreError{bad});
  }
  container.header.format_version = in.u32(root + kRootVersion);
  const std::uint32_t supported = format_version_of(form);
  if (container.header.format_version != supported) {
    return quarn_core::Err(
        StoreError{store_error::UnsupportedFormatVersion{container.header.format_version, supported}});
  }
  return container;
}

quarn_core::Result<Container, StoreError> decode_streamed(ShardFiller& filler, ShardForm form) {
  const std::span<const std::uint8_t> bytes = filler.shard()->bytes();
  const RootLayout layout(form);
  if (!of_shard_size(bytes, layout)) return quarn_core::Err(StoreError{store_error::Archive{}});
  CellTextCompactor compactor(filler);
  ShardReader in(filler, bytes.size() - layout.size(), form, compactor);
  auto decoded = decode_root(in, bytes, form);
  // What the decoder did not read is read for the digest before the memory behind the texts goes.
  if (filler.finish().ok() && decoded) compactor.give_back_rest();
  return decoded;
}

}  // namespace

quarn_core::Result<Container, StoreError> decode_container(std::span<const std::uint8_t> bytes, ShardForm form) {
  const RootLayout layout(form);
  if (!of_shard_size(bytes, layout)) return quarn_core::Err(StoreError{store_error::Archive{}});
  ShardReader in(bytes, bytes.size() - layout.size(), form);
  return decode_root(in, bytes, form);
}

quarn_core::Result<Container, StoreError> decode_container(std::span<const std::uint8_t> bytes) {
  auto narrow = decode_container(bytes, ShardForm::Narrow);
  if (narrow || !ends_with_root_of(bytes, ShardForm::Wide)) return narrow;
  return decode_container(bytes, ShardForm::Wide);
}

quarn_core::Result<Container, StoreError> decode_container(ShardFiller& filler) {
  // The decoder moves the texts of the bytes it reads, so the form is chosen before, from the roots
  // the shard may end with, with the outcome of trying the narrow form first.
  const std::span<const std::uint8_t> bytes = filler.shard()->bytes();
  if (!filler.fill(bytes.size() - std::min(bytes.size(), kWideRootSize), bytes.size())) {
    return quarn_core::Err(StoreError{store_error::Archive{}});
  }
  if (!ends_with_root_of(bytes, ShardForm::Wide)) return decode_streamed(filler, ShardForm::Narrow);
  if (!ends_with_root_of(bytes, ShardForm::Narrow)) return decode_streamed(filler, ShardForm::Wide);
  // Both roots are there, as only in a file made so: the narrow form is tried on bytes it leaves as
  // they are.
  if (!filler.fill(0, bytes.size())) return quarn_core::Err(StoreError{store_error::Archive{}});
  auto narrow = decode_container(bytes, ShardForm::Narrow);
  if (narrow) return narrow;
  return decode_streamed(filler, ShardForm::Wide);
}

}  // namespace quarn_store
