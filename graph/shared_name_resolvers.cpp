// Nodes of different repositories that share a name: data entities, scheduled jobs, configuration
// keys, infrastructure resources and package dependencies by their whole qname, schema-like types by
// their simple name. Entries of one repository are never linked to each other.

#include <string>
#include <string_view>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "graph/cross_resolvers.h"

namespace quarn_graph {

namespace {

namespace category = quarn_code_domain::edge_category;
namespace kind = quarn_code_domain::node_kind;

// A qname holding one of these, with this case, anywhere (its module path included) is schema-like.
constexpr std::string_view kSchemaMarkers[] = {"Schema", "Validator", "Type",   "Model",   "Entity",  "DTO",
                                               "Input",  "Output",    "Params", "Request", "Response"};

bool is_schema_like(std::string_view qname) {
  for (std::string_view marker : kSchemaMarkers) {
    if (qname.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

bool is_schema_kind(NodeKindId node_kind) {
  return node_kind == kind::CLASS || node_kind == kind::INTERFACE || node_kind == kind::STRUCT;
}

// Every pair i < j of a group's entries whose repositories differ, i ascending and j ascending for
// each i, linked from i to j. The walk skips a run of i's own repository in one step, so a key shared
// by many nodes of one repository costs no more than the edges it gives.
void link_across_repositories(const std::vector<ResolverEntry>& entries, std::uint32_t edge_category,
                              std::vector<Edge>& cross_edges) {
  const std::size_t n = entries.size();
  if (n < 2) return;
  // next_other[k]: the first position after k whose repository differs from entry k's, or n.
  std::vector<std::size_t> next_other(n, n);
  for (std::size_t k = n - 1; k-- > 0;) {
    next_other[k] = entries[k + 1].repo != entries[k].repo ? k + 1 : next_other[k + 1];
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = next_other[i]; j < n;) {
      if (entries[j].repo == entries[i].repo) {
        j = next_other[j];
        continue;
      }
      cross_edges.push_back(cross_edge(entries[i], entries[j], edge_category));
      ++j;
    }
  }
}

void link_groups(const KeyedEntries& groups, std::uint32_t edge_category, std::vector<Edge>& cross_edges) {
  for (const KeyedEntries::Group& group : groups.groups())
    link_across_repositories(group.entries, edge_category, cross_edges);
}

// Nodes of one kind grouped by their whole qname, each with its own confidence.
void resolve_shared_key(NodeKindId node_kind, std::uint32_t edge_category, const NodesByKind& nodes,
                        std::vector<Edge>& cross_edges) {
  link_groups(build_kind_index(nodes, node_kind, ""), edge_category, cross_edges);
}

// Schema-like classes, interfaces and structs listed as children of a module, grouped by simple name;
// each weighs its module's confidence.
KeyedEntries schema_groups(const NodesByKind& nodes) {
  KeyedEntries groups;
  for (const KindedNode& module : nodes.of(kind::MODULE)) {
    const CodeNav& nav = module.graph->nav;
    const std::vector<NodeId>* children = nav.children(module.node->id);
    if (!children) continue;
    for (const NodeId child : *children) {
      const NavEntry* entry = nav.find(child);
      if (!entry) continue;
      const std::optional<NodeKindId> child_kind = entry->kind();
      if (!child_kind || !is_schema_kind(*child_kind)) continue;
      const std::string* qname = entry->qname();
      if (!qname || !is_schema_like(*qname)) continue;
      const std::string* name = entry->name();
      groups.add(name ? std::string_view(*name) : std::string_view(),
                 ResolverEntry{child, module.graph->repo, module.node->confidence});
    }
  }
  return groups;
}

}  // namespace

void SharedSchemaResolver::resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges) {
  link_groups(schema_groups(nodes), category::SHARES_SCHEMA, cross_edges);
}
void DbResolver::resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges) {
  resolve_shared_key(kind::DATA_ENTITY, category::SHARES_DATA_ENTITY, nodes, cross_edges);
}
void CronResolver::resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges) {
  resolve_shared_key(kind::CRON_JOB, category::SHARES_CRON_SCHEDULE, nodes, cross_edges);
}
void ConfigResolver::resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges) {
  resolve_shared_key(kind::CONFIG_KEY, category::SHARES_CONFIG, nodes, cross_edges);
}
void IacResolver::resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges) {
  resolve_shared_key(kind::INFRA_RESOURCE, category::SHARES_INFRA_REF, nodes, cross_edges);
}
void PackageResolver::resolve(const NodesByKind& nodes, std::vector<Edge>& cross_edges) {
  resolve_shared_key(kind::PACKAGE_DEP, category::SHARES_DEPENDENCY, nodes, cross_edges);
}

}  // namespace quarn_graph
