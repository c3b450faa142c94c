// Feeds arbitrary bytes to the extractors of files that no front end reads (YAML, container-build,
// package manifest and environment files), as the per-file loop runs them. None may crash, and what
// each makes must be well formed: every node recorded under the identity its kind and qname give,
// every edge leaving the file or a node it made for a node it made, and, for a text of valid UTF-8
// (the walk reads no other), every JSON cell valid JSON.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "code-domain/node_kind.h"
#include "core/json.h"
#include "core/text.h"
#include "parsers/code/extractors/config.h"
#include "parsers/code/extractors/cron.h"
#include "parsers/code/extractors/iac.h"
#include "parsers/code/extractors/packages.h"

namespace {

using namespace quarn_code_extractors;

const RepoId kRepo = RepoId::from_canonical("file:///fuzz");
const NodeId kFile = NodeId::from_parts("code", kRepo, quarn_code_domain::node_kind::MODULE, "deploy::job");

void check(const NodesEdgesOut& out, bool utf8) {
  for (const Node& node : out.nodes) {
    const quarn_code_domain::NavEntry* entry = out.nav.find(node.id);
    if (entry == nullptr || entry->qname() == nullptr || !entry->kind()) std::abort();
    if (NodeId::from_parts("code", kRepo, *entry->kind(), *entry->qname()) != node.id) std::abort();
    for (const Cell& cell : node.cells) {
      if (utf8 && std::holds_alternative<quarn_core::JsonPayload>(cell.payload) &&
          !quarn_core::parse_json(*cell.payload_text()).ok()) {
        std::abort();
      }
    }
  }
  for (const Edge& edge : out.edges) {
    if ((edge.from != kFile && !out.nav.kind(edge.from)) || !out.nav.kind(edge.to)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool utf8 = quarn_core::is_valid_utf8(text);
  // YAML files, one of them a workflow so that its cron triggers are read too.
  check(cron::extract_cron_nodes(text, "deploy/job.yml", kFile, kRepo), utf8);
  check(cron::extract_cron_nodes(text, ".github/workflows/nightly.yml", kFile, kRepo), utf8);
  check(config::extract_yaml_env_defs(text, kFile, kRepo), utf8);
  check(iac::extract_yaml(text, kFile, kRepo), utf8);
  // Container-build files.
  check(config::extract_dockerfile_defs(text, kFile, kRepo), utf8);
  check(iac::extract_dockerfile(text, "services/api/Dockerfile", kFile, kRepo), utf8);
  // Package manifests: each file name has its own reader, and each package its one edge.
  for (std::string_view manifest :
       {"go.mod", "Gemfile", "Cargo.toml", "package.json", "composer.json", "pyproject.toml", "requirements.txt"}) {
    const NodesEdgesOut found = packages::extract_for_path(text, manifest, kFile, kRepo);
    if (found.edges.size() != found.nodes.size()) std::abort();
    check(found, utf8);
  }
  // Environment files.
  check(config::extract_dotenv_defs(text, kFile, kRepo), utf8);
  return 0;
}
