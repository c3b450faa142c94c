// Feeds arbitrary text to the reading of protocol-buffer services. Each block read must come out as
// one node named after it, with the count of its methods, under the file it was read from.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/extractors/grpc.h"

namespace {

namespace grpc = quarn_code_extractors::grpc;
namespace node_kind = quarn_code_domain::node_kind;

void check(bool holds) {
  if (!holds) std::abort();
}

// A name as a service or method line gives it: not empty, no white space at either end, one line.
bool well_cut(std::string_view name) {
  return !name.empty() && quarn_core::trim_ws(name) == name && name.find('\n') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto repo = quarn_core::RepoId::from_canonical("file:///fuzz");
  const auto file = quarn_core::NodeId::from_parts("code", repo, node_kind::MODULE, "api::svc");

  const auto services = grpc::extract_grpc_from_proto(text);
  const auto out = grpc::extract_grpc_service_nodes(text, file, repo);
  check(out.nodes.size() == services.size());
  for (std::size_t i = 0; i < services.size(); ++i) {
    const grpc::GrpcService& service = services[i];
    check(well_cut(service.name));
    for (const std::string& method : service.methods) check(well_cut(method));

    const auto& node = out.nodes[i];
    const std::string qname = "grpc:" + service.name;
    check(node.id == quarn_core::NodeId::from_parts("code", repo, node_kind::GRPC_SERVICE, qname));
    check(node.repo == repo && node.confidence == quarn_core::Confidence::Strong);
    const quarn_code_domain::NavEntry* entry = out.nav.find(node.id);
    check(entry != nullptr && entry->qname() != nullptr && entry->name() != nullptr);
    check(*entry->qname() == qname && *entry->name() == service.name);
    check(entry->kind() == node_kind::GRPC_SERVICE && entry->parent() == file);

    std::string intent = "gRPC service " + service.name + " with ";
    quarn_core::append_decimal(intent, service.methods.size());
    intent += " methods";
    check(node.cells.size() == 1 && node.cells[0].kind == quarn_code_domain::cell_type::INTENT);
    check(*node.cells[0].payload_text() == intent);
  }
  const std::vector<quarn_core::NodeId>* children = out.nav.children(file);
  check(services.empty() || (children != nullptr && children->size() == services.size()));
  return 0;
}
