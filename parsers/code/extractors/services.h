#pragma once
// Classes and structs that play the part of a service, a server or a controller: each language has
// its own rule for naming them in the text (Go types named ...Service or built by a constructor,
// @Injectable classes, @Service and @Controller classes, Rust impl blocks with public async methods,
// Python classes marked "# @service" or dataclasses with methods). A name becomes a SERVICE node
// only where the file's front end recorded a CLASS or STRUCT of that name; the node takes the
// class's qname and parent, and CONTAINS edges to the class's functions and methods.

#include <string>
#include <string_view>
#include <vector>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::services {

using ServicesOut = NodesEdgesOut;

// `nav` is the file's navigation so far (its front end's and earlier extractors' records); it is
// only read.
ServicesOut extract_service_nodes(std::string_view text, std::string_view language, const CodeNav& nav, RepoId repo);

// The service names the rule of `language` finds in the text, sorted, each once.
std::vector<std::string> service_names(std::string_view text, std::string_view language);

}  // namespace quarn_code_extractors::services
