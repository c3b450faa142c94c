// Writes the front-end fuzz target's seeds: every file of <seed dir> whose name is that of a case's
// path (app.py for src/app.py) becomes <out>/<case>-<name>, the case's number as its first byte (the
// byte the target chooses its case by) followed by the file's text. Fails when a case has no seed.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/testing.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::filesystem::path seeds = argv[1];
  const std::filesystem::path out = argv[2];
  std::filesystem::create_directories(out);
  const std::vector<quarn_engine::testing::CodeFileCase> cases = quarn_engine::testing::code_file_cases();
  if (cases.size() > 256) return 2;
  int status = 0;
  for (std::size_t number = 0; number < cases.size(); ++number) {
    const std::string name = std::filesystem::path(cases[number].rel_path).filename().string();
    std::ifstream in(seeds / name, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "front_end_seeds: no seed %s for %.*s\n", name.c_str(),
                   static_cast<int>(cases[number].row->key.size()), cases[number].row->key.data());
      status = 1;
      continue;
    }
    std::string text(1, static_cast<char>(number));
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::ofstream(out / (std::to_string(number) + "-" + name), std::ios::binary) << text;
  }
  return status;
}
