/*
 * Runs the comment lookup and the POSITION text over small sources parsed on the spot. The case
 * table goes through three entry points, leading_doc with the node alone, leading_doc with its
 * parent and grandparent, and LeadingDocs, which must give the same answer. Separate tests cover a
 * parent with thousands of children, the step up to one parent, the bound of 64 siblings and the
 * JSON escaping of paths. Nodes point into their tree, so each test keeps the tree in a local
 * variable while it uses them.
 */
#include "parsers/code/common/doc-comments/doc_comments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/json.h"
#include "parsers/code/common/parser.h"
#include "parsers/code/common/tree_walk.h"

namespace quarn_doc {
namespace {

using quarn_ts::Grammar;

// The first node of `type` in document order.
TSNode first_of_type(TSNode root, std::string_view type) {
  // Stays the null node when the type does not occur, which the case table checks with is_null
  // before it uses the result.
  TSNode found{};
  // A parent is visited before its children, so of two nested nodes of the same type the outer one
  // is returned.
  quarn_ts::walk_preorder(root, [&](TSNode n) {
    if (quarn_ts::node_type(n) != type) return quarn_ts::WalkAction::Continue;
    found = n;
    return quarn_ts::WalkAction::Stop;
  });
  return found;
}

// One row of the table. leading_doc is asked about the first node of type `definition`, so the
// source must hold no earlier node of that type. An `expected` of nullopt means that no
// documentation may be found.
struct DocCase {
  const char* name;
  Grammar grammar;
  std::string source;
  const char* definition;  // node type leading_doc is asked about
  std::optional<std::string> expected;
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(LeadingDoc, Cases) {
  // The cut at 500 bytes leaves the 498 letters and both blanks; trimming the blanks brings the
  // expected text down to 498 bytes.
  const std::string long_body = repeat('a', 498) + "  " + repeat('b', 100);  // 600 bytes
  // The three-byte character fills bytes 499 to 501, so a cut at 500 would split it and has to
  // fall back to 499.
  const std::string euro_at_499 = repeat('a', 499) + "\xE2\x82\xAC" + "tail";

  // Two rows share one decorated source. Asked about the function, the lookup finds nothing,
  // because the parent begins with the decorator and not with the function; asked about the
  // decorated definition, it finds "c". The Hackathon row pins down that the note test compares a
  // bare prefix, with no word boundary.
  const DocCase cases[] = {
      {"line comments join in source order", Grammar::Python, "# one\n# two\ndef f():\n    pass\n",
       "function_definition", "one two"},
      {"go line comments, CRLF", Grammar::Go, "// A does.\r\n// More.\r\nfunc A() {}\n",
       "function_declaration", "A does. More."},
      {"blank lines do not matter", Grammar::Python, "# c\n\n\ndef f():\n    pass\n",
       "function_definition", "c"},
      {"attributes are stepped over", Grammar::Rust,
       "/// Doc one.\n#[derive(Debug)]\n#[cfg(test)]\npub struct S;\n", "struct_item", "Doc one."},
      {"annotations inside the declaration", Grammar::Java,
       "/**\n * Sum.\n * Adds two. */\n@Deprecated\nclass A {}\n", "class_declaration", "Sum. Adds two."},
      {"an unrelated statement ends the walk", Grammar::Python, "# c\ny = 2\ndef f():\n    pass\n",
       "function_definition", std::nullopt},
      {"block comment markers", Grammar::TypeScript, "/** Returns the sum. */\nfunction add() {}\n",
       "function_declaration", "Returns the sum."},
      {"hash right after the marker is dropped", Grammar::Go, "//# Heading\nfunc A() {}\n",
       "function_declaration", "Heading"},
      {"hash after a blank is kept", Grammar::Go, "// # Heading\nfunc A() {}\n", "function_declaration",
       "# Heading"},
      {"licence header drops the whole run", Grammar::Python,
       "# COPYRIGHT 2020 Acme\n# Real documentation.\ndef f():\n    pass\n", "function_definition",
       std::nullopt},
      {"spdx line", Grammar::TypeScript, "/* SPDX-License-Identifier: MIT */\nfunction f() {}\n",
       "function_declaration", std::nullopt},
      {"todo note", Grammar::Go, "// TODO: fix this\nfunc A() {}\n", "function_declaration", std::nullopt},
      {"hack note", Grammar::Python, "# Hack around the cache\ndef f():\n    pass\n",
       "function_definition", std::nullopt},
      {"plain prefix test", Grammar::Python, "# Hackathon notes\ndef f():\n    pass\n",
       "function_definition", std::nullopt},
      {"600 bytes are cut to 500, trailing blanks trimmed", Grammar::Python,
       "# " + long_body + "\ndef f():\n    pass\n", "function_definition", repeat('a', 498)},
      {"cut moves back before a multi-byte character", Grammar::Go,
       "// " + euro_at_499 + "\nfunc A() {}\n", "function_declaration", repeat('a', 499)},
      {"invalid UTF-8 comment is passed over", Grammar::Python,
       "# good\n# \xFF bad\ndef f():\n    pass\n", "function_definition", "good"},
      {"comment above an export statement", Grammar::TypeScript, "/** d */\nexport function f() {}\n",
       "function_declaration", "d"},
      {"comment above an exported const", Grammar::TypeScript,
       "// e\nexport const f = () => 1;\n", "lexical_declaration", "e"},
      {"only one parent level: decorator comes first", Grammar::Python,
       "# c\n@dec\ndef f():\n    pass\n", "function_definition", std::nullopt},
      {"decorated definition itself", Grammar::Python, "# c\n@dec\ndef f():\n    pass\n",
       "decorated_definition", "c"},
      {"comment markers only", Grammar::Go, "//\n/* */\n//!\nfunc A() {}\n", "function_declaration",
       std::nullopt},
      // A comment on the last line of the code where the run stops speaks of that code.
      {"comment trailing a preprocessor line", Grammar::C,
       "#ifdef CONFIG_MMU\nint a;\n#endif /* CONFIG_MMU */\n\nstatic void f(void) {}\n", "function_definition",
       std::nullopt},
      {"two comments trailing one line", Grammar::C, "int x; /* a */ /* b */\nvoid f(void) {}\n",
       "function_definition", std::nullopt},
      {"a trailing comment, then the doc", Grammar::Python, "x = 1  # seconds\n# Real.\ndef f():\n    pass\n",
       "function_definition", "Real."},
      {"doc below a line that ends in its line feed", Grammar::C, "#include <a.h>\n/* Does f. */\nvoid f(void) {}\n",
       "function_definition", "Does f."},
      {"comment after the brace opening a class", Grammar::Cpp, "class A { // the A class\n  void f() {}\n};\n",
       "function_definition", std::nullopt},
      {"comment before the node on its own line", Grammar::C, "int x;\n/* a */ void f(void) {}\n",
       "function_definition", "a"},
  };
  for (const DocCase& c : cases) {
    auto tree = quarn_ts::parse(c.grammar, c.source);
    // An ASSERT leaves the whole test, so a row that fails to parse also ends the rows after it.
    // The EXPECT lines below only report and go on.
    ASSERT_TRUE(tree.ok()) << c.name;
    const TSNode def = first_of_type(tree->root(), c.definition);
    ASSERT_FALSE(quarn_ts::is_null(def)) << c.name;
    EXPECT_EQ(leading_doc(def, c.source), c.expected) << c.name;
    // For a definition at the top level the parent is the root and the grandparent is a null node,
    // which the lookup accepts.
    const TSNode parent = quarn_ts::parent(def);
    EXPECT_EQ(leading_doc(def, parent, quarn_ts::parent(parent), c.source), c.expected) << c.name;
    // Made anew for each row, since it borrows this row's source and remembers nodes of this row's
    // tree.
    LeadingDocs docs(c.source);
    EXPECT_EQ(docs.find(def, parent, quarn_ts::parent(parent)), c.expected) << c.name;
  }
}

TEST(LeadingDocs, ManyDefinitionsOfOneParent) {
  // Each of a long list of definitions finds its own comment, in any order of asking, far past the
  // first 64 siblings.
  std::string src;
  constexpr int kFunctions = 20000;
  for (int i = 0; i < kFunctions; ++i) {
    // F0, F3, F6 and so on get no comment, so a comment wrongly taken from a neighbour would show
    // up.
    if (i % 3 != 0) src += "// F" + std::to_string(i) + " works.\n";
    src += "func F" + std::to_string(i) + "() {}\n";
  }
  auto tree = quarn_ts::parse(Grammar::Go, src);
  ASSERT_TRUE(tree.ok());
  const TSNode root = tree->root();
  std::vector<TSNode> functions;
  for (TSNode child : quarn_ts::named_children(root)) {
    // Comments are named children too and are left out here, so that functions[i] is the function
    // Fi.
    if (quarn_ts::node_type(child) == "function_declaration") functions.push_back(child);
  }
  ASSERT_EQ(functions.size(), std::size_t{kFunctions});
  LeadingDocs docs(src);
  // Asks from the last function backwards. The step of 7 shares no factor with 3, so functions
  // with and without a comment both come up: 19999 has one, 19992 has none, 19985 has one.
  for (int i = kFunctions - 1; i >= 0; i -= 7) {
    const auto expected = i % 3 == 0 ? std::nullopt : std::optional<std::string>("F" + std::to_string(i) + " works.");
    EXPECT_EQ(docs.find(functions[i], root, TSNode{}), expected) << i;
  }
}

// collect_from looks only at the node's own siblings. The function's nearest one is the `export`
// keyword, which ends the walk, while the comment stands before the export statement and is found
// from there.
TEST(LeadingDoc, OwnWalkStopsAtTheExportKeyword) {
  const std::string src = "/** d */\nexport function f() {}\n";
  auto tree = quarn_ts::parse(Grammar::TypeScript, src);
  ASSERT_TRUE(tree.ok());
  const TSNode fn = first_of_type(tree->root(), "function_declaration");
  EXPECT_EQ(collect_from(fn, src), std::nullopt);
  EXPECT_EQ(collect_from(quarn_ts::parent(fn), src), "d");
  EXPECT_EQ(leading_doc(tree->root(), src), std::nullopt);                   // no parent
  EXPECT_EQ(leading_doc(first_of_type(tree->root(), "export"), src), "d");  // anonymous node
}

TEST(LeadingDoc, AtMost64SiblingsAreExamined) {
  std::string src;
  // Of the 70 comments only the last 64 are examined, so the expected text runs from l6 to l69.
  for (int i = 0; i < 70; ++i) src += "# l" + std::to_string(i) + "\n";
  src += "def f():\n    pass\n";
  auto tree = quarn_ts::parse(Grammar::Python, src);
  ASSERT_TRUE(tree.ok());
  std::string expected;
  for (int i = 6; i < 70; ++i) expected += (i == 6 ? "l" : " l") + std::to_string(i);
  EXPECT_EQ(leading_doc(first_of_type(tree->root(), "function_definition"), src), expected);

  // A run cut by the bound stops at no code: the comment beyond it is no line a comment could trail.
  std::string c_src = "/* a */ /* b */\n";
  // Before the function stand 65 comments: a, b and c1 to c63. The last 64 begin with b, which
  // stays in the result although a stands before it on the same line.
  std::string c_expected = "b";
  for (int i = 1; i < 64; ++i) {
    c_src += "/* c" + std::to_string(i) + " */\n";
    c_expected += " c" + std::to_string(i);
  }
  c_src += "void f(void) {}\n";
  auto c_tree = quarn_ts::parse(Grammar::C, c_src);
  ASSERT_TRUE(c_tree.ok());
  const TSNode c_def = first_of_type(c_tree->root(), "function_definition");
  EXPECT_EQ(leading_doc(c_def, c_src), c_expected);
  LeadingDocs docs(c_src);  // looks at all the siblings before the node, not only the last 64
  EXPECT_EQ(docs.find(c_def, c_tree->root(), TSNode{}), c_expected);
}

// Rows count from zero: the function covers rows 0 and 1, row 2 is blank, and the class covers
// rows 3 and 4.
TEST(PositionJson, RowsAndPathEscaping) {
  const std::string src = "def f():\n    pass\n\nclass C:\n    pass\n";
  auto tree = quarn_ts::parse(Grammar::Python, src);
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(position_json(first_of_type(tree->root(), "function_definition"), "pkg/mod.py"),
            R"({"file":"pkg/mod.py","start_line":0,"end_line":1})");
  EXPECT_EQ(position_json(first_of_type(tree->root(), "class_definition"), "a\\b\"c.py"),
            R"({"file":"a\\b\"c.py","start_line":3,"end_line":4})");

  const std::string odd_path = std::string("dir\nx\x01y\t\"q\"\\z.py");
  const std::string text = position_json_rows(odd_path, 7, 9);
  EXPECT_EQ(text, R"({"file":"dir\nx\u0001y\t\"q\"\\z.py","start_line":7,"end_line":9})");
  // Reading the text back shows that the escaping loses nothing: the parsed value must equal the
  // raw path byte for byte.
  auto parsed = quarn_core::parse_json(text);
  ASSERT_TRUE(parsed.ok());
  // Ends the test on a missing key, before the next line follows the pointer.
  ASSERT_NE(parsed->find("file"), nullptr);
  EXPECT_EQ(parsed->find("file")->text, odd_path);

  // The form without rows must escape the path in the same way.
  const std::string file_only = position_json_file(odd_path);
  EXPECT_EQ(file_only, R"({"file":"dir\nx\u0001y\t\"q\"\\z.py"})");
  auto parsed_file = quarn_core::parse_json(file_only);
  ASSERT_TRUE(parsed_file.ok());
  EXPECT_EQ(parsed_file->find("file")->text, odd_path);
}

}  // namespace
}  // namespace quarn_doc
