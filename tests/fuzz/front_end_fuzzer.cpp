// Feeds arbitrary bytes to every language front end as the per-file loop runs a code file: the first
// byte chooses a registry row with a front end (and one of the grammars its extensions select), the
// rest is the file's text, which goes through the front end, the code extractors and the IMPORTS
// cell. None may crash or fail the file, and the result must keep the properties of every parse
// (engine/testing.h): MODULE node first, every node recorded with its kind, JSON cells that parse,
// positions inside the file, texts bounded by the file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/testing.h"

namespace {

using namespace quarn_engine::testing;

const quarn_core::RepoId kRepo = quarn_core::RepoId::from_canonical("file:///fuzz");
const std::vector<CodeFileCase> kCases = code_file_cases();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const CodeFileCase& file = kCases[data[0] % kCases.size()];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto parse = build_code_file(file, text, kRepo);
  if (!parse) {
    std::fprintf(stderr, "%s: %s\n", file.rel_path.c_str(), parse.error().c_str());
    std::abort();
  }
  const std::vector<std::string> breaks = code_file_breaks(parse.value(), file, text, kRepo);
  for (const std::string& line : breaks) std::fprintf(stderr, "%s: %s\n", file.rel_path.c_str(), line.c_str());
  if (!breaks.empty()) std::abort();
  return 0;
}
