/*
 * Holds the language table to a second, hand-written copy of what each key must give, so that a
 * change to a row shows up as a failing line here. The first test follows each key through
 * detection, dispatch, graph, builder, library rule and coverage extensions. The later ones check
 * rules across rows: caveats, grammar vocabulary, grammar choice by extension, and synthetic
 * kinds. Lookups go through find_language, whose result is null for an unknown key.
 */
#include "engine/language_registry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "code-domain/edge_category.h"
#include "engine/dispatch.h"
#include "engine/extractors.h"
#include "engine/file_paths.h"
#include "engine/import_resolvers.h"

namespace quarn_engine {
namespace {

using quarn_code_domain::LibraryRule;
using quarn_ts::Grammar;

// What each key's one row must give every list derived from it. Adding a language (or a front end
// to a language) changes its line here.
struct Expected {
  std::string_view key;
  const char* detected_path;  // a path detected as the key; null: never detected
  bool parses;                // has a front end: dispatched and built
  std::string_view graph;     // the graph its parses join
  // Read from the row of the graph, not of the key: vue expects ByPath because the typescript row
  // says so.
  GraphBuilder builder;
  LibraryRule library_rule;
  // Extensions without dots, parted by single blanks; empty when the key is no coverage language.
  std::string_view coverage_extensions;
};

constexpr GraphBuilder kDotted = GraphBuilder::Dotted;
constexpr GraphBuilder kByPath = GraphBuilder::ByPath;

const Expected kExpected[] = {
    {"c_cpp", "src/x.hpp", true, "c_cpp", kByPath, LibraryRule::CCpp, ""},
    {"python", "pkg/a.py", true, "python", GraphBuilder::Python, LibraryRule::Python, "py"},
    {"go", "cmd/main.go", true, "go", GraphBuilder::Go, LibraryRule::Go, "go"},
    {"angular", "src/app/login.component.ts", true, "typescript", kByPath, LibraryRule::Npm, ""},
    {"typescript", "web/app.jsx", true, "typescript", kByPath, LibraryRule::Npm, "ts js tsx jsx mjs cjs"},
    {"js", nullptr, true, "typescript", kByPath, LibraryRule::FirstPiece, ""},
    {"react", nullptr, true, "typescript", kByPath, LibraryRule::Npm, ""},
    {"vue", "App.vue", true, "typescript", kByPath, LibraryRule::Npm, ""},
    {"rust", "lib.rs", true, "rust", GraphBuilder::Rust, LibraryRule::Rust, "rs"},
    {"java", "A.kt", true, "java", kDotted, LibraryRule::Java, "java"},
    {"csharp", "P.cs", true, "csharp", kDotted, LibraryRule::CSharp, "cs"},
    {"ruby", "r.rb", true, "ruby", GraphBuilder::Ruby, LibraryRule::FirstPiece, "rb"},
    {"elixir", "m.exs", true, "elixir", kDotted, LibraryRule::FirstPiece, ""},
    {"terraform", "c.hcl", true, "terraform", kByPath, LibraryRule::FirstPiece, ""},
    {"php", "i.php", true, "php", GraphBuilder::Php, LibraryRule::FirstPiece, "php"},
    {"clojure", "core.cljc", true, "clojure", GraphBuilder::Clojure, LibraryRule::FirstPiece, ""},
    {"solidity", "T.sol", true, "solidity", kByPath, LibraryRule::Npm, "sol"},
    {"dart", "m.dart", true, "dart", kByPath, LibraryRule::Dart, "dart"},
    {"swift", "V.swift", true, "swift", kByPath, LibraryRule::FirstPiece, "swift"},
    {"scala", "S.scala", true, "scala", kDotted, LibraryRule::Dotted, "sc scala"},
    {"proto", "api/svc.proto", false, "proto", kDotted, LibraryRule::FirstPiece, ""},
    {"yaml", nullptr, false, "yaml", kByPath, LibraryRule::FirstPiece, ""},
    {"dockerfile", nullptr, false, "dockerfile", kByPath, LibraryRule::FirstPiece, ""},
    {"manifest", nullptr, false, "manifest", kByPath, LibraryRule::FirstPiece, ""},
    {"dotenv", nullptr, false, "dotenv", kByPath, LibraryRule::FirstPiece, ""},
};

TEST(LanguageRegistry, EveryListFollowsFromTheKeysRow) {
  // The keys above are all different, so equal counts and a successful lookup of each leave no row
  // of the table unlisted.
  ASSERT_EQ(language_rows().size(), std::size(kExpected));
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(std::string(e.key));
    const LanguageRow* row = find_language(e.key);
    ASSERT_NE(row, nullptr);
    if (e.detected_path != nullptr) {
      EXPECT_EQ(detect_language(e.detected_path), e.key);
    }
    EXPECT_EQ(has_front_end(e.key), e.parses);
    if (!e.parses) {
      // A key can be detected and still have no front end, as proto is; the dispatch must then
      // refuse it by name.
      EXPECT_EQ(parse_one("x\n", "a.x", e.key, quarn_core::RepoId{1}).error(),
                "unsupported language: " + std::string(e.key));
    }
    // An empty group means that the language has a graph of its own, so java gives java, while
    // react gives typescript.
    EXPECT_EQ(row->group.empty() ? row->key : row->group, e.graph);
    // Dereferenced without a check, so each graph named in the expected table must itself be a
    // key.
    const LanguageRow& builds = *find_language(e.graph);
    EXPECT_EQ(builds.builder, e.builder);
    // Holds both ways: a graph built by path needs an import resolver, and a graph with any other
    // builder must have none.
    EXPECT_EQ(builds.builder == GraphBuilder::ByPath, builds.resolve_imports != nullptr);
    // Taken from the key itself and not from its graph: js expects FirstPiece although it joins
    // the typescript graph, whose own key expects Npm.
    EXPECT_EQ(library_rule_of(e.key), e.library_rule);
    EXPECT_EQ(row->coverage_extensions, e.coverage_extensions);
    std::string_view extensions = e.coverage_extensions;
    // Cuts off one extension a turn. For "sc scala" the blank is at 2, so "sc" is checked and
    // three characters go; then no blank is found, "scala" is checked whole, and removing its full
    // size ends the loop.
    while (!extensions.empty()) {
      const std::size_t blank = extensions.find(' ');
      // Coverage has its own mapping, apart from detection: mjs belongs to typescript here, though
      // detect_language gives no key for an .mjs path.
      EXPECT_EQ(coverage_language_of(extensions.substr(0, blank)), e.key);
      extensions.remove_prefix(blank == std::string_view::npos ? extensions.size() : blank + 1);
    }
  }
}

// The coverage report's caveats of each language are its row's, with the row's key, in table order;
// a row with caveats has coverage extensions, without which they could never be reported.
TEST(LanguageRegistry, CoverageCaveatsFollowTheRows) {
  std::vector<std::string> caveats;
  for (const quarn_code_domain::LanguageCaveat& own : coverage_caveats()) {
    caveats.push_back(std::string(own.language) + " " +
                      std::string(quarn_code_domain::edge_category::name(own.caveat.edge_category)));
  }
  // Comparing whole vectors fixes the order and the count as well, so a caveat added to a row must
  // be added here too.
  EXPECT_EQ(caveats, (std::vector<std::string>{"python HTTP_CALLS", "python HANDLED_BY", "typescript HTTP_CALLS",
                                               "dart HTTP_CALLS"}));
  for (const LanguageRow& row : language_rows()) {
    if (!row.coverage_caveats.empty()) {
      EXPECT_FALSE(row.coverage_extensions.empty()) << row.key;
    }
  }
}

// Every node type and field a front end looks up is in each grammar its row reads, but for the
// C++ constructs, which the C grammar lacks; a misspelt name would match no node and go unnoticed.
TEST(LanguageRegistry, EveryFrontEndsVocabularyIsInItsGrammars) {
  const std::vector<std::string> none;
  // Compared as a vector, so the names must stand in the order in which unknown_names returns
  // them.
  const std::vector<std::string> cpp_constructs = {
      "class_specifier", "destructor_name",     "lambda_expression",    "namespace_definition",
      "operator_cast",   "operator_name",       "qualified_identifier", "reference_declarator",
      "template_declaration"};
  for (const LanguageRow& row : language_rows()) {
    SCOPED_TRACE(std::string(row.key));
    EXPECT_EQ(row.front_end == nullptr, row.unknown_names == nullptr);
    EXPECT_EQ(row.front_end == nullptr, row.comment_openers.empty());  // a row without them finds no comment
    // Rows without a front end have a null function here, which must not be called.
    if (row.unknown_names == nullptr) continue;
    EXPECT_EQ(row.unknown_names(row.grammar), row.grammar == Grammar::C ? cpp_constructs : none);
    if (!row.alt_extensions.empty()) {
      // No exceptions for the second grammar: a C++ name excused above because C lacks it must
      // still be known here, which is where a misspelling of it would show.
      EXPECT_EQ(row.unknown_names(row.alt_grammar), none);
    }
  }
}

TEST(LanguageRegistry, TheTypeScriptFamilyIsBuiltWithItsOwnResolver) {
  for (std::string_view key : {"typescript", "js", "react", "angular", "vue"}) {
    EXPECT_EQ(find_language(key)->group, "typescript") << key;
  }
  // Compares function addresses, so a resolver that merely gave the same answers would not pass.
  EXPECT_EQ(find_language("typescript")->resolve_imports, &resolve_ts_source);
  EXPECT_EQ(find_language("dart")->resolve_imports, &resolve_relative_source);
}

TEST(LanguageRegistry, GrammarByExtension) {
  // The key and the extension choose together. In the typescript family, .ts gives the TypeScript
  // grammar and .tsx, .js and .jsx give Tsx. Case counts: x.CPP is not taken as cpp and gets the C
  // grammar.
  const struct {
    std::string_view key;
    std::string_view path;
    Grammar grammar;
  } cases[] = {
      {"typescript", "a.ts", Grammar::TypeScript}, {"typescript", "a.tsx", Grammar::Tsx},
      {"typescript", "a.js", Grammar::Tsx},        {"typescript", "a.jsx", Grammar::Tsx},
      {"js", "a.mjs", Grammar::Tsx},               {"js", "a.cjs", Grammar::Tsx},
      {"react", "a.jsx", Grammar::Tsx},            {"react", "a.js", Grammar::Tsx},
      {"angular", "x.component.ts", Grammar::TypeScript},
      {"angular", "x.component.tsx", Grammar::Tsx}, {"vue", "App.vue", Grammar::TypeScript},
      {"c_cpp", "x.c", Grammar::C},                {"c_cpp", "x.h", Grammar::C},
      {"c_cpp", "x.hpp", Grammar::Cpp},            {"c_cpp", "x.cc", Grammar::Cpp},
      {"c_cpp", "x.cxx", Grammar::Cpp},            {"c_cpp", "x.CPP", Grammar::C},
      {"python", "a.py", Grammar::Python},         {"terraform", "main.tf", Grammar::Hcl},
  };
  for (const auto& c : cases) EXPECT_EQ(grammar_for(*find_language(c.key), c.path), c.grammar) << c.path;
}

TEST(LanguageRegistry, KeysAreCaseSensitiveAndUnknownKeysUseTheGenericLibraryRule) {
  EXPECT_EQ(find_language("Python"), nullptr);
  // The unknown key leaves the dotted name whole, where the python rule keeps only the first
  // piece.
  EXPECT_EQ(quarn_code_domain::library_name("os.path", library_rule_of("Python")), "os.path");
  EXPECT_EQ(quarn_code_domain::library_name("os.path", library_rule_of("python")), "os");
  EXPECT_EQ(coverage_language_of("PY"), std::nullopt);
  EXPECT_EQ(coverage_language_of("kt"), std::nullopt);  // detected as java, but no coverage language
}

TEST(LanguageRegistry, EverySyntheticKindFilesUnderARowOfItsOwn) {
  std::set<std::string_view> kinds;
  for (const SyntheticKind& kind : synthetic_kinds()) {
    const LanguageRow* row = find_language(kind.group);
    ASSERT_NE(row, nullptr) << kind.group;
    EXPECT_EQ(row->role, FileRole::Synthetic);
    kinds.insert(kind.group);
  }
  for (const LanguageRow& row : language_rows()) {
    // Checks the other direction as well: a row marked Synthetic that no kind files under fails,
    // and so does a kind's row with another role.
    EXPECT_EQ(row.role == FileRole::Synthetic, kinds.contains(row.key)) << row.key;
  }
}

TEST(LanguageRegistry, WordLists) {
  EXPECT_TRUE(in_word_list("c h cc", "h"));
  EXPECT_TRUE(in_word_list("c h cc", "cc"));
  // Only whole words match: a word with a blank in it is never found, nor is a mere prefix such as
  // "c" in "cpp". The empty word is in no list, not even the empty one.
  EXPECT_FALSE(in_word_list("c h cc", "cc "));
  EXPECT_FALSE(in_word_list("c h cc", ""));
  EXPECT_FALSE(in_word_list("", ""));
  EXPECT_FALSE(in_word_list("cpp", "c"));
}

}  // namespace
}  // namespace quarn_engine
