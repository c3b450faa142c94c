/*
 * Holds the fixed table that says how each language is recognised, parsed and graphed, with the
 * lookups over it. A path leads to a row through its extension, a group's key leads back to its
 * row, and the row then supplies the front end, grammar, import resolver, library rule and graph
 * builder. Extension lists are blank-separated words, which in_word_list matches for both
 * detection and coverage. The table is constant and outlives every caller, so the loop can keep
 * plain pointers to rows. Row order matters wherever the first match wins.
 */
#include "engine/language_registry.h"

#include "code-domain/edge_category.h"
#include "engine/file_paths.h"
#include "engine/import_resolvers.h"
#include "parsers/code/c_cpp/parse_file.h"
#include "parsers/code/clojure/parse_file.h"
#include "parsers/code/csharp/parse_file.h"
#include "parsers/code/dart/parse_file.h"
#include "parsers/code/elixir/parse_file.h"
#include "parsers/code/go/parse_file.h"
#include "parsers/code/java/parse_file.h"
#include "parsers/code/php/parse_file.h"
#include "parsers/code/python/parse_file.h"
#include "parsers/code/ruby/parse_file.h"
#include "parsers/code/rust/parse_file.h"
#include "parsers/code/scala/parse_file.h"
#include "parsers/code/solidity/parse_file.h"
#include "parsers/code/swift/parse_file.h"
#include "parsers/code/terraform/parse_file.h"
#include "parsers/code/typescript/parse_file.h"

