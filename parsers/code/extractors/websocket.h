#pragma once
// Web-socket endpoints a code file serves (WS_HANDLER "ws:{name}") and connections it opens
// (WS_CLIENT "ws_client:{name}"), found by fixed markers. The connection name is the quoted argument
// that follows a marker's first occurrence, reduced to its path for a ws:// or wss:// address, or
// the marker's default name; the resolver pairs clients and handlers by these names.

#include <cstddef>
#include <optional>
#include <string_view>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::websocket {

NodesOut extract_ws_handler_nodes(std::string_view text, NodeId file_id, RepoId repo);
NodesOut extract_ws_client_nodes(std::string_view text, NodeId file_id, RepoId repo);

// The connection name in `text` from `from` on (just after a marker): after white space (line breaks
// included), a double- or single-quoted argument of 1 to 256 bytes (a backslash does not protect the
// quote) that is one string literal of its line, neither spanning a line break nor the code between
// two strings after a marker written inside the first; for a ws:// or wss:// address with a path, the
// path from its first '/'. None when there is no such argument.
std::optional<std::string_view> extract_string_arg(std::string_view text, std::size_t from);

}  // namespace quarn_code_extractors::websocket
