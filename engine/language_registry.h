#pragma once
// The language registry: one row per language key, plus the rows of the synthetic groups (YAML,
// container-build, manifest and environment files). Detection, front-end dispatch, grouping and
// graph building, library names and the coverage report's extension table and caveats all read these
// rows; no other list names a language. A new language is one row here plus its front end's folder.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/coverage_caveat.h"
#include "code-domain/library_names.h"
#include "parsers/code/common/grammar.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_engine {

// The builder that turns a group's parses into one graph.
enum class GraphBuilder : std::uint8_t {
  Dotted,  // modules imported by dotted path (a.b.c, relative ones included)
  Python,  // the same, a plain import naming a module only, a name found alone lying in the path
  Php,     // the same as Dotted, a use of one piece naming a global class
  Rust,    // the same, a crate path starting at the importing file's crate directory
  Clojure, // namespaces as the modules of their paths, '-' written '_'
  Go,      // import paths as module qnames or as the package's file, by their last segment
  Ruby,    // required paths a/b/c as modules a::b::c
  ByPath,  // imports by file path, through the row's import resolver
};

// How the per-file loop treats a file of the key.
enum class FileRole : std::uint8_t {
  Code,       // parsed by its front end (when there is one), then scanned by the code extractors
  Schema,     // protocol buffers: scanned by their extractors only; their graph comes last
  Synthetic,  // a group of files no front end reads, routed by file name (extractors.h)
};

using FrontEndEntry = quarn_kit::EntryResult (*)(const quarn_kit::FileInput& input);
// The names a front end looks up that a grammar of its row lacks.
using UnknownNames = const std::vector<std::string>& (*)(quarn_ts::Grammar grammar);
// (importing module qname, import specifier) -> the qname of the module it points at.
using ImportPathResolver = std::optional<std::string> (*)(std::string_view importer, std::string_view specifier);

struct LanguageRow {
  std::string_view key;
  FileRole role = FileRole::Code;

  // Detection, tried row by row in table order; the first row that matches decides. A file matches
  // when its extension (exact, case-sensitive) is one of the blank-separated `extensions` and, when
  // `path_contains` is set, its whole relative path contains that text. Rows without extensions
  // are never detected ("js" and "react" are reached through the dispatch alone).
  std::string_view extensions;
  std::string_view path_contains;

  // The grammar: `alt_grammar` for the extensions in `alt_extensions`, `grammar` for all others.
  quarn_ts::Grammar grammar = quarn_ts::Grammar::Python;
  std::string_view alt_extensions;
  quarn_ts::Grammar alt_grammar = quarn_ts::Grammar::Python;

  // Null: files of the key are detected and passed over, and the dispatch refuses the key.
  FrontEndEntry front_end = nullptr;
  // With a front end: the names it looks up that the row's grammars lack, which a test checks.
  UnknownNames unknown_names = nullptr;
  // With a front end: the blank-separated texts every comment of the row's grammars opens with, by
  // which the comments are found that an extractor reading code alone passes over.
  std::string_view comment_openers;

  // The graph the key's parses join when several keys share one (the TypeScript family); such a
  // graph is built by the row of the group's own key, after every graph of a single key. Empty:
  // the key's parses form a graph of their own.
  std::string_view group;
  GraphBuilder builder = GraphBuilder::ByPath;
  ImportPathResolver resolve_imports = nullptr;  // for GraphBuilder::ByPath

  quarn_code_domain::LibraryRule library_rule = quarn_code_domain::LibraryRule::FirstPiece;

  // The coverage report's own extension table (not detection): files with these extensions make
  // the key a language present in the graph, so that its caveats are reported.
  std::string_view coverage_extensions;
  // The blind spots of the language's extraction that the coverage report states when it is present.
  std::span<const quarn_code_domain::CoverageCaveat> coverage_caveats;
};

std::span<const LanguageRow> language_rows();

// The row of a key (exact, case-sensitive); null for any other text.
const LanguageRow* find_language(std::string_view key);

// The grammar a file of the row is parsed with, by the extension of its relative path.
quarn_ts::Grammar grammar_for(const LanguageRow& row, std::string_view rel_path);

// The library-name rule of a key; the generic rule for a key without a row.
quarn_code_domain::LibraryRule library_rule_of(std::string_view key);

// The language the coverage report counts present for a file extension; none when no row lists it.
std::optional<std::string_view> coverage_language_of(std::string_view extension);

// Every row's coverage caveats with the row's key, in table order.
std::span<const quarn_code_domain::LanguageCaveat> coverage_caveats();

// True when `word` is one of the blank-separated words of `list`.
bool in_word_list(std::string_view list, std::string_view word);

}  // namespace quarn_engine
