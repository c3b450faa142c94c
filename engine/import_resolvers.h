#pragma once
// Import resolvers for the groups that import by file path: each turns the text of one import, seen
// from the importing module, into the qualified name of the module it points at. Pure functions of
// their two texts; whether the module exists is for the graph builder to decide.

#include <optional>
#include <string>
#include <string_view>

namespace quarn_engine {

// TypeScript and JavaScript (Vue, React and Angular included): only relative specifiers ("./x",
// "../lib/api.ts") are resolved; package names are not. One .ts/.tsx/.js/.jsx ending is dropped.
std::optional<std::string> resolve_ts_source(std::string_view importer, std::string_view specifier);

// Every other path-importing group: relative specifiers, and paths with a known source ending
// ("util/log.h", <stdio.h>, "package:app/user.dart"), which lose that ending.
std::optional<std::string> resolve_relative_source(std::string_view importer, std::string_view specifier);

}  // namespace quarn_engine
