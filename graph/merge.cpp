#include "graph/merge.h"

#include <algorithm>
#include <span>
#include <tuple>
#include <utility>

#include "code-domain/node_kind.h"
#include "core/hash.h"
#include "core/vectors.h"
#include "code-domain/qname.h"

namespace quarn_graph {

namespace node_kind = quarn_code_domain::node_kind;
using quarn_core::move_append;

namespace {

void merge_nodes(std::vector<Node>& nodes, NodeMap<std::size_t>& position, std::vector<Node>&& incoming) {
  for (Node& node : incoming) {
    const auto [at, inserted] = position.try_emplace(node.id, nodes.size());
    if (inserted) {
      nodes.push_back(std::move(node));
    } else {
      move_append(nodes[at->second].cells, std::move(node.cells));
    }
  }
}

bool is_module_or_package(std::optional<NodeKindId> kind) {
  return kind == node_kind::MODULE || kind == node_kind::PACKAGE;
}

bool is_class_or_struct(std::optional<NodeKindId> kind) {
  return kind == node_kind::CLASS || kind == node_kind::STRUCT;
}

// Whether `kind` is recorded and one of `kinds`.
bool is_one_of(std::optional<NodeKindId> kind, std::span<const NodeKindId> kinds) {
  return kind && std::ranges::find(kinds, *kind) != kinds.end();
}

// Kinds that a language front end declares from source code. Framework extractors record marker
// nodes (routes, services, hooks, configuration keys, ...) under the same file, sometimes with the
// name of a declaration; imports and calls must keep finding the declaration, which has the code.
constexpr NodeKindId kCodeDeclarationKinds[] = {
    node_kind::MODULE,    node_kind::PACKAGE, node_kind::CLASS, node_kind::FUNCTION,  node_kind::METHOD,
    node_kind::INTERFACE, node_kind::STRUCT,  node_kind::ENUM,  node_kind::ATTRIBUTE, node_kind::STATE_VAR,
};

// Kinds of the nodes that name what a file reaches outside its code: a table or a store, a
// configuration key, a topic, an event, a socket, an operation or a client of another service, a
// command, a schedule, a dependency, a resource. Their names are the things' own ("users", "error",
// "object"), which no name in code refers to: an import, a call or a base class that finds no
// declaration of the name must not end at one of them.
constexpr NodeKindId kKindsNamingWhatAFileReaches[] = {
    node_kind::ENDPOINT,          node_kind::GRPC_CLIENT,       node_kind::QUEUE_CONSUMER,    node_kind::QUEUE_PRODUCER,
    node_kind::GRAPHQL_OPERATION, node_kind::WS_HANDLER,        node_kind::WS_CLIENT,         node_kind::EVENT_HANDLER,
    node_kind::EVENT_EMITTER,     node_kind::CLI_INVOCATION,    node_kind::DATABASE,          node_kind::CACHE,
    node_kind::BLOB_STORE,        node_kind::SEARCH_INDEX,      node_kind::EMAIL_SERVICE,     node_kind::DATA_ENTITY,
    node_kind::CRON_JOB,          node_kind::CONFIG_KEY,        node_kind::INFRA_RESOURCE,    node_kind::PACKAGE_DEP,
};

// Kinds whose names a function of the same module hides. C keeps struct, union and enum tags apart
// from functions (`static inline enum wbt_flags wbt_flags(struct request *rq)`, its header declaring
// the enum), and in C++ a function hides a type of its scope: a call by the name is the function's.
// A method is a module's member only where its type is declared elsewhere (a Go or Rust method of
// another file's type, a C++ method defined outside its class), and no bare name reaches it.
constexpr NodeKindId kKindsAFunctionHides[] = {node_kind::STRUCT, node_kind::ENUM, node_kind::METHOD};

// Later children replace earlier ones of the same name, except that a framework marker never
// displaces a code declaration, nor a struct, an enum or a method a function, and a node naming what
// the file reaches is no member.
void enter_members(const CodeNav& nav, const std::vector<NodeId>& children, NameMap& members) {
  for (NodeId child : children) {
    const NavEntry* nav_entry = nav.find(child);
    if (!nav_entry || !nav_entry->name() || is_one_of(nav_entry->kind(), kKindsNamingWhatAFileReaches)) continue;
    const auto [member, inserted] = members.try_emplace(*nav_entry->name(), child);
    if (inserted) continue;
    const std::optional<NodeKindId> held = kind_of(nav, member->second);
    const bool keeps_declaration =
        is_one_of(held, kCodeDeclarationKinds) && !is_one_of(nav_entry->kind(), kCodeDeclarationKinds);
    const bool keeps_function = held == node_kind::FUNCTION && is_one_of(nav_entry->kind(), kKindsAFunctionHides);
    if (!keeps_declaration && !keeps_function) member->second = child;
  }
}

void enter_methods(const CodeNav& nav, const std::vector<NodeId>& children, NameMap& methods) {
  for (NodeId child : children) {
    const NavEntry* nav_entry = nav.find(child);
    if (!nav_entry || !nav_entry->name() || nav_entry->kind() != node_kind::METHOD) continue;
    methods.insert_or_assign(*nav_entry->name(), child);
  }
}

// Room for everything the parses hold, so that the lists never move their elements as they grow and
// the maps never rehash. The edge list also has room for an edge per import statement, call site and
// reference, about what a builder adds to them: grown by doubling, it would be copied whole
// onto new memory while the graph is at its largest, and the room never written takes no memory.
void reserve_for(MergedParses& merged, const std::vector<FileParse>& parses) {
  std::size_t nodes = 0, edges = 0, refs = 0;
  std::size_t nav_entries = 0;
  for (const FileParse& file : parses) {
    nav_entries += file.nav.size();
    nodes += file.nodes.size();
    edges += file.edges.size() + file.imports.size() + file.calls.size() + file.unresolved.size();
    refs += file.unresolved.size();
  }
  merged.graph.nav.reserve(nav_entries);
  merged.graph.nodes.reserve(nodes);
  merged.graph.edges.reserve(edges);
  merged.refs.reserve(refs);
}

}  // namespace

MergedParses merge_parses(RepoId repo, std::vector<FileParse> parses) {
  MergedParses merged;
  merged.graph.repo = repo;
  reserve_for(merged, parses);
  NodeMap<std::size_t> position;
  position.reserve(merged.graph.nodes.capacity());
  for (FileParse& slot : parses) {
    FileParse file = std::move(slot);  // released as soon as it is merged
    merge_nodes(merged.graph.nodes, position, std::move(file.nodes));
    move_append(merged.graph.edges, std::move(file.edges));
    merged.graph.nav.merge(std::move(file.nav));
    if (!file.imports.empty()) merged.imports.push_back(std::move(file.imports));
    merged.calls.append(std::move(file.calls));
    move_append(merged.refs, std::move(file.unresolved));
    merged.graph.properties.insert(file.properties.begin(), file.properties.end());
  }
  return merged;
}

void build_symbol_table(Quarn& graph) {
  const CodeNav& nav = graph.nav;
  SymbolTable& symbols = graph.symbols;
  for (const auto& [id, entry] : nav) {
    const std::optional<NodeKindId> kind = entry.kind();
    if (const std::string* qname = entry.qname(); qname && kind == node_kind::MODULE) {
      // Two module ids under one qname: keep the lower id, so the map's visiting order cannot matter.
      const auto [module, inserted] = symbols.modules.try_emplace(*qname, id);
      if (!inserted && id < module->second) module->second = id;
    }
    const std::vector<NodeId>* children = entry.children();
    if (!children) continue;
    if (is_module_or_package(kind)) {
      enter_members(nav, *children, symbols.module_members[id]);
    } else if (is_class_or_struct(kind)) {
      enter_methods(nav, *children, symbols.class_methods[id]);
    }
  }
}

void push_edge(Quarn& graph, NodeId from, NodeId to, EdgeCategoryId category) {
  graph.edges.push_back(Edge{from, to, category, Confidence::Strong});
}

std::optional<NodeKindId> kind_of(const CodeNav& nav, NodeId id) {
  return nav.kind(id);
}

std::optional<NodeId> enclosing_module(const CodeNav& nav, NodeId id) { return EnclosingIndex(nav).module(id); }

std::optional<NodeId> enclosing_package(const CodeNav& nav, NodeId id) { return EnclosingIndex(nav).package(id); }

std::optional<NodeId> enclosing_class_or_struct(const CodeNav& nav, NodeId id) {
  return EnclosingIndex(nav).class_or_struct(id);
}

std::optional<NodeId> EnclosingIndex::module(NodeId id) { return nearest(Target::Module, id); }

std::optional<NodeId> EnclosingIndex::package(NodeId id) {
  const std::optional<NodeId> parent = nav_.parent(id);
  if (!parent) return std::nullopt;
  return nearest(Target::Package, *parent);
}

std::optional<NodeId> EnclosingIndex::class_or_struct(NodeId id) {
  const std::optional<NodeId> parent = nav_.parent(id);
  if (!parent) return std::nullopt;
  return nearest(Target::ClassOrStruct, *parent);
}

bool EnclosingIndex::accepts(Target target, const NavEntry& entry) {
  const std::optional<NodeKindId> kind = entry.kind();
  switch (target) {
    case Target::Module: return kind == node_kind::MODULE;
    case Target::Package: return kind == node_kind::PACKAGE;
    case Target::ClassOrStruct: return is_class_or_struct(kind);
  }
  return false;
}

std::vector<std::uint32_t>& EnclosingIndex::answers(Target target) {
  // Sized on first use, and again for entries added since; a nav's positions fit 32 bits with the
  // two codes to spare.
  std::vector<std::uint32_t>& known = known_[static_cast<std::size_t>(target)];
  if (known.size() < nav_.size()) known.resize(nav_.size(), kUnknown);
  return known;
}

// Walks up from `start` until a node is accepted, the chain ends, or it reaches a node whose answer is
// known; then every node passed gets that answer. A node is entered as "nothing" when first passed,
// so a chain that comes back to it (a cycle without an accepted node) ends there with nothing.
std::optional<NodeId> EnclosingIndex::nearest(Target target, NodeId start) {
  std::vector<std::uint32_t>& known = answers(target);
  std::vector<std::size_t> passed;
  std::uint32_t answer = kNone;
  // A node outside the nav has no kind and no parent: its answer is none.
  for (std::optional<std::size_t> at = nav_.position(start); at;) {
    if (known[*at] != kUnknown) {
      answer = known[*at];  // kNone too for an entry this walk passed: a cycle of parents
      break;
    }
    const NavEntry& entry = nav_.at_position(*at).second;
    if (accepts(target, entry)) {
      answer = static_cast<std::uint32_t>(*at + 2);
      break;
    }
    known[*at] = kNone;
    passed.push_back(*at);
    const std::optional<NodeId> parent = entry.parent();
    if (!parent) break;
    at = nav_.position(*parent);
  }
  for (std::size_t at : passed) known[at] = answer;
  if (answer == kNone) return std::nullopt;
  return nav_.at_position(answer - 2).first;
}

GlobalNames::GlobalNames(const SymbolTable& symbols) {
  Index modules;
  modules.reserve(symbols.modules.size());
  for (const auto& [qname, id] : symbols.modules) add(modules, quarn_code_domain::last_qname_segment(qname), id);
  modules_by_last_segment_ = unique_of(std::move(modules), Repeats::SameNode);
  members_by_name_ = unique_of(occurrences_in(symbols.module_members), Repeats::SameNode);
  // Two classes with a method of one name leave it ambiguous, even when both list the same node.
  methods_by_name_ = unique_of(occurrences_in(symbols.class_methods), Repeats::Never);
}

GlobalNames::Index GlobalNames::occurrences_in(const quarn_code_domain::NodeMap<NameMap>& maps) {
  std::size_t count = 0;
  for (const auto& [owner, names] : maps) count += names.size();
  Index occurrences;
  occurrences.reserve(count);
  for (const auto& [owner, names] : maps) {
    for (const auto& [name, id] : names) add(occurrences, name, id);
  }
  return occurrences;
}

void GlobalNames::add(Index& occurrences, std::string_view name, NodeId id) {
  occurrences.push_back(Named{quarn_core::StringHash{}(name), name, id});
}

GlobalNames::Index GlobalNames::unique_of(Index occurrences, Repeats repeats) {
  const auto key = [](const Named& named) { return std::tuple(named.hash, named.name, named.id.value); };
  std::ranges::sort(occurrences, {}, key);
  std::size_t kept = 0;
  for (std::size_t first = 0, end = 0; first < occurrences.size(); first = end) {
    end = first + 1;
    while (end < occurrences.size() && occurrences[end].hash == occurrences[first].hash &&
           occurrences[end].name == occurrences[first].name) {
      ++end;
    }
    // Ordered by node too, a run names one node when its first and last do.
    const bool unique = end - first == 1 ||
                        (repeats == Repeats::SameNode && occurrences[first].id == occurrences[end - 1].id);
    if (unique) occurrences[kept++] = occurrences[first];
  }
  occurrences.resize(kept);
  occurrences.shrink_to_fit();
  return occurrences;
}

std::optional<NodeId> GlobalNames::lookup(const Index& index, std::string_view name) {
  const std::size_t hash = quarn_core::StringHash{}(name);
  const auto before = [](const Named& named, const std::pair<std::size_t, std::string_view>& key) {
    return std::pair(named.hash, named.name) < key;
  };
  const auto found = std::lower_bound(index.begin(), index.end(), std::pair(hash, name), before);
  if (found == index.end() || found->hash != hash || found->name != name) return std::nullopt;
  return found->id;
}

std::optional<NodeId> GlobalNames::unique_global_module(std::string_view name) const {
  return lookup(modules_by_last_segment_, name);
}

std::optional<NodeId> GlobalNames::unique_global_function(std::string_view name) const {
  return lookup(members_by_name_, name);
}

std::optional<NodeId> GlobalNames::unique_class_method(std::string_view name) const {
  return lookup(methods_by_name_, name);
}

}  // namespace quarn_graph
