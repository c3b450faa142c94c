#include "engine/post_passes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/json.h"
#include "core/text.h"
#include "graph/position.h"

namespace quarn_engine {
namespace {

using quarn_code_domain::NavEntry;
using quarn_core::Cell;
using quarn_core::Confidence;
using quarn_core::Edge;
using quarn_core::Node;
using quarn_core::NodeId;
using quarn_core::NodeKindId;
using quarn_graph::MergedGraph;
using quarn_graph::Quarn;
namespace kind = quarn_code_domain::node_kind;
namespace cell_type = quarn_code_domain::cell_type;
namespace category = quarn_code_domain::edge_category;

using quarn_core::contains_one_of;
using quarn_core::ends_with_one_of;
using quarn_core::contains_one_of_ignoring_ascii_case;
using quarn_core::ends_with_one_of_ignoring_ascii_case;
using quarn_core::is_one_of_ignoring_ascii_case;
using quarn_core::starts_with_one_of_ignoring_ascii_case;

// Directory and file names under which code is test code, examples or fixtures (lower case).
constexpr std::string_view kTestLikeSegments[] = {"e2e",     "test",     "spec",     "tests",    "specs",
                                                  "mocks",   "fixture",  "example",  "fixtures", "examples",
                                                  "testdata", "__tests__", "__mocks__"};
constexpr std::string_view kTestInfixes[] = {"::tests::", "::test::", "::__tests__::", "::spec::"};
constexpr std::string_view kTestPrefixes[] = {"tests::", "test::", "spec::"};
constexpr std::string_view kTestSuffixes[] = {"_test", "_spec", ".test", ".spec"};
constexpr std::string_view kTestNamePrefixes[] = {"test_"};
// A test module's last segment names its subject with this many bytes of affix around it.
constexpr std::size_t kTestAffixBytes = 5;
// Test modules link to at most this many equally good subjects.
constexpr std::size_t kMaxTestedModules = 3;

constexpr NodeKindId kDocumentedKinds[] = {kind::CLASS,     kind::FUNCTION, kind::METHOD,      kind::INTERFACE,
                                           kind::STRUCT,    kind::ENUM,     kind::COMPONENT,   kind::SERVICE,
                                           kind::DATA_ENTITY, kind::STATE_VAR};
// A section quoting many names documents its first ones; the rest are likely a listing.
constexpr std::size_t kMaxDocLinksPerSection = 25;
constexpr std::size_t kMinQuotedNameBytes = 3;

constexpr std::string_view kGeneratedProtoEndings[] = {".pb.go",     ".pb-grpc.go",    ".pb.dart",
                                                       ".pbjson.dart", ".pbenum.dart", ".pbserver.dart",
                                                       ".pb.ts",     "_pb2.py",        "_pb2_grpc.py"};
constexpr std::string_view kTestFileEndings[] = {"_test.go", "_test.dart", ".spec.ts", ".test.ts",
                                                 ".spec.js", ".test.js",   "_test.py", "_spec.rb"};
constexpr std::string_view kTestDirectories[] = {"/tests/", "/__tests__/", "/test/"};

// Applies `visit(node, nav_entry)` to every node of every graph, with its entry or null.
template <class Merged, class Visit>
void for_each_node(Merged& merged, const NodeEntries& entries, Visit&& visit) {
  for (std::size_t index = 0; index < merged.graphs.size(); ++index) {
    auto& nodes = merged.graphs[index].nodes;
    const std::span<const NavEntry* const> found = entries.of_graph(index);
    for (std::size_t node = 0; node < nodes.size(); ++node) visit(nodes[node], found[node]);
  }
}

// Applies `visit(node, nav_entry, kind)` to every node of every graph whose kind is known.
template <class Merged, class Visit>
void for_each_kinded_node(Merged& merged, const NodeEntries& entries, Visit&& visit) {
  for_each_node(merged, entries, [&](auto& node, const NavEntry* entry) {
    if (entry == nullptr) return;
    if (const std::optional<NodeKindId> node_kind = entry->kind()) visit(node, *entry, *node_kind);
  });
}

bool has_test_like_segment(std::string_view qname) {
  while (true) {
    const std::size_t cut = qname.find(quarn_code_domain::kQnameSeparator);
    if (is_one_of_ignoring_ascii_case(qname.substr(0, cut), kTestLikeSegments)) return true;
    if (cut == std::string_view::npos) return false;
    qname.remove_prefix(cut + quarn_code_domain::kQnameSeparator.size());
  }
}

// The last segment of a test module's qname when it is long enough to hold an affix and a subject.
bool has_test_affix(std::string_view segment) {
  return segment.size() >= kTestAffixBytes &&
         (starts_with_one_of_ignoring_ascii_case(segment, kTestNamePrefixes) ||
          ends_with_one_of_ignoring_ascii_case(segment, kTestSuffixes));
}

// What the last segment of a test module names, case kept: "Foo" for test_Foo, foo_test or
// foo.spec; none for any other segment or an empty subject.
std::optional<std::string_view> tested_subject(std::string_view qname) {
  const std::string_view segment = quarn_code_domain::last_qname_segment(qname);
  if (!has_test_affix(segment)) return std::nullopt;
  const std::string_view subject = starts_with_one_of_ignoring_ascii_case(segment, kTestNamePrefixes)
                                       ? segment.substr(kTestAffixBytes)
                                       : segment.substr(0, segment.size() - kTestAffixBytes);
  if (subject.empty()) return std::nullopt;
  return subject;
}

// The segments of a qname without its last one.
std::vector<std::string_view> parent_segments(std::string_view qname) {
  std::vector<std::string_view> segments = quarn_code_domain::split_qname(qname);
  segments.pop_back();
  return segments;
}

std::size_t common_prefix_length(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  const auto [end_a, end_b] = std::ranges::mismatch(a, b);
  return static_cast<std::size_t>(end_a - a.begin());
}

struct ModuleRef {
  NodeId id;
  std::string_view qname;  // owned by the graph's navigation maps, which this pass leaves alone
};

// Every MODULE node with a qname, in graph order and node order, indexed by its last segment.
struct ModuleIndex {
  std::vector<ModuleRef> modules;
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_last_segment;

