// Writes a few valid inputs for the decoder fuzz targets into <out>/shard and <out>/cache.

#include <filesystem>
#include <fstream>
#include <string>

#include "code-domain/cache_codec.h"
#include "store/container.h"
#include "store/tests/sample_graph.h"

namespace {

// Binary mode keeps newline translation from altering the encoded bytes, and an existing file of
// that name is replaced.
void save(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path out = argv[1];
  // Both directories must exist before the first save, since an ofstream creates a file but not
  // its parent directories; ones already there are kept, so a rerun works.
  for (const char* dir : {"shard", "cache"}) std::filesystem::create_directories(out / dir);

  using quarn_store::Container;
  const quarn_graph::Quarn graph = quarn_store::testing::sample_graph();
  save(out / "shard" / "graph", *quarn_store::encode_container(Container::from_quarn(graph)));
  save(out / "shard" / "cross", *quarn_store::encode_container(Container::for_cross_edges(graph.edges)));
  save(out / "shard" / "empty", *quarn_store::encode_container(Container{}));
  // In the wide form, which a reach of 0 leaves the encoder.
  save(out / "shard" / "wide", *quarn_store::encode_container(Container::from_quarn(graph), 0));

  // The cache seed reuses the sample graph's nodes, edges, calls, unresolved entries and nav, then
  // adds by hand the imports and properties.
  quarn_code_domain::FileParse parse;
  parse.nodes = graph.nodes;
  parse.edges = graph.edges;
  parse.calls.assign(graph.calls.begin(), graph.calls.end());
  parse.unresolved = graph.unresolved;
  parse.nav = graph.nav;
  // One symbol import and one module import, so that the encoded parse holds both forms.
  parse.imports.push_back({"m", quarn_code_domain::SymbolImport{"pkg", "x", "y", 1}});
  parse.imports.push_back({"m", quarn_code_domain::ModuleImport{"os", std::nullopt}});
  // Indexing the first node requires the sample graph to have at least one.
  parse.properties.insert(graph.nodes[0].id);
  save(out / "cache" / "parse", quarn_code_domain::cache_encode(parse));
  save(out / "cache" / "empty", quarn_code_domain::cache_encode({}));

  return 0;
}
