/*
 * Turns documentation records into one graph. build_docs_graph passes admitted records to a
 * DocGraphBuilder, which splits each text with chunk_markdown, where a Chunker gathers lines and
 * closes a section at the next heading or the end. Each section becomes a node whose id is
 * computed from its qualified name, so a change to slugs, stems or prefixes changes ids. The
 * builder and the Chunker hold state across calls, and finish moves it out, so it comes last.
 */
#include "engine/doc_graph.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <utility>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/json.h"
#include "core/text.h"
#include "parsers/code/common/doc-comments/doc_comments.h"

namespace quarn_engine {
namespace {

using quarn_code_domain::DocRecord;
using quarn_code_domain::DocSourceKind;
using quarn_core::Cell;
using quarn_core::Confidence;
using quarn_core::NodeId;
using quarn_core::RepoId;
namespace kind = quarn_code_domain::node_kind;
namespace cell_type = quarn_code_domain::cell_type;

// Counted in bytes after trimming; the heading line uses up part of it.
constexpr std::size_t kMaxProseBytes = 500;

// The repository's own top-level documents that describe the code (exact, case-sensitive).
constexpr std::string_view kTopLevelDocs[] = {"README.md",       "CLAUDE.md",       "AGENTS.md",
                                              "CHANGELOG.md",    "CODE_RULES.md",   "ARCHITECTURE.md",
                                              "CONTRIBUTING.md", "CODE_OF_CONDUCT.md"};
// Matched as prefixes from the root: the slash keeps "docsets/a.md" out, and "lib/docs/a.md" does
// not match either.
constexpr std::string_view kDocDirectories[] = {"docs/", ".ai/"};

// By DocSourceKind.
constexpr std::array<std::string_view, 4> kSourceNames = {"file", "confluence", "notion", "wiki"};

// The enumerator's number is the index, unchecked, so kSourceNames must follow the order of
// DocSourceKind and gain a name with each new kind.
std::string_view source_name(DocSourceKind source) { return kSourceNames[static_cast<std::size_t>(source)]; }

bool is_admitted(const DocRecord& record) {
  if (record.provenance.kind != DocSourceKind::File) return true;
  const std::string_view path = record.rel_path;
  // Tested before the lists, on the whole path and in any case, so "docs/Licenses/mit.md" is
  // refused although "docs/" would admit it.
  if (quarn_core::ascii_lower(path).find("license") != std::string::npos) return false;
  return quarn_core::is_one_of(path, kTopLevelDocs) || quarn_core::starts_with_one_of(path, kDocDirectories);
}

// Rows are stored as 32-bit numbers; a document has fewer lines than that under any read cap.
std::uint32_t row(std::size_t line) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(line, std::numeric_limits<std::uint32_t>::max()));
}

// "# " or "## " after leading white space; "###", "#Title" and a lone "#" are ordinary lines.
bool is_section_heading(std::string_view line) {
  const std::string_view rest = quarn_core::trim_ws_start(line);
  return rest.starts_with("# ") || rest.starts_with("## ");
}

