// Times the located answers on the built graph of a Python tree: blast radius by name (both
// directions, depth 4) and cross-stack trace (depth 6), each from 100 random named nodes. Every median
// time per answer is printed as a ratio to one full pass over all edges.
// Usage: answers [directory]   (default /usr/lib/python3.11)

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "answers/answers.h"
#include "bench/timing.h"
#include "engine/build.h"

namespace {

using quarn_bench::edge_pass_seconds;
using quarn_bench::seconds_of;
using quarn_graph::MergedGraph;

constexpr int kNames = 100;

// Qualified names of random nodes, the same in every run.
std::vector<std::string> random_qnames(const MergedGraph& merged) {
  std::vector<std::string> qnames;
  for (const quarn_graph::Quarn& graph : merged.graphs) {
    for (const quarn_core::Node& node : graph.nodes) {
      if (const std::string* qname = graph.nav.qname(node.id)) qnames.push_back(*qname);
    }
  }
  std::vector<std::string> picked;
  if (qnames.empty()) return picked;
  std::mt19937_64 random(20261212);
  for (int i = 0; i < kNames; ++i) picked.push_back(qnames[random() % qnames.size()]);
  return picked;
}

// Times `answer` once per input; an answer is a list, or a result holding one.
template <class Input, class Answer>
void time_answer(const char* what, const std::vector<Input>& inputs, double pass, Answer answer) {
  std::vector<double> times;
  std::size_t rows = 0;
  for (const Input& input : inputs) {
    times.push_back(seconds_of([&] {
      auto result = answer(input);
      if (result) rows += result->size();
    }));
  }
  quarn_bench::report_passes(what, std::move(times), pass, rows, "rows per answer");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : "/usr/lib/python3.11";
  quarn_engine::BuildResult built = quarn_engine::BuildResult(quarn_core::Err{std::string("not built")});
  const double build_seconds = seconds_of([&] { built = quarn_engine::generate_one(root); });
  if (!built) {
    std::fprintf(stderr, "build failed: %s\n", built.error().c_str());
    return 1;
  }
  const MergedGraph& merged = built->graph;
  std::printf("%s: %llu nodes, %llu edges, %zu error lines, built in %.2f s\n", root.c_str(),
              static_cast<unsigned long long>(built->node_count), static_cast<unsigned long long>(built->edge_count),
              built->errors.size(), build_seconds);

  const std::vector<std::string> qnames = random_qnames(merged);
  if (qnames.empty()) {
    std::fprintf(stderr, "the graph names no node\n");
    return 1;
  }
  // The shared adjacency is built on first use and kept with the graph; its cost is shown apart.
  const double first = seconds_of([&] { merged.adjacency(); });
  const double pass = edge_pass_seconds(merged);
  std::printf("one pass over all edges: %.3f ms; adjacency built once in %.3f ms = %.2f passes\n", pass * 1e3,
              first * 1e3, first / pass);

  time_answer("blast_radius_by_qname", qnames, pass, [&](const std::string& qname) {
    return quarn_answers::blast_radius_by_qname(merged, qname, "both", 4, std::nullopt, false);
  });
  // The parts of the blast radius answer that the graph queries do, timed alone; the rest is the
  // live set and the locating of the rows.
  std::vector<quarn_graph::NodeId> seeds;
  for (const std::string& qname : qnames) seeds.push_back(*merged.node_id_by_qname(qname));
  time_answer("  of which name lookup", qnames, pass, [&](const std::string& qname) {
    return std::optional(std::vector<int>(merged.node_id_by_qname(qname) ? 1 : 0));
  });
  time_answer("  of which graph blast radius", seeds, pass, [&](quarn_graph::NodeId seed) {
    return std::optional(merged.blast_radius(seed, quarn_activation::Direction::Both, 4));
  });
  time_answer("cross_stack_trace", qnames, pass,
              [&](const std::string& qname) { return quarn_answers::cross_stack_trace(merged, qname, 6); });
  return 0;
}
