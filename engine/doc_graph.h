#pragma once
// The documentation graph of one repository: a DOC_SPACE node per container its records name and a
// DOC_SECTION node per level-one or level-two section of each admitted document, holding the
// section's text (capped), position and origin, with CONTAINS edges from a space to its sections.
// The post passes later link sections to the code they quote.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/doc_record.h"
#include "graph/graph.h"

namespace quarn_engine {

// One section of a markdown document. Lines are zero-based; end_line is the line after the
// section: the next section's heading line, or the document's line count for the last section.
struct DocChunk {
  std::string title;  // the heading's slug, or "overview", "section-1", ... for untitled sections
  std::string prose;  // the section's lines, its heading line first, through cap_prose
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;

  friend bool operator==(const DocChunk&, const DocChunk&) = default;
};

// The sections of a document in order: each "# " or "## " heading (after leading white space)
// starts one; text before the first heading is a section too. Sections whose prose is empty are
// left out. Linear in the text.
std::vector<DocChunk> chunk_markdown(std::string_view text);

// The text trimmed, and when longer than 500 bytes cut after the last ". " of its first 500 bytes
// (at a character boundary), or at those 500 bytes when there is none.
std::string cap_prose(std::string_view text);

// The graph of the admitted records (every non-File record; File records at the repository's
// known top-level documents or below docs/ or .ai/, never a license), in record order; none when
// it would hold no node. Every node and edge is Strong.
std::optional<quarn_graph::Quarn> build_docs_graph(const std::vector<quarn_code_domain::DocRecord>& records,
                                                   quarn_core::RepoId repo);

}  // namespace quarn_engine