namespace quarn_engine {

namespace {

using quarn_code_domain::LibraryRule;
using quarn_ts::Grammar;

// The files read with the grammar's tsx dialect: the typescript one reads JSX as errors, and JSX is
// written in .js files as much as in .jsx ones. Plain JavaScript has no syntax the tsx dialect reads
// otherwise; TypeScript has (the type assertion <T>x), so .ts files keep the typescript dialect.
constexpr std::string_view kJsxExtensions = "tsx jsx js mjs cjs";

// How comments open in the languages written in C's manner, and in JavaScript, which also reads the
// HTML comment markers at the start of a line as comments.
constexpr std::string_view kSlashCommentOpeners = "// /*";
// Four openers separated by blanks, shared by the rows of the typescript group. parse_and_scan
// hands a row's openers to the front end only when its search of the whole text has found
// something.
constexpr std::string_view kScriptCommentOpeners = "// /* <!-- -->";

namespace category = quarn_code_domain::edge_category;
using quarn_code_domain::CoverageCaveat;

// Each entry names an edge category, tells what the extraction covers or may miss there, and gives
// a search that checks the gap by hand. The python row points at this array, and coverage_caveats
// pairs each entry with that row's key.
constexpr CoverageCaveat kPythonCaveats[] = {
    {category::HTTP_CALLS, "requests / httpx / aiohttp clients are extracted; urllib / http.client are not",
     "grep urllib / http.client"},
    {category::HANDLED_BY, "Flask typed route converters (e.g. <int:id>) may not normalize to the client's path param",
     "check the @app.route decorator vs the caller path"},
};
// Attached to the typescript row alone, so coverage_caveats reports it under that key and not
// under angular, react or vue, though they share its group.
constexpr CoverageCaveat kTypeScriptCaveats[] = {
    {category::HTTP_CALLS,
     "fetch/axios at component or hook scope are extracted; calls hidden behind custom wrappers may be missed",
     "grep fetch / axios / the wrapper name"},
};
constexpr CoverageCaveat kDartCaveats[] = {
    {category::HTTP_CALLS, "dio / http client verbs are extracted; other HTTP libraries are not",
     "grep the HTTP client class name"},
};

// detect_language takes the first row that fits, so a row with a path condition must stand before
// a general one with the same extensions: "x.component.ts" and "x.component.tsx" go to angular,
// "x.ts" to typescript. Rows that list no extensions, such as js, react and yaml, are reached by
// key. A group name must itself be the key of a row, because build_graphs looks the shared group
// up with find_language and dereferences the result; that row's builder and resolver then serve
// all the group's parses. Initialisers must follow the order in which LanguageRow declares its
// fields.
constexpr LanguageRow kLanguages[] = {
    {.key = "c_cpp",
     .extensions = "c h cc cpp cxx hpp",
     .grammar = Grammar::C,
     .alt_extensions = "cc cpp cxx hpp",
     .alt_grammar = Grammar::Cpp,
     .front_end = quarn_parser_c_cpp::parse_file,
     .unknown_names = quarn_parser_c_cpp::unknown_names,
     .comment_openers = kSlashCommentOpeners,
     .resolve_imports = resolve_relative_source,
     .library_rule = LibraryRule::CCpp},
    {.key = "python",
     .extensions = "py",
     .grammar = Grammar::Python,
     .front_end = quarn_parser_python::parse_file,
     .unknown_names = quarn_parser_python::unknown_names,
     .comment_openers = "#",
     .builder = GraphBuilder::Python,
     .library_rule = LibraryRule::Python,
     .coverage_extensions = "py",
     .coverage_caveats = kPythonCaveats},
    {.key = "go",
     .extensions = "go",
     .grammar = Grammar::Go,
     .front_end = quarn_parser_go::parse_file,
     .unknown_names = quarn_parser_go::unknown_names,
     .comment_openers = kSlashCommentOpeners,
     .builder = GraphBuilder::Go,
     .library_rule = LibraryRule::Go,
     .coverage_extensions = "go"},
    // Angular before TypeScript: a component file is told apart by its path alone.
    {.key = "angular",
     .extensions = "ts tsx",
     .path_contains = ".component.ts",
     .grammar = Grammar::TypeScript,
     .alt_extensions = kJsxExtensions,
     .alt_grammar = Grammar::Tsx,
     .front_end = quarn_parser_angular::parse_file,
     .unknown_names = quarn_parser_typescript::unknown_names,
     .comment_openers = kScriptCommentOpeners,
     .group = "typescript",
     .resolve_imports = resolve_ts_source,
     .library_rule = LibraryRule::Npm},
    {.key = "typescript",
     .extensions = "ts tsx js jsx",
     .grammar = Grammar::TypeScript,
     .alt_extensions = kJsxExtensions,
     .alt_grammar = Grammar::Tsx,
     .front_end = quarn_parser_typescript::parse_file,
     .unknown_names = quarn_parser_typescript::unknown_names,
     .comment_openers = kScriptCommentOpeners,
     .group = "typescript",
     .resolve_imports = resolve_ts_source,
     .library_rule = LibraryRule::Npm,
     .coverage_extensions = "ts js tsx jsx mjs cjs",
     .coverage_caveats = kTypeScriptCaveats},
    {.key = "js",
     .grammar = Grammar::TypeScript,
     .alt_extensions = kJsxExtensions,
     .alt_grammar = Grammar::Tsx,
     .front_end = quarn_parser_typescript::parse_file,
     .unknown_names = quarn_parser_typescript::unknown_names,
     .comment_openers = kScriptCommentOpeners,
     .group = "typescript",
     .resolve_imports = resolve_ts_source},
    {.key = "react",
     .grammar = Grammar::TypeScript,
     .alt_extensions = kJsxExtensions,
     .alt_grammar = Grammar::Tsx,
     .front_end = quarn_parser_react::parse_file,
     .unknown_names = quarn_parser_typescript::unknown_names,
     .comment_openers = kScriptCommentOpeners,
     .group = "typescript",
     .resolve_imports = resolve_ts_source,
     .library_rule = LibraryRule::Npm},
    {.key = "vue",
     .extensions = "vue",
     .grammar = Grammar::TypeScript,
     .front_end = quarn_parser_vue::parse_file,
     .unknown_names = quarn_parser_typescript::unknown_names,
     .comment_openers = kScriptCommentOpeners,
     .group = "typescript",
     .resolve_imports = resolve_ts_source,
     .library_rule = LibraryRule::Npm},
    {.key = "rust",
     .extensions = "rs",
     .grammar = Grammar::Rust,
     .front_end = quarn_parser_rust::parse_file,
     .unknown_names = quarn_parser_rust::unknown_names,
     .comment_openers = kSlashCommentOpeners,
     .builder = GraphBuilder::Rust,
     .library_rule = LibraryRule::Rust,
     .coverage_extensions = "rs"},
    {.key = "java",
     .extensions = "kt java",
     .grammar = Grammar::Java,
     .front_end = quarn_parser_java::parse_file,
     .unknown_names = quarn_parser_java::unknown_names,
     .comment_openers = kSlashCommentOpeners,
     .builder = GraphBuilder::Dotted,
     .library_rule = LibraryRule::Java,
     .coverage_extensions = "java"},
    {.key = "csharp",
     .extensions = "cs",
     .grammar = Grammar::CSharp,
     .front_end = quarn_parser_csharp::parse_file,
     .unknown_names = quarn_parser_csharp::unknown_names,
     .comment_openers = kSlashCommentOpeners,
     .builder = GraphBuilder::Dotted,
     .library_rule = LibraryRule::CSharp,
     .coverage_extensions = "cs"},
    {.key = "ruby",
     .extensions = "rb",
     .grammar = Grammar::Ruby,
     .front_end = quarn_parser_ruby::parse_file,
     .unknown_names = quarn_parser_ruby::unknown_names,
     .comment_openers = "# =begin",
     .builder = GraphBuilder::Ruby,
     .coverage_extensions = "rb"},
    {.key = "elixir",
     .extensions = "ex exs",
     .grammar = Grammar::Elixir,
     .front_end = quarn_parser_elixir::parse_file,
     .unknown_names = quarn_parser_elixir::unknown_names,
     .comment_openers = "#",
     .builder = GraphBuilder::Dotted},
    {.key = "terraform",
     .extensions = "tf hcl",
     .grammar = Grammar::Hcl,
     .front_end = quarn_parser_terraform::parse_file,
     .unknown_names = quarn_parser_terraform::unknown_names,
     .comment_openers = "# // /*",
     .resolve_imports = resolve_relative_source},
    {.key = "php",
     .extensions = "php",
     .grammar = Grammar::Php,
     .front_end = quarn_parser_php::parse_file,
     .unknown_names = quarn_parser_php::unknown_names,
     .comment_openers = "# // /*",
     .builder = GraphBuilder::Php,
     .coverage_extensions = "php"},
    {.key = "clojure",
     .extensions = "clj cljs cljc",
     .grammar = Grammar::Clojure,
     .front_end = quarn_parser_clojure::parse_file,
     .unknown_names = quarn_parser_clojure::unknown_names,
     .comment_openers = "; #!",
     .builder = GraphBuilder::Clojure},
    {.key = "solidity",
     .extensions = "sol",
     .grammar = Grammar::Solidity,
     .front_end = quarn_parser_solidity::parse_file,
     .unknown_names = quarn_parser_solidity::unknown_names,
     .comment_openers = kSlashCommentOpeners,
     .resolve_imports = resolve_relative_source,
     .library_rule = LibraryRule::Npm,
     .coverage_extensions = "sol"},
    {.key = "dart",
     .extensions = "dart",
     .grammar = Grammar::Dart,
     .front_end = quarn_parser_dart::parse_file,
     .unknown_names = quarn_parser_dart::unknown_names,
     .comment_openers = kSlashCommentOpeners,
     .resolve_imports = resolve_relative_source,
     .library_rule = LibraryRule::Dart,
     .coverage_extensions = "dart",
     .coverage_caveats = kDartCaveats},
    {.key = "swift",
     .extensions = "swift",
     .grammar = Grammar::Swift,
     .front_end = quarn_parser_swift::parse_file,
     .unknown_names = quarn_parser_swift::unknown_names,
     .comment_openers = kSlashCommentOpeners,
     .resolve_imports = resolve_relative_source,
     .coverage_extensions = "swift"},
    {.key = "scala",
     .extensions = "scala",
     .grammar = Grammar::Scala,
     .front_end = quarn_parser_scala::parse_file,
     .unknown_names = quarn_parser_scala::unknown_names,
     .comment_openers = kSlashCommentOpeners,
     .builder = GraphBuilder::Dotted,
     .library_rule = LibraryRule::Dotted,
     .coverage_extensions = "sc scala"},
    {.key = "proto", .role = FileRole::Schema, .extensions = "proto", .builder = GraphBuilder::Dotted},
    {.key = "yaml", .role = FileRole::Synthetic, .resolve_imports = resolve_relative_source},
    {.key = "dockerfile", .role = FileRole::Synthetic, .resolve_imports = resolve_relative_source},
    {.key = "manifest", .role = FileRole::Synthetic, .resolve_imports = resolve_relative_source},
    {.key = "dotenv", .role = FileRole::Synthetic, .resolve_imports = resolve_relative_source},
};

}  // namespace

// Compares whole words, case included, so "c" does not match inside "cc". For "c h cc" and "cc" it
// drops "c ", then "h ", and then compares the rest. An empty list holds no word.
bool in_word_list(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    // Words must be separated by exactly one blank: two in a row would form an empty word, which
    // would match the empty extension of a file named "a.".
    const std::size_t blank = list.find(' ');
    if (list.substr(0, blank) == word) return true;
    // That was the last word. Going on would be wrong: npos + 1 wraps to 0, nothing would be
    // removed, and the loop would never end.
    if (blank == std::string_view::npos) break;
    list.remove_prefix(blank + 1);
  }
  return false;
}

