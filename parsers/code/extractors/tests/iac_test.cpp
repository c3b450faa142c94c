/*
 * Feeds small YAML and container build texts to the infrastructure extractor and compares the
 * resources and edges it returns with lists written out in full. Each table row pairs an input
 * with an Expected. The shared check expect_resources tests the nodes directly and the edges
 * through edges(), which turns ids back into qnames by way of the result's own nav. Order counts
 * in both lists, so a change in the order of discovery fails here as surely as a missing resource.
 * The last test feeds both readers repetitive or unclosed text and bounds their time and output.
 */
#include "parsers/code/extractors/iac.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::iac {
namespace {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using testing::kFile;
using testing::kRepo;
using Names = std::vector<std::string>;

// A readable view of the edges: "DEFINES <qname>" from the file, "<qname> -> <qname>" for references.
Names edges(const IacNodes& out) {
  Names found;
  // Edges hold only ids, so each end is looked up in the nav of the same result. An end with no
  // record adds no string, and the list then comes out shorter than the expected one.
  for (const Edge& edge : out.edges) {
    EXPECT_EQ(edge.confidence, Confidence::Medium);
    if (edge.category == edge_category::DEFINES) {
      EXPECT_EQ(edge.from, kFile);
      const quarn_code_domain::NavEntry* to = testing::recorded(out.nav, edge.to);
      if (to != nullptr) found.push_back("DEFINES " + *to->qname());
    } else {
      EXPECT_EQ(edge.category, edge_category::INFRA_REFERENCES);
      const quarn_code_domain::NavEntry* from = testing::recorded(out.nav, edge.from);
      const quarn_code_domain::NavEntry* to = testing::recorded(out.nav, edge.to);
      if (from != nullptr && to != nullptr) found.push_back(*from->qname() + " -> " + *to->qname());
    }
  }
  return found;
}

// Both lists are compared element by element, so they hold the order of discovery. A resource
// stands once in nodes, but a reference may stand several times in edges.
struct Expected {
  Names nodes;
  Names edges;
};

// All checks are EXPECTs, so one bad row reports its shape, its nodes and its edges together. The
// input is not known here; callers put it in a SCOPED_TRACE first.
void expect_resources(const IacNodes& out, const Expected& expected) {
  testing::expect_well_formed(out, node_kind::INFRA_RESOURCE);
  for (const Node& node : out.nodes) EXPECT_EQ(node.confidence, Confidence::Medium);
  EXPECT_EQ(testing::qnames(out), expected.nodes);
  EXPECT_EQ(edges(out), expected.edges);
}

TEST(IacTest, ImageBasename) {
  // The text is cut at its first colon before the last path segment is taken. For
  // "host:5000/app:1.0" the cut leaves "host", which has no slash and is the result; taking the
  // segment first would give "app". Nothing before the colon or after the slash gives an empty
  // name.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"nginx:1.25", "nginx"},
      {"library/nginx:1.25-alpine", "nginx"},
      {"team/api", "api"},
      {"host:5000/app:1.0", "host"},
      {"team/", ""},
      {"", ""},
      {":tag", ""},
  };
  for (const auto& [image, expected] : cases) EXPECT_EQ(image_basename(image), expected) << image;
}

