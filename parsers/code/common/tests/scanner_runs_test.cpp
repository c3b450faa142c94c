// The grammars' external scanners over hostile text: long runs of one quote, delimiter, comment or
// string opener, of lines such openers start, of blank or comment lines, and deep nesting. The parser
// asks a scanner for a token again at every position error recovery tries, and at every token of a
// run of lines; a scanner that reads on to the end of the run each time turns a file of a megabyte
// into hours. Each case counts what the scanner reads (its lexer advances) over the whole parse and
// requires a bounded number of reads per byte of text, and the state it writes for the runtime to
// fit the runtime's buffer. Each case runs in a child process under limits, so a scanner that hangs
// fails its case instead of the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/testing.h"
#include "parsers/code/common/grammar.h"
#include "parsers/code/common/parser.h"
// The runtime's layout of a language, to wrap its external scanner (tests only).
#include "src/parser.h"

namespace quarn_ts {
namespace {

// Reads per byte of text that no scanner needs: the linear ones read a byte at most a few times
// (each stack version may ask once), a scanner that reads to the end of a run from every position of
// it reads thousands of times as much at these sizes.
constexpr std::uint64_t kReadsPerByte = 32;
// The size of each case's text: big enough that reading to the end from every position costs
// millions of reads, small enough that the runtime's own error recovery stays quick.
constexpr std::size_t kTextBytes = 4096;
// The processor time after which a case's parse is stopped (its reads are judged up to there), and
// the limits of the child process that runs it.
constexpr std::uint64_t kParseNs = 2'000'000'000;
constexpr quarn_core::testing::ChildLimits kChildLimits{
    .memory_bytes = std::uint64_t{2} << 30, .cpu_seconds = 60, .wall_seconds = 120};

struct Work {
  std::uint64_t reads = 0;
  std::uint64_t calls = 0;
  std::uint64_t largest_state = 0;
};

// The wrapped scanner's original functions and what it did; a child process parses one text.
Work work;
bool (*original_scan)(void*, TSLexer*, const bool*) = nullptr;
unsigned (*original_serialize)(void*, char*) = nullptr;
void (*lexer_advance)(TSLexer*, bool) = nullptr;

void counting_advance(TSLexer* lexer, bool skip) {
  ++work.reads;
  lexer_advance(lexer, skip);
}

bool counting_scan(void* payload, TSLexer* lexer, const bool* valid_symbols) {
  ++work.calls;
  lexer_advance = lexer->advance;
  lexer->advance = counting_advance;
  const bool found = original_scan(payload, lexer, valid_symbols);
  lexer->advance = lexer_advance;
  return found;
}

unsigned measuring_serialize(void* payload, char* buffer) {
  const unsigned length = original_serialize(payload, buffer);
  work.largest_state = std::max<std::uint64_t>(work.largest_state, length);
  return length;
}

bool past_deadline(TSParseState* state) { return quarn_core::testing::thread_cpu_ns() > *static_cast<std::uint64_t*>(state->payload); }

const char* read_text(void* payload, std::uint32_t byte_index, TSPoint, std::uint32_t* bytes_read) {
  const auto* text = static_cast<const std::string*>(payload);
  if (byte_index >= text->size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<std::uint32_t>(text->size() - byte_index);
  return text->data() + byte_index;
}

// Parses `text` with the grammar's scanner wrapped and returns what the scanner did.
Work scanner_work(Grammar grammar, const std::string& text) {
  static TSLanguage wrapped;
  std::memcpy(&wrapped, grammar_language(grammar), sizeof wrapped);
  original_scan = wrapped.external_scanner.scan;
  original_serialize = wrapped.external_scanner.serialize;
  wrapped.external_scanner.scan = counting_scan;
  wrapped.external_scanner.serialize = measuring_serialize;
  work = {};
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, &wrapped);
  std::uint64_t deadline = quarn_core::testing::thread_cpu_ns() + kParseNs;
  const TSInput input{const_cast<std::string*>(&text), read_text, TSInputEncodingUTF8, nullptr};
  ts_tree_delete(ts_parser_parse_with_options(parser, nullptr, input, TSParseOptions{&deadline, past_deadline}));
  ts_parser_delete(parser);
  return work;
}

// Runs scanner_work in a child process under kChildLimits; `out` is what the child reports when it
// finishes.
quarn_core::testing::ChildOutcome scanner_work_in_child(Grammar grammar, const std::string& text, Work& out) {
  const auto outcome = quarn_core::testing::run_in_child(kChildLimits, [&] {
    const Work done = scanner_work(grammar, text);
    return std::to_string(done.reads) + " " + std::to_string(done.calls) + " " + std::to_string(done.largest_state);
  });
  if (outcome.finished) std::istringstream(outcome.text) >> out.reads >> out.calls >> out.largest_state;
  return outcome;
}

struct Shape {
  std::string head;
  std::string unit;
  std::string tail;
};

// `head`, then `unit` until the text has kTextBytes bytes, then `tail`; PHP code begins after its
// opening tag.
std::string text_of(Grammar grammar, const Shape& shape) {
  std::string text = grammar == Grammar::Php ? "<?php\n" + shape.head : shape.head;
  while (!shape.unit.empty() && text.size() < kTextBytes) text += shape.unit;
  return text + shape.tail;
}

std::vector<Shape> hostile_shapes() {
  std::vector<Shape> shapes;
  // Runs of each quote and delimiter character: alone, after an assignment, one per line, and
  // between letters.
  for (const char c : std::string_view("`'\"/*#${}[]()<>\\@%|")) {
    const std::string run(1, c);
    shapes.push_back({"", run, ""});
    shapes.push_back({"x = ", run, ""});
    shapes.push_back({"", run + "\n", ""});
    shapes.push_back({"", "a" + run, ""});
  }
  // String, raw-string, heredoc, interpolation and comment openers of the languages.
  for (const char* opener :
       {"\"\"\"", "'''", "/*", "*/", "//", "/**", "///", "${", "#{", "\"${", "\"#{", "`${", "${\"", "$\"", "@\"",
        "$@\"", "$\"{", "$$\"\"\"", "\"\"\"$", "\"{$", "{$", "r#\"", "r\"", "b'", "R\"(", "R\"x(", "#\"", "##",
        "#\"\"\"", "\"\\(", "\\(", "f\"{", "f'{", "rb\"", "s\"", "s\"$", "s\"\"\"", "<<EOF\n", "<<-EOF\n",
        "<<~EOF\n", "<<<EOF\n", "<<<'EOF'\n", "%w(", "%q{", "%r{", "%{", "%}", "%{if x}", "~s(", "~S\"\"\"",
        "~r/", "=begin\n", "?\\", "'\\", "\"\\", ":\"", "<a>", "</", "<!--", "'a", "#!", "#if x\n", "?>",
        "<?php ", "(*", "{-", "\\u{"}) {
    shapes.push_back({"", opener, ""});
  }
  // Runs of lines that a token of each line makes the scanner read to their end: blank lines,
  // comment lines, line continuations, openers at line starts; after code, inside strings and
  // templates, and in brackets.
  for (const char* head : {"", "x = ", "x\n", "(\n", "x = \"", "x = '", "\"\"\"", "'''", "x = `",
                           "  if x:\n    y\n"}) {
    for (const char* unit : {"\\\n", " \\\n", "#c\n", "\n#c", "//c\n", "\n//c", "/*c*/\n", "\n/*", " \n", "\n ",
                             "##\"a", "/*c*/", "'\\", "\\\\"}) {
      shapes.push_back({head, unit, ""});
    }
  }
  // Comment lines between an expression and the operator that continues it, as before a chained
  // `.then(...)` or `?.then(...)`.
  for (const char* unit : {"//c\n", "/*c*/\n", "/*\n*/\n"}) {
    for (const char* tail : {".y", "?.y"}) shapes.push_back({"x\n", unit, tail});
  }
  // Nesting and long delimiters that grow a scanner's state: interpolations within interpolations,
  // heredocs opened on one line, raw strings of many hashes, deep indentation with a string open, a
  // heredoc word longer than a byte can count.
  for (const char* unit : {"f\"{", "\"#{", "$\"{", "\"${", "`${", "\"\\(", "x(<<A,", "<<<A\n{$x(<<<B\n"}) {
    shapes.push_back({"", unit, ""});
  }
  // Percent literals nested in one another and closed once at the end, as a half-edited or cut-off
  // file leaves them.
  for (const auto& [opener, closer] : {std::pair{"%w(", ")"}, {"%q{", "}"}, {"%r{", "}"}, {"%{", "}"},
                                       {"%w[", "]"}, {"%i<", ">"}, {"%x(", ")"}}) {
    shapes.push_back({"", opener, closer});
  }
  shapes.push_back({std::string(300, '#'), "", "\"a\"" + std::string(300, '#')});
  shapes.push_back({"r" + std::string(300, '#') + "\"", "a", ""});
  // Raw-string openers closed once, at the end, as in a file of half-written raw strings: a string
  // started at any of them reads on to that close.
  shapes.push_back({"", "r#\"", "\"#"});
  // Brackets on one line before a string, closed or cut short at an escape: error recovery asks for
  // string content at each of them.
  shapes.push_back({"", "[", "\""});
  shapes.push_back({"", "[", "\"\\"});
  // Characters a template or string part runs over up to a `$` or quote closing it far on, asked for
  // at each of them by error recovery.
  shapes.push_back({"", "*", "$"});
  shapes.push_back({"", "#a?", "r\""});
  // An unclosed string of `{\`: error recovery starts a scan on each `{` read with the backslash
  // before it, which a failed scan from the string's start does not cover.
  shapes.push_back({"\"", "{\\", ""});
  // Spaces and tabs each escaped by a backslash: whitespace a scan skips to its end from each of them.
  shapes.push_back({"", "\\ ", ""});
  shapes.push_back({"", "\\\t", "?"});
  std::string indented;
  for (int depth = 0; depth < 600; ++depth) indented += std::string(depth, ' ') + "if x:\n";
  shapes.push_back({indented + std::string(600, ' ') + "x = f'{", "", ""});
  shapes.push_back({"x = <<'" + std::string(1019, 'a') + "'\n", "", ""});
  shapes.push_back({"x = <<" + std::string(300, 'a') + "\n", "", ""});
  return shapes;
}

std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 40)) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

