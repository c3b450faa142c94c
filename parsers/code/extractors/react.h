#pragma once
// React function components, hooks and client-side routes: a COMPONENT for every capitalised
// function or arrow-function constant of a file that holds JSX, a HOOK for every use-prefixed
// function (useAuth), and a ROUTE "GET {path}" for every path of a <Route path=...> tag or a route
// table (`path: '/users'`).

#include <string_view>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::react {

// Components and hooks are named `module_qname::name` under the file; routes carry no module part
// and no parent. Nodes come as components, hooks, routes, each group in byte order.
NodesOut extract_react_nodes(std::string_view text, std::string_view module_qname, NodeId file_id, RepoId repo);

}  // namespace quarn_code_extractors::react
