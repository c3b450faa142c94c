#pragma once
// The per-file build loop: routes every walked file by its path, parses code files through their
// front end (or takes them from the parse cache), runs the framework extractors, files the results
// by language group and hands each group to its graph builder in byte order of the group key.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/file_parse.h"
#include "core/result.h"
#include "engine/build_error.h"
#include "engine/extractors.h"
#include "engine/language_registry.h"
#include "engine/parse_cache.h"
#include "engine/repo_walk.h"
#include "graph/graph.h"

namespace quarn_engine {

using quarn_code_domain::FileParse;
using quarn_core::NodeId;
using quarn_core::RepoId;

struct RepoGraphs {
  // One graph per language group in byte order of the key (the TypeScript family left out), then
  // the TypeScript-family graph, then the protocol-buffer graph.
  std::vector<quarn_graph::Quarn> graphs;
  // Per-file failures in walk order, then failed builders in group order. A file that could not be
  // read again for a reason that may pass is among them, marked so: the graph lacks it.
  std::vector<BuildError> errors;
  // A code file read again was no longer the one the walk read: the graph is not that of the walk's
  // inputs.
  bool changed_since_walk = false;
  // A file was left out with an error (its parse cut short, a fault, a failed read): the graph lacks
  // it, and another build, with more room or none of a passing failure, may have it.
  bool left_out_files = false;
};

// Whether the loop parses the file at `rel_path` with its language's front end. The loop reads such a
// file itself when the walk left it unread.
bool is_front_end_path(std::string_view rel_path);

// The identity of a file's MODULE node.
NodeId module_id(RepoId repo, std::string_view rel_path);

// With a cache, unchanged code files come from it, every file parsed without error is put into
// it, and entries of files neither reused nor parsed are evicted; the counts go to standard error.
// Each file's text is held once, by the CODE cells cut from it, and released with the last of them
// (at once when there are none). Code files are parsed largest first, and everything is filed in walk
// order: the order of parsing shows in nothing but the memory the build takes.
//
// A code file the walk read below `root` waits for its parse without its text, which is then read
// again as a walk would read it then: a file changed since is parsed as it is now, and one the walk
// would now leave out (gone, a link, no longer UTF-8) is left out, each setting `changed_since_walk`;
// a failure that may pass gives an error marked may_pass. A code file the walk left unread (only files
// for which is_front_end_path holds may come so) is read once, the same way, when its turn comes.
RepoGraphs build_graphs_for_repo(std::vector<WalkedFile> sources, std::string_view root, RepoId repo,
                                 std::string_view go_prefix, cache::ParseCache* cache);

// One code file's unit, as the loop runs it when the file is not taken from the cache: the row's
// front end, the code extractors in table order, then the IMPORTS cell on every node. The CODE
// cells share `text`.
quarn_core::Result<FileParse, std::string> parse_and_scan(const LanguageRow& row,
                                                          const std::shared_ptr<const std::string>& text,
                                                          std::string_view rel_path, RepoId repo,
                                                          std::string_view go_prefix);

// The outcome of one code file's contained unit: the finished parse, or the error it gave.
using UnitOutcome = quarn_core::Result<FileParse, BuildError>;

// Runs `unit` for the code file `rel_path` of language `language`. Its error text becomes a File
// error of the path; any C++ exception it throws becomes a Panic of the path and language, with the
// exception's text or "<non-string panic>" for one that carries none. Nothing of a failed unit
// survives and nothing is printed.
UnitOutcome run_contained(std::string_view rel_path, std::string_view language,
                          const std::function<quarn_core::Result<FileParse, std::string>()>& unit);

// What the extractors of a file that no front end reads (a protocol-buffer, YAML, container-build,
// manifest or environment file) make of it: their nodes, edges and navigation records in order, and
// nothing else (no MODULE node, no IMPORTS cell). A fault of theirs costs this file only, reported as
// run_contained does with `kind` ("proto", "yaml", ...) in place of the language.
UnitOutcome scan_only_file(const ScannedFile& file, std::span<const FileExtractor> extractors, std::string_view kind);

}  // namespace quarn_engine
