// Tree-sitter alone, built as the plain runtime is: the runtime and the grammars compiled from their
// packages' own sources with the build type's flags, allocating through the C library's malloc, with
// none of the build's patches, flags or allocator (bench/CMakeLists.txt). engine_build runs it as the
// parse-only side of its ratios, so that what the build's own copies of the runtime gain or lose shows
// in them. Built as parse_only_build (QUARN_PARSE_WITH_BUILD_PARSER), it parses through the build's own
// parser instead: a runtime parser per text, within the parse's budget, its trees freed the same way.
//   parse_only LIST [--walk]
// LIST holds one record per file, each "<grammar index>\t<path>" ended by a NUL byte, the index that of
// quarn_ts::Grammar. Every file is read first, untimed; then each is parsed in list order by one parser
// and its tree freed before the next parse (walked first by one cursor over every node under --walk).
// Prints "<CPU seconds of the parses> <syntax nodes walked> <bytes parsed> <peak resident KiB before
// the first parse>".

#include <sys/resource.h>
#include <tree_sitter/api.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_io.h"
#include "parsers/code/common/grammar.h"
#include "parsers/code/common/tree_walk.h"
#if defined(QUARN_PARSE_WITH_BUILD_PARSER)
#include "parsers/code/common/parser.h"
#endif

namespace {

struct Input {
  quarn_ts::Grammar grammar;
  std::string text;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "parse_only: %s\n", what.c_str());
  std::exit(1);
}

double cpu_seconds() {
  timespec at{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &at);
  return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) * 1e-9;
}

std::vector<Input> read_inputs(const char* list_path) {
  auto list = quarn_core::read_regular_file(list_path, std::uint64_t{1} << 30);
  if (!list.ok()) fail(std::string("cannot read ") + list_path);
  std::vector<Input> inputs;
  std::string_view rest = *list;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    const std::size_t tab = rest.find('\t');
    if (end == std::string_view::npos || tab >= end) fail("a record of the list is not \"<index>\\t<path>\\0\"");
    const auto grammar = static_cast<quarn_ts::Grammar>(std::stoi(std::string(rest.substr(0, tab))));
    const std::string path(rest.substr(tab + 1, end - tab - 1));
    auto text = quarn_core::read_regular_file(path, quarn_core::kDefaultMaxFileBytes * 4);
    if (!text.ok()) fail("cannot read " + path);
    inputs.push_back({grammar, std::move(*text)});
    rest.remove_prefix(end + 1);
  }
  return inputs;
}

// The nodes of the tree, named or not, as one cursor visits them.
std::uint64_t count_nodes(TSNode root) {
  std::uint64_t nodes = 0;
  quarn_ts::walk_preorder(root, [&nodes](TSNode) {
    ++nodes;
    return quarn_ts::WalkAction::Continue;
  });
  return nodes;
}

#if defined(QUARN_PARSE_WITH_BUILD_PARSER)
// Parses through the build's own parser: a runtime parser per text, within the parse's budget.
class Parses {
 public:
  // Parses the text and frees its tree; the nodes one cursor visits in it under `walk`, else 0.
  std::uint64_t parse(const Input& input, bool walk) {
    auto tree = quarn_ts::parse(input.grammar, input.text);
    if (!tree.ok()) fail(tree.error().text());
    return walk ? count_nodes(tree->root()) : 0;
  }
};
#else
// Parses with one runtime parser for every text, as a plain loop over texts would.
class Parses {
 public:
  Parses() = default;
  Parses(const Parses&) = delete;
  Parses& operator=(const Parses&) = delete;
  ~Parses() { ts_parser_delete(parser_); }

  // Parses the text and frees its tree; the nodes one cursor visits in it under `walk`, else 0.
  std::uint64_t parse(const Input& input, bool walk) {
    if (!ts_parser_set_language(parser_, quarn_ts::grammar_language(input.grammar))) fail("grammar refused");
    const auto size = static_cast<std::uint32_t>(input.text.size());
    TSTree* tree = ts_parser_parse_string(parser_, nullptr, input.text.data(), size);
    if (tree == nullptr) fail("no tree");
    const std::uint64_t nodes = walk ? count_nodes(ts_tree_root_node(tree)) : 0;
    ts_tree_delete(tree);
    return nodes;
  }

 private:
  TSParser* parser_ = ts_parser_new();
};
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) fail("usage: parse_only LIST [--walk]");
  const bool walk = argc > 2 && std::string_view(argv[2]) == "--walk";
  const std::vector<Input> inputs = read_inputs(argv[1]);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const long read_peak_kib = usage.ru_maxrss;

  Parses parses;
  std::uint64_t nodes = 0;
  std::uint64_t bytes = 0;
  const double start = cpu_seconds();
  for (const Input& input : inputs) {
    nodes += parses.parse(input, walk);
    bytes += input.text.size();
  }
  const double seconds = cpu_seconds() - start;
  std::printf("%.6f %llu %llu %ld\n", seconds, static_cast<unsigned long long>(nodes),
              static_cast<unsigned long long>(bytes), read_peak_kib);
  return 0;
}
