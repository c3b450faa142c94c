#pragma once
// The framework extractors as the per-file loop runs them: one table for code files (run after the
// front end, in table order, each entry limited to the language keys it concerns), one per kind of
// file that no front end reads, and one for protocol-buffer files. Each extractor is a pure text
// scanner; its nodes hang under the file's MODULE node (`file_id`).

#include <span>
#include <string_view>
#include <vector>

#include "code-domain/file_parse.h"
#include "parsers/code/common/tree_walk.h"
#include "parsers/code/extractors/output.h"

namespace quarn_engine {

using quarn_code_domain::CodeNav;
using quarn_core::Edge;
using quarn_core::Node;
using quarn_core::NodeId;
using quarn_core::RepoId;

// What an extractor sees of one file. `text` is the text the walk read; no extractor copies it.
struct ScannedFile {
  std::string_view text;
  std::string_view rel_path;
  std::string_view language;  // the language key of a code file, else empty
  NodeId file_id;             // the file's MODULE node
  RepoId repo;
};

// Nodes, edges and navigation records, as every extractor's output reaches the per-file loop.
using ExtractorOutput = quarn_code_extractors::NodesEdgesOut;

// An extractor over code files. `so_far` is the file's navigation as merged up to this entry (the
// front end's and the earlier extractors'): some extractors name what they find after the module
// or the declarations recorded there.
struct CodeExtractor {
  std::string_view name;
  bool (*applies_to)(std::string_view language);
  ExtractorOutput (*run)(const ScannedFile& file, const CodeNav& so_far);
  // Whether it reads the code alone: its text then has the file's comments blanked, since the prose
  // of a comment ("delete the entry from the list") or an example in it is no statement the code
  // runs. Such an extractor reads no navigation.
  bool code_alone = false;
};

// An extractor over a YAML, container-build, manifest, environment or protocol-buffer file.
struct FileExtractor {
  std::string_view name;
  ExtractorOutput (*run)(const ScannedFile& file);
};

// A kind of file that no front end reads; its extractors' output becomes one synthetic parse
// filed under `group`.
struct SyntheticKind {
  std::string_view group;
  bool (*matches)(std::string_view rel_path);
  std::span<const FileExtractor> extractors;
};

// In routing order: the first kind that matches a path decides.
std::span<const SyntheticKind> synthetic_kinds();

std::span<const CodeExtractor> code_extractors();

// Appends an extractor's output to a parse: its nodes and edges at the end, its navigation merged in.
void absorb(quarn_code_domain::FileParse& parse, ExtractorOutput&& output);

// What the extractors that read code alone find in a code file's whole text, one output per row that
// concerns the file, in table order. The per-file loop runs them before the front end: only when one
// finds anything does the front end hand over the file's comments, and when the file has none these
// outputs stand.
struct WholeTextFindings {
  std::vector<ExtractorOutput> outputs;
  bool any() const;
};
WholeTextFindings find_in_whole_text(const ScannedFile& file);

// What the per-file loop does after a code file's front end: runs every code extractor whose row
// concerns the file's language, in table order, each reading the navigation merged so far, and
// absorbs each one's output into the parse. `comments` are the file's, as its front end handed them
// over (none when they were not asked for); without them, the outputs of `whole_text` (when given)
// stand for the extractors that read code alone.
void run_code_extractors(const ScannedFile& file, quarn_code_domain::FileParse& parse,
                         std::span<const quarn_ts::ByteSpan> comments = {}, WholeTextFindings* whole_text = nullptr);

std::span<const FileExtractor> proto_extractors();

}  // namespace quarn_engine
