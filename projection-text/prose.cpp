/*
 * Writes a header line and a short body for every node, each followed by a blank line.
 * append_header() takes the kind and the name from the graph's nav and the span from the node's
 * cells; append_body() adds lines of documentation, or of code when there is no documentation
 * cell. Unlike the dense text, nothing is sorted, shortened by aliases or left out for lacking a
 * name.
 */
#include "projection-text/prose.h"

#include <optional>
#include <variant>

#include "code-domain/cell_type.h"
#include "code-domain/node_kind.h"
#include "core/json.h"
#include "core/text.h"
#include "graph/position.h"
#include "projection-text/cell_lines.h"

namespace quarn_projection_text {
namespace {

namespace cell_type = quarn_code_domain::cell_type;
using quarn_core::append_decimal;
using quarn_core::append_line_escaped;
using quarn_core::Cell;
using quarn_core::Node;
using quarn_graph::Quarn;

constexpr std::size_t kBodyLines = 3;

// The text of the first text-payload cell of this type.
const quarn_core::CellText* first_text_cell(const Node& node, std::uint32_t type) {
  for (const Cell& cell : node.cells) {
    if (cell.kind != type) continue;
    if (const auto* text = std::get_if<quarn_core::TextPayload>(&cell.payload)) return &text->text;
  }
  return nullptr;
}

void append_header(std::string& out, const Quarn& graph, const Node& node) {
  const quarn_code_domain::NavEntry* entry = graph.nav.find(node.id);
  const std::optional<quarn_core::NodeKindId> kind = entry ? entry->kind() : std::nullopt;
  // A node unknown to the nav, or known without a kind, is shown as NODE.
  out += kind ? quarn_code_domain::node_kind::name(*kind) : std::string_view("NODE");
  out += ' ';
  if (const std::string* qname = entry ? entry->qname() : nullptr) append_line_escaped(out, *qname);
  if (auto position = quarn_graph::position_of(node.cells)) {
    // Rows are stored from zero; people count lines from one. 64-bit, so the last row cannot wrap.
    out += " [";
    append_line_escaped(out, position->file);
    out += ':';
    // Rows 3 to 9 read as 4-10 here, while the dense text prints 3-9 for the same cell.
    append_decimal(out, std::uint64_t{position->start_line} + 1);
    out += '-';
    append_decimal(out, std::uint64_t{position->end_line} + 1);
    out += ']';
  }
  out += '\n';
}

void append_body(std::string& out, const Node& node) {
  // The choice is made by the presence of a text cell: an empty DOC text still keeps the code from
  // being shown.
  const quarn_core::CellText* body = first_text_cell(node, cell_type::DOC);
  if (body == nullptr) body = first_text_cell(node, cell_type::CODE);
  if (body == nullptr) return;
  std::vector<std::string_view> lines = quarn_core::split_lines(*body);
  if (lines.size() > kBodyLines) lines.resize(kBodyLines);
  for (std::string_view line : lines) {
    out += "    ";
    append_line_escaped(out, quarn_core::trim_ws_end(line), quarn_core::Tabs::kept);
    out += '\n';
  }
}

}  // namespace

std::string render_prose(const quarn_graph::MergedGraph& merged) {
  std::string out;
  for (const Quarn& graph : merged.graphs) {
    for (const Node& node : graph.nodes) {
      append_header(out, graph, node);
      append_body(out, node);
      out += '\n';
    }
  }
  return out;
}

}  // namespace quarn_projection_text
