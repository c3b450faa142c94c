#pragma once
// gRPC services and their clients. A protocol-buffer file's `service` blocks become GRPC_SERVICE
// nodes "grpc:{service}" of confidence Strong, each with an INTENT cell counting its rpc lines; a
// code file's generated client-stub constructors (UserServiceClient(, UserServiceStub(,
// UserServiceGrpc.newBlockingStub(, ...) become GRPC_CLIENT nodes "grpc_client:{stub}" named like
// the service they call, so that a client pairs with its service across files and repositories.

#include <string>
#include <string_view>
#include <vector>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::grpc {

// One `service` block of a protocol-buffer file.
struct GrpcService {
  std::string name;
  std::vector<std::string> methods;  // the rpc names counted for it, in line order

  friend bool operator==(const GrpcService&, const GrpcService&) = default;
};

// The service blocks of a protocol-buffer text, read line by line: a line starting with "service "
// opens a block named by the text up to its '{' and stores the block open before it; a line starting
// with "rpc " adds the name up to its '(' to the methods counted for the next block stored. Braces
// are not matched: an rpc line counts for the block open when it is met, or for the next one when
// none is.
std::vector<GrpcService> extract_grpc_from_proto(std::string_view text);

// One node per block, in file order; two blocks of one name give two nodes of one identity.
NodesOut extract_grpc_service_nodes(std::string_view text, NodeId file_id, RepoId repo);

// One node per stub name, in table order, then text order.
NodesOut extract_grpc_client_nodes(std::string_view text, NodeId file_id, RepoId repo);

}  // namespace quarn_code_extractors::grpc
