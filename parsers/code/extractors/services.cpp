#include "parsers/code/extractors/services.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::services {

namespace {

namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::NavEntry;
using quarn_core::trim_ws;
using quarn_core::trim_ws_start;
using scan::npos;
using Names = std::vector<std::string>;

// The text after `keyword` when `line` starts with it, else none.
std::optional<std::string_view> after_keyword(std::string_view line, std::string_view keyword) {
  if (!line.starts_with(keyword)) return std::nullopt;
  return line.substr(keyword.size());
}

// ---- Go: struct and interface types named ...Service or ...Server, or with at least three methods
// and a constructor New<Type>(.

// The receiver type of `func (s *Store) Get(` (or the last word of a plain function's parameters).
std::optional<std::string_view> receiver_type(std::string_view line) {
  const std::size_t open = line.find('(');
  const std::size_t close = open == npos ? npos : line.find(')', open + 1);
  if (close == npos) return std::nullopt;
  const std::vector<std::string_view> words = quarn_core::split_ws(line.substr(open + 1, close - open - 1));
  if (words.empty()) return std::nullopt;
  return scan::strip_repeated_prefix(words.back(), "*");
}

// The names X of every "func NewX(" in the text.
std::set<std::string_view> constructed_types(std::string_view text) {
  constexpr std::string_view kConstructor = "func New";
  std::set<std::string_view> types;
  for (std::size_t at = text.find(kConstructor); at != npos; at = text.find(kConstructor, at + 1)) {
    const std::size_t start = at + kConstructor.size();
    const std::string_view name = scan::word_prefix(text.substr(start));
    if (start + name.size() < text.size() && text[start + name.size()] == '(') types.insert(name);
  }
  return types;
}

void go_types(std::string_view text, const std::vector<std::string_view>& lines, Names& names) {
  std::vector<std::string_view> types;
  std::map<std::string_view, std::size_t> method_counts;
  for (std::string_view line : lines) {
    const std::string_view stripped = trim_ws_start(line);
    if (auto rest = after_keyword(stripped, "type ")) {
      const std::string_view name = scan::word_prefix(*rest);
      const std::string_view kind = trim_ws_start(rest->substr(name.size()));
      if (!name.empty() && (kind.starts_with("struct") || kind.starts_with("interface"))) {
        types.push_back(name);
        method_counts.emplace(name, 0);
      }
    }
  }
  for (std::string_view line : lines) {
    if (!trim_ws_start(line).starts_with("func ")) continue;
    const auto type = receiver_type(line);
    if (!type) continue;
    if (auto count = method_counts.find(*type); count != method_counts.end()) ++count->second;
  }
  const std::set<std::string_view> constructed = constructed_types(text);
  for (std::string_view type : types) {
    if (type.ends_with("Service") || type.ends_with("Server") ||
        (method_counts[type] >= 3 && constructed.contains(type))) {
      names.emplace_back(type);
    }
  }
}

// ---- TypeScript family: classes under @Injectable(...).

void injectable_classes(std::string_view text, Names& names) {
  for (std::string_view line : scan::decorated_declarations(text, "@Injectable(")) {
    line = scan::strip_repeated_prefix(line, "export ");
    line = scan::strip_repeated_prefix(line, "default ");
    line = scan::strip_repeated_prefix(line, "abstract ");
    if (auto rest = after_keyword(line, "class ")) {
      if (auto name = scan::take_ident(*rest)) names.emplace_back(*name);
    }
  }
}

// ---- Java and Kotlin: classes under @Service, @RestController or @Controller.

void annotated_classes(std::string_view text, Names& names) {
  constexpr std::string_view kModifiers[] = {"public ", "final ", "abstract ", "open ", "sealed ", "data "};
  for (std::string_view marker : {"@Service", "@RestController", "@Controller"}) {
    scan::DeclarationLines declarations(text, "*@");
    for (std::size_t at = text.find(marker); at != npos; at = text.find(marker, at + marker.size())) {
      auto line = declarations.after(at + marker.size());
      if (!line) break;
      for (std::string_view modifier : kModifiers) *line = scan::strip_repeated_prefix(*line, modifier);
      if (auto rest = after_keyword(*line, "class ")) {
        const std::string_view name = scan::word_prefix(*rest);
        if (!name.empty()) names.emplace_back(name);
      }
    }
  }
}

// ---- Rust: inherent impl blocks with at least two public and one async function.

std::size_t count_occurrences(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

// The end of a brace body that starts at `from` (just after its '{'): its matching '}', or the end
// of the text. Quotes and comments are not recognised.
std::size_t body_end(std::string_view text, std::size_t from) {
  std::size_t depth = 1;
  for (std::size_t pos = text.find_first_of("{}", from); pos != npos; pos = text.find_first_of("{}", pos + 1)) {
    if (text[pos] == '{') {
      ++depth;
    } else if (--depth == 0) {
      return pos;
    }
  }
  return text.size();
}

// Whether an "impl " at `pos` starts its line (only white space before it). Visits come in
// increasing order; a visit on the line of the one before is never first on its line.
class LineStarts {
 public:
  explicit LineStarts(std::string_view text) : text_(text), feeds_(text, "\n") {}

  bool blank_before(std::size_t pos) {
    std::size_t line_start = line_start_;
    for (std::size_t feed = feeds_.find_from(line_start); feed != npos && feed < pos; feed = feeds_.find_from(feed + 1)) {
      line_start = feed + 1;
    }
    if (visited_ && line_start == line_start_) return false;
    visited_ = true;
    line_start_ = line_start;
    return trim_ws_start(text_.substr(line_start, pos - line_start)).empty();
  }

 private:
  std::string_view text_;
  scan::NextFinder feeds_;
  std::size_t line_start_ = 0;
  bool visited_ = false;
};

void impl_blocks(std::string_view text, Names& names) {
  constexpr std::string_view kImpl = "impl ";
  LineStarts lines(text);
  scan::NextFinder braces(text, "{");
  scan::NextFinder trait_fors(text, " for ");
  for (std::size_t at = text.find(kImpl); at != npos;) {
    const std::size_t after = at + kImpl.size();
    std::size_t next = at + 1;
    const std::size_t brace = braces.find_from(after);
    if (lines.blank_before(at) && brace != npos) {
      const std::string_view name = trim_ws(text.substr(after, text.find_first_of("\t\n\f\r <{", after) - after));
      if (!name.empty() && trait_fors.find_from(after) >= brace) {
        const std::size_t end = body_end(text, brace + 1);
        const std::string_view body = text.substr(brace + 1, end - brace - 1);
        const std::size_t public_fns = count_occurrences(body, "pub fn ") + count_occurrences(body, "pub async fn ");
        if (public_fns >= 2 && count_occurrences(body, "async fn ") >= 1) names.emplace_back(name);
        next = end;
      }
    }
    at = text.find(kImpl, next);
  }
}

// ---- Python: classes marked by a "# @service" comment above their decorators, and dataclasses
// whose body defines a method.

struct PyLine {
  std::string_view stripped;  // without leading white space
  std::size_t indent = 0;
  bool passed_over = false;   // empty or a comment: neither body nor end of a body
};

// For each line that is neither empty nor a comment, the index of the next such line whose indent
// is not greater: where a body opened on it ends. Others get the line count.
std::vector<std::size_t> body_ends(const std::vector<PyLine>& lines) {
  std::vector<std::size_t> ends(lines.size(), lines.size());
  std::vector<std::size_t> open;  // candidates, their indents increasing towards the top
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (lines[i].passed_over) continue;
    while (!open.empty() && lines[open.back()].indent > lines[i].indent) open.pop_back();
    if (!open.empty()) ends[i] = open.back();
    open.push_back(i);
  }
  return ends;
}

// How the lines above a class line mark it: a "# @service" line right above its decorators marks
// it; a @dataclass decorator flags it.
struct PyMarks {
  bool service = false;
  bool dataclass = false;
};

PyMarks marks_above(const std::vector<PyLine>& lines, std::size_t class_line) {
  PyMarks marks;
  for (std::size_t i = class_line; i-- > 0;) {
    const std::string_view line = lines[i].stripped;
    if (line.empty()) continue;
    if (line.starts_with("@dataclass")) marks.dataclass = true;
    if (line.starts_with('@')) continue;
    marks.service = line.starts_with("# @service");
    break;
  }
  return marks;
}

// Only a class marked by one of these two can be named; most files hold neither, and their lines
// need not be read.
bool may_mark_python_class(std::string_view text) {
  return text.find("# @service") != npos || text.find("@dataclass") != npos;
}

void python_classes(const std::vector<std::string_view>& raw_lines, Names& names) {
  std::vector<PyLine> lines;
  lines.reserve(raw_lines.size());
  for (std::string_view line : raw_lines) {
    const std::string_view stripped = trim_ws_start(line);
    lines.push_back({stripped, line.size() - stripped.size(), stripped.empty() || stripped.starts_with('#')});
  }
  const std::vector<std::size_t> ends = body_ends(lines);
  // The index of the first method line at or after each line.
  std::vector<std::size_t> next_method(lines.size() + 1, lines.size());
  for (std::size_t i = lines.size(); i-- > 0;) {
    const bool method = lines[i].stripped.starts_with("def ") || lines[i].stripped.starts_with("async def ");
    next_method[i] = method ? i : next_method[i + 1];
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto rest = after_keyword(lines[i].stripped, "class ");
    if (!rest) continue;
    const PyMarks marks = marks_above(lines, i);
    const std::string_view name = scan::word_prefix(*rest);
    if (name.empty() || !(marks.service || marks.dataclass)) continue;
    if (marks.service || next_method[i + 1] < ends[i]) names.emplace_back(name);
  }
}

Names names_of(std::string_view text, std::string_view language) {
  Names names;
  if (language == "go") {
    go_types(text, quarn_core::split_lines(text), names);
  } else if (language == "typescript" || language == "react" || language == "angular" || language == "vue") {
    injectable_classes(text, names);
  } else if (language == "java") {
    annotated_classes(text, names);
  } else if (language == "rust") {
    impl_blocks(text, names);
  } else if (language == "python" && may_mark_python_class(text)) {
    python_classes(quarn_core::split_lines(text), names);
  }
  return names;
}

// The CLASS and STRUCT entries of a navigation map by the last segment of their qname, each list in
// ascending qname order. Of two entries with one qname, the lower identity is kept.
std::map<std::string_view, std::vector<std::pair<std::string_view, NodeId>>> class_index(const CodeNav& nav) {
  std::map<std::string_view, NodeId> by_qname;
  for (const auto& [id, entry] : nav) {
    const auto kind = entry.kind();
    if (kind != node_kind::CLASS && kind != node_kind::STRUCT) continue;
    const std::string* qname = entry.qname();
    if (qname == nullptr) continue;
    auto [kept, added] = by_qname.emplace(*qname, id);
    if (!added && id < kept->second) kept->second = id;
  }
  std::map<std::string_view, std::vector<std::pair<std::string_view, NodeId>>> by_name;
  for (const auto& [qname, id] : by_qname) {
    const std::size_t separator = qname.rfind("::");
    by_name[separator == npos ? qname : qname.substr(separator + 2)].emplace_back(qname, id);
  }
  return by_name;
}

bool is_callable(const CodeNav& nav, NodeId id) {
  const auto kind = nav.kind(id);
  return kind == node_kind::FUNCTION || kind == node_kind::METHOD;
}

}  // namespace

