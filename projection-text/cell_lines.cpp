/*
 * Turns a cell into labelled text appended to the caller's string. render_cell picks the form from
 * the payload first, then the kind: a byte count, a compact position, a full indented block or a
 * one-line preview. The single-line forms share a padded label column, while the block puts its
 * label on a line of its own.
 */
#include "projection-text/cell_lines.h"

#include <array>
#include <variant>

#include "code-domain/cell_type.h"
#include "core/json.h"
#include "core/text.h"
#include "graph/position.h"

namespace quarn_projection_text {
namespace {

namespace cell_type = quarn_code_domain::cell_type;
using quarn_core::append_decimal;
using quarn_core::append_line_escaped;
using quarn_core::Cell;
using quarn_core::Tabs;

constexpr std::size_t kLabelWidth = 10;
constexpr std::size_t kPreviewChars = 120;
constexpr std::string_view kEllipsis = "\u2026";

// "file:start-end", or "file:start" when the span is a single row or reversed. Missing parts read
// as an empty file and row 0.
void append_position_value(std::string& out, std::string_view json) {
  std::uint32_t start = quarn_graph::json_num_field(json, "start_line").value_or(0);
  std::uint32_t end = quarn_graph::json_num_field(json, "end_line").value_or(0);
  append_line_escaped(out, quarn_graph::json_str_field(json, "file").value_or(std::string_view()));
  out += ':';
  append_decimal(out, start);
  // A missing end_line reads as 0 and so takes the short form too: start 7 alone gives "file:7".
  if (end > start) {
    out += '-';
    append_decimal(out, end);
  }
}

}  // namespace

std::string_view cell_label(std::uint32_t cell_type) {
  static constexpr std::array<std::string_view, 14> kLabels = {
      "code", "doc",   "position", "intent",   "method", "hit",  "test",
      "attn", "fail",  "constraint", "decision", "env",    "conv", "vector"};
  // Kinds count from 1, so 1 gives "code" and 14 gives "vector"; 0 and 15 fall through to "cell".
  // Label order must therefore follow the kind numbers.
  if (cell_type >= 1 && cell_type <= kLabels.size()) return kLabels[cell_type - 1];
  return "cell";
}

void append_label(std::string& out, std::string_view label) {
  out += ':';
  out += label;
  // "code" gets 6 spaces of padding and "constraint" none. The check keeps the unsigned
  // subtraction from wrapping on a longer label.
  if (label.size() < kLabelWidth) out.append(kLabelWidth - label.size(), ' ');
  out += ' ';
}

void render_cell(std::string& out, const Cell& cell, bool full) {
  std::string_view label = cell_label(cell.kind);
  if (const auto* bytes = std::get_if<quarn_core::BytesPayload>(&cell.payload)) {
    append_label(out, label);
    out += '<';
    append_decimal(out, bytes->bytes.size());
    out += " bytes>\n";
    return;
  }
  const auto* json = std::get_if<quarn_core::JsonPayload>(&cell.payload);
  if (json != nullptr && cell.kind == cell_type::POSITION) {
    append_label(out, label);
    append_position_value(out, json->text);
    out += '\n';
    return;
  }
  // Byte payloads must have returned by now, since the result is dereferenced unchecked.
  const std::string_view text = *cell.payload_text();
  if (full) {
    write_cell_block(out, label, text);
    return;
  }
  append_label(out, label);
  append_line_escaped(out, one_line_preview(text), Tabs::kept);
  out += '\n';
}

std::string one_line_preview(std::string_view text) {
  std::size_t line_feed = text.find('\n');
  std::string_view line = text.substr(0, line_feed);
  if (line_feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

  std::size_t end = 0;
  char32_t cp = 0;
  // The limit counts code points while end is a byte offset, so the cut does not split a
  // multi-byte character.
  for (std::size_t chars = 0; chars < kPreviewChars && quarn_core::next_code_point(line, end, cp);) ++chars;
  std::string preview(line.substr(0, end));
  // Any line feed counts as omitted text, so even "abc\n" previews as "abc" plus the ellipsis.
  if (end < line.size() || line_feed != std::string_view::npos) preview += kEllipsis;
  return preview;
}

void write_cell_block(std::string& out, std::string_view label, std::string_view text) {
  out += ':';
  out += label;
  out += '\n';
  for (std::string_view line : quarn_core::split_lines(text)) {
    // The indent keeps a text line that starts with ':' distinct from a label line.
    out += "  ";
    append_line_escaped(out, line, Tabs::kept);
    out += '\n';
  }
}

}  // namespace quarn_projection_text
