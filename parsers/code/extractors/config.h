#pragma once
// Configuration keys: the environment variables that code reads (READS_CONFIG) and that .env files,
// YAML env/environment blocks and container-build ENV instructions define (DEFINES_CONFIG). Every key
// is one CONFIG_KEY node "config:env:{key}", so a key read in one file and defined in another meets
// in one node. Keys stay as written; values are never kept.

#include <string_view>
#include <vector>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::config {

// One node and one edge from the file per distinct valid key, in the order of first occurrence. A
// valid key is 1 to 128 bytes of ASCII letters, digits and '_' that does not start with a digit;
// other raw keys are dropped.
NodesEdgesOut build_nodes(const std::vector<std::string_view>& keys, bool defines, NodeId file_id, RepoId repo);

// The quoted first argument after every occurrence of `marker`: after blanks and tabs (not line
// breaks), a string in double quotes, single quotes or backticks, a backslash stepping over the byte
// after it; its raw content, possibly empty, possibly spanning lines.
std::vector<std::string_view> capture_first_string_arg(std::string_view text, std::string_view marker);

// Keys read through the environment APIs of the supported languages.
NodesEdgesOut extract_config_reads(std::string_view source, NodeId file_id, RepoId repo);
// KEY=value lines of a .env file (an `export ` before the key is allowed).
NodesEdgesOut extract_dotenv_defs(std::string_view text, NodeId file_id, RepoId repo);
// `- name: KEY` entries of env: blocks, and the entries of environment: blocks (list or map form).
NodesEdgesOut extract_yaml_env_defs(std::string_view text, NodeId file_id, RepoId repo);
// ENV instructions, in both the `ENV KEY value` and the `ENV A=1 B=2` form.
NodesEdgesOut extract_dockerfile_defs(std::string_view text, NodeId file_id, RepoId repo);

}  // namespace quarn_code_extractors::config