// The heading's text in lower-case ASCII letters and digits, every run of other characters one '-'
// between them: "## Getting Started!" gives "getting-started".
std::string heading_slug(std::string_view heading) {
  std::string_view text = quarn_core::trim_ws_start(heading);
  // For a text of nothing but '#' the search gives npos; the min turns that into the full length,
  // as remove_prefix may not go past the end.
  text.remove_prefix(std::min(text.find_first_not_of('#'), text.size()));
  text = quarn_core::trim_ws(text);
  std::string slug;
  std::size_t pos = 0;
  char32_t c = 0;
  while (quarn_core::next_code_point(text, pos, c)) {
    // Letters outside ASCII count as separators: "Café Menu" gives "caf-menu". A heading without
    // any ASCII letter or digit gives an empty slug, and close then picks a title.
    if (quarn_core::is_ascii_alpha(c) || quarn_core::is_ascii_digit(c)) {
      slug += static_cast<char>(quarn_core::is_ascii_upper(c) ? c - 'A' + 'a' : c);
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  if (slug.ends_with('-')) slug.pop_back();
  return slug;
}

// Collects the sections of one document as its lines go by.
class Chunker {
 public:
  // A heading first closes the section before it, with its own index as the exclusive end; only
  // then may title_, start_ and body_ be overwritten, since close reads them.
  void add_line(std::size_t index, std::string_view line) {
    if (!is_section_heading(line)) {
      append(line);
      return;
    }
    close(index);
    title_ = heading_slug(line);
    start_ = index;
    body_.clear();
    has_body_ = false;
    append(line);
  }

  std::vector<DocChunk> finish(std::size_t line_count) && {
    // No later heading ends the last section, so it is closed here.
    close(line_count);
    return std::move(chunks_);
  }

 private:
  void append(std::string_view line) {
    // The flag, not body_.empty(), decides: a first line that is blank still counts as a line and
    // gets its line feed.
    if (has_body_) body_ += '\n';
    body_.append(line);
    has_body_ = true;
  }

  void close(std::size_t end) {
    std::string prose = cap_prose(body_);
    // Returning before the counter moves means blank text ahead of the first heading does not use
    // up "overview".
    if (prose.empty()) return;
    std::string title = std::exchange(title_, {});
    if (title.empty()) {
      title = untitled_ == 0 ? "overview" : "section-" + std::to_string(untitled_);
      ++untitled_;
    }
    chunks_.push_back({std::move(title), std::move(prose), row(start_), row(end)});
  }

  std::string title_;  // empty: the section has no usable heading
  std::string body_;
  bool has_body_ = false;
  // Stays 0 until a heading is met, so leading text starts at row 0 even when its first lines are
  // blank.
  std::size_t start_ = 0;
  std::size_t untitled_ = 0;
  std::vector<DocChunk> chunks_;
};

// The last component of a '/'-separated path ("." components and empty ones skipped); none when
// there is none or it is "..".
std::optional<std::string_view> last_component(std::string_view path) {
  std::optional<std::string_view> last;
  for (std::string_view component : quarn_core::split_on(path, '/')) {
    if (!component.empty() && component != ".") last = component;
  }
  // Only the end of the path matters: "a/.." gives none, while "a/../b.md" gives "b.md".
  if (last == "..") return std::nullopt;
  return last;
}

// The file name without its last extension ("notes.old.md" gives "notes.old"); a name whose only
// dot leads it is its own stem; "doc" when the path names no file.
std::string_view file_stem(std::string_view path) {
  const std::optional<std::string_view> name = last_component(path);
  if (!name) return "doc";
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return *name;
  return name->substr(0, dot);
}

class DocGraphBuilder {
 public:
  // The repository is set first because every id and node made later reads it from graph_.
  explicit DocGraphBuilder(RepoId repo) { graph_.repo = repo; }

  // The section "getting-started" of docs/guide.md is named "docs::guide::getting-started", or
  // "docs::ENG::guide::getting-started" in container "ENG". The space is made before the text is
  // split, so a container gets its node even when its records yield no sections.
  void add(const DocRecord& record) {
    const std::optional<NodeId> space = space_of(record);
    const std::string_view stem = file_stem(record.rel_path);
    std::string qname_prefix = "docs::";
    if (record.provenance.container) qname_prefix.append(*record.provenance.container).append("::");
    qname_prefix.append(stem).append("::");
    for (DocChunk& chunk : chunk_markdown(record.text)) add_section(record, space, qname_prefix, std::move(chunk));
  }

  std::optional<quarn_graph::Quarn> finish() && {
    if (graph_.nodes.empty()) return std::nullopt;
    return std::move(graph_);
  }

 private:
  // The record's DOC_SPACE node, made at the first record of its source kind and container.
  std::optional<NodeId> space_of(const DocRecord& record) {
    if (!record.provenance.container) return std::nullopt;
    const std::string& container = *record.provenance.container;
    const std::string_view source = source_name(record.provenance.kind);
    // The source is part of the name, so a "Team" container in notion and one in wiki stay two
    // nodes.
    std::string qname = "docspace::" + std::string(source) + "::" + container;
    if (const auto known = spaces_.find(qname); known != spaces_.end()) return known->second;
    const NodeId id = NodeId::from_parts("code", graph_.repo, kind::DOC_SPACE, qname);
    std::string origin = quarn_core::JsonWriter()
                             .begin_object()
                             .key("provenance")
                             .string("documentation")
                             .key("source")
                             .string(source)
                             .key("container")
                             .string(container)
                             .end_object()
                             .take();
    graph_.nodes.push_back({id, graph_.repo, Confidence::Strong, {Cell::json(cell_type::ORIGIN, std::move(origin))}});
    graph_.nav.record(id, container, qname, kind::DOC_SPACE);
    // The map takes qname over last, as the id and the navigation record above still read it.
    spaces_.emplace(std::move(qname), id);
    return id;
  }

  void add_section(const DocRecord& record, std::optional<NodeId> space, std::string_view qname_prefix,
                   DocChunk chunk) {
    // Built before the title is moved into the navigation record below.
    std::string qname = std::string(qname_prefix) + chunk.title;
    const NodeId id = NodeId::from_parts("code", graph_.repo, kind::DOC_SECTION, qname);
    std::vector<Cell> cells;
    cells.push_back(Cell::text(cell_type::CODE, std::move(chunk.prose)));
    // The position covers the whole section, even where cap_prose kept only its beginning.
    cells.push_back(Cell::json(cell_type::POSITION,
                               quarn_doc::position_json_rows(record.rel_path, chunk.start_line, chunk.end_line)));
    cells.push_back(Cell::json(cell_type::ORIGIN, section_origin(record.provenance)));
    graph_.nodes.push_back({id, graph_.repo, Confidence::Strong, std::move(cells)});
    graph_.nav.record(id, std::move(chunk.title), std::move(qname), kind::DOC_SECTION, space);
    if (space) {
      graph_.edges.push_back({*space, id, quarn_code_domain::edge_category::CONTAINS, Confidence::Strong});
    }
  }

  // A repository file says only that it is documentation; a page from elsewhere also says where.
  static std::string section_origin(const quarn_code_domain::DocProvenance& provenance) {
    quarn_core::JsonWriter origin;
    origin.begin_object().key("provenance").string("documentation");
    if (provenance.kind != DocSourceKind::File) {
      origin.key("source").string(source_name(provenance.kind)).key("url").string(provenance.url.value_or(""));
    }
    return origin.end_object().take();
  }

  quarn_graph::Quarn graph_;
  // Node order thus follows the records, not the hash order.
  std::unordered_map<std::string, NodeId> spaces_;  // looked up only, never iterated
};

}  // namespace

std::string cap_prose(std::string_view text) {
  const std::string_view trimmed = quarn_core::trim_ws(text);
  if (trimmed.size() <= kMaxProseBytes) return std::string(trimmed);
  // A three-byte character starting at byte 499 would be split at 500, so the prefix ends at 499.
  const std::string_view prefix = trimmed.substr(0, quarn_core::floor_char_boundary(trimmed, kMaxProseBytes));
  // The space must lie inside the prefix too: a period as its very last byte does not count, and
  // an earlier stop is used. The + 1 keeps the period and drops the space.
  if (const std::size_t stop = prefix.rfind(". "); stop != std::string_view::npos) {
    return std::string(quarn_core::trim_ws(prefix.substr(0, stop + 1)));
  }
  return std::string(quarn_core::trim_ws_end(prefix));
}

std::vector<DocChunk> chunk_markdown(std::string_view text) {
  Chunker chunker;
  const std::vector<std::string_view> lines = quarn_core::split_lines(text);
  // The index passed is the zero-based row that ends up in start_line and end_line.
  for (std::size_t i = 0; i < lines.size(); ++i) chunker.add_line(i, lines[i]);
  return std::move(chunker).finish(lines.size());
}

std::optional<quarn_graph::Quarn> build_docs_graph(const std::vector<DocRecord>& records, RepoId repo) {
  DocGraphBuilder builder(repo);
  for (const DocRecord& record : records) {
    // Checked before add, so a refused record leaves no trace, not even a space node.
    if (is_admitted(record)) builder.add(record);
  }
  return std::move(builder).finish();
}

}  // namespace quarn_engine
