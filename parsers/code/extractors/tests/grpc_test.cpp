/*
 * Checks two separate scans: one reads service blocks and their rpc lines from proto text, the
 * other finds client stubs in ordinary code. The service side is tested first as plain parsed data
 * and then as nodes, whose intent text carries the method count. The client side is tested by the
 * service names recovered from stub calls. Service blocks that share a name stay separate nodes,
 * while repeated clients collapse into one. The last test runs both scans over long repeated
 * markers.
 */
#include "parsers/code/extractors/grpc.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::grpc {
namespace {

namespace node_kind = quarn_code_domain::node_kind;
using testing::kFile;
using testing::kRepo;
using Names = std::vector<std::string>;
using Services = std::vector<GrpcService>;

// Used by both service tests, so adding an rpc line changes the expected method list and the "2
// methods" text alike. The two lines differ on purpose: a blank before the bracket must not become
// part of the method name.
constexpr std::string_view kGreeter =
    "syntax = \"proto3\";\n"
    "service Greeter {\n"
    "  rpc SayHello (HelloRequest) returns (HelloReply);\n"
    "  rpc SayBye(ByeRequest) returns (ByeReply) {}\n"
    "}\n";

TEST(GrpcTest, ServiceBlocksAndTheirRpcLines) {
  // Parsing goes line by line. An rpc line counts for the last named service above it, or, with
  // none above, for the first named one below. A "service {" line names nothing, so Ping goes to
  // Health. An rpc written on the service line itself is not read, which leaves A without methods.
  // A method name ends at its bracket or, without one, at the end of the line, as in "rpc Whole";
  // an empty name is dropped.
  const struct {
    std::string text;
    Services services;
  } cases[] = {
      {std::string(kGreeter), {{"Greeter", {"SayHello", "SayBye"}}}},
      {"service Greeter{\n}", {{"Greeter", {}}}},
      {"service Greeter\n{\n  rpc A(x) returns (y);\n}", {{"Greeter", {"A"}}}},
      {"service  Greeter {", {{"Greeter", {}}}},
      {"\xC2\xA0service Greeter {\r\n\trpc A(x);\r\n}\r\n", {{"Greeter", {"A"}}}},  // U+00A0 is white space
      {"Service Greeter {\n// service Greeter {\nservice\tGreeter {\n", {}},
      {"service A {\n  rpc X(a) returns (b);\n}\nservice B {\n  rpc Y(a) returns (b);\n  rpc Z (a) returns (b);\n}\n",
       {{"A", {"X"}}, {"B", {"Y", "Z"}}}},
      // Braces are not matched: rpc lines count for the next block stored.
      {"service {\nrpc Ping(Empty) returns (Empty);\nservice Health {\n}", {{"Health", {"Ping"}}}},
      {"rpc Early(a);\nservice B {\n}", {{"B", {"Early"}}}},
      {"service A {\n}\nrpc Late(a);\n", {{"A", {"Late"}}}},
      {"service A {\n  rpc (Empty) returns (Empty);\n  rpc Whole\n}", {{"A", {"Whole"}}}},
      {"service A { rpc X(a) returns (b); }", {{"A", {}}}},
      {"rpc X(a);\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_grpc_from_proto(c.text), c.services) << c.text;
}

TEST(GrpcTest, ServiceNodesCountTheirMethods) {
  const NodesOut out =
      extract_grpc_service_nodes(std::string(kGreeter) + "service Health {\n}\nservice Greeter {\n}\n", kFile, kRepo);
  testing::expect_well_formed(out, node_kind::GRPC_SERVICE);
  // Two blocks of one name are two nodes of one identity.
  EXPECT_EQ(testing::qnames(out), (Names{"grpc:Greeter", "grpc:Health", "grpc:Greeter"}));
  // The identity rests on the name and not on the block's methods, so the blocks with two methods
  // and with none share one id.
  EXPECT_EQ(out.nodes[0].id, out.nodes[2].id);
  // Listed in node order. Methods are counted per block and not added up over blocks of one name,
  // hence 2 for the first Greeter and 0 for the last.
  const std::vector<Names> intents = {{"gRPC service Greeter with 2 methods"},
                                      {"gRPC service Health with 0 methods"},
                                      {"gRPC service Greeter with 0 methods"}};
  for (std::size_t i = 0; i < out.nodes.size(); ++i) {
    EXPECT_EQ(out.nodes[i].confidence, Confidence::Strong);
    // Comparing the whole list also proves that there is exactly one cell, which the next line
    // then reads.
    EXPECT_EQ(testing::cell_texts(out.nodes[i]), intents[i]);
    EXPECT_EQ(out.nodes[i].cells[0].kind, quarn_code_domain::cell_type::INTENT);
  }
  ASSERT_NE(out.nav.name(out.nodes[1].id), nullptr);
  EXPECT_EQ(*out.nav.name(out.nodes[1].id), "Health");
}

Names clients(std::string_view text) {
  const NodesOut out = extract_grpc_client_nodes(text, kFile, kRepo);
  testing::expect_well_formed(out, node_kind::GRPC_CLIENT);
  return testing::qnames(out);
}

TEST(GrpcTest, ClientStubsNamedAfterTheirService) {
  // The name is what stands directly before the marker, back to the first character that cannot be
  // in an identifier, less a leading "New". From "pb.NewUserServiceClient(" the dot cuts off "pb"
  // and "UserService" remains. "NewServiceClient(" leaves nothing and gives no node. The prefix is
  // cut as plain text, so "NewerServiceStub(" becomes "erService". "GreeterClient(" has neither
  // "Service" nor "Svc" before its ending and is not matched.
  const struct {
    std::string text;
    Names clients;
  } cases[] = {
      {"client := pb.NewUserServiceClient(conn)", {"grpc_client:UserService"}},
      {"stub = user_pb2_grpc.UserServiceStub(channel)\nUserServiceGrpc.newBlockingStub(channel);",
       {"grpc_client:UserService"}},
      {"UserServiceGrpc.newStub(c); OrderServiceGrpc.newFutureStub(c);",
       {"grpc_client:UserService", "grpc_client:OrderService"}},
      {"pb.NewOrderSvcClient(c)\nBillingSvcStub(c)", {"grpc_client:OrderSvc", "grpc_client:BillingSvc"}},
      {"NewServiceClient(conn)\n(ServiceClient(x)\nGreeterClient(conn)\nNew.ServiceStub(x)", {}},
      {"NewUser_ServiceClient(c)", {"grpc_client:User_Service"}},
      {"Ne2ServiceStub(c)\nNewerServiceStub(c)", {"grpc_client:Ne2Service", "grpc_client:erService"}},
      // Rows in table order, every occurrence of a row in text order.
      {"BServiceStub(x) AServiceClient(y) CServiceClient(ServiceClient(AServiceClient(z)))",
       {"grpc_client:AService", "grpc_client:CService", "grpc_client:BService"}},
      // A non-ASCII byte ends the identifier.
      {"\xC3\xA9ServiceClient(x)\nx\xC3\xA9UserServiceClient(y)", {"grpc_client:UserService"}},
      {"UserServiceClient", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(clients(c.text), c.clients) << c.text;

  const NodesOut out = extract_grpc_client_nodes("pb.NewUserServiceClient(conn)", kFile, kRepo);
  ASSERT_EQ(out.nodes.size(), 1u);
  // A client is a guess from a call's spelling, so it has Medium confidence and no cells, unlike
  // the Strong service nodes with their intent.
  EXPECT_EQ(out.nodes[0].confidence, Confidence::Medium);
  EXPECT_TRUE(out.nodes[0].cells.empty());
  ASSERT_NE(out.nav.name(out.nodes[0].id), nullptr);
  EXPECT_EQ(*out.nav.name(out.nodes[0].id), "UserService");
}

TEST(GrpcTest, HostileTextsFinish) {
  const std::vector<std::string> texts =
      testing::hostile_texts({"service ", "rpc ", "service x {\nrpc y(\n", "aServiceClient(", "NewSvcStub("});
  const Names found = testing::found_in_each(texts, extract_grpc_service_nodes, node_kind::GRPC_SERVICE,
                                             extract_grpc_client_nodes, node_kind::GRPC_CLIENT);
  // The sum is 6 + 5 = 11, and the marker texts come last, in the order given above.
  EXPECT_EQ(texts.size(), 11u);  // six of unclosed brackets and quotes, one per marker
  // A line of repeated "service " is one service named by the rest of the line; every repeated block
  // is a service of its own, all named x; the stubs' marker names one client, once.
  const std::size_t blocks = texts[8].size() / std::string_view("service x {\nrpc y(\n").size();
  // Counts replace the list because one text alone gives a node per block. Repeated "rpc " has no
  // service to belong to, and "NewSvcStub(" has no name left once "New" is removed, so neither
  // appears here.
  EXPECT_EQ(testing::counted(found), (std::map<std::string, std::size_t>{
                                         {"grpc:service service service service ser", 1},
                                         {"grpc:x", blocks},
                                         {"grpc_client:aService", 1}}));
}

}  // namespace
}  // namespace quarn_code_extractors::grpc
