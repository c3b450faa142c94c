#pragma once
// Message queues and job systems: where a file consumes work (a Celery task, a Kafka consumer, a
// blocking Redis pop, ...) and where it produces work (.delay(, producer.send, .lpush(, ...). Each
// finding is a QUEUE_CONSUMER "queue_consumer:{topic}" or QUEUE_PRODUCER "queue_producer:{topic}"
// node, the topic being the quoted text after the first occurrence of the marker, or the framework's
// name in lower case when there is none. Producers and consumers of one topic pair across files and
// repositories.

#include <optional>
#include <string_view>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::queues {

NodesOut extract_queue_consumer_nodes(std::string_view text, NodeId file_id, RepoId repo);
NodesOut extract_queue_producer_nodes(std::string_view text, NodeId file_id, RepoId repo);

// The topic quoted after the first occurrence of `marker`: past white space (line breaks included)
// and at most one '(' and the white space after it, a double- or single-quoted text of 1 to 128
// bytes (a backslash does not protect the quote) that is one string literal of its line, neither
// spanning a line break nor the code between two strings after a marker written inside the first.
// Later occurrences are never looked at.
std::optional<std::string_view> extract_topic_near(std::string_view text, std::string_view marker);

}  // namespace quarn_code_extractors::queues
