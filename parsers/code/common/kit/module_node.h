#pragma once
// The MODULE node every file's parse starts with: a front end's (File::add_module) and the engine's
// for a file no front end reads (its synthetic parse) alike.

#include <string>
#include <vector>

#include "code-domain/file_parse.h"

namespace quarn_kit {

// Appends the file's MODULE node (Strong) to `out` and records it in the navigation maps.
void add_module_node(quarn_code_domain::FileParse& out, quarn_core::NodeId id, quarn_core::RepoId repo,
                     std::string name, std::string qname, std::vector<quarn_core::Cell> cells);

}  // namespace quarn_kit
