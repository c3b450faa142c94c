#include "parsers/code/common/parser.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/testing.h"
#include "parsers/code/common/node.h"

namespace quarn_ts {
namespace {

TEST(Parser, EveryGrammarLoadsAndParses) {
  const Grammar all[] = {Grammar::Python, Grammar::TypeScript, Grammar::Tsx,    Grammar::Go,
                         Grammar::Java,   Grammar::Dart,       Grammar::Rust,   Grammar::Php,
                         Grammar::CSharp, Grammar::Ruby,       Grammar::Hcl,    Grammar::Solidity,
                         Grammar::Elixir, Grammar::Clojure,    Grammar::Scala,  Grammar::C,
                         Grammar::Cpp,    Grammar::Swift};
  Parser parser;  // one parser, switched from grammar to grammar
  for (Grammar g : all) {
    auto tree = parser.parse(g, "x\n");
    ASSERT_TRUE(tree.ok()) << grammar_name(g) << ": " << tree.error().text();
    EXPECT_FALSE(is_null(tree->root())) << grammar_name(g);
    EXPECT_LE(end_byte(tree->root()), 2u) << grammar_name(g);
  }
}

TEST(ParseError, Texts) {
  EXPECT_EQ(ParseError::no_tree().text(), "tree-sitter parse produced no tree");
  EXPECT_EQ(ParseError::language_init("Incompatible language version 99").text(),
            "tree-sitter language init failed: Incompatible language version 99");
}

TEST(Parser, PythonTreeShapeAndNodeHelpers) {
  const std::string src = "def f(a):\n    return a\n\nclass C:\n    pass\n";
  auto tree = parse(Grammar::Python, src);
  ASSERT_TRUE(tree.ok());
  const TSNode root = tree->root();
  EXPECT_EQ(node_type(root), "module");
  ASSERT_EQ(named_child_count(root), 2u);

  const TSNode fn = named_child(root, 0);
  EXPECT_EQ(node_type(fn), "function_definition");
  EXPECT_TRUE(is_named(fn));
  EXPECT_EQ(node_text(child_by_field_name(fn, "name"), src), "f");
  EXPECT_EQ(node_type(child(fn, 0)), "def");
  EXPECT_FALSE(is_named(child(fn, 0)));
  EXPECT_EQ(field_name_for_child(fn, 1), "name");
  EXPECT_EQ(start_point(fn).row, 0u);
  EXPECT_EQ(end_row(fn), 1u);
  EXPECT_EQ(start_byte(fn), 0u);

  const TSNode cls = named_child(root, 1);
  EXPECT_EQ(node_type(cls), "class_definition");
  EXPECT_EQ(start_row(cls), 3u);
  EXPECT_TRUE(same_node(next_named_sibling(fn), cls));
  EXPECT_TRUE(same_node(prev_sibling(cls), fn));
  EXPECT_TRUE(same_node(parent(cls), root));
  EXPECT_TRUE(is_null(parent(root)));
  EXPECT_TRUE(is_null(prev_sibling(fn)));
  EXPECT_TRUE(is_null(next_sibling(cls)));
  EXPECT_EQ(start_point(child_by_field_name(cls, "name")).column, 6u);
}

TEST(Parser, TypeScriptFieldsAndChildRanges) {
  const std::string src = "export function add(a: number, b: number) { return a + b; }\n";
  auto tree = parse(Grammar::TypeScript, src);
  ASSERT_TRUE(tree.ok());
  const TSNode exp = named_child(tree->root(), 0);
  EXPECT_EQ(node_type(exp), "export_statement");
  const TSNode fn = child_by_field_name(exp, "declaration");
  EXPECT_EQ(node_type(fn), "function_declaration");

  std::vector<std::string> all;
  for (TSNode c : children(child_by_field_name(fn, "parameters"))) all.emplace_back(node_text(c, src));
  EXPECT_EQ(all, (std::vector<std::string>{"(", "a: number", ",", "b: number", ")"}));

  std::vector<std::string> named;
  for (TSNode c : named_children(fn)) named.emplace_back(node_type(c));
  EXPECT_EQ(named, (std::vector<std::string>{"identifier", "formal_parameters", "statement_block"}));

  const auto bodies = children_by_field_name(fn, "body");
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(node_type(bodies[0]), "statement_block");
}

TEST(Parser, ARangeIsParsedAloneWithPositionsInTheWholeText) {
  const std::string src = "<page>\n  <p>not code {</p>\n<code>  let x = f(1);\nlet y;</code>\n";
  const std::size_t begin = src.find("<code>") + 6;
  const std::size_t end = src.find("</code>");
  Parser parser;
  auto tree = parser.parse_range(Grammar::TypeScript, src, begin, end);
  ASSERT_TRUE(tree.ok());
  const TSNode root = tree->root();
  EXPECT_FALSE(has_error(root));
  ASSERT_EQ(named_child_count(root), 2u);
  const TSNode first = named_child(root, 0);
  EXPECT_EQ(node_text(first, src), "let x = f(1);");
  EXPECT_EQ(start_point(first).row, 2u);
  EXPECT_EQ(start_point(first).column, 8u);  // on the range's first line, counted from the line's start
  EXPECT_EQ(start_point(named_child(root, 1)).row, 3u);

  // The parser reads the next text whole again; a range past the text's end is cut there.
  auto whole = parser.parse(Grammar::TypeScript, "a;\nb;\n");
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(named_child_count(whole->root()), 2u);
  auto cut = parser.parse_range(Grammar::TypeScript, "a;\nb;\n", 3, 1000);
  ASSERT_TRUE(cut.ok());
  ASSERT_EQ(named_child_count(cut->root()), 1u);
  EXPECT_EQ(start_point(named_child(cut->root(), 0)).row, 1u);
}

TEST(Parser, SyntaxErrorsStillGiveATree) {
  auto tree = parse(Grammar::Python, "def (:\n  ]]]\n");
  ASSERT_TRUE(tree.ok());
  EXPECT_TRUE(has_error(tree->root()));
}

// Error recovery after an unclosed token re-copies the earlier errors at every later one: this text
// takes the C grammar seconds (minutes at a megabyte). The budget ends such a parse, and the parser
// then parses the next text from its start.
TEST(Parser, AParseThatOutlastsItsBudgetGivesNoTreeAndTheParserGoesOn) {
  std::string hostile = "x = `";
  for (int i = 0; i < 16'000; ++i) hostile += "a b\n";
  Parser parser(ParseBudget{.base_operations = 10'000'000, .operations_per_byte = 0});
  auto stopped = parser.parse(Grammar::C, hostile);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().kind, ParseError::Kind::NoTree);

  const std::string next = "int f(void) { return 1; }\n";
  auto tree = parser.parse(Grammar::C, next);
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(end_byte(tree->root()), next.size());
  EXPECT_FALSE(ts_node_has_error(tree->root()));
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Scala's nested brackets, a text error recovery works through bracket by bracket.
std::string nested_scala(std::size_t depth) {
  return "object Deep { val x = " + repeated("[", depth) + repeated("]", depth) + " ; def deepMethod() = 1 }\n";
}

// A chain that error recovery takes gigabytes and a quarter of a minute over: 25 KB read as Kotlin.
std::string kotlin_chain() { return "val x = " + repeated("a => ", 5'000) + "1\n"; }

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// The budget counts the runtime's operations, which the same text makes alike on every run and every
// machine: a budget of as many operations as a parse took keeps the text, one of an operation less
// leaves it out, run after run. A budget of processor time kept the 31 KB Scala text of 15,500 nested
// brackets in some runs and cut it short in others (the grammar's scanner then read the rest of the
// line at every bracket); it is within the default budget, every time.
TEST(Parser, ABudgetOfOperationsKeepsOrLeavesOutATextAlikeOnEveryRun) {
  const std::string nested = nested_scala(4'000);
  const auto kept = [&](std::uint64_t operations) {
    return Parser(ParseBudget{.base_operations = operations, .operations_per_byte = 0}).parse(Grammar::Scala, nested).ok();
  };
  std::uint64_t too_few = 0;
  std::uint64_t enough = std::uint64_t{1} << 30;
  ASSERT_TRUE(kept(enough));
  while (enough - too_few > 1) {
    const std::uint64_t middle = too_few + (enough - too_few) / 2;
    (kept(middle) ? enough : too_few) = middle;
  }
  EXPECT_GT(enough, 1'000'000u);
  for (int run = 0; run < 5; ++run) {
    EXPECT_TRUE(kept(enough)) << run;
    EXPECT_FALSE(kept(enough - 1)) << run;
  }
  const std::string deep = nested_scala(15'500);
  for (int run = 0; run < 2; ++run) EXPECT_TRUE(Parser().parse(Grammar::Scala, deep).ok()) << run;
}

// Error recovery did much work between two checks of the parse's progress: the Kotlin chain ran on
// for 15 s past a budget of 5 s, and 14 s past one of a quarter of a second. The runtime now counts
// and checks its work where it is done; here only the processor-time ceiling ends the parse.
TEST(Parser, AParseEndsSoonAfterItsProcessorTimeCeiling) {
  const std::string chain = kotlin_chain();
  const quarn_core::testing::ChildLimits limits{.memory_bytes = std::uint64_t{4} << 30, .cpu_seconds = 60, .wall_seconds = 120};
  const auto outcome = quarn_core::testing::run_in_child(limits, [&] {
    Parser parser(ParseBudget{.base_operations = kUnlimited,
                              .base_bytes = kUnlimited,
                              .ceiling_base_ns = 500'000'000,
                              .ceiling_ns_per_mib = 0});
    const std::uint64_t start = quarn_core::testing::thread_cpu_ns();
    const bool kept = parser.parse(Grammar::Java, chain).ok();
    const std::uint64_t ms = (quarn_core::testing::thread_cpu_ns() - start) / 1'000'000;
    return std::string(kept ? "kept" : "left out") + " after " + std::to_string(ms) + " ms";
  });
  ASSERT_TRUE(outcome.finished) << outcome.text;
  EXPECT_TRUE(outcome.text.starts_with("left out")) << outcome.text;
  EXPECT_LE(std::stoll(outcome.text.substr(outcome.text.rfind("after ") + 6)), 1'500) << outcome.text;
}

// The same chain took 5.3 GB, 1 MB of it filled the machine. The runtime's memory is counted, and the
// parse ends once it holds more than its limit: the chain's parse ends at about 135 MB.
TEST(Parser, AParseEndsOnceTheRuntimeHoldsMoreThanItsLimit) {
  const quarn_core::testing::ChildLimits limits{.memory_bytes = std::uint64_t{1} << 30, .cpu_seconds = 60, .wall_seconds = 120};
  const auto outcome = quarn_core::testing::run_in_child(limits, [&] {
    const std::string python = repeated("def f(a, b):\n    return g(a, [b, {c: d}])\n", 100);
    const bool kept = Parser().parse(Grammar::Python, python).ok();
    const bool small_limit_kept =
        Parser(ParseBudget{.base_bytes = 64 << 10, .bytes_per_byte = 0}).parse(Grammar::Python, python).ok();
    const bool chain_kept = Parser().parse(Grammar::Java, kotlin_chain()).ok();
    return std::to_string(kept) + std::to_string(small_limit_kept) + std::to_string(chain_kept);
  });
  ASSERT_TRUE(outcome.finished) << outcome.text;
  EXPECT_EQ(outcome.text, "100");
}

// The runtime uses a block it asked for unchecked: a block the system refused aborted the process
// ("failed to allocate"). Such a parse now ends, and the next parse takes its reserve again.
TEST(Parser, AnAllocationTheSystemRefusesEndsTheParseNotTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory takes more address space than any limit here";
#endif
  const quarn_core::testing::ChildLimits limits{.cpu_seconds = 60, .wall_seconds = 120};
  const auto outcome = quarn_core::testing::run_in_child(limits, [&] {
    // Room for 256 MiB more than the child has mapped: the chain's parse wants gigabytes.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const std::uint64_t room = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + (std::uint64_t{256} << 20);
    const rlimit bound{room, room};
    ::setrlimit(RLIMIT_AS, &bound);
    Parser unlimited(ParseBudget{.base_operations = kUnlimited, .base_bytes = kUnlimited});
    const bool chain_kept = unlimited.parse(Grammar::Java, kotlin_chain()).ok();
    const bool next_kept = unlimited.parse(Grammar::Python, "x = 1\n").ok();
    return std::to_string(chain_kept) + std::to_string(next_kept);
  });
  ASSERT_TRUE(outcome.finished) << outcome.text;
  EXPECT_EQ(outcome.text, "01");
}

// The slabs a large tree leaves are kept while the process holds less than it held at that tree's
// peak, so a later large tree takes them instead of pages the system faults in one by one, whatever
// small trees come between (handing them back there made a build's parses a third slower).
TEST(Parser, ALargeTreesMemoryServesTheNextLargeTreeAcrossSmallOnes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer the runtime's blocks come from its malloc, not the pools";
#endif
  const quarn_core::testing::ChildLimits limits{.cpu_seconds = 60, .wall_seconds = 120};
  const auto outcome = quarn_core::testing::run_in_child(limits, [] {
    std::string large;
    for (int i = 0; i < 8000; ++i) large += "def f" + std::to_string(i) + "(a, b):\n    return g(a + b * " + std::to_string(i) + ")\n";
    const auto faults_of_parse = [](std::string_view text) {
      rusage before{};
      ::getrusage(RUSAGE_SELF, &before);
      const bool parsed = parse(Grammar::Python, text).ok();
      rusage after{};
      ::getrusage(RUSAGE_SELF, &after);
      return parsed ? after.ru_minflt - before.ru_minflt : -1;
    };
    const long first = faults_of_parse(large);
    for (int i = 0; i < 4; ++i) faults_of_parse("x = 1\n");
    const long again = faults_of_parse(large);
    return std::to_string(first > 1000) + std::to_string(again >= 0 && again * 3 < first) + " (" +
           std::to_string(first) + " then " + std::to_string(again) + " faults)";
  });
  ASSERT_TRUE(outcome.finished) << outcome.text;
  EXPECT_EQ(outcome.text.substr(0, 2), "11") << outcome.text;
}

TEST(Node, NullNodesAnswerEmpty) {
  auto tree = parse(Grammar::Python, "x = 1\n");
  ASSERT_TRUE(tree.ok());
  const TSNode none = child_by_field_name(tree->root(), "no_such_field");
  ASSERT_TRUE(is_null(none));
  EXPECT_EQ(node_type(none), "");
  EXPECT_EQ(node_text(none, "x = 1\n"), "");
  EXPECT_EQ(child_count(none), 0u);
  EXPECT_TRUE(is_null(child_by_field_name(none, "name")));
  EXPECT_TRUE(is_null(parent(none)));
  EXPECT_TRUE(is_null(next_named_sibling(none)));
  EXPECT_FALSE(is_named(none));
  int seen = 0;
  for (TSNode c : children(none)) seen += is_null(c) ? 1 : 2;
  EXPECT_EQ(seen, 0);
}

TEST(Node, TextIsBoundsCheckedAgainstTheSource) {
  const std::string src = "value = 12345\n";
  auto tree = parse(Grammar::Python, src);
  ASSERT_TRUE(tree.ok());
  const TSNode root = tree->root();
  EXPECT_EQ(node_text(root, src), "value = 12345\n");
  EXPECT_EQ(node_text(root, std::string_view(src).substr(0, 5)), "");  // a shorter text than parsed
}

// The runtime finds a node's parent by a search down from the root, which for an empty node went one
// call deeper for every level above it: the missing identifier that ends `a = a = ... a =` is 3,000
// levels down, and asking for its parent or previous sibling overflowed a small stack.
TEST(Node, RelativesOfAnEmptyNodeDeepInTheTreeKeepTheStackSmall) {
  std::string src;
  for (int i = 0; i < 3'000; ++i) src += "a = ";
  const quarn_core::testing::ChildLimits limits{
      .stack_bytes = 512 << 10, .memory_bytes = 1u << 30, .cpu_seconds = 60, .wall_seconds = 120};
  const auto outcome = quarn_core::testing::run_in_child(limits, [&] {
    auto tree = parse(Grammar::Ruby, src);
    if (!tree.ok()) return tree.error().text();
    TSNode last = tree->root();
    while (child_count(last) > 0) last = child(last, child_count(last) - 1);
    return std::string(is_missing(last) ? "missing " : "") + std::string(node_type(last)) + " in " +
           std::string(node_type(parent(last))) + " after " + std::string(node_type(prev_sibling(last)));
  });
  ASSERT_TRUE(outcome.finished) << outcome.text;
  EXPECT_EQ(outcome.text, "missing identifier in assignment after =");
}

TEST(Cursor, GotoChildFindsEachChildAndRefusesOthers) {
  std::string src;
  for (int i = 0; i < 300; ++i) src += "f" + std::to_string(i) + "()\n";
  auto tree = parse(Grammar::Python, src);
  ASSERT_TRUE(tree.ok());
  const TSNode root = tree->root();
  for (std::uint32_t i : {0u, 1u, 150u, 299u}) {
    const TSNode target = named_child(root, i);
    Cursor cursor(root);
    ASSERT_TRUE(cursor.goto_child(target)) << i;
    EXPECT_TRUE(same_node(cursor.node(), target)) << i;
    ASSERT_EQ(cursor.goto_previous_sibling(), i > 0) << i;
    if (i > 0) {
      EXPECT_TRUE(same_node(cursor.node(), named_child(root, i - 1))) << i;
    }
  }
  Cursor cursor(root);
  const TSNode grandchild = named_child(named_child(root, 5), 0);
  EXPECT_FALSE(cursor.goto_child(grandchild));
  EXPECT_TRUE(same_node(cursor.node(), root));
  EXPECT_EQ(cursor.depth(), 0u);
}

TEST(Cursor, FieldOfTheCurrentChild) {
  const std::string src = "def f(x): pass\n";
  auto tree = parse(Grammar::Python, src);
  ASSERT_TRUE(tree.ok());
  Cursor cursor(named_child(tree->root(), 0));
  ASSERT_TRUE(cursor.goto_first_child());  // def: no field
  EXPECT_EQ(cursor.field_id(), 0);
  ASSERT_TRUE(cursor.goto_next_sibling());
  EXPECT_EQ(cursor.field_name(), "name");
  EXPECT_EQ(cursor.field_id(), ts_language_field_id_for_name(grammar_language(Grammar::Python), "name", 4));
}

}  // namespace
}  // namespace quarn_ts