class ScannerRuns : public ::testing::TestWithParam<Grammar> {};

TEST_P(ScannerRuns, ReadEachByteABoundedNumberOfTimesAndKeepTheirStateInTheBuffer) {
  const Grammar grammar = GetParam();
  if (grammar_language(grammar)->external_scanner.scan == nullptr) GTEST_SKIP() << "no external scanner";
  for (const Shape& shape : hostile_shapes()) {
    const std::string text = text_of(grammar, shape);
    Work done;
    const auto outcome = scanner_work_in_child(grammar, text, done);
    ASSERT_TRUE(outcome.finished) << grammar_name(grammar) << " over " << shown(shape.head) << " + "
                                  << shown(shape.unit) << ": " << outcome.text;
    EXPECT_LE(done.reads, kReadsPerByte * text.size())
        << grammar_name(grammar) << " over " << shown(shape.head) << " + " << shown(shape.unit) << " x "
        << text.size() / std::max<std::size_t>(shape.unit.size(), 1) << " + " << shown(shape.tail) << ": "
        << done.calls << " scans";
    EXPECT_LE(done.largest_state, TREE_SITTER_SERIALIZATION_BUFFER_SIZE)
        << grammar_name(grammar) << " over " << shown(shape.head) << " + " << shown(shape.unit);
  }
}

