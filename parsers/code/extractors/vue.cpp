/*
 * Builds Vue nodes from two sources: the file's path, which names a single-file component, and its
 * text, which is scanned for constants, composables and routes. Declarations are looked up in
 * lines that are split once and shared, while the route table is read from the whole text. Each
 * result goes straight into one builder, so the order of the steps is the order of the nodes.
 */
#include "parsers/code/extractors/vue.h"

#include <utility>
#include <vector>

#include "code-domain/node_kind.h"
#include "parsers/code/extractors/client_side.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::vue {

namespace {

namespace node_kind = quarn_code_domain::node_kind;
using client_side::DeclarationForm;

constexpr std::string_view kDefineComponent[] = {"defineComponent("};
constexpr DeclarationForm kComponentConstants[] = {
    {"export const ", kDefineComponent},
    {"const ", kDefineComponent},
};

// src/components/UserCard.vue is the component UserCard.
std::string_view file_component(std::string_view rel_path) {
  constexpr std::string_view kExtension = ".vue";
  if (!rel_path.ends_with(kExtension)) return {};
  // Accepts both kinds of separator. A file named just ".vue" leaves an empty name, which the
  // caller treats as no component.
  const std::size_t slash = rel_path.find_last_of("/\\");
  const std::string_view file = slash == scan::npos ? rel_path : rel_path.substr(slash + 1);
  return file.substr(0, file.size() - kExtension.size());
}

std::vector<std::string_view> component_constants(const std::vector<std::string_view>& lines) {
  std::vector<std::string_view> names;
  for (std::string_view line : lines) {
    if (auto name = client_side::declared_name(line, kComponentConstants)) names.push_back(*name);
  }
  // Names leave in sorted order rather than source order, and a repeated one is reported once.
  return client_side::sorted_unique(std::move(names));
}

}  // namespace

NodesOut extract_vue_nodes(std::string_view text, std::string_view rel_path, std::string_view module_qname,
                           NodeId file_id, RepoId repo) {
  OutputBuilder out(file_id, repo);
  const std::vector<std::string_view> lines = client_side::declaration_lines(text);
  // A file component and a constant of the same name are one identity, made twice: the graph keeps
  // one node.
  if (const std::string_view name = file_component(rel_path); !name.empty()) {
    client_side::add_declaration(out, node_kind::COMPONENT, module_qname, name);
  }
  for (std::string_view name : component_constants(lines)) {
    client_side::add_declaration(out, node_kind::COMPONENT, module_qname, name);
  }
  for (std::string_view name : client_side::use_prefixed_functions(lines)) {
    client_side::add_declaration(out, node_kind::COMPOSABLE, module_qname, name);
  }
  client_side::add_route_table_routes(text, out);
  return std::move(out).take_nodes();
}

}  // namespace quarn_code_extractors::vue
