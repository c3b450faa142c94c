#include "parsers/code/extractors/graphql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::graphql {
namespace {

namespace node_kind = quarn_code_domain::node_kind;
using testing::kFile;
using testing::kRepo;
using Names = std::vector<std::string>;

Names resolvers(std::string_view text) {
  const NodesOut out = extract_graphql_resolver_nodes(text, kFile, kRepo);
  testing::expect_well_formed(out, node_kind::GRAPHQL_RESOLVER);
  for (const Node& node : out.nodes) EXPECT_EQ(node.confidence, Confidence::Medium);
  return testing::qnames(out);
}

// Each operation as "qname confidence".
Names operations(std::string_view text) {
  const NodesOut out = extract_graphql_operation_nodes(text, kFile, kRepo);
  testing::expect_well_formed(out, node_kind::GRAPHQL_OPERATION);
  Names rows = testing::qnames(out);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i] += out.nodes[i].confidence == Confidence::Strong ? " strong" : " medium";
    const quarn_code_domain::NavEntry* entry = testing::recorded(out.nav, out.nodes[i].id);
    if (entry == nullptr) continue;
    EXPECT_EQ(*entry->name(), rows[i].substr(11, rows[i].find(' ') - 11));
  }
  return rows;
}

struct Case {
  std::string text;
  Names expected;
};

