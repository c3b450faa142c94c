#pragma once
// Command-line tools: the commands a file defines (cobra and click declarations, `.command(` calls,
// `#[command(name = ...)]` attributes) become CLI_COMMAND nodes "cli:{name}" of confidence Strong;
// the programs a file starts as child processes (exec.Command(, subprocess.run(, os.system(, ...)
// become CLI_INVOCATION nodes "cli_invoke:{text}", the quoted text taken whole ("make build"). An
// invocation pairs with the command of exactly the same text, in one repository or across several.

#include <cstddef>
#include <optional>
#include <string_view>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::cli {

// Line by line, the first rule whose quoted name is new in this file makes the line's command:
// cobra (a line holding "cobra.Command" and "Use:"), click ("@click.command(" at the line's start), a
// ".command(" call, a "#[command(name" attribute (the name after the first '=' that follows the
// line's first "name"). A rule never reads past its line.
NodesOut extract_cli_command_nodes(std::string_view source, NodeId file_id, RepoId repo);

// For each process-call marker in turn, every occurrence in the whole text: a quoted first argument
// after white space (line breaks included) makes an invocation, once per text, read past its
// interpolations (scan::quoted_name). A variable, a list or a backquoted argument gives nothing, and
// so does a quoted text that opens with an interpolation ("#{editor} #{path}") or is no string
// literal of its own (scan::LineLiterals::holds: one spanning a line break, or the code between two
// strings after a marker written inside the first).
NodesOut extract_cli_invocation_nodes(std::string_view source, NodeId file_id, RepoId repo);

// The single- or double-quoted text that opens at `at` (the very start by default), up to the next
// quote of the same kind (a backslash protects nothing); none when it is not closed, empty, longer
// than 64 bytes, or no string literal of its own in `text` (scan::LineLiterals::holds).
std::optional<std::string_view> extract_quoted(std::string_view text, std::size_t at = 0);

}  // namespace quarn_code_extractors::cli
