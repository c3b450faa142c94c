/*
 * Builds the module's JSON by appending to one string, with no tree of JSON values in between. A
 * node record is made in pieces: its head takes kind and names from the nav belonging to the
 * node's own parse or graph, a position follows for merged graphs only, and the caller closes the
 * brace. Separators depend on the text written so far, so records from several graphs run on as
 * one array.
 */
#include "py/json_text.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/json.h"
#include "graph/position.h"

namespace quarn_py {
namespace {

using quarn_code_domain::CodeNav;
using quarn_core::Node;

// A POSITION cell keeps its file as JSON string text, escapes and all: the path is that text read back
// (x\"y.py is x"y.py), or the text as it stands where it holds no valid string.
std::string decoded_path(std::string_view file) {
  // JSON escapes all begin with a backslash, so a path without one is already plain and needs no
  // parse.
  if (file.find('\\') == std::string_view::npos) return std::string(file);
  std::string quoted;
  quoted.reserve(file.size() + 2);
  quoted.append("\"").append(file).append("\"");
  auto value = quarn_core::parse_json(quoted);
  return value.ok() && value->is_string() ? std::move(value->text) : std::string(file);
}

// {"id":..,"kind":..,"name":"..","qname":"..","confidence":".." without the closing brace.
void append_node_head(std::string& out, const Node& node, const CodeNav& nav) {
  // A node without a nav entry still gets a record, with kind 0 and empty names, so no node drops
  // out of the array.
  const quarn_code_domain::NavEntry* entry = nav.find(node.id);
  const std::optional<std::uint32_t> kind = entry ? entry->kind() : std::nullopt;
  const std::string* name = entry ? entry->name() : nullptr;
  const std::string* qname = entry ? entry->qname() : nullptr;
  out += "{\"id\":";
  out += std::to_string(node.id.value);
  out += ",\"kind\":";
  out += std::to_string(kind.value_or(0));
  out += ",\"name\":\"";
  if (name) quarn_core::append_json_escaped(out, *name);
  out += "\",\"qname\":\"";
  if (qname) quarn_core::append_json_escaped(out, *qname);
  out += "\",\"confidence\":\"";
  out += quarn_core::confidence_text(node.confidence);
  out += '"';
}

void append_position(std::string& out, const Node& node) {
  std::optional<quarn_graph::Position> position = quarn_graph::position_of(node.cells);
  if (!position) {
    out += ",\"path\":null,\"start_line\":null,\"end_line\":null";
    return;
  }
  out += ",\"path\":\"";
  quarn_core::append_json_escaped(out, decoded_path(position->file));
  out += "\",\"start_line\":";
  // Stored lines count from zero, so 0 becomes 1. Widening before the addition keeps the largest
  // 32-bit value from wrapping round to 0.
  out += std::to_string(std::uint64_t{position->start_line} + 1);
  out += ",\"end_line\":";
  out += std::to_string(std::uint64_t{position->end_line} + 1);
}

void append_edges(std::string& out, std::span<const quarn_core::Edge> edges) {
  for (const quarn_core::Edge& edge : edges) {
    // A length above 1 means a record already follows the opening bracket. This holds across calls
    // too, so a graph without edges leaves no stray comma; the caller must start the text with
    // exactly one character.
    if (out.size() > 1) out += ',';
    out += "{\"from\":";
    out += std::to_string(edge.from.value);
    out += ",\"to\":";
    out += std::to_string(edge.to.value);
    out += ",\"category\":";
    out += std::to_string(edge.category);
    out += '}';
  }
}

}  // namespace

std::string file_parse_json(const quarn_code_domain::FileParse& parse) {
  std::string out = "[";
  for (const Node& node : parse.nodes) {
    if (out.size() > 1) out += ',';
    append_node_head(out, node, parse.nav);
    out += '}';
  }
  out += ']';
  return out;
}

std::string nodes_json(const quarn_graph::MergedGraph& merged) {
  std::string out = "[";
  for (const quarn_graph::Quarn& graph : merged.graphs) {
    for (const Node& node : graph.nodes) {
      if (out.size() > 1) out += ',';
      append_node_head(out, node, graph.nav);
      append_position(out, node);
      out += '}';
    }
  }
  out += ']';
  return out;
}

std::string edges_json(const quarn_graph::MergedGraph& merged) {
  std::string out = "[";
  for (const quarn_graph::Quarn& graph : merged.graphs) append_edges(out, graph.edges);
  append_edges(out, merged.cross_edges);
  out += ']';
  return out;
}

}  // namespace quarn_py
