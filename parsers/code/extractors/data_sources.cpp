/*
 * Turns store markers found in a text into nodes, each linked to the file by an edge. A marker set
 * reports where each table row first occurs, and the rows are then walked in table order, so the
 * position in the table rather than in the text decides the order of the nodes. A set of labels
 * already taken makes several markers of one store yield a single node. Rows that need a name
 * boundary may look past their first occurrence for a later one that qualifies.
 */
#include "parsers/code/extractors/data_sources.h"

#include <set>
#include <string>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::data_sources {

namespace {

namespace node_kind = quarn_code_domain::node_kind;

struct Marker {
  std::string_view marker;  // a plain, case-sensitive substring of the text
  NodeKindId kind;
  std::string_view label;
  // Whether the marker counts only where it starts a name of its own (scan::starts_own_name): the
  // client object of the pg module (pg.Pool), not the end of a file name or a variable
  // (icon.jpg.url, kpg.initialize), nor another object's member (host->pg.page).
  bool starts_name = false;
};

// Searched in this order; the first row of a label that matches decides its node's kind.
constexpr Marker kMarkers[] = {
    {.marker = "pg.", .kind = node_kind::DATABASE, .label = "postgres", .starts_name = true},
    {"psycopg", node_kind::DATABASE, "postgres"},
    {"mysql.", node_kind::DATABASE, "mysql"},
    {"sqlite", node_kind::DATABASE, "sqlite"},
    {"MongoClient", node_kind::DATABASE, "mongodb"},
    {"mongoose.", node_kind::DATABASE, "mongodb"},
    {"Prisma", node_kind::DATABASE, "prisma"},
    {"TypeORM", node_kind::DATABASE, "typeorm"},
    {"Sequelize", node_kind::DATABASE, "sequelize"},
    {"sqlalchemy", node_kind::DATABASE, "sqlalchemy"},
    {"diesel::", node_kind::DATABASE, "diesel"},
    {"sqlx::", node_kind::DATABASE, "sqlx"},
    {"ActiveRecord", node_kind::DATABASE, "activerecord"},
    {"Ecto.Repo", node_kind::DATABASE, "ecto"},
    {"gorm.", node_kind::DATABASE, "gorm"},
    {"database/sql", node_kind::DATABASE, "database_sql"},
    {"Redis", node_kind::CACHE, "redis"},
    {"redis.", node_kind::CACHE, "redis"},
    {"Memcached", node_kind::CACHE, "memcached"},
    {"memcache", node_kind::CACHE, "memcached"},
    {"S3Client", node_kind::BLOB_STORE, "s3"},
    {"boto3.client('s3')", node_kind::BLOB_STORE, "s3"},
    {"BlobServiceClient", node_kind::BLOB_STORE, "azure_blob"},
    {"google-cloud-storage", node_kind::BLOB_STORE, "gcs"},
    {"@google-cloud/storage", node_kind::BLOB_STORE, "gcs"},
    {"Elasticsearch", node_kind::SEARCH_INDEX, "elasticsearch"},
    {"OpenSearch", node_kind::SEARCH_INDEX, "opensearch"},
    {"Algolia", node_kind::SEARCH_INDEX, "algolia"},
    {"Meilisearch", node_kind::SEARCH_INDEX, "meilisearch"},
    {"Typesense", node_kind::SEARCH_INDEX, "typesense"},
    {"SendGrid", node_kind::EMAIL_SERVICE, "sendgrid"},
    {"Mailgun", node_kind::EMAIL_SERVICE, "mailgun"},
    {"nodemailer", node_kind::EMAIL_SERVICE, "nodemailer"},
    {"smtplib", node_kind::EMAIL_SERVICE, "smtp"},
    {"@aws-sdk/client-ses", node_kind::EMAIL_SERVICE, "ses"},
    {"postmark", node_kind::EMAIL_SERVICE, "postmark"},
    {"Resend", node_kind::EMAIL_SERVICE, "resend"},
};

}  // namespace

// Only the label goes into the qname, so rows sharing a label must agree on the kind: with both
// "pg." and "psycopg" in a text, the first row adds "data_source:postgres" and the second is
// skipped.
NodesEdgesOut extract_data_source_nodes(std::string_view text, NodeId file_id, RepoId repo) {
  OutputBuilder out(file_id, repo);
  std::set<std::string_view> labels;
  // Built on the first call and shared by later ones. The positions it returns are read by row
  // index, so it must be made from the same table the loop walks.
  static const scan::MarkerSet kMarkerSet = scan::marker_set_of(kMarkers, &Marker::marker);
  const std::vector<std::size_t> found = kMarkerSet.first_occurrences(text);
  for (std::size_t i = 0; i < std::size(kMarkers); ++i) {
    const Marker& row = kMarkers[i];
    // Rows without starts_name accept any occurrence. For "icon.jpg.url; new pg.Pool()" the "pg."
    // at offset 6 is refused because it ends another name, and the one at 18 counts.
    const auto counts = [&](std::size_t at) { return !row.starts_name || scan::starts_own_name(text, at); };
    // The label test comes first, which spares the search for a store that already has its node.
    if (labels.contains(row.label) || scan::first_occurrence_where(text, row.marker, found[i], counts) == scan::npos) {
      continue;
    }
    // A label is recorded only after a row has matched, so a refused row leaves the later rows of
    // its label a chance. The stored views point at string literals and stay valid.
    labels.insert(row.label);
    std::string qname = "data_source:";
    qname += row.label;
    // The node is added first because the edge is made from what add returns.
    out.link(out.add({.kind = row.kind, .name = std::string(row.label), .qname = std::move(qname)}),
             quarn_code_domain::edge_category::ACCESSES_DATA);
  }
  return std::move(out).take();
}

}  // namespace quarn_code_extractors::data_sources
