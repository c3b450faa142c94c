/*
 * Turns lists of answer rows into compact JSON text. Every to_json overload passes its span to one
 * shared template, which picks the write overload by record type and takes the text out of a
 * writer that lives for that one call, so no state passes between calls. Keys and their order are
 * spelled out by hand here: a field added to a row struct stays out of the JSON until its write
 * function names it.
 */
#include "answers/answers_json.h"

#include "core/json.h"

namespace quarn_answers {
namespace {

using quarn_core::JsonWriter;

// The key goes out before the value is tested, so an absent value still shows as null and rows of
// one type all carry the same keys.
void optional_text(JsonWriter& out, std::string_view key, const std::optional<std::string>& text) {
  out.key(key);
  if (text) {
    out.string(*text);
  } else {
    out.null();
  }
}

void optional_integer(JsonWriter& out, std::string_view key, std::optional<std::int64_t> value) {
  out.key(key);
  if (value) {
    out.integer(*value);
  } else {
    out.null();
  }
}

void write(JsonWriter& out, const BlastAnswer& answer) {
  out.begin_object();
  out.key("id").integer(answer.id);
  out.key("qname").string(answer.qname);
  out.key("name").string(answer.name);
  out.key("kind").string(answer.kind);
  out.key("reason").string(answer.reason);
  out.key("depth").integer(answer.depth);
  out.key("score").number(answer.score);
  out.key("live").boolean(answer.live);
  optional_text(out, "file", answer.file);
  optional_integer(out, "line", answer.line);
  out.end_object();
}

void write(JsonWriter& out, const LocatedNode& node) {
  out.begin_object();
  out.key("id").integer(node.id);
  out.key("qname").string(node.qname);
  out.key("name").string(node.name);
  out.key("kind").string(node.kind);
  out.key("score").number(node.score);
  optional_text(out, "file", node.file);
  optional_integer(out, "line", node.line);
  out.end_object();
}

void write(JsonWriter& out, const TraceHop& hop) {
  out.begin_object();
  out.key("depth").integer(hop.depth);
  out.key("mechanism").string(hop.mechanism);
  out.key("cross_service").boolean(hop.cross_service);
  out.key("from_qname").string(hop.from_qname);
  out.key("to_qname").string(hop.to_qname);
  out.key("to_kind").string(hop.to_kind);
  optional_text(out, "to_file", hop.to_file);
  optional_integer(out, "to_line", hop.to_line);
  out.end_object();
}

void write(JsonWriter& out, const CoverageNote& note) {
  out.begin_object();
  out.key("language").string(note.language);
  out.key("edge_category").string(note.edge_category);
  out.key("note").string(note.note);
  out.key("verify").string(note.verify);
  out.key("edges_found").integer(note.edges_found);
  out.end_object();
}

// A write overload for a further record type must stand above this template: the unnamed namespace
// is not searched by argument-dependent lookup at instantiation. An empty span gives "[]".
template <class Record>
std::string array_of(std::span<const Record> records) {
  JsonWriter out;
  out.begin_array();
  for (const Record& record : records) write(out, record);
  out.end_array();
  return out.take();
}

}  // namespace

// A vector of rows converts to just one of these span types, so callers can pass it directly.
std::string to_json(std::span<const BlastAnswer> answers) { return array_of(answers); }
std::string to_json(std::span<const LocatedNode> nodes) { return array_of(nodes); }
std::string to_json(std::span<const TraceHop> hops) { return array_of(hops); }
std::string to_json(std::span<const CoverageNote> notes) { return array_of(notes); }

}  // namespace quarn_answers
