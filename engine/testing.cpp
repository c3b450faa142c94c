/*
 * Builds sample file paths for the language table, parses a text under such a path, and checks the
 * result against rules that hold for whatever the text contains. A case from code_file_cases goes
 * to build_code_file, and the parse it returns goes to code_file_breaks with the same case, text
 * and repository. Broken rules come back as lines of text, an empty list meaning that none was
 * found.
 */
#include "engine/testing.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "code-domain/cell_type.h"
#include "code-domain/node_kind.h"
#include "core/json.h"
#include "core/text.h"
#include "engine/file_loop.h"
#include "engine/file_paths.h"

namespace quarn_engine::testing {

namespace {

using quarn_code_domain::NavEntry;
using quarn_code_domain::cell_type::CODE;
using quarn_code_domain::cell_type::DOC;
using quarn_code_domain::cell_type::ENDPOINT_HIT;
using quarn_code_domain::cell_type::IMPORTS;
using quarn_code_domain::cell_type::ORIGIN;
using quarn_code_domain::cell_type::POSITION;

// "src/app" plus the row's path text, with the extension `extension` in place of any it has.
std::string path_with_extension(const LanguageRow& row, std::string_view extension) {
  std::string path = "src/app" + std::string(row.path_contains);
  // The extra 1 drops the dot, which the return line puts back.
  if (const auto own = file_extension(path)) path.resize(path.size() - own->size() - 1);
  return path + "." + std::string(extension);
}

// Line ends of every convention: "\r\n", a lone '\r' and '\n' each end one line.
std::size_t line_ends(std::string_view text) {
  // "a\r\nb\rc\n" gives 3: the '\r' before '\n' is passed over, so that pair counts once.
  std::size_t ends = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++ends;
  }
  return ends;
}

// The types whose texts are JSON whatever their payload says.
bool json_type(std::uint32_t type) {
  return type == POSITION || type == ENDPOINT_HIT || type == IMPORTS || type == ORIGIN;
}

// An absent member and one that is not a number look the same to the caller, which reports both.
std::optional<double> number_member(const quarn_core::JsonValue& object, std::string_view key) {
  const quarn_core::JsonValue* member = object.find(key);
  if (member == nullptr || !member->is_number()) return std::nullopt;
  return member->number;
}

// A POSITION names the file and, when it has rows, zero-based rows in order within the file; an
// ENDPOINT_HIT's one-based line lies within the file.
std::optional<std::string> located_break(const quarn_core::Cell& cell, const quarn_core::JsonValue& value,
                                         std::string_view rel_path, std::size_t last_row) {
  if (cell.kind == POSITION) {
    const quarn_core::JsonValue* file = value.find("file");
    if (file == nullptr || !file->is_string() || file->text != rel_path) return "POSITION of another file";
    // Only a POSITION with neither row passes here; one with a single row fails the check below.
    if (value.find("start_line") == nullptr && value.find("end_line") == nullptr) return std::nullopt;
    const auto start = number_member(value, "start_line");
    const auto end = number_member(value, "end_line");
    if (!start || !end || *start < 0 || *end < *start || *end > static_cast<double>(last_row)) {
      return "POSITION rows outside the file";
    }
  } else if (cell.kind == ENDPOINT_HIT) {
    const auto line = number_member(value, "line");
    if (!line || *line < 1 || *line > static_cast<double>(last_row) + 1) return "ENDPOINT_HIT line outside the file";
  }
  return std::nullopt;
}

}  // namespace

std::vector<CodeFileCase> code_file_cases() {
  std::vector<CodeFileCase> cases;
  for (const LanguageRow& row : language_rows()) {
    if (row.front_end == nullptr) continue;
    std::vector<std::string_view> extensions = quarn_core::split_ws(row.extensions);
    // A row without extensions borrows its key as one, so that it still yields a path; the
    // detection check below is then skipped for it.
    if (extensions.empty()) extensions.push_back(row.key);
    for (std::string_view extension : quarn_core::split_ws(row.alt_extensions)) extensions.push_back(extension);
    std::vector<quarn_ts::Grammar> chosen;
    for (std::string_view extension : extensions) {
      std::string path = path_with_extension(row, extension);
      if (!row.extensions.empty() && detect_language(path) != row.key) continue;
      const quarn_ts::Grammar grammar = grammar_for(row, path);
      // One case per distinct grammar of a row: the first extension that selects it wins, and
      // later ones add nothing.
      if (std::find(chosen.begin(), chosen.end(), grammar) != chosen.end()) continue;
      chosen.push_back(grammar);
      cases.push_back({&row, std::move(path)});
    }
  }
  return cases;
}