TEST(IacTest, KubernetesDocuments) {
  // In the first row web:1.2 and web:1.3 lose their tags and share one node with one DEFINES edge,
  // yet each image line adds its own reference, so "deployment:web -> image:web" appears twice. A
  // kind must match exactly: Pod, lower-case deployment and "Deployment # app" all give nothing.
  // The last row shows which image values are dropped: a "{{" template, a list and an empty
  // string, while ${IMAGE} is kept as a name.
  const std::vector<std::pair<std::string, Expected>> cases = {
      {"apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\nspec:\n  template:\n    spec:\n"
       "      containers:\n        - name: app\n          image: team/web:1.2\n        - image: envoy\n"
       "          image: team/web:1.3\n",
       {{"infra:deployment:web", "infra:image:web", "infra:image:envoy"},
        {"DEFINES infra:deployment:web", "DEFINES infra:image:web", "infra:deployment:web -> infra:image:web",
         "DEFINES infra:image:envoy", "infra:deployment:web -> infra:image:envoy",
         "infra:deployment:web -> infra:image:web"}}},
      {"kind: Deployment\nmetadata:\n  name: web\n---\nkind: Service\nmetadata:\n  name: web\n",
       {{"infra:deployment:web", "infra:service:web"}, {"DEFINES infra:deployment:web", "DEFINES infra:service:web"}}},
      // The rest of a separator line starts the next document.
      {"kind: Secret\nmetadata:\n  name: a\n--- # next\nkind: 'ConfigMap'\nmetadata:\n  name: \"b\"\n",
       {{"infra:secret:a", "infra:configmap:b"}, {"DEFINES infra:secret:a", "DEFINES infra:configmap:b"}}},
      {"kind: Pod\nmetadata:\n  name: a\n---\nkind: deployment\nmetadata:\n  name: b\n---\n"
       "kind: Deployment # app\nmetadata:\n  name: c\n",
       {}},
      // A later line may name the kind; a name line must be indented under metadata.
      {"kind: List\nmetadata:\n  labels:\n    app: web\n\n      name: api\nkind: StatefulSet\n",
       {{"infra:statefulset:api"}, {"DEFINES infra:statefulset:api"}}},
      {"kind: Job\nmetadata:\nname: top\n", {}},
      {"spec:\n  x: 1\nmetadata:\n  name: late\nkind: CronJob\n",
       {{"infra:cronjob:late"}, {"DEFINES infra:cronjob:late"}}},
      // No metadata name: not even the images are read.
      {"kind: Deployment\nspec:\n  image: nginx\n", {}},
      {"kind: Deployment\nmetadata:\n  name: w\nimage: {{ .Values.image }}\nimage: [a]\nimage: ''\nimage: ${IMAGE}\n",
       {{"infra:deployment:w", "infra:image:${IMAGE}"},
        {"DEFINES infra:deployment:w", "DEFINES infra:image:${IMAGE}", "infra:deployment:w -> infra:image:${IMAGE}"}}},
  };
  for (const auto& [text, expected] : cases) {
    // The trace adds the YAML text to failures raised inside expect_resources, which would
    // otherwise not tell which row broke.
    SCOPED_TRACE(text);
    expect_resources(extract_yaml(text, kFile, kRepo), expected);
  }
}

