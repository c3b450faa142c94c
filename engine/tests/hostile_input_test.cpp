// Every code file's whole unit (front end, code extractors, IMPORTS cell) on texts a hostile or
// broken repository holds: deep nesting, long chains of operators, unclosed quotes, brackets and
// comments, bytes that are not UTF-8, NUL bytes, one very long line, random bytes, and every prefix of
// a real file of the language. Each must build without a fault and keep the properties of every
// parse; the hostile texts build in a child process each, under limits, so that one that would crash,
// hang or exhaust the machine fails its test instead. Two shapes every front end meets are checked
// row by row too: an empty file, and definitions nested far deeper than any front end visits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/node_kind.h"
#include "core/testing.h"
#include "core/text.h"
#include "engine/dispatch.h"
#include "engine/file_loop.h"
#include "engine/file_paths.h"
#include "engine/testing.h"
#include "parsers/code/common/parser.h"

namespace quarn_engine::testing {
namespace {

const RepoId kRepo = RepoId::from_canonical("file:///hostile");

struct HostileText {
  std::string name;
  std::string text;
};

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Pieces of the syntax of many languages and of the framework calls the extractors look for, so
// that random texts of them reach deep into the scanners.
std::string random_tokens(std::uint32_t seed, std::size_t count) {
  static constexpr std::string_view kPieces[] = {
      "(", ")", "{", "}", "[", "]", "<", ">", "\"", "'", "`", "\\", "/*", "*/", "//", "#", "\n", "  ", ";", ",",
      ":", "::", ".", "=", "=>", "->", "@", "$", "def ", "class ", "fn ", "func ", "function ", "import ",
      "from ", "use ", "require ", "module ", "end", "do", "package ", "interface ", "struct ", "enum ",
      "return ", "x", "Foo", "get", ".get(", ".post(", "fetch(", "axios.get(", "@app.route(", "/api/v1/",
      ":id", "{id}", "process.env.", "os.getenv(", "publish(", "subscribe(", "emit(", "on(", "resource ",
      "\"\"\"", "<template>", "<script>", "</script>", "@Component(", "useState(", "grpc.", "\xC3\xA9"};
  std::mt19937 random(seed);
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += kPieces[random() % std::size(kPieces)];
  return out;
}

std::string random_bytes(std::uint32_t seed, std::size_t size) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& byte : out) byte = static_cast<char>(random() & 0xFF);
  return out;
}

