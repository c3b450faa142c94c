// Times the graph queries on the graph of a Python tree: blast radius (both directions, depth 4) and
// spreading activation (default parameters), each from 100 random seed nodes. Every median time per
// query is printed as a ratio to one full pass over all edges.
// Usage: queries [directory]   (default /usr/lib/python3.11)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/python_tree.h"
#include "bench/timing.h"
#include "graph/builders.h"
#include "graph/graph.h"
#include "code-domain/qname.h"
#include "parsers/code/python/parse_file.h"

namespace {

namespace fs = std::filesystem;
using quarn_bench::edge_pass_seconds;
using quarn_bench::seconds_of;
using quarn_graph::MergedGraph;
using quarn_graph::NodeId;

// Builds one graph from the Python tree, measures a full pass over its edges as the unit of cost,
// then runs both queries from each seed and reports them in that unit. The adjacency index is
// requested before the first query, so that its cost is shown on its own and not inside a query's
// time. Both queries share the same seeds.
constexpr int kSeeds = 100;

MergedGraph build(const fs::path& root) {
  const quarn_core::RepoId repo = quarn_core::RepoId::from_canonical("file://" + root.string());
  std::vector<quarn_code_domain::FileParse> parses;
  for (const quarn_bench::PythonFile& file : quarn_bench::read_python_tree(root)) {
    std::string qname = quarn_code_domain::module_path_to_qname(file.rel_path.substr(0, file.rel_path.size() - 3), '/');
    auto parsed = quarn_parser_python::parse_file(file.text, file.rel_path, qname, repo);
    if (parsed) parses.push_back(std::move(*parsed));
  }
  MergedGraph merged;
  auto built = quarn_graph::build_python(repo, std::move(parses));
  // A failed build leaves the merged graph empty; main then finds no nodes and exits with 1.
  if (built) merged.graphs.push_back(std::move(*built));
  return merged;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = argc > 1 ? argv[1] : "/usr/lib/python3.11";
  const MergedGraph merged = build(root);
  std::vector<NodeId> nodes;
  for (const auto& graph : merged.graphs) {
    for (const auto& node : graph.nodes) nodes.push_back(node.id);
  }
  // This check also protects the seed choice below, which takes a remainder by the number of
  // nodes.
  if (nodes.empty()) {
    std::fprintf(stderr, "no nodes under %s\n", root.c_str());
    return 1;
  }
  std::size_t edge_count = 0;
  for ([[maybe_unused]] const quarn_core::Edge& edge : merged.all_edges()) ++edge_count;
  std::printf("nodes %zu, edges %zu\n", nodes.size(), edge_count);

  const double pass = edge_pass_seconds(merged);
  const double index = seconds_of([&] { merged.adjacency(); });
  // The bracketed figure is index time over pass time: 10 ms against a 2 ms pass prints 5.0
  // passes.
  std::printf("one edge pass %.3f ms; adjacency index, built once: %.3f ms (%.1f passes)\n", pass * 1e3, index * 1e3,
              index / pass);

  // The fixed seed makes the generator repeat its sequence, so runs over the same node order query
  // the same nodes.
  std::mt19937_64 random(20241212);
  std::vector<NodeId> seeds;
  // Draws are independent, so a node can be picked twice, and must be when the graph has fewer
  // than kSeeds nodes.
  for (int i = 0; i < kSeeds; ++i) seeds.push_back(nodes[random() % nodes.size()]);

  std::vector<double> blast_times, activation_times;
  std::size_t hits = 0, scored = 0;
  const quarn_graph::ActivationParams params = quarn_graph::code_activation_defaults();
  for (NodeId seed : seeds) {
    // Result sizes are summed over all seeds, while times are kept one per query so that the
    // report can work from the single values.
    blast_times.push_back(seconds_of([&] { hits += merged.blast_radius(seed, quarn_graph::Direction::Both, 4).size(); }));
    activation_times.push_back(seconds_of([&] { scored += merged.activate({seed}, params).scores.size(); }));
  }
  quarn_bench::report_passes("blast radius (Both, depth 4)", blast_times, pass, hits, "results per query");
  quarn_bench::report_passes("activation (defaults)", activation_times, pass, scored, "results per query");
  return 0;
}