TEST(GraphQLTest, ResolversFromMarkersSchemaBlocksAndDecoratedMethods) {
  const Case cases[] = {
      {"const typeDefs = gql`\n  type Query {\n    users: [User]\n    user(id: ID!): User\n  }\n`;\n",
       {"graphql_resolver:Query", "graphql_resolver:users", "graphql_resolver:user"}},
      {"@Resolver(() => User)\nexport class UsersResolver {\n  @Query(() => [User], { name: 'users' })\n"
       "  async findAll(): Promise<User[]> {\n",
       {"graphql_resolver:Query", "graphql_resolver:Resolver", "graphql_resolver:findAll"}},
      // Marker names first, in table order; then line names in line order.
      {"type Mutation {\n  addUser(name: String): User\n}\ntype Subscription {\n  onUser: User\n}\n"
       "@ResolveField()\nposts() {}\n",
       {"graphql_resolver:ResolveField", "graphql_resolver:Mutation", "graphql_resolver:Subscription",
        "graphql_resolver:addUser", "graphql_resolver:onUser", "graphql_resolver:posts"}},
      // Descriptions, comments, blank lines and fields starting with a digit name nothing.
      {"type Query {\n  \"\"\"All users\"\"\"\n  # internal\n\n  1st: Int\n  _ok: Int\n}\nafter: Int\n",
       {"graphql_resolver:Query", "graphql_resolver:_ok"}},
      // A one-line block stays open until a line starts with '}'.
      {"type Query { a: Int }\nb: Int\n}\nc: Int\n", {"graphql_resolver:Query", "graphql_resolver:b"}},
      // Unicode letters and digits (not the locale) make names.
      {"type Query {\n  名前: String\n  field\xD9\xA3: Int\n  \xD9\xA3x: Int\n}\n",
       {"graphql_resolver:Query", "graphql_resolver:名前", "graphql_resolver:field\xD9\xA3"}},
      {"class Query(graphene.ObjectType):\n    hello = graphene.String()\n", {"graphql_resolver:ObjectType"}},
      {"@strawberry.type\nclass Query:\n    @strawberry.mutation\n    def add(self): ...\n",
       {"graphql_resolver:strawberry.type", "graphql_resolver:strawberry.mutation"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(resolvers(c.text), c.expected) << c.text;
}

TEST(GraphQLTest, MethodUnderAResolverDecorator) {
  // The method each text declares under "@Query(() => User)", or "" for none.
  const struct {
    std::string below;
    std::string method;
  } cases[] = {
      {"@UseGuards(AuthGuard)\nasync me() {", "me"},
      {"\n\n\nasync me() {", ""},  // beyond the decorator's three next lines
      {"\n\nasync me() {", "me"},
      {"// returns the user\nasync me() {", "user"},
      {"constructor(private readonly svc: UsersService) {}\nme() {", "me"},
      {"get user(): User {", "user"},
      {"*items(", "items"},
      {"name?(", "name"},
      {"public static async(", ""},
      {"1st() {", ""},
      {"résumé(): R {", "résumé"},
  };
  for (const auto& c : cases) {
    const Names expected = c.method.empty() ? Names{"graphql_resolver:Query"}
                                            : Names{"graphql_resolver:Query", "graphql_resolver:" + c.method};
    EXPECT_EQ(resolvers("@Query(() => User)\n" + c.below), expected) << c.below;
  }
  // Lines read ahead are walked again: a decorator among them looks ahead for itself.
  EXPECT_EQ(resolvers("@Mutation()\n\n\n@Query()\nsecond() {}\n"),
            (Names{"graphql_resolver:Query", "graphql_resolver:Mutation", "graphql_resolver:second"}));
}

TEST(GraphQLTest, OperationNameOfADocument) {
  const struct {
    std::string_view body;
    std::optional<std::string_view> name;
  } cases[] = {
      {"query GetUsers { users { id } }", "GetUsers"},
      {" \n\tmutation CreateUser($i: In) {", "CreateUser"},
      {"subscription OnUser{ u }", "OnUser"},
      {"query  Two { x }", std::nullopt},  // exactly one blank
      {"query{ me }", std::nullopt},
      {"query ", std::nullopt},
      {"query\n", std::nullopt},
      {"fragment F on User { id }", std::nullopt},
      {"{ users { id } }", std::nullopt},
      {"Query Caps { x }", std::nullopt},
      {"query Ünï_1 {", "Ünï_1"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_operation_from_body(c.body), c.name) << c.body;
}

TEST(GraphQLTest, OperationsFromClientCallsAndTemplates) {
  const std::string two_templates =
      "const GET_USERS = gql`query GetUsers { users { id } }`;\n"
      "const CREATE_USER = gql`mutation CreateUser($i: In) { create(i: $i) }`;\n";
  const Case cases[] = {
      {"const GET_DOGS = gql`\n  query GetDogs { dogs { id } }\n`;\nconst { data } = useQuery(GET_DOGS);\n",
       {"graphql_op:GetDogs medium"}},
      {two_templates, {"graphql_op:GetUsers strong", "graphql_op:CreateUser strong"}},
      // Every client call reads the file's first document.
      {two_templates + "useQuery(GET_USERS);\nuseMutation(CREATE_USER);\n",
       {"graphql_op:GetUsers medium", "graphql_op:CreateUser strong"}},
      {"const { data } = useQuery(Q);\n", {"graphql_op:useQuery medium"}},
      {"const Q = gql`{ users { id } }`;\nuseQuery(Q);\n", {"graphql_op:useQuery medium"}},
      {"gql`query{ me }`\ngql`fragment F on User { id }`\n", {}},
      {"import { request, gql } from 'graphql-request'\nconst q = gql`query Stats { s }`\n",
       {"graphql_op:Stats medium"}},
      // The first marker in table order that a line holds names its fallback: one name per line.
      {"import { request } from 'graphql-request'\nuseLazyQuery(A); useQuery(B)\nclient.mutate({})\n"
       "await request(url, doc)\n",
       {"graphql_op:graphql-request medium", "graphql_op:useQuery medium", "graphql_op:client.mutate medium",
        "graphql_op:request medium"}},
      // A request( is that library's only in a file that names it.
      {"const req = http.request(options, onResponse)\nawait this.request(url)\n", {}},
      // The first document is sought by opener order, not by position.
      {"client.query(graphql(`query Late { x }`))\nq = gql(\"query Early { y }\")\n",
       {"graphql_op:Early medium"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(operations(c.text), c.expected) << c.text;
}

TEST(GraphQLTest, HostileTextsFinish) {
  const std::vector<std::string_view> markers = {
      "gql`query ", "gql`", "type Query {\n", "@Query(\n", "@Query( a b c d\n", "useQuery(\n", "query a"};
  const std::vector<std::string> texts = testing::hostile_texts(markers);
  const Names found = testing::found_in_each(texts, extract_graphql_resolver_nodes, node_kind::GRAPHQL_RESOLVER,
                                             extract_graphql_operation_nodes, node_kind::GRAPHQL_OPERATION);
  EXPECT_EQ(texts.size(), 6 + markers.size());  // six of unclosed brackets and quotes, one per marker
  // A repeated marker names one operation or resolver, once.
  EXPECT_EQ(found, (Names{"graphql_op:gql", "graphql_resolver:Query", "graphql_resolver:type", "graphql_resolver:Query",
                          "graphql_resolver:Query", "graphql_op:useQuery"}));
  // Every template read to the end of a text that ends in white space.
  std::string text;
  while (text.size() < (1u << 20)) text += "gql`query ";
  text.append(1u << 20, ' ');
  const NodesOut operations = extract_graphql_operation_nodes(text, kFile, kRepo);
  testing::expect_well_formed(operations, node_kind::GRAPHQL_OPERATION);
  EXPECT_EQ(testing::qnames(operations), Names{"graphql_op:gql"});
}

}  // namespace
}  // namespace quarn_code_extractors::graphql