// The runs of backticks first seen to freeze a build: 64,000 in a Scala file took 25 s, a line of
// 100 KB in a Dart file 54 s.
TEST(ScannerRuns, BacktickLinesFirstReportedReadEachByteABoundedNumberOfTimes) {
  for (const auto& [grammar, bytes] : {std::pair{Grammar::Scala, std::size_t{64'000}},
                                       std::pair{Grammar::Dart, std::size_t{100'000}}}) {
    const std::string text(bytes, '`');
    Work done;
    const auto outcome = scanner_work_in_child(grammar, text, done);
    ASSERT_TRUE(outcome.finished) << grammar_name(grammar) << ": " << outcome.text;
    EXPECT_LE(done.reads, kReadsPerByte * text.size()) << grammar_name(grammar) << ": " << done.calls << " scans";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryGrammar, ScannerRuns,
                         ::testing::Values(Grammar::Python, Grammar::TypeScript, Grammar::Tsx, Grammar::Go,
                                           Grammar::Java, Grammar::Dart, Grammar::Rust, Grammar::Php,
                                           Grammar::CSharp, Grammar::Ruby, Grammar::Hcl, Grammar::Solidity,
                                           Grammar::Elixir, Grammar::Clojure, Grammar::Scala, Grammar::C,
                                           Grammar::Cpp, Grammar::Swift),
                         [](const ::testing::TestParamInfo<Grammar>& info) {
                           return std::string(grammar_name(info.param));
                         });

}  // namespace
}  // namespace quarn_ts