quarn_core::Result<FileParse, std::string> build_code_file(const CodeFileCase& file, std::string_view text,
                                                           RepoId repo) {
  return parse_and_scan(*file.row, std::make_shared<const std::string>(text), file.rel_path, repo, "example.com/fuzz");
}

// `file`, `text` and `repo` must be those the parse was built from, since the expected module id,
// the row range and the size limits are derived from them. Checking goes on after a break, so one
// call reports all it finds.
std::vector<std::string> code_file_breaks(const FileParse& parse, const CodeFileCase& file, std::string_view text,
                                          RepoId repo) {
  std::vector<std::string> breaks;
  const auto broken = [&](std::string line) { breaks.push_back(std::move(line)); };
  const bool utf8 = quarn_core::is_valid_utf8(text);
  const std::size_t last_row = line_ends(text);
  // Scales with the input, with 64 bytes of slack for short ones: 10 bytes of text under a 10-byte
  // path allow names of 94 bytes.
  const std::size_t name_bound = 2 * text.size() + file.rel_path.size() + 64;
  const CodeNav& nav = parse.nav;

  // The test for no nodes must come first, as the other two read `nodes[0]`.
  if (parse.nodes.empty() || parse.nodes[0].id != module_id(repo, file.rel_path) ||
      nav.kind(parse.nodes[0].id) != quarn_code_domain::node_kind::MODULE) {
    broken("the first node is not the file's MODULE node");
  }
  const quarn_core::CellText* imports = nullptr;
  for (const Node& node : parse.nodes) {
    const std::string id = "node " + std::to_string(node.id.value);
    const NavEntry* entry = nav.find(node.id);
    if (entry == nullptr || !entry->name() || !entry->qname() || !entry->kind()) {
      broken(id + " has no navigation record");
    } else if (entry->name()->size() > name_bound || entry->qname()->size() > name_bound) {
      broken(id + " has a name longer than the file allows");
    }
    std::size_t imports_cells = 0;
    for (const quarn_core::Cell& cell : node.cells) {
      const quarn_core::CellText* payload = cell.payload_text();
      if (payload == nullptr) continue;
      if (cell.kind == IMPORTS) {
        ++imports_cells;
        if (imports == nullptr) imports = payload;
        // The first IMPORTS text met becomes the reference, so every later one in the file must
        // equal it.
        if (*payload != *imports) broken(id + " has another IMPORTS text");
      }
      if ((cell.kind == CODE || cell.kind == DOC) && std::holds_alternative<quarn_core::TextPayload>(cell.payload) &&
          payload->size() > text.size()) {
        broken(id + " has a text longer than the file");
      }
      // JSON and location checks are skipped when the input is not valid UTF-8; the size, name and
      // IMPORTS checks still apply.
      if (!utf8 || !(json_type(cell.kind) || std::holds_alternative<quarn_core::JsonPayload>(cell.payload))) continue;
      const auto value = quarn_core::parse_json(*payload);
      if (!value) {
        broken(id + " has a cell that is not JSON: " + value.error());
      } else if (auto located = located_break(cell, value.value(), file.rel_path, last_row)) {
        broken(id + ": " + *located + ": " + *payload);
      }
    }
    // Cells without a text were passed over before counting, so an IMPORTS cell that has none
    // counts as missing.
    if (imports_cells != 1) broken(id + " has " + std::to_string(imports_cells) + " IMPORTS cells");
  }
  for (const Edge& edge : parse.edges) {
    // Only the `from` end must be known to this parse's nav; the other end is not looked up.
    if (!nav.kind(edge.from)) broken("edge from " + std::to_string(edge.from.value) + " of no node");
  }
  return breaks;
}

}  // namespace quarn_engine::testing
