#pragma once
// Source positions: reading a node's POSITION cell, and the small probes that read values out of
// JSON text of a known fixed shape without a JSON parser.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace quarn_graph {

// Rows are zero-based as stored. `file` is the cell's text between the quotes, escapes left as
// written, and views into the cell: it is valid while the cell is.
struct Position {
  std::string_view file;
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;

  friend bool operator==(const Position&, const Position&) = default;
};

// Reads the first POSITION cell with a Json payload, and only that one; empty unless it holds the
// file, start_line and end_line.
std::optional<Position> position_of(const std::vector<quarn_core::Cell>& cells);

// The digits right after the first "<key>": in the text, as an unsigned 32-bit number.
std::optional<std::uint32_t> json_num_field(std::string_view json, std::string_view key);

// The text between the first "<key>":" and the next double quote that no backslash escapes, escapes
// left as written.
std::optional<std::string_view> json_str_field(std::string_view json, std::string_view key);

// The longest run of ASCII digits at the start of `text`; empty when there is none or it exceeds 2^32 - 1.
std::optional<std::uint32_t> leading_number(std::string_view text);

// The part of a path after its last '/' or '\'.
std::string_view base_name(std::string_view path);

// The start_line of the first POSITION cell with a Json payload; empty without one.
std::optional<std::uint32_t> start_line_of(const std::vector<quarn_core::Cell>& cells);

// Finds where the texts of a file's nodes lie in the file's own text, so that a copy of one can be a
// slice of the file again: a node's text starts near the start of its first line (its indentation, a
// docstring after its signature).
class FileTextLocator {
 public:
  explicit FileTextLocator(std::string_view file) : file_(file) {}

  // Where `part` lies in the file, starting near the start of row `row` (the file's start without
  // one). It is tried at a bounded number of places where its first byte is, so that whatever the
  // file holds a search costs a bounded time; empty when it is not found there, or the row lies past
  // the file's end. Rows end where the parser ends them: at an LF, and at a CR that no LF follows.
  std::optional<std::size_t> find(std::optional<std::uint32_t> row, std::string_view part);

 private:
  std::optional<std::size_t> find_from(std::optional<std::uint32_t> row, std::string_view part);
  // Where row `row` starts; empty past the file's end.
  std::optional<std::size_t> line_start(std::uint32_t row);
  // Indexes the start of every line of `text`, a text of the file's length, counted at its LFs.
  void index_line_starts(std::string_view text);
  // Whether the file holds a CR that no LF follows, which its rows then count too. Looked for once.
  bool counts_lone_carriage_returns();

  std::string_view file_;
  // Rows are mostly asked for in ascending order: a cursor moves forward to each, and only a row
  // behind it makes every line's start indexed.
  std::uint32_t cursor_row_ = 0;
  std::size_t cursor_start_ = 0;
  std::vector<std::size_t> line_starts_;
  bool looked_for_lone_carriage_returns_ = false;
};

}  // namespace quarn_graph
