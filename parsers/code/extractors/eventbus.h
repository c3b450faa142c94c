#pragma once
// In-process and bus events: where a file emits one (.emit(, .dispatch(, publish(, a cloud event
// bus's putEvents, ...) and where it handles one (.on(, .addEventListener(, @OnEvent(, ...). Each
// finding is an EVENT_EMITTER "event_emit:{name}" or EVENT_HANDLER "event_handle:{name}" node of
// confidence Weak, named by the quoted text after the first occurrence of the marker, or after the
// marker itself when there is none. Emitters and handlers of one event pair across files and
// repositories.

#include <optional>
#include <string_view>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::eventbus {

NodesOut extract_event_emitter_nodes(std::string_view text, NodeId file_id, RepoId repo);
NodesOut extract_event_handler_nodes(std::string_view text, NodeId file_id, RepoId repo);

// The event name quoted after the first occurrence of `marker`: past white space (line breaks
// included), a double- or single-quoted text of 1 to 128 bytes (a backslash does not protect the
// quote) that is one string literal of its line, neither spanning a line break nor the code between
// two strings after a marker written inside the first. Later occurrences are never looked at.
std::optional<std::string_view> extract_event_name(std::string_view text, std::string_view marker);

}  // namespace quarn_code_extractors::eventbus
