#pragma once
// What names this build of the engine: the version text stays the same from one build to the next,
// while what the build makes of a file may change, so whatever a build saves for a later one to reuse
// (the graph, the parse cache) is keyed by the file that holds the engine's code as well.

#include <optional>
#include <string>

namespace quarn_engine {

// The file that holds this engine's code, named by what changes when it is replaced (device, inode,
// size, modification time); none when it cannot be found.
std::optional<std::string> engine_file_identity();

}  // namespace quarn_engine
