/*
 * Collects component names, hook names and route paths from one text and adds them to a single
 * builder, group by group. The declaration lines are split out once and serve both components and
 * hooks, while routes are searched in the whole text. Only components depend on the text holding
 * JSX; hooks and routes are gathered without it. The names travel as views, so the text must stay
 * alive until the nodes are built.
 */
#include "parsers/code/extractors/react.h"

#include <utility>
#include <vector>

#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/extractors/client_side.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::react {

namespace {

namespace node_kind = quarn_code_domain::node_kind;
using client_side::DeclarationForm;
using scan::npos;

// A constant is a component only when its line shows a function or a component type.
constexpr std::string_view kComponentValue[] = {"=>", "React.FC", ": FC"};
constexpr DeclarationForm kComponentForms[] = {
    {"export default function "},
    {"export function "},
    {"function "},
    {"export const ", kComponentValue},
    {"const ", kComponentValue},
};

// Capitalised declarations, in a text that holds JSX at all.
std::vector<std::string_view> components(std::string_view text, const std::vector<std::string_view>& lines) {
  // Either a closing tag or a self-closing end is enough, wherever it stands, even in a string or
  // comment.
  if (text.find("</") == npos && text.find("/>") == npos) return {};
  std::vector<std::string_view> names;
  for (std::string_view line : lines) {
    const auto name = client_side::declared_name(line, kComponentForms);
    // The capital separates `function Card` from a helper such as `function formatDate`. front()
    // needs a non-empty name.
    if (name && scan::is_ascii_upper(name->front())) names.push_back(*name);
  }
  return client_side::sorted_unique(std::move(names));
}

// <Route path="/users/:id" ...> and <Route path={'/a'}>: the tag runs to its first '>', so a path
// after a nested element (element={<Home />} path=...) is not seen.
void add_route_tag_paths(std::string_view text, std::vector<std::string_view>& paths) {
  constexpr std::string_view kTag = "<Route";
  constexpr std::string_view kPath = "path=";
  // "<Routes>" and "<Router>" match as well, but without a "path=" before their '>' they add
  // nothing.
  for (std::size_t at = text.find(kTag); at != npos; at = text.find(kTag, at)) {
    const std::size_t close = text.find('>', at);
    const std::string_view tag = text.substr(at, close == npos ? npos : close - at);
    // Moving to the '>' or the end of the text guarantees progress; staying at the tag would find
    // it again forever.
    at = close == npos ? text.size() : close;
    const std::size_t key = tag.find(kPath);
    if (key == npos) continue;
    // For path={'/a'} the value starts as {'/a'}, and dropping the brace exposes the quote. An
    // expression such as path={base} has no leading quote and is skipped.
    const std::string_view value = quarn_core::trim_ws_start(scan::skip_chars(tag.substr(key + kPath.size()), "{"));
    if (auto path = scan::leading_quoted(value, scan::kQuotesEscaped)) paths.push_back(*path);
  }
}

std::vector<std::string_view> route_paths(std::string_view text) {
  std::vector<std::string_view> paths;
  add_route_tag_paths(text, paths);
  for (std::string_view path : client_side::route_table_paths(text)) paths.push_back(path);
  // A path found both in a tag and in a route table is kept once.
  return client_side::sorted_unique(std::move(paths));
}

}  // namespace

NodesOut extract_react_nodes(std::string_view text, std::string_view module_qname, NodeId file_id, RepoId repo) {
  OutputBuilder out(file_id, repo);
  const std::vector<std::string_view> lines = client_side::declaration_lines(text);
  for (std::string_view name : components(text, lines)) {
    client_side::add_declaration(out, node_kind::COMPONENT, module_qname, name);
  }
  for (std::string_view name : client_side::use_prefixed_functions(lines)) {
    client_side::add_declaration(out, node_kind::HOOK, module_qname, name);
  }
  for (std::string_view path : route_paths(text)) {
    // Paths from both sources must pass this test before they become routes.
    if (scan::is_plain_route_path(path)) out.add_client_route(path);
  }
  return std::move(out).take_nodes();
}

}  // namespace quarn_code_extractors::react