// Sizes scale each shape far enough that a recursion as deep as its nesting (on the children's small
// stacks) or a scan quadratic in it would show, and stay small enough for the sanitizer build. Before
// the parse's limits of work and memory, the chains of arrows and comparisons took some grammars
// gigabytes, the chain of additions overflowed the stack, and error recovery after an unclosed token
// ran many seconds past its budget.
std::vector<HostileText> hostile_texts() {
  constexpr std::size_t kDepth = 10'000;
  constexpr std::size_t kChain = 20'000;
  constexpr std::size_t kLines = 16'000;
  constexpr std::size_t kLong = 128 * 1024;
  static constexpr char kWithNuls[] = "class A\0B {\n  get(\"/a\0b\")\n  x = '\0'\n}\n\0";
  std::vector<HostileText> texts = {
      {"empty", ""},
      {"nested brackets", repeated("({[", kDepth / 3) + repeated("]})", kDepth / 3)},
      {"nested blocks", repeated("f() {\n", kDepth) + repeated("}\n", kDepth)},
      {"unclosed brackets", "x = " + repeated("f([{", kDepth)},
      {"unclosed calls with quotes", repeated("a.get(\"/p", kDepth) + repeated("fetch('", kDepth)},
      {"deep brackets", "x = " + repeated("[", 15'500) + repeated("]", 15'500) + "\n"},
      {"chain of additions", "x = " + repeated("a+1+", kChain) + "a\n"},
      {"chain of arrows", "val x = " + repeated("a => ", kChain) + "1\n"},
      {"chain of comparisons", "x = " + repeated("a < ", kChain) + "b\n"},
      {"invalid UTF-8",
       "import \xFF\xFE os\nclass \xC0\x80" "A:\n  def f(\xED\xA0\x80):\n    fetch(\"/\xF4\x90\x80\x80\")\n\xE2\x82"},
      {"NUL bytes", std::string(kWithNuls, sizeof kWithNuls - 1)},
      {"one long line", repeated("x.y(a, \"b\") + ", kLong / 16)},
      {"one long expression of a megabyte", "x = " + repeated("f(a, b) + ", 100'000) + "1\n"},
      {"random bytes", random_bytes(20240601, 64 * 1024)},
      {"random tokens", random_tokens(7, 40'000)},
      {"random tokens in lines that lone CRs end", quarn_core::replace_all(random_tokens(11, 40'000), "\n", "\r")},
  };
  for (std::string_view opener : {"\"", "'", "`", "/*", "\"\"\"", "<!--", "#|"}) {
    texts.push_back({"unclosed " + std::string(opener), "x = " + std::string(opener) + repeated("a b\n", kLines)});
  }
  return texts;
}

// A real file of the case's language, named as its path's file name in the front-end fuzz seeds.
std::string sample_of(const CodeFileCase& file) {
  const char* source_dir = std::getenv("QUARN_SOURCE_DIR");
  const std::filesystem::path path = std::filesystem::path(source_dir == nullptr ? "." : source_dir) / "tests" /
                                     "fuzz" / "seeds" / "front_end" / std::string(file_name_of(file.rel_path));
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What breaks the build of the text, one line each; nothing for a sound build.
std::string build_breaks(const CodeFileCase& file, std::string_view text) {
  const auto parse = build_code_file(file, text, kRepo);
  // Some grammars parse some of these texts in time quadratic in their length; the parse budget
  // then ends the parse, and the file gives this error line instead of a graph.
  if (!parse.ok() && parse.error() == quarn_ts::ParseError::no_tree().text()) return "";
  if (!parse.ok()) return parse.error();
  std::string lines;
  for (const std::string& line : code_file_breaks(parse.value(), file, text, kRepo)) lines += line + "\n";
  return lines;
}

void expect_sound(const CodeFileCase& file, const std::string& name, std::string_view text) {
  SCOPED_TRACE(file.rel_path + ", " + name);
  try {
    EXPECT_EQ(build_breaks(file, text), "");
  } catch (const std::exception& error) {
    ADD_FAILURE() << "threw: " << error.what();
  }
}

// The bounds of a hostile text's child: a stack small enough that a recursion as deep as a text of
// tens of kilobytes overflows it, memory and time far above what a parse within its budget takes
// (the memory a parse of a megabyte may hold, 320 MiB, and what an instrumented build adds to it).
constexpr quarn_core::testing::ChildLimits kChildLimits{
    .stack_bytes = 512 << 10, .memory_bytes = std::uint64_t{1536} << 20, .cpu_seconds = 120, .wall_seconds = 240};

void expect_sound_in_child(const CodeFileCase& file, const HostileText& hostile) {
  const auto outcome = quarn_core::testing::run_in_child(kChildLimits, [&] { return build_breaks(file, hostile.text); });
  EXPECT_TRUE(outcome.finished) << file.rel_path << ", " << hostile.name << ": " << outcome.text;
  EXPECT_EQ(outcome.finished ? outcome.text : "", "") << file.rel_path << ", " << hostile.name;
}

// Definitions nested in one another in a language whose definitions nest: `open` repeated, each
// indented one column more than the last when `indented`, then `innermost` (so indented too) and
// `close` repeated. Its front end visits the outermost and the definitions inside at most
// kMaxDefinitionNesting others, `visited` of `kind`: C# and Ruby stop one level sooner.
struct NestedDefinitions {
  std::string_view file;  // the case, as its test is named
  std::string_view header;
  std::string_view open;
  std::string_view innermost;
  std::string_view close;
  bool indented;
  std::size_t depth;  // an indented text grows with its square
  quarn_core::NodeKindId kind;
  std::size_t visited;
};

namespace node_kind = quarn_code_domain::node_kind;
constexpr std::size_t kVisited = quarn_kit::kMaxDefinitionNesting + 1;

const NestedDefinitions kNestedDefinitions[] = {
    {"c_cpp_cc", "", "namespace n {\n", "void f() {}\n", "}\n", false, 10'000, node_kind::PACKAGE, kVisited},
    {"python_py", "", "def f():\n", "pass\n", "", true, 1'000, node_kind::FUNCTION, kVisited},
    {"java_kt", "", "class C {\n", "", "}\n", false, 10'000, node_kind::CLASS, kVisited},
    {"csharp_cs", "", "class C {\n", "", "}\n", false, 10'000, node_kind::CLASS, kVisited - 1},
    {"ruby_rb", "", "module M\n", "def inner; end\n", "end\n", false, 10'000, node_kind::PACKAGE, kVisited - 1},
    {"elixir_ex", "", "defmodule M do\n", "", "end\n", false, 10'000, node_kind::PACKAGE, kVisited},
    {"php_php", "<?php\n", "namespace N { ", "class C {}", "}", false, 10'000, node_kind::PACKAGE, kVisited},
    {"swift_swift", "", "class C {\n", "", "}\n", false, 10'000, node_kind::CLASS, kVisited},
    {"scala_scala", "", "object O {\n", "", "}\n", false, 10'000, node_kind::CLASS, kVisited},
};

std::string nested_text(const NestedDefinitions& nest) {
  std::string text(nest.header);
  for (std::size_t level = 0; level < nest.depth; ++level) {
    if (nest.indented) text.append(level, ' ');
    text += nest.open;
  }
  if (nest.indented) text.append(nest.depth, ' ');
  text += nest.innermost;
  return text + repeated(nest.close, nest.depth);
}

}  // namespace

// Test names and failure lines show a case by its path.
void PrintTo(const CodeFileCase& file, std::ostream* out) { *out << file.rel_path; }

namespace {

class HostileInputTest : public ::testing::TestWithParam<CodeFileCase> {};

TEST_P(HostileInputTest, HostileTextsBuildSoundParses) {
  for (const HostileText& hostile : hostile_texts()) expect_sound_in_child(GetParam(), hostile);
}

TEST_P(HostileInputTest, EveryPrefixOfARealFileBuildsASoundParse) {
  const std::string sample = sample_of(GetParam());
  ASSERT_FALSE(sample.empty()) << "no sample for " << GetParam().rel_path;
  for (std::size_t size = 0; size <= sample.size(); ++size) {
    expect_sound(GetParam(), "prefix of " + std::to_string(size) + " bytes", std::string_view(sample).substr(0, size));
  }
}

std::string name_of(const CodeFileCase& file) {
  return std::string(file.row->key) + "_" + std::string(*file_extension(file.rel_path));
}

// The front end alone, as the dispatch calls it, on an empty file: the MODULE node with its text and
// position, named by the last segment of its qualified name, and nothing else.
TEST_P(HostileInputTest, AnEmptyFileIsItsModuleNodeAlone) {
  const CodeFileCase& file = GetParam();
  const auto parse = parse_one("", file.rel_path, file.row->key, kRepo);
  ASSERT_TRUE(parse.ok()) << parse.error();
  const FileParse& p = parse.value();
  ASSERT_EQ(p.nodes.size(), 1u);
  const Node& module = p.nodes[0];
  EXPECT_EQ(module.id, module_id(kRepo, file.rel_path));
  ASSERT_EQ(module.cells.size(), 2u);
  EXPECT_EQ(module.cells[0].kind, quarn_code_domain::cell_type::CODE);
  EXPECT_EQ(*module.cells[0].payload_text(), "");
  EXPECT_EQ(module.cells[1].kind, quarn_code_domain::cell_type::POSITION);
  EXPECT_EQ(*module.cells[1].payload_text(),
            R"({"file":")" + file.rel_path + R"(","start_line":0,"end_line":0})");
  EXPECT_EQ(p.nav.kind(module.id), node_kind::MODULE);
  const std::string qname = path_to_qname(file.rel_path);
  ASSERT_NE(p.nav.name(module.id), nullptr);
  EXPECT_EQ(*p.nav.name(module.id), qname.substr(qname.rfind(':') + 1));
  EXPECT_TRUE(p.edges.empty() && p.imports.empty() && p.calls.empty() && p.unresolved.empty() &&
              p.properties.empty());
}

// The file with each LF a lone CR, as old Mac line endings write it.
std::string with_lone_carriage_returns(std::string_view text) {
  std::string mac(text);
  for (std::size_t at = 0; at < mac.size(); ++at) {
    if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r')) mac[at] = '\r';
  }
  return mac;
}

// What a node of a parse is to the rows of its file: its kind, qualified name and POSITION cells.
std::vector<std::string> node_lines(const FileParse& parse) {
  std::vector<std::string> lines;
  for (const Node& node : parse.nodes) {
    const std::string* qname = parse.nav.qname(node.id);
    std::string line = std::to_string(parse.nav.kind(node.id).value_or(0)) + " " + (qname ? *qname : "-");
    for (const quarn_core::Cell& cell : node.cells) {
      if (cell.kind == quarn_code_domain::cell_type::POSITION) line += " " + std::string(*cell.payload_text());
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// A lone CR ends a line as the language reads it: the real file written with old Mac line endings
// gives the nodes, qualified names (nesting included) and rows of the file as written, and its CODE
// cells hold the file's own bytes, at the offsets of the nodes.
TEST_P(HostileInputTest, ALoneCarriageReturnEndsALineAsALineFeedDoes) {
  const CodeFileCase& file = GetParam();
  const std::string sample = sample_of(file);
  const std::string mac = with_lone_carriage_returns(sample);
  ASSERT_NE(mac, sample);
  const auto as_written = parse_one(sample, file.rel_path, file.row->key, kRepo);
  const auto as_mac = parse_one(mac, file.rel_path, file.row->key, kRepo);
  ASSERT_TRUE(as_written.ok() && as_mac.ok());
  EXPECT_EQ(node_lines(as_mac.value()), node_lines(as_written.value()));
  for (const Node& node : as_mac.value().nodes) {
    for (const quarn_core::Cell& cell : node.cells) {
      if (cell.kind != quarn_code_domain::cell_type::CODE) continue;
      const std::string_view code = *cell.payload_text();
      EXPECT_NE(mac.find(code), std::string::npos) << "not the file's own bytes: " << code;
    }
  }
}

// Each definition's CODE holds the text of those nested in it: visiting them all would copy a deep
// chain's text as often as it is deep. The nest is built in a child with a small stack, so that a
// visit that recursed as deep would fail its test.
TEST_P(HostileInputTest, DefinitionsNestedPastTheBoundAreNotVisited) {
  const CodeFileCase& file = GetParam();
  const auto nest = std::find_if(std::begin(kNestedDefinitions), std::end(kNestedDefinitions),
                                 [&](const NestedDefinitions& n) { return n.file == name_of(file); });
  if (nest == std::end(kNestedDefinitions)) return;
  const std::string text = nested_text(*nest);
  const auto outcome = quarn_core::testing::run_in_child(kChildLimits, [&] {
    const auto parse = build_code_file(file, text, kRepo);
    if (!parse.ok()) return parse.error();
    std::size_t visited = 0;
    for (const Node& node : parse.value().nodes) visited += parse.value().nav.kind(node.id) == nest->kind;
    std::string lines = std::to_string(visited) + " visited\n";
    for (const std::string& line : code_file_breaks(parse.value(), file, text, kRepo)) lines += line + "\n";
    return lines;
  });
  EXPECT_TRUE(outcome.finished) << outcome.text;
  EXPECT_EQ(outcome.text, std::to_string(nest->visited) + " visited\n");
}

std::string case_name(const ::testing::TestParamInfo<CodeFileCase>& info) { return name_of(info.param); }

INSTANTIATE_TEST_SUITE_P(EveryCodeRow, HostileInputTest, ::testing::ValuesIn(code_file_cases()), case_name);

}  // namespace
}  // namespace quarn_engine::testing