std::vector<std::string> service_names(std::string_view text, std::string_view language) {
  Names names = names_of(text, language);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

ServicesOut extract_service_nodes(std::string_view text, std::string_view language, const CodeNav& nav, RepoId repo) {
  // Every node made here names its parent explicitly, so the builder's own file is never used.
  OutputBuilder out(NodeId{}, repo);
  const Names names = service_names(text, language);
  if (names.empty()) return std::move(out).take();
  const auto index = class_index(nav);
  std::set<std::pair<NodeId, NodeId>> linked;
  for (const std::string& name : names) {
    const auto entries = index.find(name);
    if (entries == index.end()) continue;
    for (const auto& [qname, class_id] : entries->second) {
      const NavEntry& class_entry = *nav.find(class_id);  // the index holds recorded classes only
      const NodeId service = out.id_of(node_kind::SERVICE, qname);
      if (!out.made(service)) {
        out.add_with_parent({.kind = node_kind::SERVICE, .name = name, .qname = std::string(qname)},
                            class_entry.parent());
      }
      const std::vector<NodeId>* children = class_entry.children();
      if (children == nullptr) continue;
      for (NodeId child : *children) {
        if (is_callable(nav, child) && linked.emplace(service, child).second) {
          out.link(service, child, quarn_code_domain::edge_category::CONTAINS);
        }
      }
    }
  }
  return std::move(out).take();
}

}  // namespace quarn_code_extractors::services