// Gives the rows in table order, which detect_language relies on for its first match.
std::span<const LanguageRow> language_rows() { return kLanguages; }

// Compares keys exactly and gives null for an unknown one. The pointer leads into the constant
// table, so it stays valid for the whole run and must not be freed.
const LanguageRow* find_language(std::string_view key) {
  for (const LanguageRow& row : kLanguages) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// Picks between a row's two grammars by the file's extension. In the c_cpp row "a.hpp" is listed
// as an alternative and gets Cpp, while "a.h" gets C; in the typescript row "a.js" gets Tsx and
// "a.ts" keeps TypeScript. A path without an extension gets the row's main grammar.
Grammar grammar_for(const LanguageRow& row, std::string_view rel_path) {
  const auto extension = file_extension(rel_path);
  return extension && in_word_list(row.alt_extensions, *extension) ? row.alt_grammar : row.grammar;
}

LibraryRule library_rule_of(std::string_view key) {
  const LanguageRow* row = find_language(key);
  // A key without a row falls back to FirstPiece, so callers need no check of their own; a known
  // key gives whatever its row holds.
  return row == nullptr ? LibraryRule::FirstPiece : row->library_rule;
}

// Takes a bare extension without its dot and reads the coverage lists, which are kept apart from
// the detection lists. "mjs" gives typescript here although no row detects it, and "kt" is
// detected as java but is not in that row's coverage list. With no path to look at, path
// conditions play no part.
std::optional<std::string_view> coverage_language_of(std::string_view extension) {
  for (const LanguageRow& row : kLanguages) {
    if (in_word_list(row.coverage_extensions, extension)) return row.key;
  }
  return std::nullopt;
}

// Flattens the rows' caveats into one list in table order: python's two, then typescript's, then
// dart's.
std::span<const quarn_code_domain::LanguageCaveat> coverage_caveats() {
  // Built on the first call and kept, since the returned span only views the vector; a local one
  // would be gone on return. The language guarantees that a static local is initialised once, even
  // when threads make the first call together.
  static const std::vector<quarn_code_domain::LanguageCaveat> kCaveats = [] {
    std::vector<quarn_code_domain::LanguageCaveat> caveats;
    for (const LanguageRow& row : kLanguages) {
      for (const CoverageCaveat& caveat : row.coverage_caveats) caveats.push_back({row.key, caveat});
    }
    return caveats;
  }();
  return kCaveats;
}

}  // namespace quarn_engine
