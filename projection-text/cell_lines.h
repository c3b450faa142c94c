#pragma once
// The lines one cell contributes to a dense-text node block, and the small text operations behind them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"

namespace quarn_projection_text {

// Short cell-type name shown on a cell line ("code", "position", ...); "cell" for any other type.
std::string_view cell_label(std::uint32_t cell_type);

// Appends ":" + label padded with blanks to ten characters + one blank: the start of every label line.
void append_label(std::string& out, std::string_view label);

// Appends the lines of one cell. A JSON position reads as "file:start-end" (rows as stored) and bytes
// as their count in both forms; any other text is cut to one line, or written out whole when `full`.
// Every text from the repository is written line-escaped (quarn_core::append_line_escaped), tabs
// kept in a cell's text, so that no cell adds a line of its own to the block.
void render_cell(std::string& out, const quarn_core::Cell& cell, bool full);

// The first line of `text`, cut to 120 characters, with "…" when anything was left out.
std::string one_line_preview(std::string_view text);

// Appends ":label" and then every line of `text` indented by two blanks, line-escaped with its tabs.
void write_cell_block(std::string& out, std::string_view label, std::string_view text);

}  // namespace quarn_projection_text