  ModuleIndex(const MergedGraph& graph, const NodeEntries& entries) {
    for_each_kinded_node(graph, entries, [&](const Node& node, const NavEntry& entry, NodeKindId node_kind) {
      if (node_kind != kind::MODULE) return;
      const std::string* qname = entry.qname();
      if (qname == nullptr) return;
      by_last_segment[quarn_code_domain::last_qname_segment(*qname)].push_back(modules.size());
      modules.push_back({node.id, *qname});
    });
  }
};

// The modules a test module tests: those named like its subject whose parent paths share the most
// leading segments with its own (ties in module order), at most kMaxTestedModules of them.
std::vector<NodeId> tested_modules(const ModuleIndex& index, const ModuleRef& test) {
  const std::optional<std::string_view> subject = tested_subject(test.qname);
  if (!subject) return {};
  const auto named = index.by_last_segment.find(*subject);
  if (named == index.by_last_segment.end()) return {};
  const std::vector<std::string_view> test_parents = parent_segments(test.qname);
  std::vector<NodeId> best;
  std::size_t best_score = 0;
  for (std::size_t position : named->second) {
    const ModuleRef& candidate = index.modules[position];
    if (candidate.id == test.id) continue;
    const std::size_t score = common_prefix_length(test_parents, parent_segments(candidate.qname));
    if (best.empty() || score > best_score) {
      best.clear();
      best_score = score;
    }
    if (score == best_score && best.size() < kMaxTestedModules) best.push_back(candidate.id);
  }
  return best;
}

// The identifier a backtick-quoted text names: UserService.create() names create, a::b::Builder
// names Builder; none unless that is an ASCII identifier of at least 3 bytes.
std::optional<std::string_view> quoted_name(std::string_view quoted) {
  std::string_view name = quarn_core::trim_ws(quoted);
  while (name.ends_with("()")) name.remove_suffix(2);
  if (const std::size_t cut = name.find_last_of(".:"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
  if (name.size() < kMinQuotedNameBytes) return std::nullopt;
  if (!quarn_core::is_ascii_alpha(name[0]) && name[0] != '_') return std::nullopt;
  const bool identifier = std::ranges::all_of(name, quarn_core::is_word_byte);
  if (!identifier) return std::nullopt;
  return name;
}

// Calls `visit` with each text between an opening backtick and the next one, in order; an unmatched
// last backtick opens a text that runs to the end.
template <class Visit>
void for_each_backtick_quote(std::string_view text, Visit&& visit) {
  bool inside = false;
  std::size_t start = 0;
  while (true) {
    const std::size_t tick = text.find('`', start);
    const std::string_view piece = text.substr(start, tick == std::string_view::npos ? tick : tick - start);
    if (inside) visit(piece);
    if (tick == std::string_view::npos) return;
    inside = !inside;
    start = tick + 1;
  }
}

const quarn_core::CellText* first_code_text(const Node& node) {
  for (const Cell& cell : node.cells) {
    if (cell.kind != cell_type::CODE) continue;
    if (const auto* text = std::get_if<quarn_core::TextPayload>(&cell.payload)) return &text->text;
  }
  return nullptr;
}

// A documentation section and the names it quotes, in text order. The names view the section's text,
// which this pass leaves alone.
struct QuotingSection {
  NodeId id;
  std::vector<std::string_view> names;
};

// The documentation sections in visiting order with the names they quote, and for each quoted name the
// smallest identity among the documentable code elements called so. Names no section quotes, most of
// them, stay out of the index.
struct DocIndex {
  std::vector<QuotingSection> sections;
  std::unordered_map<std::string_view, NodeId> names;

  DocIndex(const MergedGraph& graph, const NodeEntries& entries) {
    // Two walks, the quoted names known before the code elements are looked at: a list of every
    // documentable element, kept until the names were known, would sit at the build's peak.
    std::unordered_set<std::string_view> quoted;
    for_each_kinded_node(graph, entries, [&](const Node& node, const NavEntry&, NodeKindId node_kind) {
      if (node_kind == kind::DOC_SECTION) add_section(node, quoted);
    });
    if (quoted.empty()) return;
    for_each_kinded_node(graph, entries, [&](const Node& node, const NavEntry& entry, NodeKindId node_kind) {
      if (std::ranges::find(kDocumentedKinds, node_kind) == std::end(kDocumentedKinds)) return;
      const std::string* name = entry.name();
      if (name == nullptr || !quoted.contains(*name)) return;
      const auto [found, inserted] = names.try_emplace(*name, node.id);
      if (!inserted && node.id < found->second) found->second = node.id;
    });
  }

 private:
  void add_section(const Node& node, std::unordered_set<std::string_view>& quoted) {
    const quarn_core::CellText* text = first_code_text(node);
    if (text == nullptr) return;
    QuotingSection& section = sections.emplace_back(QuotingSection{node.id, {}});
    for_each_backtick_quote(*text, [&](std::string_view piece) {
      if (const std::optional<std::string_view> name = quoted_name(piece)) {
        section.names.push_back(*name);
        quoted.insert(*name);
      }
    });
  }
};

// The file of a node's first POSITION cell that names one, as written in the cell (escapes kept).
std::string_view position_file(const Node& node) {
  for (const Cell& cell : node.cells) {
    if (cell.kind != cell_type::POSITION) continue;
    const auto* json = std::get_if<quarn_core::JsonPayload>(&cell.payload);
    if (json == nullptr) continue;
    if (auto file = quarn_graph::json_str_field(json->text, "file")) return *file;
  }
  return {};
}

bool has_origin(const Node& node) {
  return std::ranges::any_of(node.cells, [](const Cell& cell) { return cell.kind == cell_type::ORIGIN; });
}

// The provenance rules that look at the file alone. The nodes of one file follow each other, so each
// run of them is judged once.
class FileProvenance {
 public:
  std::optional<std::string_view> of(std::string_view file) {
    if (file != file_) {
      file_.assign(file);  // a copy: the cell it views may move when the node gains its ORIGIN cell
      verdict_ = judge(file);
    }
    return verdict_;
  }

 private:
  static std::optional<std::string_view> judge(std::string_view file) {
    if (ends_with_one_of(file, kGeneratedProtoEndings) || file.find(".pb.") != std::string_view::npos) {
      return "generated_proto";
    }
    if (ends_with_one_of(file, kTestFileEndings) || contains_one_of(file, kTestDirectories)) return "test_fixture";
    return std::nullopt;
  }

  std::string file_;
  std::optional<std::string_view> verdict_ = judge(file_);
};

std::optional<std::string_view> provenance_of(std::optional<NodeKindId> node_kind, std::string_view qname,
                                              std::string_view file, FileProvenance& by_file) {
  if (node_kind == kind::PACKAGE_DEP) return "dependency";
  if (node_kind == kind::EVENT_HANDLER || node_kind == kind::EVENT_EMITTER) return "synthetic";
  if (qname.find("ExampleInstrumentedTest") != std::string_view::npos || qname.starts_with("androidTest::")) {
    return "generated";
  }
  if (const std::optional<std::string_view> provenance = by_file.of(file)) return provenance;
  if (is_test_qname(qname)) return "test_fixture";
  return std::nullopt;
}

}  // namespace

NodeEntries::NodeEntries(const MergedGraph& graph) {
  entries_.reserve(graph.graphs.size());
  for (const Quarn& quarn : graph.graphs) {
    std::vector<const NavEntry*>& found = entries_.emplace_back();
    found.reserve(quarn.nodes.size());
    for (const Node& node : quarn.nodes) found.push_back(quarn.nav.find(node.id));
  }
}

bool is_test_qname(std::string_view qname) {
  return contains_one_of_ignoring_ascii_case(qname, kTestInfixes) ||
         starts_with_one_of_ignoring_ascii_case(qname, kTestPrefixes) ||
         has_test_affix(quarn_code_domain::last_qname_segment(qname));
}

void weaken_test_like_nodes(MergedGraph& graph, const NodeEntries& entries) {
  for_each_node(graph, entries, [](Node& node, const NavEntry* entry) {
    const std::string* qname = entry ? entry->qname() : nullptr;
    if (qname == nullptr || qname->starts_with("route:")) return;
    if (has_test_like_segment(*qname)) node.confidence = Confidence::Weak;
  });
}

void weaken_unlinked_http(MergedGraph& graph, const NodeEntries& entries) {
  quarn_code_domain::NodeSet linked;
  for (const Edge& edge : graph.cross_edges) {
    if (edge.category != category::HTTP_CALLS) continue;
    linked.insert(edge.from);
    linked.insert(edge.to);
  }
  for_each_kinded_node(graph, entries, [&](Node& node, const NavEntry&, NodeKindId node_kind) {
    if (node_kind != kind::ROUTE && node_kind != kind::ENDPOINT) return;
    if (node.confidence != Confidence::Weak && !linked.contains(node.id)) node.confidence = Confidence::Medium;
  });
}

void link_tests(MergedGraph& graph, const NodeEntries& entries) {
  const ModuleIndex index(graph, entries);
  for (const ModuleRef& module : index.modules) {
    if (!is_test_qname(module.qname)) continue;
    for (NodeId tested : tested_modules(index, module)) {
      graph.cross_edges.push_back(Edge{module.id, tested, category::TESTS, Confidence::Strong});
    }
  }
}

void link_docs(MergedGraph& graph, const NodeEntries& entries) {
  const DocIndex index(graph, entries);
  for (const QuotingSection& section : index.sections) {
    quarn_code_domain::NodeSet linked;
    for (std::string_view name : section.names) {
      const auto target = index.names.find(name);
      if (target == index.names.end() || target->second == section.id || !linked.insert(target->second).second) {
        continue;
      }
      graph.cross_edges.push_back(Edge{section.id, target->second, category::DOCUMENTS, Confidence::Medium});
      if (linked.size() == kMaxDocLinksPerSection) break;
    }
  }
}

void tag_provenance(MergedGraph& graph, const NodeEntries& entries) {
  FileProvenance by_file;
  for_each_node(graph, entries, [&](Node& node, const NavEntry* entry) {
    if (has_origin(node)) return;
    const std::string* qname = entry ? entry->qname() : nullptr;
    const std::optional<std::string_view> provenance =
        provenance_of(entry ? entry->kind() : std::nullopt, qname ? *qname : std::string_view(), position_file(node),
                      by_file);
    if (!provenance) return;
    node.cells.push_back(Cell::json(
        cell_type::ORIGIN,
        quarn_core::JsonWriter().begin_object().key("provenance").string(*provenance).end_object().take()));
  });
}

void sort_cross_edges(MergedGraph& graph) {
  // The key covers the whole edge, so any sort gives the one order.
  std::ranges::sort(graph.cross_edges, [](const Edge& a, const Edge& b) {
    return std::tuple(a.from.value, a.to.value, a.category, a.confidence) <
           std::tuple(b.from.value, b.to.value, b.category, b.confidence);
  });
}

}  // namespace quarn_engine
