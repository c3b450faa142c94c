#pragma once
// Package manifests: the dependencies a go.mod, Gemfile, Cargo.toml, package.json, composer.json,
// pyproject.toml or requirements.txt declares. Each becomes a PACKAGE_DEP node
// "package:{ecosystem}:{name}" with a DEPENDS_ON edge from the manifest, so that every manifest of a
// repository naming a package points at one node, and repositories that depend on the same package
// meet there. The readers are small line and bracket scanners, not full TOML, JSON, Ruby or Go-module
// parsers: they read the declaration forms written below and nothing else.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::packages {

// Whether the path's file name (after its last '/') is one of the manifest names the build reads
// (exact, case-sensitive).
bool is_manifest_path(std::string_view path);

// The dependencies of one manifest, read by the reader of its file name (a name outside the table
// gives nothing); one node and one edge per distinct package, in reading order. Names of 1 to 256
// bytes are kept as written.
NodesEdgesOut extract_for_path(std::string_view text, std::string_view rel_path, NodeId file_id, RepoId repo);

// One `[name]` table of a TOML text with the lines under it, each ending in '\n'.
struct TomlSection {
  std::string name;
  std::string body;

  friend bool operator==(const TomlSection&, const TomlSection&) = default;
};

// The tables of a TOML text in text order. A header is a line that starts with '[' after its
// indentation; its name is the trimmed text up to the first ']', and a header without ']' or with an
// empty name starts no table. An array-of-tables header ("[[bin]]") ends the table before it and
// starts none: its keys describe an entry of its own array, never the table above it. Lines before
// the first table, or under a header that starts none, belong to no table.
std::vector<TomlSection> parse_toml_sections(std::string_view text);

// The keys of a table body's `key = value` lines, trimmed and stripped of quotes at both ends; only
// keys made of ASCII letters, digits, '-', '.' and '_' (a dotted key whole). Lines that are empty,
// comments or headers are passed over.
std::vector<std::string_view> toml_table_keys(std::string_view body);

// The quoted items of the array assigned to `field` ("field = [ ... ]", the array possibly spread
// over lines), raw; none when the field is not assigned an array whose bracket closes. The field
// must stand as a whole key: "dependencies" is not found inside "optional-dependencies".
std::optional<std::vector<std::string_view>> read_toml_array_field(std::string_view body, std::string_view field);

// The package name that starts a requirement ("requests>=2", "uvicorn[standard]"): the trimmed text
// up to the first version, extra, marker or URL delimiter.
std::optional<std::string_view> pep508_package_name(std::string_view requirement);

// The keys at the first nesting level of a JSON object's inner text, raw. Strings are recognised only
// at that level: brackets inside strings of nested values count as brackets.
std::vector<std::string_view> extract_top_level_string_keys(std::string_view object_text);

}  // namespace quarn_code_extractors::packages
