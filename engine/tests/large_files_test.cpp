// What one file may take of the machine, whatever it holds: sources of tens of MB made of one
// construct (a heredoc, a literal, a minified bundle), whose trees would take gigabytes, and a long
// name over many members, whose qualified names would grow as their product. Each build runs in a
// child under a bound of address space, as in a container: such a file must end with its error line
// and the rest of the repository give its graph, and the child must end as it should.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/node_kind.h"
#include "core/testing.h"
#include "engine/build.h"
#include "engine/tests/error_lines.h"
#include "engine/tests/temp_repo.h"
#include "parsers/code/common/parser.h"

namespace quarn_engine::testing {
namespace {

namespace node_kind = quarn_code_domain::node_kind;

struct LargeFile {
  std::string_view path;
  std::string text;
};

// `head`, `piece` `count` times, then `tail`.
std::string made_of(std::string_view head, std::string_view piece, std::size_t count, std::string_view tail) {
  std::string text;
  text.reserve(head.size() + piece.size() * count + tail.size());
  text += head;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text += tail;
}

// The shapes that aborted the process under a bound of 6 GB, at their full sizes (36, 40, 52 and
// 60 MB) divided by `divisor`.
std::vector<LargeFile> one_construct_files(std::size_t divisor) {
  return {
      {"heredoc.php", made_of("<?php\n$x = <<<EOT\n", "{$a} line\n", 3'600'000 / divisor, "EOT;\n")},
      {"heredoc.rb", made_of("x = <<~EOT\n", "#{a} line\n", 4'000'000 / divisor, "EOT\n")},
      {"literal.py", made_of("d = {\n", "    'k': 1,\n", 4'333'333 / divisor, "}\n")},
      {"bundle.js", made_of("var a=0;", "function f(b){return b+1}a=f(a);", 1'875'000 / divisor, "\n")},
  };
}

// A long class name over many members: every member's qualified name repeats it.
std::vector<LargeFile> long_name_files() {
  std::string typescript = "export class A" + std::string(100'000, 'x') + " {";
  std::string python = "class A" + std::string(100'000, 'x') + ":\n";
  for (int i = 0; i < 4'000; ++i) {
    typescript += " m" + std::to_string(i) + "() {}";
    python += "    def m" + std::to_string(i) + "(self): pass\n";
  }
  return {{"long_name.ts", typescript + "}\n"}, {"long_name.py", python}};
}

constexpr std::string_view kOrdinaryFile = "ordinary.py";

// The repository: the files and one ordinary file beside them.
void write_repository(const TempDir& dir, const std::vector<LargeFile>& files) {
  for (const LargeFile& file : files) dir.write(file.path, file.text);
  dir.write(kOrdinaryFile, "def helper():\n    return 1\n");
}

// What the build of the repository ends with: its error lines and the qualified names of its modules,
// sorted, and the most memory the child held, in whole GiB.
std::string build_outcome(const std::string& repo) {
  const auto built = generate_one(repo);
  if (!built.ok()) return "failed: " + built.error();
  std::vector<std::string> lines = lines_of(built->errors);
  for (const auto& graph : built->graph.graphs) {
    for (const auto& [id, entry] : graph.nav) {
      if (entry.kind() == node_kind::MODULE && entry.qname() != nullptr) lines.push_back("module " + *entry.qname());
    }
  }
  std::sort(lines.begin(), lines.end());
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::string text = "peak " + std::to_string(usage.ru_maxrss >> 20) + " GiB\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Each file gives `error` and the ordinary file its module.
std::string expected_outcome(const std::vector<LargeFile>& files, std::string_view error, int peak_gib) {
  std::vector<std::string> lines{"module ordinary"};
  for (const LargeFile& file : files) lines.push_back(std::string(file.path) + ": " + std::string(error));
  std::sort(lines.begin(), lines.end());
  std::string text = "peak " + std::to_string(peak_gib) + " GiB\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// At its full size the bundle would take 16 GB within the parse's proportional limit; the ceiling
// of every parse ends it below 2 GiB, well within the child's bound of 3 GiB. (The four files at their
// full sizes end alike, in a minute or more of parsing.)
TEST(LargeFiles, EveryParseEndsAtItsCeilingWellBelowTheMachinesLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory takes more address space than any limit here";
#endif
  ASSERT_EQ(quarn_ts::ParseBudget{}.ceiling_bytes, kGiB);
  const std::vector<LargeFile> files = {one_construct_files(1).back()};
  TempDir dir;
  write_repository(dir, files);
  const quarn_core::testing::ChildLimits limits{.memory_bytes = 3 * kGiB, .cpu_seconds = 300, .wall_seconds = 600};
  const auto outcome = quarn_core::testing::run_in_child(limits, [&] { return build_outcome(dir.str()); });
  ASSERT_TRUE(outcome.finished) << outcome.text;
  EXPECT_EQ(outcome.text, expected_outcome(files, quarn_ts::ParseError::no_tree().text(), 1));
}

// Under a bound of address space far below the ceiling, the system refuses the parser's blocks: each
// such parse ends with its file's error line, and the next parse, of the ordinary file, gets its
// reserve back.
TEST(LargeFiles, ABlockTheSystemRefusesEndsTheParseWhateverTheBound) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory takes more address space than any limit here";
#endif
  const std::vector<LargeFile> files = one_construct_files(8);
  TempDir dir;
  write_repository(dir, files);
  const quarn_core::testing::ChildLimits limits{.memory_bytes = kGiB / 2, .cpu_seconds = 120, .wall_seconds = 240};
  const auto outcome = quarn_core::testing::run_in_child(limits, [&] { return build_outcome(dir.str()); });
  ASSERT_TRUE(outcome.finished) << outcome.text;
  EXPECT_EQ(outcome.text, expected_outcome(files, quarn_ts::ParseError::no_tree().text(), 0));
}

// 150 KB of TypeScript or Python took 1.2 GB and wrote 800 MB into the store; the file's records now
// stop at their budget, some tens of MB.
TEST(LargeFiles, ALongNameOverManyMembersEndsAtTheRecordBudget) {
  const std::vector<LargeFile> files = long_name_files();
  TempDir dir;
  write_repository(dir, files);
  const quarn_core::testing::ChildLimits limits{.memory_bytes = kGiB / 4, .cpu_seconds = 60, .wall_seconds = 120};
  const auto outcome = quarn_core::testing::run_in_child(limits, [&] { return build_outcome(dir.str()); });
  ASSERT_TRUE(outcome.finished) << outcome.text;
  EXPECT_EQ(outcome.text, expected_outcome(files, quarn_ts::ParseError::records_past_budget().text(), 0));
}

}  // namespace
}  // namespace quarn_engine::testing
