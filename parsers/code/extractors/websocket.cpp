#include "parsers/code/extractors/websocket.h"

#include <set>
#include <span>
#include <string>
#include <vector>

#include "code-domain/node_kind.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::websocket {

namespace {

namespace node_kind = quarn_code_domain::node_kind;
using scan::npos;

constexpr std::size_t kMaxArgumentBytes = 256;

struct Marker {
  std::string_view marker;
  std::string_view default_name;  // the name when no quoted argument follows
  // Whether a quoted argument may follow. An import of the client library is followed by the quote
  // that closes its own path, never by a connection name.
  bool takes_argument = true;
  // Whether the marker counts only where it starts a name of its own (scan::starts_own_name): ratio(
  // is no io( call, nor are spriv->io( and Parser.io(.
  bool starts_name = false;
  // Whether the marker counts only as the first word of its line (below).
  bool starts_line = false;
};

// The first occurrence of each marker is read, in this order.
constexpr Marker kClientMarkers[] = {
    {"new WebSocket(", "ws"},
    {"useWebSocket(", "ws"},
    {.marker = "io(", .default_name = "ws", .starts_name = true},
    {"io.connect(", "ws"},
    {.marker = "socket.io-client", .default_name = "ws", .takes_argument = false},
    {"ws.connect(", "ws"},
    {"WebSocketSubject(", "ws"},
    {"connectWebSocket(", "ws"},
};

// Gateways, channels and cables without a name serve "default", the rest "ws".
constexpr Marker kHandlerMarkers[] = {
    {"ws.on(\"connection\"", "ws"}, {"ws.on('connection'", "ws"}, {"@WebSocketGateway", "default"},
    {"WebSocketServer", "ws"},      {"websocket.Upgrader", "ws"}, {"gorilla/websocket", "ws"},
    {.marker = "channel \"", .default_name = "ws", .starts_line = true},
    {.marker = "channel '", .default_name = "ws", .starts_line = true},
    {.marker = "socket \"", .default_name = "ws", .starts_line = true},
    {"Phoenix.Channel", "default"}, {"ActionCable", "default"},   {"ws.handleUpgrade", "ws"},
};

// The connection name quoted from `from` on (extract_string_arg).
std::optional<std::string_view> connection_name(scan::LineLiterals& literals, std::size_t from) {
  const auto argument = scan::quoted_name(literals, from, kMaxArgumentBytes);
  if (!argument) return std::nullopt;
  for (std::string_view scheme : {"ws://", "wss://"}) {
    if (!argument->starts_with(scheme)) continue;
    const std::size_t slash = argument->find('/', scheme.size());
    if (slash != npos) return argument->substr(slash);
  }
  return argument;
}

// Whether only blanks stand before `at` on its line: a channel or a socket a router module declares
// (`socket "/socket", UserSocket`), not the words of a message ("data socket ", "subchannel ").
// The blanks read back end at the previous occurrence, so a search over every occurrence stays linear.
bool starts_line(std::string_view text, std::size_t at) {
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
  return at == 0 || text[at - 1] == '\n';
}

bool counts(std::string_view text, const Marker& row, std::size_t at) {
  return (!row.starts_name || scan::starts_own_name(text, at)) && (!row.starts_line || starts_line(text, at));
}

NodesOut scan_markers(std::string_view text, std::span<const Marker> markers, const scan::MarkerSet& marker_set,
                      NodeKindId kind, std::string_view prefix, NodeId file_id, RepoId repo) {
  OutputBuilder out(file_id, repo);
  std::set<std::string_view> names;
  const std::vector<std::size_t> first = marker_set.first_occurrences(text);
  scan::LineLiterals literals(text);
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const Marker& row = markers[i];
    const std::size_t at = scan::first_occurrence_where(text, row.marker, first[i],
                                                        [&](std::size_t found) { return counts(text, row, found); });
    if (at == npos) continue;
    std::optional<std::string_view> argument;
    if (row.takes_argument) {
      argument = connection_name(literals, at + row.marker.size());
    }
    const std::string_view name = argument.value_or(row.default_name);
    if (!names.insert(name).second) continue;
    std::string qname(prefix);
    qname += name;
    out.add({.kind = kind, .name = std::string(name), .qname = std::move(qname)});
  }
  return std::move(out).take_nodes();
}

}  // namespace

std::optional<std::string_view> extract_string_arg(std::string_view text, std::size_t from) {
  scan::LineLiterals literals(text);
  return connection_name(literals, from);
}

NodesOut extract_ws_handler_nodes(std::string_view text, NodeId file_id, RepoId repo) {
  static const scan::MarkerSet kMarkerSet = scan::marker_set_of(kHandlerMarkers, &Marker::marker);
  return scan_markers(text, kHandlerMarkers, kMarkerSet, node_kind::WS_HANDLER, "ws:", file_id, repo);
}

NodesOut extract_ws_client_nodes(std::string_view text, NodeId file_id, RepoId repo) {
  static const scan::MarkerSet kMarkerSet = scan::marker_set_of(kClientMarkers, &Marker::marker);
  return scan_markers(text, kClientMarkers, kMarkerSet, node_kind::WS_CLIENT, "ws_client:", file_id, repo);
}

}  // namespace quarn_code_extractors::websocket
