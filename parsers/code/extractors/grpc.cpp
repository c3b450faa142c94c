/*
 * Reads service definitions from protocol-buffer text and stub constructors from code, and turns
 * both into nodes. Definitions go through a line reader that keeps one open block and a list of
 * rpc names, and the service extractor writes each block's method count into a cell. Stubs are
 * found by constructor endings, and the service's name is rebuilt from the identifier before the
 * ending plus the part of the ending that belongs to it. Both sides thus arrive at the same plain
 * name under different qname prefixes.
 */
#include "parsers/code/extractors/grpc.h"

#include <utility>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::grpc {

namespace {

namespace cell_type = quarn_code_domain::cell_type;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_core::trim_ws;

// The marker swallows part of the service's name and the suffix puts it back: in
// "UserServiceClient(" the identifier before the marker is "User", and with "Service" it becomes
// "UserService".
struct StubMarker {
  std::string_view marker;  // what follows the service's own name in a stub constructor
  std::string_view suffix;  // what the stub name keeps of it
};

constexpr StubMarker kStubMarkers[] = {
    {"ServiceClient(", "Service"},
    {"SvcClient(", "Svc"},
    {"ServiceStub(", "Service"},
    {"SvcStub(", "Svc"},
    {"ServiceGrpc.newBlockingStub(", "Service"},
    {"ServiceGrpc.newStub(", "Service"},
    {"ServiceGrpc.newFutureStub(", "Service"},
};

constexpr std::string_view kServiceWord = "service ";
constexpr std::string_view kRpcWord = "rpc ";

// The trimmed text after `word` up to the first `stop` (the whole rest when there is none).
std::string_view name_after(std::string_view line, std::string_view word, char stop) {
  // The line must start with the word, which the callers check first. "service Users {" gives
  // "Users", and "rpc GetUser(Id)" gives "GetUser".
  const std::string_view rest = line.substr(word.size());
  return trim_ws(rest.substr(0, rest.find(stop)));
}

// The service a stub constructor is named after: the identifier before the marker without the
// "New" of Go's constructors, and the marker's suffix; empty when no identifier remains.
std::string stub_name(std::string_view text, std::size_t marker_at, std::string_view suffix) {
  std::string_view ident = scan::word_before(text, marker_at);
  // "NewUserServiceClient(" leaves "NewUser" before the marker and so names "UserService"; a bare
  // "NewServiceClient(" leaves nothing and names no stub.
  if (ident.starts_with("New")) ident.remove_prefix(3);
  if (ident.empty()) return {};
  return std::string(ident) + std::string(suffix);
}

}  // namespace

std::vector<GrpcService> extract_grpc_from_proto(std::string_view text) {
  std::vector<GrpcService> services;
  // The open block's name, empty while no named block is open. The methods are kept apart from it,
  // so rpc lines met before a block wait for the next one stored.
  std::optional<std::string> open;
  std::vector<std::string> methods;
  for (std::string_view raw : quarn_core::split_lines(text)) {
    const std::string_view line = trim_ws(raw);
    if (line.starts_with(kServiceWord)) {
      // The exchange hands the methods over and leaves an empty list for the next block.
      if (open) services.push_back({std::move(*open), std::exchange(methods, {})});
      // Moving the name out leaves the optional engaged; without the reset, a service line with no
      // name would let the old block be stored again.
      open.reset();
      const std::string_view name = name_after(line, kServiceWord, '{');
      if (!name.empty()) open = std::string(name);
    } else if (line.starts_with(kRpcWord)) {
      const std::string_view method = name_after(line, kRpcWord, '(');
      if (!method.empty()) methods.emplace_back(method);
    }
  }
  // The last block has no later service line to store it. Methods gathered with no block open at
  // the end are dropped.
  if (open) services.push_back({std::move(*open), std::move(methods)});
  return services;
}

NodesOut extract_grpc_service_nodes(std::string_view text, NodeId file_id, RepoId repo) {
  OutputBuilder out(file_id, repo);
  for (GrpcService& service : extract_grpc_from_proto(text)) {
    // The intent and the qname are built before the name is moved into the node. Two rpc lines
    // under Users give "gRPC service Users with 2 methods".
    std::string intent = "gRPC service " + service.name + " with ";
    quarn_core::append_decimal(intent, service.methods.size());
    intent += " methods";
    std::string qname = "grpc:" + service.name;
    out.add({.kind = node_kind::GRPC_SERVICE,
             .name = std::move(service.name),
             .qname = std::move(qname),
             .confidence = Confidence::Strong,
             .cells = {Cell::text(cell_type::INTENT, std::move(intent))}});
  }
  return std::move(out).take_nodes();
}

NodesOut extract_grpc_client_nodes(std::string_view text, NodeId file_id, RepoId repo) {
  static const scan::MarkerSet kMarkerSet = scan::marker_set_of(kStubMarkers, &StubMarker::marker);
  // Every occurrence is needed, since one marker can stand behind different services in the same
  // file.
  const std::vector<std::vector<std::size_t>> occurrences = kMarkerSet.all_occurrences(text);
  OutputBuilder out(file_id, repo);
  for (std::size_t i = 0; i < std::size(kStubMarkers); ++i) {
    const auto& [marker, suffix] = kStubMarkers[i];
    for (std::size_t at : scan::non_overlapping(occurrences[i], marker.size())) {
      std::string name = stub_name(text, at, suffix);
      if (name.empty()) continue;
      std::string qname = "grpc_client:" + name;
      // Blocking and future stubs of one service yield the same name, and add_once keeps a single
      // client node for them.
      out.add_once({.kind = node_kind::GRPC_CLIENT, .name = std::move(name), .qname = std::move(qname)});
    }
  }
  return std::move(out).take_nodes();
}

}  // namespace quarn_code_extractors::grpc
