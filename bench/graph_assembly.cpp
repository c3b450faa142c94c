// Times the graph assembly of a Python tree against the time the front end takes to parse it.
// Usage: graph_assembly [directory]   (default /usr/lib/python3.11)

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/python_tree.h"
#include "bench/timing.h"
#include "graph/builders.h"
#include "code-domain/qname.h"
#include "parsers/code/python/parse_file.h"

// Reads the tree's .py files and derives a module name for each, then runs two timed phases:
// parsing each file on its own, and joining the results into one graph. The vector of parses
// carries the data from the first phase to the second, which consumes it, so the assembly can run
// only once per parse. Reading and naming stay outside both times.
int main(int argc, char** argv) {
  const std::filesystem::path root = argc > 1 ? argv[1] : "/usr/lib/python3.11";
  const quarn_core::RepoId repo = quarn_core::RepoId::from_canonical("file://" + root.string());
  const std::vector<quarn_bench::PythonFile> files = quarn_bench::read_python_tree(root);
  std::vector<std::string> qnames;
  for (const quarn_bench::PythonFile& file : files) {
    // Dropping three characters removes ".py", the only extension read_python_tree lets through:
    // "pkg/mod.py" becomes "pkg/mod" before conversion.
    qnames.push_back(quarn_code_domain::module_path_to_qname(file.rel_path.substr(0, file.rel_path.size() - 3), '/'));
  }

  std::vector<quarn_code_domain::FileParse> parses;
  const double parse_seconds = quarn_bench::seconds_of([&] {
    for (std::size_t i = 0; i < files.size(); ++i) {
      auto parsed = quarn_parser_python::parse_file(files[i].text, files[i].rel_path, qnames[i], repo);
      // A file that fails to parse adds its time but no nodes, and still counts in the printed
      // number of files.
      if (parsed) parses.push_back(std::move(*parsed));
    }
  });
  std::optional<quarn_graph::Quarn> graph;
  const double assembly_seconds = quarn_bench::seconds_of([&] {
    auto built = quarn_graph::build_python(repo, std::move(parses));
    if (built) graph = std::move(*built);
  });
  if (!graph) return 1;

  std::printf("files %zu, nodes %zu, edges %zu, calls left unresolved %zu\n", files.size(), graph->nodes.size(),
              graph->edges.size(), graph->calls.size());
  std::printf("parse %.3f s, assembly %.3f s, assembly / parse %.3f (target at most 0.5)\n", parse_seconds,
              assembly_seconds, assembly_seconds / parse_seconds);
  return 0;
}
