/*
 * Gathers class declarations into one list of name and kind, then turns the list into nodes and
 * adds the routes of route tables. Decorated classes are collected first, because the pass for
 * guard classes skips the names already in the list. Sorting and removing repeats come before any
 * node is made, which fixes the output order. The names are views into the source text, so that
 * text must outlive the list.
 */
#include "parsers/code/extractors/angular.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/extractors/client_side.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::angular {

namespace {

namespace node_kind = quarn_code_domain::node_kind;

struct DecoratorKind {
  std::string_view decorator;
  NodeKindId kind;
};

// The opening parenthesis belongs to the marker and keeps @Pipe( apart from a longer name such as
// @Pipeline(.
constexpr DecoratorKind kDecorators[] = {
    {"@Component(", node_kind::COMPONENT},
    {"@Injectable(", node_kind::SERVICE},
    {"@Directive(", node_kind::DIRECTIVE},
    {"@Pipe(", node_kind::PIPE},
};

// "Guard" alone is a guard's name too.
constexpr std::string_view kGuardSuffix = "Guard";

struct Declaration {
  std::string_view name;
  NodeKindId kind;
  // Compares name first and kind second, following the order of the fields, so swapping them would
  // reorder the output. The default also supplies the equality that std::unique uses.
  auto operator<=>(const Declaration&) const = default;
};

void add_decorated_classes(std::string_view text, std::vector<Declaration>& declarations) {
  for (const auto& [decorator, kind] : kDecorators) {
    for (std::string_view line : scan::decorated_declarations(text, decorator)) {
      if (auto name = extract_class_name(line)) declarations.push_back({*name, kind});
    }
  }
}

// A class named ...Guard that no decorator claimed (and a guard declared twice) gives one entry.
void add_guard_classes(const std::vector<std::string_view>& lines, std::vector<Declaration>& declarations) {
  // Starts with the decorated names, so an AuthGuard under @Injectable( stays a SERVICE and gets
  // no second entry as a GUARD.
  std::set<std::string_view> claimed;
  for (const Declaration& declaration : declarations) claimed.insert(declaration.name);
  for (std::string_view line : lines) {
    const auto name = extract_class_name(quarn_core::trim_ws_start(line));
    if (!name || !name->ends_with(kGuardSuffix)) continue;
    if (claimed.insert(*name).second) declarations.push_back({*name, node_kind::GUARD});
  }
}

}  // namespace

std::optional<std::string_view> extract_class_name(std::string_view line) {
  constexpr std::string_view kClass = "class ";
  line = scan::strip_repeated_prefix(scan::strip_repeated_prefix(line, "export "), "default ");
  if (!line.starts_with(kClass)) return std::nullopt;
  return scan::take_ident(line.substr(kClass.size()));
}

NodesOut extract_angular_nodes(std::string_view text, std::string_view module_qname, NodeId file_id, RepoId repo) {
  OutputBuilder out(file_id, repo);
  std::vector<Declaration> declarations;
  add_decorated_classes(text, declarations);
  static constexpr std::string_view kClass[] = {"class "};
  static const scan::MarkerSet kClassSet(kClass);
  add_guard_classes(kClassSet.lines_holding(text), declarations);
  // std::unique drops only equal neighbours, so the sort must come first. One name with two kinds
  // remains as two entries.
  std::sort(declarations.begin(), declarations.end());
  declarations.erase(std::unique(declarations.begin(), declarations.end()), declarations.end());
  for (const auto& [name, kind] : declarations) client_side::add_declaration(out, kind, module_qname, name);
  client_side::add_route_table_routes(text, out);
  return std::move(out).take_nodes();
}

}  // namespace quarn_code_extractors::angular
