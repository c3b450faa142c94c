#pragma once
// What a repository-relative path says about a file: its extension, its language key, the qualified
// name of its MODULE node, and the non-code kinds the build routes by name (YAML, container-build,
// package manifest, environment file). All of these are pure functions of the path text.

#include <optional>
#include <string>
#include <string_view>

namespace quarn_engine {

// The text after the last '/' (the whole text when there is none).
std::string_view file_name_of(std::string_view path);

// The text after the last '.' of the file name; none when the name holds no '.' other than a
// leading one ("a." gives the empty extension, ".env" none).
std::optional<std::string_view> file_extension(std::string_view path);

// The language key of a path, by the language registry's detection rules (exact, case-sensitive
// extensions); none for every other file.
std::optional<std::string_view> detect_language(std::string_view rel_path);

// The MODULE qualified name of a file: the path without the file name's extension, every '/' and
// '\' replaced by "::". "src/app/main.py" gives "src::app::main".
std::string path_to_qname(std::string_view rel_path);

// "Dockerfile", "x.Dockerfile", "Dockerfile.x" in any ASCII case.
bool is_dockerfile_path(std::string_view path);

// The package manifests the build reads by file name (go.mod, package.json, ...).
bool is_manifest_path(std::string_view path);

// Extension exactly "yaml" or "yml".
bool is_yaml_path(std::string_view path);

// File name ".env" or starting with ".env.".
bool is_dotenv_path(std::string_view path);

}  // namespace quarn_engine
