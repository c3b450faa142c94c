#pragma once
// Angular declarations and routes: the classes under @Component, @Injectable, @Directive and @Pipe
// become COMPONENT, SERVICE, DIRECTIVE and PIPE nodes, an undecorated class named ...Guard a GUARD,
// and every `path:` of a router configuration a ROUTE "GET {path}".

#include <optional>
#include <string_view>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::angular {

// Declarations are named `module_qname::ClassName` under the file, sorted by name and then kind;
// routes follow, with no module part and no parent.
NodesOut extract_angular_nodes(std::string_view text, std::string_view module_qname, NodeId file_id, RepoId repo);

// The class a declaration line declares: `export default class AppComponent` gives AppComponent;
// `export abstract class Base` gives none ("abstract" is not passed over). The line is expected
// without its leading white space.
std::optional<std::string_view> extract_class_name(std::string_view line);

}  // namespace quarn_code_extractors::angular
