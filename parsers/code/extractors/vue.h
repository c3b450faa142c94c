#pragma once
// Vue components, composables and client-side routes: a COMPONENT for a single-file component (the
// .vue file itself) and for every constant built with defineComponent, a COMPOSABLE for every
// use-prefixed function (useCart), and a ROUTE "GET {path}" for every `path:` of a route table. The
// whole text is read, a .vue file's template and style blocks included.

#include <string_view>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::vue {

// Components and composables are named `module_qname::name` under the file; routes carry no module
// part and no parent. Nodes come as file component, defineComponent constants, composables, routes.
NodesOut extract_vue_nodes(std::string_view text, std::string_view rel_path, std::string_view module_qname,
                           NodeId file_id, RepoId repo);

}  // namespace quarn_code_extractors::vue
