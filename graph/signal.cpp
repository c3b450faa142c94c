// Signal resolution: the nodes that a stack trace, a list of test ids or a unified diff points at.

#include <algorithm>
#include <string>
#include <unordered_map>

#include "core/text.h"
#include "graph/graph.h"
#include "graph/position.h"
#include "graph/position_index.h"
#include "code-domain/qname.h"

namespace quarn_graph {
namespace {

using quarn_core::split_lines;
using quarn_core::split_ws;
using quarn_core::trim_ws;

// A file and a 1-based line named by the signal; the file views into the signal text.
struct Frame {
  std::string_view file;
  std::uint32_t line;
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Identities in the order they were first added, each once.
class Listing {
 public:
  void add(std::optional<NodeId> id) {
    if (id && seen_.insert(*id).second) ids_.push_back(*id);
  }
  std::vector<NodeId> take() { return std::move(ids_); }

 private:
  NodeSet seen_;
  std::vector<NodeId> ids_;
};

// A Go frame's location, a path ending in ".go:" and a line number. A test id of a Go file
// (b/routers_test.go::TestBeta) holds ".go:" too, a second ':' after it.
bool contains_go_location(std::string_view text) {
  for (std::size_t at = text.find(".go:"); at != std::string_view::npos; at = text.find(".go:", at + 1)) {
    if (leading_number(text.substr(at + 4))) return true;
  }
  return false;
}

std::string_view detect_kind(std::string_view text) {
  if (contains(text, "+++ ") || contains(text, "--- a/") || contains(text, "\n@@ ")) return "diff";
  if ((contains(text, "File \"") && contains(text, "line ")) || contains_go_location(text) ||
      contains(text, "\n  at ")) {
    return "stacktrace";
  }
  const std::string_view trimmed = trim_ws(text);
  const std::vector<std::string_view> pieces = split_ws(trimmed);
  const bool one_word = pieces.size() == 1 && pieces.front().size() == trimmed.size();
  return one_word && contains(trimmed, "::") ? "test" : "stacktrace";
}

// A traceback line: File "<path>", line <N>. `rest` starts with File and a double quote.
std::optional<Frame> traceback_frame(std::string_view rest) {
  const std::string_view after = rest.substr(6);
  const std::size_t quote = after.find('"');
  if (quote == std::string_view::npos) return std::nullopt;
  const std::size_t at = after.find("line ", quote);
  if (at == std::string_view::npos) return std::nullopt;
  std::optional<std::uint32_t> line = leading_number(after.substr(at + 5));
  if (!line) return std::nullopt;
  return Frame{after.substr(0, quote), *line};
}

// Tokens of the form <file with a dot>:<line>[:<column>...], as in Go, Java and JavaScript frames and
// compiler locations; tokens are cut at white space, commas and parentheses.
void location_frames(std::string_view line, std::vector<Frame>& frames) {
  for (std::string_view piece : split_ws(line)) {
    while (!piece.empty()) {
      const std::size_t cut = std::min(piece.find_first_of(",()"), piece.size());
      const std::string_view token = piece.substr(0, cut);
      piece.remove_prefix(std::min(cut + 1, piece.size()));
      const std::size_t colon = token.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view file = token.substr(0, colon);
      if (file.empty() || !contains(file, ".") || file.back() == '.') continue;
      // The digits stop at the next ':', which starts a column.
      if (std::optional<std::uint32_t> number = leading_number(token.substr(colon + 1))) {
        frames.push_back(Frame{file, *number});
      }
    }
  }
}

std::vector<NodeId> resolve_frames(const MergedGraph& graph, const std::vector<Frame>& frames) {
  if (frames.empty()) return {};
  const PositionIndex& positions = graph.position_index();
  Listing listing;
  for (const Frame& frame : frames) listing.add(positions.resolve_frame(frame.file, frame.line));
  return listing.take();
}

std::vector<NodeId> from_stacktrace(const MergedGraph& graph, std::string_view text) {
  std::vector<Frame> frames;
  for (std::string_view line : split_lines(text)) {
    const std::string_view rest = quarn_core::trim_ws_start(line);
    if (rest.starts_with("File \"")) {
      if (std::optional<Frame> frame = traceback_frame(rest)) {
        frames.push_back(*frame);
        continue;
      }
    }
    location_frames(line, frames);
  }
  return resolve_frames(graph, frames);
}

// The nodes that test ids name, indexed once for all ids of a signal: by the text after the last "::"
// of their qualified name, and by simple name.
class TestIdIndex {
 public:
  explicit TestIdIndex(const MergedGraph& graph) : graph_(graph) {
    for (const Quarn& g : graph.graphs) {
      for (const Node& node : g.nodes) {
        const std::string* qname = g.nav.qname(node.id);
        if (!qname) continue;
        const std::string_view text = *qname;
        all_.push_back(Named{node.id, text});
        by_tail_[quarn_code_domain::last_qname_segment(text)].push_back(all_.back());
      }
      for (const auto& [id, entry] : g.nav) {
        if (const std::string* name = entry.name()) by_name_[*name].push_back(id);
      }
    }
  }

