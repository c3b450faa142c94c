/*
 * Finds event emitters and handlers by two marker tables that share one scan. Each public
 * extractor passes its table, the marker set built from it, a node kind and a qname prefix to the
 * scan, which makes at most one finding per row, at the row's first occurrence. The name is the
 * quoted text after the marker where the row allows one, otherwise the marker's own text. The
 * single-marker lookup applies the same quoting rule and length limit but leaves out the fallback
 * name.
 */
#include "parsers/code/extractors/eventbus.h"

#include <span>
#include <string>
#include <vector>

#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::eventbus {

namespace {

namespace node_kind = quarn_code_domain::node_kind;

// A row with takes_name false is named after its marker even when a quoted text follows.
struct Marker {
  std::string_view marker;
  bool takes_name;  // whether a quoted event name may follow the marker
};

constexpr Marker kEmitters[] = {
    {".emit(", true},
    {".dispatch(", true},
    {"Subject.next(", true},
    {"EventBridge.putEvents", false},
    {"eventBridge.putEvents", false},
    {"publish(", true},
    {".trigger(", true},
    {"dispatchEvent(", true},
};

constexpr Marker kHandlers[] = {
    {".on(", true},
    {".addEventListener(", true},
    {".subscribe(", true},
    {"@EventPattern(", true},
    {"@OnEvent(", true},
    {"handle_event", false},
    {".addListener(", true},
};

// A longer quoted text gives no name, so the scan falls back to the marker's name and
// extract_event_name returns nothing.
constexpr std::size_t kMaxNameBytes = 128;

// The name of a marker found without a quoted name: ".emit(" is "emit", "@OnEvent(" is "@OnEvent".
std::string_view marker_name(std::string_view marker) {
  // Only the ends are trimmed, so the inner dot stays: "Subject.next(" becomes "Subject.next".
  return quarn_core::trim_chars(quarn_core::trim_chars(marker, "."), "(");
}

// One node per event name, in table order.
NodesOut scan_markers(std::string_view text, std::span<const Marker> markers, const scan::MarkerSet& marker_set,
                      NodeKindId kind, std::string_view prefix, NodeId file_id, RepoId repo) {
  OutputBuilder out(file_id, repo);
  const std::vector<std::size_t> found = marker_set.first_occurrences(text);
  // One reader of the text's string literals serves all rows.
  scan::LineLiterals literals(text);
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const Marker& row = markers[i];
    if (found[i] == scan::npos) continue;
    std::optional<std::string_view> quoted;
    // The search starts right behind the marker: with ".emit(" found at 10, the quoted name is
    // looked for from 16.
    if (row.takes_name) quoted = scan::quoted_name(literals, found[i] + row.marker.size(), kMaxNameBytes);
    const std::string_view name = quoted.value_or(marker_name(row.marker));
    // Two rows can yield the same name, as .emit("saved") and publish("saved") do; add_once keeps
    // one node for "event_emit:saved".
    out.add_once({.kind = kind,
                  .name = std::string(name),
                  .qname = std::string(prefix) + std::string(name),
                  .confidence = Confidence::Weak});
  }
  return std::move(out).take_nodes();
}

}  // namespace

std::optional<std::string_view> extract_event_name(std::string_view text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == scan::npos) return std::nullopt;
  scan::LineLiterals literals(text);
  return scan::quoted_name(literals, at + marker.size(), kMaxNameBytes);
}

NodesOut extract_event_emitter_nodes(std::string_view text, NodeId file_id, RepoId repo) {
  // The set and the table passed on must match, since scan_markers pairs positions with rows by
  // index.
  static const scan::MarkerSet kMarkerSet = scan::marker_set_of(kEmitters, &Marker::marker);
  return scan_markers(text, kEmitters, kMarkerSet, node_kind::EVENT_EMITTER, "event_emit:", file_id, repo);
}

// The separate prefix keeps a handler of "saved" apart from an emitter of "saved", while the equal
// names let them pair.
NodesOut extract_event_handler_nodes(std::string_view text, NodeId file_id, RepoId repo) {
  static const scan::MarkerSet kMarkerSet = scan::marker_set_of(kHandlers, &Marker::marker);
  return scan_markers(text, kHandlers, kMarkerSet, node_kind::EVENT_HANDLER, "event_handle:", file_id, repo);
}

}  // namespace quarn_code_extractors::eventbus