TEST(IacTest, ComposeServices) {
  // An image belongs to the latest service above it, however deeply it is nested: d under build
  // still goes to api. In the second row my.app and the quoted 'web' are not taken as service
  // names, so a and b have no owner and are dropped, and $REG/c gives x-common no image. A
  // following top-level key ends the block, which is why data under volumes is no service, while a
  // blank line does not end it. Images before or after the block are ignored.
  const std::vector<std::pair<std::string, Expected>> cases = {
      {"services:\n  web:\n    image: nginx:1.25\n    ports:\n      - \"80:80\"\n  db:\n    image: 'postgres:16'\n"
       "volumes:\n  data:\n",
       {{"infra:service:web", "infra:image:nginx", "infra:service:db", "infra:image:postgres"},
        {"DEFINES infra:service:web", "DEFINES infra:image:nginx", "infra:service:web -> infra:image:nginx",
         "DEFINES infra:service:db", "DEFINES infra:image:postgres", "infra:service:db -> infra:image:postgres"}}},
      {"services:\n  my.app:\n    image: a\n  'web':\n    image: b\n  x-common:\n    image: $REG/c\n"
       "  api:\n    build:\n      image: d\n",
       {{"infra:service:x-common", "infra:service:api", "infra:image:d"},
        {"DEFINES infra:service:x-common", "DEFINES infra:service:api", "DEFINES infra:image:d",
         "infra:service:api -> infra:image:d"}}},
      // Only keys at the first service's indentation are services.
      {"services:\n    web:\n      image: x\n  other:\n    image: y\n",
       {{"infra:service:web", "infra:image:x", "infra:image:y"},
        {"DEFINES infra:service:web", "DEFINES infra:image:x", "infra:service:web -> infra:image:x",
         "DEFINES infra:image:y", "infra:service:web -> infra:image:y"}}},
      {"image: top\nservices:\n\n  web:\n    image: \"\"\nother:\n  image: out\n",
       {{"infra:service:web"}, {"DEFINES infra:service:web"}}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    expect_resources(extract_yaml(text, kFile, kRepo), expected);
  }
}

// Kubernetes documents come first; a compose service and a Kubernetes Service of one name are one
// resource.
TEST(IacTest, OneFileReadBothWays) {
  // The Service document yields infra:service:web first. When the compose reading meets the same
  // qname it adds neither a second node nor a second DEFINES edge, but it still links nginx to the
  // existing resource.
  const std::string text = "services:\n  web:\n    image: nginx\n---\nkind: Service\nmetadata:\n  name: web\n";
  expect_resources(extract_yaml(text, kFile, kRepo), {{"infra:service:web", "infra:image:nginx"},
                                                      {"DEFINES infra:service:web", "DEFINES infra:image:nginx",
                                                       "infra:service:web -> infra:image:nginx"}});
}

TEST(IacTest, ContainerBuildFiles) {
  // The path is part of the input because the built image takes its name from it, while the text
  // supplies at most one base image.
  struct Case {
    std::string_view path;
    std::string_view text;
    Expected expected;
  };
  // The parent directory names the image and wins over a suffix, so docker/Dockerfile.prod gives
  // docker. Without a directory the prefix or the lower-cased suffix is used, and a plain
  // Dockerfile falls back to "image". A backslash separates directories too. With no name to take,
  // as in .Dockerfile, even the FROM line is ignored. Only the first usable FROM counts: node is
  // read and gcr-base is not. A FROM with flags alone ends the search without a base, and a base
  // equal to the image's own name adds no node and no edge to itself.
  const Case cases[] = {
      {"services/api/Dockerfile",
       "# build\nFROM node:20-alpine AS build\nRUN make\nFROM gcr-base\n",
       {{"infra:image:api", "infra:image:node"},
        {"DEFINES infra:image:api", "DEFINES infra:image:node", "infra:image:api -> infra:image:node"}}},
      {"Dockerfile",
       "  from python:3.12-slim\n",
       {{"infra:image:image", "infra:image:python"},
        {"DEFINES infra:image:image", "DEFINES infra:image:python", "infra:image:image -> infra:image:python"}}},
      {"api.Dockerfile", "", {{"infra:image:api"}, {"DEFINES infra:image:api"}}},
      {"Dockerfile.Prod", "", {{"infra:image:prod"}, {"DEFINES infra:image:prod"}}},
      {"docker/Dockerfile.prod", "", {{"infra:image:docker"}, {"DEFINES infra:image:docker"}}},
      {"./Dockerfile", "", {{"infra:image:image"}, {"DEFINES infra:image:image"}}},
      {"deploy\\web\\Dockerfile", "", {{"infra:image:web"}, {"DEFINES infra:image:web"}}},
      {".Dockerfile", "FROM x\n", {}},
      // Flags before the image are not the image.
      {"web/Dockerfile",
       "FROM --platform=linux/amd64 --pull node:20\n",
       {{"infra:image:web", "infra:image:node"},
        {"DEFINES infra:image:web", "DEFINES infra:image:node", "infra:image:web -> infra:image:node"}}},
      {"web/Dockerfile",
       "FROM --platform=linux/amd64\nFROM node\n",
       {{"infra:image:web"}, {"DEFINES infra:image:web"}}},
      {"api/Dockerfile", "FROM api\n", {{"infra:image:api"}, {"DEFINES infra:image:api"}}},
      // A comment is no FROM line, and neither is a FROM without a blank after it.
      {"api/Dockerfile",
       "# FROM x\nFROM\tx\nFROM # y\nFROM z\n",
       {{"infra:image:api", "infra:image:z"},
        {"DEFINES infra:image:api", "DEFINES infra:image:z", "infra:image:api -> infra:image:z"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + ": " + std::string(c.text));
    // The path given here serves the naming only; the DEFINES edges start at kFile, whatever the
    // path says.
    expect_resources(extract_dockerfile(c.text, c.path, kFile, kRepo), c.expected);
  }
}

TEST(IacTest, HostileTextsFinish) {
  // The markers are pieces that the two readers look for, so repeating them drives the scanning
  // loops rather than the early exits.
  const std::vector<std::string> texts =
      testing::hostile_texts({"\n---", "metadata:\n ", "services:\n  a:\n", "  image: x\n", "kind: Job\n", "FROM "});
  // The texts are built before the timed block, so only the parsing and its checks count towards
  // the limit.
  testing::expect_finishes_in_time([&] {
    for (const std::string& text : texts) {
      // The path a/Dockerfile names an image for every text, so the build file reader always has
      // one node before it looks for a FROM line.
      for (const IacNodes& out : {extract_yaml(text, kFile, kRepo), extract_dockerfile(text, "a/Dockerfile", kFile, kRepo)}) {
        testing::expect_well_formed(out, node_kind::INFRA_RESOURCE);
        EXPECT_LE(out.nodes.size(), 2u) << text.substr(0, 40);  // the file's image and one named, once each
      }
    }
  });
}

}  // namespace
}  // namespace quarn_code_extractors::iac
