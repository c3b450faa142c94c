#include "parsers/code/extractors/data_entities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::data_entities {
namespace {

using testing::kFile;
using testing::kRepo;
using Lines = std::vector<std::string>;

// The qnames found, after checking nodes, names and the one ACCESSES_DATA edge per node.
Lines entities(std::string_view text) {
  const NodesEdgesOut out = extract_data_entity_nodes(text, kFile, kRepo);
  testing::expect_well_formed(out, quarn_code_domain::node_kind::DATA_ENTITY);
  EXPECT_EQ(out.edges.size(), out.nodes.size());
  for (std::size_t i = 0; i < out.nodes.size() && i < out.edges.size(); ++i) {
    const quarn_code_domain::NavEntry* entry = testing::recorded(out.nav, out.nodes[i].id);
    if (entry == nullptr) continue;
    const std::string& qname = *entry->qname();
    EXPECT_TRUE(qname.ends_with(":" + *entry->name())) << qname;
    EXPECT_EQ(out.edges[i], (Edge{kFile, out.nodes[i].id, quarn_code_domain::edge_category::ACCESSES_DATA,
                                  Confidence::Medium}));
  }
  return testing::qnames(out);
}

struct Case {
  std::string text;
  Lines expected;
};

void expect_entities(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(entities(c.text), c.expected) << c.text;
}

TEST(DataEntitiesTest, SqlStatements) {
  expect_entities({
      {"SELECT id FROM public.users u JOIN orders o ON o.uid = u.id", {"data_entity:sql:users", "data_entity:sql:orders"}},
      {"select * FROM \"public\".\"users\"", {"data_entity:sql:public"}},
      {"select * From [dbo].[Users]", {"data_entity:sql:dbo"}},
      {"select * FROM (SELECT 1)", {}},
      {"UPDATE accounts SET x = 1", {"data_entity:sql:accounts"}},
      {"INSERT INTO\tlog_2 VALUES (1)", {"data_entity:sql:log_2"}},
      {"rows FROM users", {}},  // no statement marker in the text
      {"select FROM null, FROM where, JOIN Select, FROM 2024, FROM x.", {}},
      {"select x FROM\r\nusers", {}},  // a carriage return does not end the keyword
      {"select x FROM\n  users;select y fromage JOIN", {"data_entity:sql:users"}},
      {"select * FROM `open", {"data_entity:sql:open"}},  // a quote that never closes runs to the end
      {"select * FROM \"", {}},
      // A Python import names a module, whatever the file's queries.
      {"q = \"select * from t\"\nfrom billing import invoices\nfrom a.b  import\tc\nfrom x importer",
       {"data_entity:sql:t", "data_entity:sql:x"}},
      // A file of code whose messages say "update" and "set" apart, or "select" inside a longer word,
      // holds no statement, and its prose names no table.
      {"err(\"failed to update link from PHY\");\nerr(\"failed to set rate\");", {}},
      {".desc = \"Reselect primary slave\",\nwarn(\"no reply from peer\");", {}},
      {"select {\ncase <-done:\n\treturn errors.New(\"no reply from peer\")\n}", {}},  // Go's select statement
      // A message that says "select" as English, with no FROM within its reach.
      {"msg(\"Select more than one name.\");\n" + std::string(1024, ' ') + "msg(\"Cannot read from disk.\");", {}},
      {"UPDATE accounts a SET x = 1", {"data_entity:sql:accounts"}},
      {"q = \"UPDATE users \" +\n    \"SET name = ?\"", {"data_entity:sql:users"}},
  });
}

TEST(DataEntitiesTest, OrmAndDocumentNames) {
  expect_entities({
      {"__tablename__ = \"users\"\nq = 'select 1 FROM users'", {"data_entity:sql:users"}},
      {"__tablename__ = 'app.Orders'\ndb_table = \"  log \"", {"data_entity:sql:Orders", "data_entity:sql:log"}},
      {"db_table = build(name)\nother = 'events'", {"data_entity:sql:events"}},
      {"__tablename__ = 'no good'", {}},
      {"mongoose.model('User', schema); mongoose.model(\"User\")", {"data_entity:nosql:User"}},
      {"mongoose.model(name, schema)\nconst t = 'Account'", {"data_entity:nosql:Account"}},
      {"models.model(' User ')", {"data_entity:nosql: User "}},
      {"TableName: \"orders\"\nMyTableName: \"x\"\n$TableName: \"y\"", {"data_entity:nosql:orders"}},
      {"TableName = 'a'; TableName='b'; dynamodb.Table(\"c\")",
       {"data_entity:nosql:a", "data_entity:nosql:b", "data_entity:nosql:c"}},
      {"db.collection(\"events\"); getDb().collection('events'); rows[0].collection('logs')",
       {"data_entity:nosql:events", "data_entity:nosql:logs"}},
      {".collection(\"x\") .collection('y')", {}},
      {"class Settings:\n    name = \"users\"\n", {"data_entity:nosql:users"}},
      {"class Settings:\n    username = \"x\"\n", {}},
      {"class Settings:\n" + std::string(250, ' ') + "name = \"far\"", {}},  // past the window
      {"mongoose.model('Undefined'); TableName: 'SELF'; mongoose.model('" + std::string(128, 'm') + "')", {}},
      // A name is one string literal of its line: a marker written inside a string is followed by
      // the quote that ends that string.
      {"const markers = {\"mongoose.model(\", \"TableName:\"};", {}},
      {"db.collection(\"a\nb\")", {}},
      {"class Settings:\n    name = \"a\nb\"\n", {}},
      {"s = \"db.collection('events')\"", {"data_entity:nosql:events"}},
  });
}

TEST(DataEntitiesTest, GraphLabels) {
  expect_entities({
      {"MATCH (u:User)-[:FOLLOWS]->(f:User)", {"data_entity:graph:User"}},
      {"MATCH (n {id:42})", {}},
      // MERGE is searched before CREATE, whose window also holds the MERGE pattern.
      {"CREATE (a:Person:Admin)\nmerge (c:City)", {"data_entity:graph:City", "data_entity:graph:Person",
                                                   "data_entity:graph:Admin"}},
      {"MATCHES (a:X)\nMATCH\r(b:Y)", {}},
      {"MATCH " + std::string(250, ' ') + "(p:Far)", {}},  // the label lies past the window
      // Paths of code after a `match` or `create` of its own: no colon of a "::" marks a label.
      {"match self.state {\n  State::Idle(io::Error::new(kind)) => Kind::Closed,\n}", {}},
      {"create (std::move(item), Order::kDefault)", {}},
      {"MATCH (a:Shop::Item) MERGE (b::Bad:Good)", {"data_entity:graph:Shop", "data_entity:graph:Good"}},
      {"MATCH (n:::", {}},
      // A keyword opens a pattern only where a node or a path variable follows it.
      {"MATCH p = (a:Person)-[:KNOWS]->(b)\nMERGE\n  (m:Movie {title:title})",
       {"data_entity:graph:Person", "data_entity:graph:Movie"}},
      {"dm_error(\"failed to create aux engine!\");\ndm_error(\"DC:failed to create i2c engine\");", {}},
      {"(merge m (:params req))\n(merge (:session req) {:user u})", {}},
      {"create (a[1:n], {k:v})", {}},
      {"(merge (dissoc m :remainder) {:handler h})\n(merge (response :cookies) c)", {}},
  });
}

// Names that end where many others end (a bracket or quote that closes far away, or never) cost no
// more than their own bytes.
TEST(DataEntitiesTest, HostileTextsFinish) {
  std::vector<std::string> texts = testing::hostile_texts(
      {"select FROM [", "select FROM \"", "__tablename__=\\\"", "mongoose.model(\\'", ".collection(", "class Settings:",
       "MATCH (:", "MATCH ("});
  std::string shared_end = "select ";
  for (int i = 0; i < 100000; ++i) shared_end += "FROM [a FROM \"b ";
  shared_end += std::string(1 << 20, ' ') + "]\"";
  texts.push_back(std::move(shared_end));
  testing::expect_finishes_in_time([&] {
    for (const std::string& text : texts) EXPECT_LE(entities(text).size(), 1u) << text.substr(0, 40);
  });
}

}  // namespace
}  // namespace quarn_code_extractors::data_entities
