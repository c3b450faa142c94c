#pragma once
// Located answers: questions about a merged graph whose rows name nodes with their kind, file and
// line. The Python module turns the lists into JSON with answers/answers_json.h; the rows' fields and
// their order are therefore the answer formats.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/coverage_caveat.h"
#include "code-domain/file_parse.h"
#include "core/result.h"
#include "graph/graph.h"

namespace quarn_answers {

using quarn_core::NodeId;
using quarn_core::Result;
using quarn_graph::MergedGraph;

// Lines are zero-based rows as stored in the node's POSITION cell.
struct NodeLocation {
  std::string name;
  std::string qname;
  std::string kind;
  std::optional<std::string> file;
  std::optional<std::int64_t> line;

  friend bool operator==(const NodeLocation&, const NodeLocation&) = default;
};

struct LocatedNode {
  std::uint64_t id = 0;
  std::string qname;
  std::string name;
  std::string kind;
  double score = 0.0;
  std::optional<std::string> file;
  std::optional<std::int64_t> line;

  friend bool operator==(const LocatedNode&, const LocatedNode&) = default;
};

struct BlastAnswer {
  std::uint64_t id = 0;
  std::string qname;
  std::string name;
  std::string kind;
  std::string reason;  // edge category over which the node was first reached
  std::uint64_t depth = 0;
  double score = 0.0;
  bool live = false;  // reachable from an entry point
  std::optional<std::string> file;
  std::optional<std::int64_t> line;

  friend bool operator==(const BlastAnswer&, const BlastAnswer&) = default;
};

struct TraceHop {
  std::uint64_t depth = 0;
  std::string mechanism;  // edge category of the hop
  bool cross_service = false;
  std::string from_qname;
  std::string to_qname;
  std::string to_kind;
  std::optional<std::string> to_file;
  std::optional<std::int64_t> to_line;

  friend bool operator==(const TraceHop&, const TraceHop&) = default;
};

struct CoverageNote {
  std::string language;
  std::string edge_category;
  std::string note;
  std::string verify;
  std::uint64_t edges_found = 0;

  friend bool operator==(const CoverageNote&, const CoverageNote&) = default;
};

// Names and kind from the first graph whose navigation maps hold a qname for `id`; file and line from
// the last POSITION cell of that graph's first node `id` that reads as JSON. An identity no graph
// knows gives qname "(unknown:<id>)", kind "UNKNOWN" and nothing else.
NodeLocation locate_node(const MergedGraph& merged, NodeId id);
// The same for many identities at once, in their order, reading each graph's node list at most once.
std::vector<NodeLocation> locate_nodes(const MergedGraph& merged, std::span<const NodeId> ids);

// The nodes reachable over the carrying edge categories, forward only, from the entry points: routes,
// service, socket and event handlers, commands, components, and functions or methods named "main" or
// starting with "test"/"Test".
quarn_code_domain::NodeSet entrypoint_reachable(const MergedGraph& merged);

// What a change to the node named `qname` (a qualified name, else a simple name) can reach, one row
// per node in the order of MergedGraph::blast_radius. `direction` is "forward", "backward" or "both".
// With `live_only`, rows not reachable from an entry point are dropped before the `top_k` cut.
Result<std::vector<BlastAnswer>, std::string> blast_radius_by_qname(const MergedGraph& merged, std::string_view qname,
                                                                    std::string_view direction, std::uint64_t depth,
                                                                    std::optional<std::uint64_t> top_k,
                                                                    bool live_only);

// The nodes reached from the node named `feature`, breadth first and forward over the carrying
// categories, each once, up to `max_depth` edges away; one hop per node in the order reached.
Result<std::vector<TraceHop>, std::string> cross_stack_trace(const MergedGraph& merged, std::string_view feature,
                                                             std::uint64_t max_depth);

// The sources of the DOCUMENTS edges into the node named `qname`, each once, in edge order, score 0.
Result<std::vector<LocatedNode>, std::string> governing_docs(const MergedGraph& merged, std::string_view qname);

// The nodes a signal names (see MergedGraph::resolve_signal), in that order, each scored by one
// activation run seeded with all of them; cut to `top_k` rows when given.
std::vector<LocatedNode> resolve_signal_located(const MergedGraph& merged, std::string_view text,
                                                std::string_view kind, std::optional<std::uint64_t> top_k);

// The language whose blind spots a file extension brings into the coverage report, as text that
// outlives the report; none for an extension no language lists. The caller passes the language
// registry's table, so that the answers need no link to the build that owns the registry.
using CoverageLanguageOf = std::optional<std::string_view> (*)(std::string_view extension);
// Every language's own blind spots, in the order they are reported; the caller passes the
// registry's, as it does its extension table.
using CoverageCaveats = std::span<const quarn_code_domain::LanguageCaveat> (*)();

// The known blind spots of every language, then those of the languages whose files the graph's
// POSITION cells name by `language_of` their extensions, in the order of `caveats`, each with the
// number of edges of its category the graph holds.
std::vector<CoverageNote> coverage_report(const MergedGraph& merged, CoverageLanguageOf language_of,
                                          CoverageCaveats caveats);

}  // namespace quarn_answers
