/*
 * Feeds short source texts to the data source scan and compares the nodes it returns with
 * hand-written lists. One helper runs the scan, checks each recorded node against its navigation
 * entry and its edge, and turns it into a "qname KIND" row. The tests then compare only those
 * rows, so a wrong label, kind, order or repeat shows up as a list mismatch. The last test bounds
 * the time and the number of rows on long repetitive input.
 */
#include "parsers/code/extractors/data_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::data_sources {
namespace {

using testing::kFile;
using testing::kRepo;
using Lines = std::vector<std::string>;

// Each node as "qname KIND", after checking identities, parents and the one edge per node.
Lines sources(std::string_view text) {
  const NodesEdgesOut out = extract_data_source_nodes(text, kFile, kRepo);
  Lines lines;
  EXPECT_EQ(out.edges.size(), out.nodes.size());
  // The size check above does not stop the test, so this loop runs even when the counts of nodes
  // and edges differ. A node with no navigation entry adds no row, which leaves the list shorter
  // than the caller expects.
  for (std::size_t i = 0; i < out.nodes.size(); ++i) {
    const quarn_code_domain::NavEntry* entry = testing::recorded(out.nav, out.nodes[i].id);
    if (entry == nullptr) continue;
    const NodeKindId kind = *entry->kind();
    const std::string& qname = *entry->qname();
    // The identity is computed again from repository, kind and qname, so changing the kind of a
    // label also changes the id of its node.
    EXPECT_EQ(out.nodes[i].id, NodeId::from_parts("code", kRepo, kind, qname));
    // The name is the qname without its 12-character prefix: "data_source:redis" must be recorded
    // as "redis".
    EXPECT_EQ(*entry->name(), qname.substr(std::string_view("data_source:").size()));
    EXPECT_EQ(entry->parent(), kFile);
    EXPECT_EQ(out.nodes[i].confidence, Confidence::Medium);
    EXPECT_TRUE(out.nodes[i].cells.empty());
    // Keeps the index inside the edges when there are fewer of them than nodes.
    if (i < out.edges.size()) {
      EXPECT_EQ(out.edges[i], (Edge{kFile, out.nodes[i].id, quarn_code_domain::edge_category::ACCESSES_DATA,
                                    Confidence::Medium}));
    }
    lines.push_back(qname + " " + std::string(quarn_code_domain::node_kind::name(kind)));
  }
  return lines;
}

// Markers match case and quotes exactly, which is why boto3.client with 's3' counts and with "s3"
// does not. Two markers of one label still give one node. A rejected "pg." does not end the
// search: in "icon.jpg.url; db = pg.connect()" the first hit follows a "j" and is passed over, the
// second follows a blank and gives postgres.
TEST(DataSourcesTest, MarkersGiveOneNodePerLabel) {
  const std::pair<std::string, Lines> cases[] = {
      {"import psycopg2\npool = pg.Pool()", {"data_source:postgres DATABASE"}},
      {"import redis", {}},  // neither "redis." nor "Redis"
      {"r = redis.Redis()", {"data_source:redis CACHE"}},
      {"Memcached", {"data_source:memcached CACHE"}},
      {"import pymemcache", {"data_source:memcached CACHE"}},
      {"pymemcache; Memcached", {"data_source:memcached CACHE"}},
      // "pg." starts a name; the other markers are plain substrings.
      {"icon.jpg.url; kpg.initialize(2048); host->pg.page = p; caps[i].pg.attrs = a", {}},
      {"icon.jpg.url; db = pg.connect()", {"data_source:postgres DATABASE"}},
      {"<ResendButton/>", {"data_source:resend EMAIL_SERVICE"}},
      {"boto3.client(\"s3\")", {}},
      {"boto3.client('s3')", {"data_source:s3 BLOB_STORE"}},
      {"from elasticsearch import Elasticsearch", {"data_source:elasticsearch SEARCH_INDEX"}},
      {"", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(sources(text), expected) << text;
}

TEST(DataSourcesTest, EveryMarkerInTableOrder) {
  // The leading "pg." has no character before it and so starts a name. Several labels appear here
  // through two spellings, such as "Redis redis.", yet each is expected once.
  const std::string all =
      "pg. psycopg mysql. sqlite MongoClient mongoose. Prisma TypeORM Sequelize sqlalchemy diesel:: sqlx:: "
      "ActiveRecord Ecto.Repo gorm. database/sql Redis redis. Memcached memcache S3Client boto3.client('s3') "
      "BlobServiceClient google-cloud-storage @google-cloud/storage Elasticsearch OpenSearch Algolia "
      "Meilisearch Typesense SendGrid Mailgun nodemailer smtplib @aws-sdk/client-ses postmark Resend";
  // Whole lists are compared, so a new label must be added at its place in the order, together
  // with its kind.
  EXPECT_EQ(sources(all), (Lines{
                              "data_source:postgres DATABASE",        "data_source:mysql DATABASE",
                              "data_source:sqlite DATABASE",          "data_source:mongodb DATABASE",
                              "data_source:prisma DATABASE",          "data_source:typeorm DATABASE",
                              "data_source:sequelize DATABASE",       "data_source:sqlalchemy DATABASE",
                              "data_source:diesel DATABASE",          "data_source:sqlx DATABASE",
                              "data_source:activerecord DATABASE",    "data_source:ecto DATABASE",
                              "data_source:gorm DATABASE",            "data_source:database_sql DATABASE",
                              "data_source:redis CACHE",              "data_source:memcached CACHE",
                              "data_source:s3 BLOB_STORE",            "data_source:azure_blob BLOB_STORE",
                              "data_source:gcs BLOB_STORE",           "data_source:elasticsearch SEARCH_INDEX",
                              "data_source:opensearch SEARCH_INDEX",  "data_source:algolia SEARCH_INDEX",
                              "data_source:meilisearch SEARCH_INDEX", "data_source:typesense SEARCH_INDEX",
                              "data_source:sendgrid EMAIL_SERVICE",   "data_source:mailgun EMAIL_SERVICE",
                              "data_source:nodemailer EMAIL_SERVICE", "data_source:smtp EMAIL_SERVICE",
                              "data_source:ses EMAIL_SERVICE",        "data_source:postmark EMAIL_SERVICE",
                              "data_source:resend EMAIL_SERVICE",
                          }));
}

TEST(DataSourcesTest, HostileTextsFinish) {
  const std::vector<std::string> texts = testing::hostile_texts({"jpg.", "pg.", "Redis"});
  testing::expect_finishes_in_time([&] {
    // Repeating one marker can give its single label at most, and "jpg." none, hence the limit of
    // one row. The failure message shows just the first 40 characters because the texts can be
    // very long.
    for (const std::string& text : texts) EXPECT_LE(sources(text).size(), 1u) << text.substr(0, 40);
  });
}

}  // namespace
}  // namespace quarn_code_extractors::data_sources
