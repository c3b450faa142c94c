/*
 * Checks the tree walks and the comment lookup by parsing small sources and comparing what the
 * visitors meet with lists written by hand. The walk tests record node texts or types from inside
 * the callbacks, so the recorded order is the order of the visits. The comment tests hold
 * comment_spans against a plain walk that looks at every node, which serves as the reference. Two
 * further tests use very deep or very long sources, where recursion or repeated searching from the
 * root would show. Nodes are read only while the parsed tree they came from is still in scope.
 */
#include "parsers/code/common/tree_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parsers/code/common/parser.h"

namespace quarn_ts {
namespace {

// Named node types in the order a walk meets them.
template <class Action>
std::vector<std::string> named_order(TSNode root, Action action) {
  std::vector<std::string> seen;
  walk_preorder(root, [&](TSNode n) {
    // Recorded before the action is asked, so a node answered with SkipChildren or Stop is still
    // listed. Anonymous tokens reach the action too but leave no entry.
    if (is_named(n)) seen.emplace_back(node_type(n));
    return action(n);
  });
  return seen;
}

TEST(Walk, PreorderIsDocumentOrderParentsFirst) {
  const std::string src = "f(a, g(b))\nc\n";
  auto tree = parse(Grammar::Python, src);
  ASSERT_TRUE(tree.ok());

  std::vector<std::string> texts;
  walk_preorder(tree->root(), [&](TSNode n) {
    texts.emplace_back(node_text(n, src));
    return WalkAction::Continue;
  });
  // A text repeats where a node and its only child cover the same bytes: the call f(a, g(b))
  // appears once for its statement and once for itself, and c likewise. Brackets and commas are
  // listed because this walk also meets anonymous nodes.
  const std::vector<std::string> expected = {
      "f(a, g(b))\nc\n", "f(a, g(b))", "f(a, g(b))", "f", "(a, g(b))", "(", "a", ",", "g(b)", "g",
      "(b)",             "(",          "b",          ")", ")",         "c", "c"};
  EXPECT_EQ(texts, expected);
}

TEST(Walk, SkipChildrenAndStop) {
  const std::string src = "def f():\n    x = 1\nclass C:\n    y = 2\nz = 3\n";
  auto tree = parse(Grammar::Python, src);
  ASSERT_TRUE(tree.ok());

  // The function's name, parameters and block are missing from the result, while the class after
  // it is still entered: SkipChildren affects one subtree only.
  const auto skipped = named_order(tree->root(), [](TSNode n) {
    return node_type(n) == "function_definition" ? WalkAction::SkipChildren : WalkAction::Continue;
  });
  EXPECT_EQ(skipped, (std::vector<std::string>{"module", "function_definition", "class_definition",
                                               "identifier", "block", "expression_statement",
                                               "assignment", "identifier", "integer",
                                               "expression_statement", "assignment", "identifier",
                                               "integer"}));

  // The class is the last entry, because Stop ends the walk on that node; neither its body nor z =
  // 3 is reached.
  const auto stopped = named_order(tree->root(), [](TSNode n) {
    return node_type(n) == "class_definition" ? WalkAction::Stop : WalkAction::Continue;
  });
  EXPECT_EQ(stopped, (std::vector<std::string>{"module", "function_definition", "identifier",
                                               "parameters", "block", "expression_statement",
                                               "assignment", "identifier", "integer",
                                               "class_definition"}));
}

TEST(Walk, EnterLeaveNestsAndSkippedNodesAreLeft) {
  const std::string src = "[1, [2], 3]";
  auto tree = parse(Grammar::TypeScript, src);
  ASSERT_TRUE(tree.ok());
  std::string trace;
  walk_enter_leave(
      tree->root(),
      [&](TSNode n) {
        // Brackets and commas get SkipChildren, yet leave is still called for them, which is why
        // the leave callback tests is_named again. Without that test each token would add a stray
        // closing mark.
        if (!is_named(n)) return WalkAction::SkipChildren;
        trace += "<" + std::string(node_type(n) == "number" ? node_text(n, src) : node_type(n).substr(0, 1));
        // Matches the inner array alone, since the number inside it has the text 2 without
        // brackets. Its closing mark follows its opening one directly, giving <a> with no <2>
        // between.
        return node_text(n, src) == "[2]" ? WalkAction::SkipChildren : WalkAction::Continue;
      },
      [&](TSNode n) {
        if (is_named(n)) trace += ">";
      });
  // program > expression_statement > array > (1, array [2] skipped, 3)
  EXPECT_EQ(trace, "<p<e<a<1><a><3>>>>");
}

TEST(Walk, AWalkFromAnInnerNodeStaysInsideIt) {
  const std::string src = "a(1)\nb(2)\n";
  auto tree = parse(Grammar::Python, src);
  ASSERT_TRUE(tree.ok());
  // The statement b(2) is the next sibling of this node, so the walk would run into it if the
  // cursor could leave the node it started from.
  const TSNode first = named_child(tree->root(), 0);
  std::vector<std::string> texts;
  walk_preorder(first, [&](TSNode n) {
    if (is_named(n)) texts.emplace_back(node_text(n, src));
    return WalkAction::Continue;
  });
  EXPECT_EQ(texts, (std::vector<std::string>{"a(1)", "a(1)", "a", "(1)", "1"}));
}

TEST(Walk, LifoExaminesANodeFirstAndLaterSiblingsFirst) {
  const std::string src = "f(a, g(b), c)\n";
  auto tree = parse(Grammar::Python, src);
  ASSERT_TRUE(tree.ok());
  std::vector<std::string> texts;
  // Children are pushed in source order and popped from the back: of the call's two children the
  // argument list comes before f, and inside it c comes before g(b) and a. Since g(b) is answered
  // with SkipChildren, its own g and (b) are never pushed.
  walk_lifo(named_child(tree->root(), 0), [&](TSNode n) {
    texts.emplace_back(node_text(n, src));
    return node_text(n, src) == "g(b)" ? WalkAction::SkipChildren : WalkAction::Continue;
  });
  EXPECT_EQ(texts, (std::vector<std::string>{"f(a, g(b), c)", "f(a, g(b), c)", "(a, g(b), c)", "c",
                                             "g(b)", "a", "f"}));

  std::size_t seen = 0;
  // The count is raised before the answer is given, so the call that stops the walk is included.
  walk_lifo(tree->root(), [&](TSNode n) {
    ++seen;
    return node_type(n) == "call" ? WalkAction::Stop : WalkAction::Continue;
  });
  EXPECT_EQ(seen, 3u);  // module, expression_statement, call
}

// The texts a StackWalk passing over leaves meets in the first statement of a Python source.
std::vector<std::string> lifo_texts_without_leaves(const std::string& src) {
  auto tree = parse(Grammar::Python, src);
  EXPECT_TRUE(tree.ok());
  // A failed ASSERT returns without a value, which a function returning a vector cannot do, so the
  // failure is recorded by EXPECT and the early return is written out.
  if (!tree.ok()) return {};
  std::vector<std::string> texts;
  // The starting node goes on the stack unfiltered; leaves are held back only when children are
  // pushed.
  StackWalk walk(named_child(tree->root(), 0));
  for (TSNode n; walk.pop(n);) {
    // Copied into a string, so the result outlives the tree, which is freed on return.
    texts.emplace_back(node_text(n, src));
    walk.push_named_children(n, StackWalk::Leaves::Skip);
  }
  return texts;
}

TEST(Walk, StackWalkCanPassOverLeaves) {
  // The argument list (b) still appears although b does not: its brackets count as children, so it
  // is no leaf itself.
  const std::vector<std::string> texts = lifo_texts_without_leaves("f(a, g(b), c)\n");
  // The same order as the full walk, less the identifiers a, c, f and b.
  EXPECT_EQ(texts, (std::vector<std::string>{"f(a, g(b), c)", "f(a, g(b), c)", "(a, g(b), c)", "g(b)", "(b)"}));
}

TEST(Walk, StackWalkPassingOverLeavesStillEntersNodesBelowLeaves) {
  // k=v and () hold leaves only; the string holds leaves beside an interpolation with a call in it.
  const std::vector<std::string> expected = {"f(k=v, s=f\"{g()}\")", "f(k=v, s=f\"{g()}\")",
                                             "(k=v, s=f\"{g()}\")",  "s=f\"{g()}\"",
                                             "f\"{g()}\"",           "{g()}",
                                             "g()",                  "()",
                                             "k=v"};
  // The later argument s=... is finished with its whole subtree before k=v is popped. The empty ()
  // is kept because its two brackets are children, but nothing is pushed from it.
  EXPECT_EQ(lifo_texts_without_leaves("f(k=v, s=f\"{g()}\")\n"), expected);
}

// 100,000 levels of nesting: parsing, walking and freeing the tree use no stack per level.
TEST(Walk, DeeplyNestedSourcesParseWalkAndFree) {
  constexpr int kDepth = 100000;
  struct Case {
    Grammar grammar;
    std::string open, close;
  };
  const Case cases[] = {{Grammar::Python, "(", ")"}, {Grammar::TypeScript, "[", "]"}};
  for (const Case& c : cases) {
    std::string src = "x = ";
    for (int i = 0; i < kDepth; ++i) src += c.open;
    src += "1";
    for (int i = 0; i < kDepth; ++i) src += c.close;
    src += "\n";

    auto tree = parse(c.grammar, src);
    ASSERT_TRUE(tree.ok()) << grammar_name(c.grammar);
    std::size_t nodes = 0;
    std::uint32_t max_depth = 0, depth = 0;
    walk_enter_leave(
        tree->root(),
        [&](TSNode) {
          ++nodes;
          // Raised before the comparison, so the root counts as depth 1.
          max_depth = std::max(max_depth, ++depth);
          return WalkAction::Continue;
        },
        [&](TSNode) { --depth; });
    // Back to zero only if each entered node was left exactly once.
    EXPECT_EQ(depth, 0u);
    EXPECT_GT(max_depth, static_cast<std::uint32_t>(kDepth)) << grammar_name(c.grammar);
    // Each level gives at least three nodes, the nested expression and its two brackets, so
    // 100,000 levels give 300,000, and the nodes around them make the count strictly greater.
    EXPECT_GT(nodes, static_cast<std::size_t>(3 * kDepth));

    // Brackets are anonymous and never pushed, so this walk is held to one node per level instead
    // of three.
    std::size_t named = 0;
    walk_lifo(tree->root(), [&](TSNode) {
      ++named;
      return WalkAction::Continue;
    });
    EXPECT_GT(named, static_cast<std::size_t>(kDepth));
  }  // each tree is freed here, at full depth
}


// The comments a walk of every node finds: what comment_spans must find from the openers alone.
std::vector<ByteSpan> walked_comments(TSNode root) {
  std::vector<ByteSpan> spans;
  walk_preorder(root, [&](TSNode n) {
    if (!std::string_view(ts_node_type(n)).ends_with("comment")) return WalkAction::Continue;
    spans.push_back({ts_node_start_byte(n), ts_node_end_byte(n)});
    // Whatever lies inside a comment is passed over, so a comment nested in another gives one
    // span. comment_spans does the same by searching on from the end of the comment it found.
    return WalkAction::SkipChildren;
  });
  return spans;
}

std::vector<std::string> texts_of(std::string_view source, const std::vector<ByteSpan>& spans) {
  std::vector<std::string> texts;
  for (const ByteSpan& span : spans) texts.emplace_back(source.substr(span.begin, span.end - span.begin));
  return texts;
}

// Openers inside strings, divisions and attributes are looked up and passed over; comments at the
// very start, at the end without a line feed, nested in bodies, after one another, and of every
// form a grammar has are found whole.
TEST(CommentSpans, FindWhatAWalkOfEveryNodeFinds) {
  struct Case {
    Grammar grammar;
    const char* openers;
    std::string source;
    // Written exactly as the grammar delimits them: the Rust doc comments and the Clojure ones
    // include their line feed, the others do not.
    std::vector<std::string> comments;
  };
  const Case cases[] = {
      {Grammar::C, "// /*",
       "/* head */int f(int a) {\n  const char *u = \"http://x/*y\"; // tail\n  return a / 2 /* half */ / 1;\n}\n// end",
       {"/* head */", "// tail", "/* half */", "// end"}},
      {Grammar::Python, "#", "# a\nx = '#not'  # b\ndef f():\n    # c\n    return 1 # d", {"# a", "# b", "# c", "# d"}},
      {Grammar::Ruby, "# =begin", "=begin\nx\n=end\nx = \"#{1}\" # a\n", {"=begin\nx\n=end", "# a"}},
      {Grammar::Rust, "// /*", "/// doc\n//! inner\nfn f() { /* a /* nested */ b */ }\n",
       {"/// doc\n", "//! inner\n", "/* a /* nested */ b */"}},
      {Grammar::TypeScript, "// /* <!-- -->", "<!-- old\nconst r = /\\/\\//; /** doc */\n", {"<!-- old", "/** doc */"}},
      {Grammar::Php, "# // /*", "<?php\n#[Attr]\nfunction f() {} # a\n// b\n", {"# a", "// b"}},
      {Grammar::Clojure, "; #!", "#!/usr/bin/env bb\n(def x \";\") ; a\n", {"#!/usr/bin/env bb\n", "; a\n"}},
  };
  for (const Case& c : cases) {
    auto tree = parse(c.grammar, c.source);
    ASSERT_TRUE(tree.ok()) << grammar_name(c.grammar);
    const std::vector<ByteSpan> found = comment_spans(tree->root(), c.source, c.openers);
    EXPECT_EQ(texts_of(c.source, found), c.comments) << grammar_name(c.grammar);
    // Equal texts could still come from different places, so the offsets are compared as well.
    EXPECT_EQ(found, walked_comments(tree->root())) << grammar_name(c.grammar);
  }
}

// A tree parsed from a range of its text holds only the comments in the range.
TEST(CommentSpans, ATreeOfARangeHoldsTheCommentsOfTheRange) {
  const std::string source = "<!-- page // x -->\n<script>\n// in\nlet a = 1;\n</script>\n<!-- // after -->\n";
  // The tag is 8 characters long and starts at byte 19, so the range begins at 27, directly after
  // it.
  const std::size_t begin = source.find("<script>") + 8;
  auto tree = parse_range(Grammar::TypeScript, source, begin, source.find("</script>"));
  ASSERT_TRUE(tree.ok());
  // The search reads the whole source and also meets the // before and after the script, but no
  // comment node of this tree holds them. The offsets count from the start of the source, not of
  // the range, so they can cut texts from it directly.
  EXPECT_EQ(texts_of(source, comment_spans(tree->root(), source, "// /*")), std::vector<std::string>{"// in"});
}

// Many openers in a long flat file, and comments deep inside nested bodies: the cursor moves forward
// only, so each finishes in about one pass over the tree.
TEST(CommentSpans, ManyOpenersAndDeepNestingFinish) {
  std::string flat;
  for (int i = 0; i < 100000; ++i) flat += "int a" + std::to_string(i) + " = 4 / 2; // c\n";
  auto tree = parse(Grammar::C, flat);
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(comment_spans(tree->root(), flat, "// /*").size(), 100000u);

  std::string nested = "x = ";
  // Each comment sits one parenthesis deeper than the one before. From a comment the cursor can go
  // on to the next parenthesis beside it and down into that, without starting again from the root.
  for (int i = 0; i < 20000; ++i) nested += "(  # c\n";
  nested += "1";
  for (int i = 0; i < 20000; ++i) nested += ")";
  nested += "\n";
  auto deep = parse(Grammar::Python, nested);
  ASSERT_TRUE(deep.ok());
  const std::vector<ByteSpan> found = comment_spans(deep->root(), nested, "#");
  EXPECT_EQ(found.size(), 20000u);
  EXPECT_EQ(found, walked_comments(deep->root()));
}

}  // namespace
}  // namespace quarn_ts