  // A test id such as tests/test_api.py::TestLogin::test_ok: the class and function segments name the
  // node, matched as a qualified-name suffix, then as a whole qualified name, then as a simple name.
  // At each step the file the id starts with picks among the candidates: two test files of a
  // repository may each declare a TestGet.
  std::optional<NodeId> resolve(std::string_view token) const {
    const std::vector<std::string_view> segments = quarn_code_domain::split_qname(token);
    std::vector<std::string_view> names;
    for (std::string_view segment : segments) {
      if (!segment.empty() && !is_path(segment)) names.push_back(segment);
    }
    if (names.empty()) return std::nullopt;
    const std::string_view path = is_path(segments.front()) ? segments.front() : std::string_view();
    std::string suffix;
    for (std::string_view name : names) suffix.append("::").append(name);
    const std::string_view bare = names.back();

    // Both a qualified name ending in the suffix and one equal to the bare name end in "::" + bare or
    // are bare, so their text after the last "::" is the bare name, unless it starts with ':'.
    // pick_primary ignores the order of its candidates.
    const std::vector<Named>* pool = &all_;
    if (!bare.starts_with(':')) {
      auto bucket = by_tail_.find(bare);
      pool = bucket == by_tail_.end() ? &kNone : &bucket->second;
    }
    std::vector<NodeId> by_suffix;
    std::vector<NodeId> by_qname;
    for (const Named& node : *pool) {
      if (node.qname.ends_with(suffix)) {
        by_suffix.push_back(node.id);
      } else if (node.qname == bare) {
        by_qname.push_back(node.id);
      }
    }
    if (std::optional<NodeId> id = pick(by_suffix, path)) return id;
    if (std::optional<NodeId> id = pick(by_qname, path)) return id;
    auto named = by_name_.find(bare);  // as MergedGraph::resolve_name
    return named == by_name_.end() ? std::nullopt : pick(named->second, path);
  }

 private:
  // A segment that names a file or a dotted module, not a class or a function.
  static bool is_path(std::string_view segment) { return contains(segment, ".") || contains(segment, "/"); }

  // The primary candidate among those of the files `path` names, else among all of them.
  std::optional<NodeId> pick(const std::vector<NodeId>& candidates, std::string_view path) const {
    if (!path.empty() && candidates.size() > 1) {
      const std::vector<NodeId> in_files = graph_.position_index().nodes_in(path);  // ascending
      std::vector<NodeId> named;
      for (NodeId id : candidates) {
        if (std::binary_search(in_files.begin(), in_files.end(), id)) named.push_back(id);
      }
      if (!named.empty()) return graph_.pick_primary(named);
    }
    return graph_.pick_primary(candidates);
  }

  struct Named {
    NodeId id;
    std::string_view qname;
  };
  static inline const std::vector<Named> kNone;

  const MergedGraph& graph_;
  std::vector<Named> all_;
  std::unordered_map<std::string_view, std::vector<Named>> by_tail_;
  std::unordered_map<std::string_view, std::vector<NodeId>> by_name_;
};

std::vector<NodeId> from_test_ids(const MergedGraph& graph, std::string_view text) {
  std::vector<std::string_view> tokens;
  for (std::string_view token : split_ws(text)) {
    if (contains(token, "::")) tokens.push_back(token);
  }
  if (tokens.empty()) return {};
  const TestIdIndex index(graph);
  Listing listing;
  for (std::string_view token : tokens) listing.add(index.resolve(token));
  return listing.take();
}

// The added lines of a unified diff as (new-side file, new-side line).
std::vector<Frame> added_lines(const std::vector<std::string_view>& lines) {
  std::vector<Frame> added;
  std::optional<std::string_view> file;
  std::uint32_t line_number = 0;
  for (std::string_view line : lines) {
    if (line.starts_with("+++ ")) {
      std::string_view name = line.substr(4);
      name = trim_ws(name.substr(0, name.find('\t')));
      if (name.starts_with("b/")) name.remove_prefix(2);
      file = name == "/dev/null" ? std::nullopt : std::optional<std::string_view>(name);
    } else if (line.starts_with("--- ")) {
      // The old side's header names nothing the new side needs.
    } else if (line.starts_with("@@ ")) {
      const std::string_view ranges = line.substr(3);
      const std::size_t plus = ranges.find('+');
      if (plus != std::string_view::npos) line_number = leading_number(ranges.substr(plus + 1)).value_or(0);
    } else if (file && !line.starts_with("\\") && !line.starts_with("-")) {
      // A "\ No newline at end of file" marker and a removed line take no new-side line.
      if (line.starts_with("+")) added.push_back(Frame{*file, line_number});
      if (line_number < UINT32_MAX) ++line_number;
    }
  }
  return added;
}

// Without added lines, each line that looks like a file name lists every node of the files it names.
std::vector<NodeId> from_file_names(const MergedGraph& graph, const std::vector<std::string_view>& lines) {
  const PositionIndex& positions = graph.position_index();
  Listing listing;
  for (std::string_view line : lines) {
    const std::string_view trimmed = trim_ws(line);
    if (trimmed.empty() || !contains(trimmed, ".")) continue;
    for (NodeId id : positions.nodes_in(trimmed)) listing.add(id);
  }
  return listing.take();
}

std::vector<NodeId> from_diff(const MergedGraph& graph, std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  const std::vector<Frame> added = added_lines(lines);
  return added.empty() ? from_file_names(graph, lines) : resolve_frames(graph, added);
}

}  // namespace

std::vector<NodeId> MergedGraph::resolve_signal(std::string_view text, std::string_view kind) const {
  if (kind == "auto") kind = detect_kind(text);
  if (kind == "stacktrace") return from_stacktrace(*this, text);
  if (kind == "test") return from_test_ids(*this, text);
  if (kind == "diff") return from_diff(*this, text);
  return {};
}

}  // namespace quarn_graph
