/*
 * Finds command names and started programs by searching for fixed markers and reading the quoted
 * text behind them. Definitions are read line by line: the marker set picks candidate lines, and a
 * table of rules is tried on each. Invocations are searched in the whole text, one marker after
 * another. Both ways end in add_once, which lets several markers hit the same text without making
 * a second node.
 */
#include "parsers/code/extractors/cli.h"

#include <string>
#include <vector>

#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::cli {

namespace {

namespace node_kind = quarn_code_domain::node_kind;

constexpr std::size_t kMaxNameBytes = 64;

// The quoted name after `pos` of a line and the white space after it; none when `pos` is npos.
std::optional<std::string_view> quoted_after(std::string_view line, std::size_t pos) {
  // substr throws when it starts past the end, so such positions are turned away first.
  if (pos == scan::npos || pos > line.size()) return std::nullopt;
  // The length of the trimmed rest, taken from the line's length, gives the index of the first
  // byte that is not white space. In `Use: "x"` that is 8 - 3 = 5, the opening quote.
  return extract_quoted(line, line.size() - quarn_core::trim_ws_start(line.substr(pos)).size());
}

// The place after the first `marker` of the line, or npos.
std::size_t after_first(std::string_view line, std::string_view marker) {
  const std::size_t at = line.find(marker);
  return at == scan::npos ? scan::npos : at + marker.size();
}

// Both texts must stand on the same line: a `Use:` on the line below `cobra.Command{` gives no
// name.
std::optional<std::string_view> cobra_use(std::string_view line) {
  if (line.find("cobra.Command") == scan::npos) return std::nullopt;
  return quoted_after(line, after_first(line, "Use:"));
}

// The test at the line's start relies on the caller having trimmed the indentation. The name must
// be the first argument, so `name="x"` gives none.
std::optional<std::string_view> click_command(std::string_view line) {
  constexpr std::string_view kDecorator = "@click.command(";
  if (!line.starts_with(kDecorator)) return std::nullopt;
  return quoted_after(line, kDecorator.size());
}

std::optional<std::string_view> command_call(std::string_view line) {
  return quoted_after(line, after_first(line, ".command("));
}

std::optional<std::string_view> command_attribute(std::string_view line) {
  if (line.find("#[command(name") == scan::npos) return std::nullopt;
  // The marker test above makes sure that "name" is found, so this search has a valid start.
  const std::size_t equals = line.find('=', line.find("name"));
  return quoted_after(line, equals == scan::npos ? scan::npos : equals + 1);
}

using CommandRule = std::optional<std::string_view> (*)(std::string_view line);
constexpr CommandRule kCommandRules[] = {cobra_use, click_command, command_call, command_attribute};
// Every rule needs one of these in its line ("@click.command(" holds ".command(").
constexpr std::string_view kCommandMarkers[] = {"cobra.Command", ".command(", "#[command(name"};

// Some markers end in another one, as os.system( does in system(. Both then read the same quoted
// text, and the second find adds nothing. The order here also sets the order of the nodes.
constexpr std::string_view kProcessCalls[] = {
    "exec.Command(",
    "exec.CommandContext(",
    "child_process.spawn(",
    "child_process.exec(",
    "child_process.execFile(",
    "execSync(",
    "spawnSync(",
    "subprocess.run(",
    "subprocess.Popen(",
    "subprocess.call(",
    "os.system(",
    "Process.Start(",
    "std::process::Command::new(",
    "Command::new(",
    "system(",
};

}  // namespace

std::optional<std::string_view> extract_quoted(std::string_view text, std::size_t at) {
  if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return std::nullopt;
  scan::LineLiterals literals(text);
  return scan::quoted_name(literals, at, kMaxNameBytes);
}

NodesOut extract_cli_command_nodes(std::string_view source, NodeId file_id, RepoId repo) {
  static const scan::MarkerSet kMarkerSet(kCommandMarkers);
  OutputBuilder out(file_id, repo);
  for (std::string_view line : kMarkerSet.lines_holding(source)) {
    line = quarn_core::trim_ws(line);
    for (CommandRule rule : kCommandRules) {
      const auto name = rule(line);
      if (!name) continue;
      // The rules go on when the name is already known, so a line can still give a command through
      // a later rule, but never more than one.
      if (out.add_once({.kind = node_kind::CLI_COMMAND,
                        .name = std::string(*name),
                        .qname = "cli:" + std::string(*name),
                        .confidence = Confidence::Strong})) {
        break;
      }
    }
  }
  return std::move(out).take_nodes();
}

NodesOut extract_cli_invocation_nodes(std::string_view source, NodeId file_id, RepoId repo) {
  static const scan::MarkerSet kMarkerSet(kProcessCalls);
  const std::vector<std::vector<std::size_t>> occurrences = kMarkerSet.all_occurrences(source);
  OutputBuilder out(file_id, repo);
  scan::LineLiterals literals(source);
  // The occurrence lists follow the order of kProcessCalls, so i selects a marker and its places
  // together.
  for (std::size_t i = 0; i < std::size(kProcessCalls); ++i) {
    const std::string_view marker = kProcessCalls[i];
    for (std::size_t at : scan::non_overlapping(occurrences[i], marker.size())) {
      const auto text = scan::quoted_name(literals, at + marker.size(), kMaxNameBytes);
      // A text opening with an interpolation names its program at run time, as a variable does;
      // blanks alone are what a command line is joined with (`' '.join(cmd)`).
      if (text && !text->starts_with("#{") && !quarn_core::trim_ws(*text).empty()) {
        out.add_once({.kind = node_kind::CLI_INVOCATION,
                      .name = std::string(*text),
                      .qname = "cli_invoke:" + std::string(*text)});
      }
    }
  }
  return std::move(out).take_nodes();
}

}  // namespace quarn_code_extractors::cli
