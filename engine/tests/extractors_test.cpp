/*
 * Checks the tables that say which extractors run on a file. Rows for code files take the file and
 * the navigation recorded so far and choose by language key; rows for protocol buffer files and
 * for the synthetic kinds, such as YAML or manifests, take the file alone. Row order is part of
 * the contract, since a row may read what earlier ones recorded, so several tests pin positions
 * and not just presence. The others run a row on a small text and compare the qnames it records.
 * Lookups by name return pointers into the tables, and tests assert on them or use names checked
 * elsewhere.
 */
#include "engine/extractors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "code-domain/node_kind.h"

namespace quarn_engine {
namespace {

const RepoId kRepo{7};
// Stands for the file's own node: extractors should record it as the parent of top-level finds,
// which the tests compare.
const NodeId kFile{11};

ScannedFile scanned(std::string_view text, std::string_view rel_path, std::string_view language) {
  return {text, rel_path, language, kFile, kRepo};
}

// The qname the navigation records for id, or a marker that no expected qname equals.
std::string qname_in(const CodeNav& nav, NodeId id) {
  // The navigation answers with a null pointer for an id it does not know, so a node that was
  // added without a record shows up as a plain mismatch.
  const std::string* qname = nav.qname(id);
  return qname ? *qname : "<no qname>";
}

// Compares the navigation as well as nodes and edges, since a name or parent may differ while the
// nodes agree. All three are reported, as EXPECT does not stop at the first.
void expect_same(const ExtractorOutput& a, const ExtractorOutput& b) {
  EXPECT_EQ(a.nodes, b.nodes);
  EXPECT_EQ(a.edges, b.edges);
  EXPECT_EQ(a.nav, b.nav);
}

// The pointer leads into the table itself, not to a copy; that lets tests subtract
// code_extractors().data() to get a row's index. Null when no row has the name.
const CodeExtractor* code_row(std::string_view name) {
  for (const CodeExtractor& row : code_extractors()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

TEST(ExtractorTablesTest, ServerRoutesRunForTheTypeScriptFamilyOnly) {
  const CodeExtractor* routes = code_row("ts_routes");
  ASSERT_NE(routes, nullptr);
  for (std::string_view key : {"typescript", "react", "angular", "vue"}) EXPECT_TRUE(routes->applies_to(key)) << key;
  for (std::string_view key : {"python", "go", "yaml", ""}) EXPECT_FALSE(routes->applies_to(key)) << key;

  // An empty navigation is enough here: the route's qname comes from the text, and its parent is
  // the file node passed in.
  const ExtractorOutput out = routes->run(scanned("app.get('/a', h)\n", "src/server.ts", "typescript"), CodeNav{});
  ASSERT_EQ(out.nodes.size(), 1u);
  ASSERT_NE(out.nav.qname(out.nodes[0].id), nullptr);
  EXPECT_EQ(*out.nav.qname(out.nodes[0].id), "route:/a");
  EXPECT_EQ(out.nav.parent(out.nodes[0].id), kFile);
}

// The React, Angular and Vue rows run after the server routes and before services, each for
// TypeScript and JavaScript files and its own framework's key, and name what they find below the
// module qname that the file's navigation records so far.
TEST(ExtractorTablesTest, FrameworkRowsNameWhatTheyFindBelowTheModule) {
  // The subtraction has a meaning only for a row that exists, so the three framework rows are
  // asserted before their indexes are used.
  const auto index = [](std::string_view name) { return code_row(name) - code_extractors().data(); };
  ASSERT_NE(code_row("react"), nullptr);
  ASSERT_NE(code_row("angular"), nullptr);
  ASSERT_NE(code_row("vue"), nullptr);
  EXPECT_EQ(index("react"), index("ts_routes") + 1);
  EXPECT_EQ(index("angular"), index("react") + 1);
  EXPECT_EQ(index("vue"), index("angular") + 1);
  // Only the order counts here: other rows may stand between "vue" and "services", whereas the
  // framework rows must directly follow one another.
  EXPECT_LT(index("vue"), index("services"));
  for (std::string_view name : {"react", "angular", "vue"}) {
    for (std::string_view key : {"typescript", "react", "angular", "vue", "python", "go", ""}) {
      // The "react" row, for example, accepts "typescript" and "react" but refuses "angular" and
      // "vue": no framework's row runs on the files of another.
      EXPECT_EQ(code_row(name)->applies_to(key), key == "typescript" || key == name) << name << " " << key;
    }
  }

  CodeNav so_far;
  // Plays the part of the front end, which has recorded the module before the framework rows run.
  so_far.record(kFile, "Card", "web::Card", quarn_code_domain::node_kind::MODULE, std::nullopt);
  const auto names = [](const ExtractorOutput& out) {
    std::vector<std::string> found;
    for (const Node& node : out.nodes) found.push_back(qname_in(out.nav, node.id));
    return found;
  };
  const std::string jsx = "export function Card() { return <div/>; }\n";
  EXPECT_EQ(names(code_row("react")->run(scanned(jsx, "web/Card.tsx", "typescript"), so_far)),
            std::vector<std::string>{"web::Card::Card"});
  // Without a recorded module the prefix is empty but the separator stays: "" + "::" + "Card".
  // Compare "web::Card" + "::" + "Card" above.
  EXPECT_EQ(names(code_row("react")->run(scanned(jsx, "web/Card.tsx", "typescript"), CodeNav{})),
            std::vector<std::string>{"::Card"});
  EXPECT_EQ(names(code_row("angular")->run(scanned("export class CardGuard {}\n", "web/Card.ts", "angular"), so_far)),
            std::vector<std::string>{"web::Card::CardGuard"});
  // This text holds no component name, so "Card" has to come from the path or the navigation.
  EXPECT_EQ(names(code_row("vue")->run(scanned("<template/>\n", "web/Card.vue", "vue"), so_far)),
            std::vector<std::string>{"web::Card::Card"});
}

// The per-file loop's step after a front end: the rows of the file's language in table order, each
// one's nodes appended to the parse and its records merged into the parse's navigation.
TEST(ExtractorTablesTest, CodeExtractorsRunIntoTheParseInTableOrder) {
  const std::string text = "export function App() { return <div/>; }\napp.get('/a', h)\n";
  const auto run = [&](std::string_view language) {
    quarn_code_domain::FileParse parse;
    // The module must be in the parse's navigation before the rows run, or the component would be
    // named "::App", as in the test above.
    parse.nav.record(kFile, "App", "web::App", quarn_code_domain::node_kind::MODULE, std::nullopt);
    run_code_extractors(scanned(text, "web/App.tsx", language), parse);
    std::vector<std::string> found;
    // Looking the qnames up in the parse's navigation, not in a row's output, proves that the
    // records were merged along with the nodes.
    for (const Node& node : parse.nodes) found.push_back(qname_in(parse.nav, node.id));
    return found;
  };
  // The route comes first although it stands on the second line: "ts_routes" precedes "react" in
  // the table, and table order decides, not text order.
  EXPECT_EQ(run("typescript"), (std::vector<std::string>{"route:/a", "web::App::App"}));
  EXPECT_EQ(run("python"), std::vector<std::string>{});
}

// Queues, command lines, events, GraphQL and gRPC clients are looked for in the text of every code
// file.
TEST(ExtractorTablesTest, ServiceLinkRowsRunForEveryLanguage) {
  // One text serves all rows, so each must pick out its own line and ignore the others' lines.
  const std::string_view text =
      "import redis\nr.lpush('jobs', x)\nbus.emit('done')\nuseQuery(Q)\nstub = pb.UserServiceStub(ch)\n"
      "@click.command('hello')\nos.system('make')\n";
  // An empty qname means that the row must find nothing. The text only pushes, emits and calls, so
  // the rows for the consuming side stay empty. The gRPC row drops the suffix: "UserServiceStub"
  // gives "UserService".
  const std::vector<std::pair<std::string_view, std::string>> rows = {
      {"queue_consumers", ""},
      {"queue_producers", "queue_producer:jobs"},
      {"cli_commands", "cli:hello"},
      {"cli_invocations", "cli_invoke:make"},
      {"event_emitters", "event_emit:done"},
      {"event_handlers", ""},
      {"graphql_operations", "graphql_op:useQuery"},
      {"graphql_resolvers", ""},
      {"grpc_clients", "grpc_client:UserService"},
  };
  std::size_t last_index = 0;
  for (const auto& [name, qname] : rows) {
    SCOPED_TRACE(name);
    const CodeExtractor* row = code_row(name);
    ASSERT_NE(row, nullptr);
    // In the order the loop runs them.
    const std::size_t index = static_cast<std::size_t>(row - code_extractors().data());
    // The starting value 0 lets the first row stand at index 0. After that, the names being
    // different, a row can only pass by standing further down the table.
    EXPECT_GE(index, last_index);
    last_index = index;
    for (std::string_view language : {"python", "go", "typescript", "ruby", "c_cpp"}) {
      ASSERT_TRUE(row->applies_to(language)) << language;
      // Path and text stay the same while the language key changes, so a result that depended on
      // the key would show here.
      const ExtractorOutput out = row->run(scanned(text, "svc/app.py", language), CodeNav{});
      std::vector<std::string> found;
      for (const Node& node : out.nodes) found.push_back(qname_in(out.nav, node.id));
      EXPECT_EQ(found, qname.empty() ? std::vector<std::string>{} : std::vector<std::string>{qname});
    }
  }
  // The last of these rows precedes "ts_routes", and with the rising order above so do all the
  // others.
  EXPECT_LT(last_index, static_cast<std::size_t>(code_row("ts_routes") - code_extractors().data()));
}

TEST(ExtractorTablesTest, ProtocolBufferFilesGiveTheirServices) {
  ASSERT_EQ(proto_extractors().size(), 1u);
  const ExtractorOutput out =
      proto_extractors()[0].run(scanned("service Greeter {\n  rpc A(x) returns (y);\n}\n", "api/g.proto", "proto"));
  // One node for the whole service: its rpc method gets none of its own.
  ASSERT_EQ(out.nodes.size(), 1u);
  ASSERT_NE(out.nav.qname(out.nodes[0].id), nullptr);
  EXPECT_EQ(*out.nav.qname(out.nodes[0].id), "grpc:Greeter");
  EXPECT_EQ(out.nav.kind(out.nodes[0].id), quarn_code_domain::node_kind::GRPC_SERVICE);
  EXPECT_EQ(out.nav.parent(out.nodes[0].id), kFile);
}

// Web sockets, data sources and entities, jobs, configuration reads and services are looked for in
// the text of every code file, services last.
TEST(ExtractorTablesTest, StoreJobConfigAndServiceRowsRunForEveryLanguage) {
  const std::vector<std::string_view> rows = {"ws_handlers", "ws_clients", "data_sources", "data_entities",
                                              "cron",        "config_reads", "services"};
  std::vector<std::string_view> present;
  // Walking the table and keeping the listed names checks presence and order at once, while other
  // rows may stand in between. A missing or doubled row makes the lists differ.
  for (const CodeExtractor& row : code_extractors()) {
    if (std::find(rows.begin(), rows.end(), row.name) != rows.end()) present.push_back(row.name);
  }
  EXPECT_EQ(present, rows);
  EXPECT_EQ(code_extractors().back().name, "services");  // it reads what every other row recorded
  for (std::string_view name : rows) {
    for (std::string_view key : {"python", "go", "typescript", "java", "c_cpp", "ruby"}) {
      EXPECT_TRUE(code_row(name)->applies_to(key)) << name << " " << key;
    }
  }
}

// The services row names what the file's navigation so far records, by the rule of its language.
TEST(ExtractorTablesTest, ServicesSeeTheNavigationAndLanguage) {
  CodeNav so_far;
  const NodeId store = NodeId::from_parts("code", kRepo, quarn_code_domain::node_kind::CLASS, "svc::Store");
  // Stands for the class that a front end has recorded; the row reports it under the qname given
  // here.
  so_far.record(store, "Store", "svc::Store", quarn_code_domain::node_kind::CLASS, kFile);
  const std::string text = "# @service\nclass Store:\n    pass\n";
  const ExtractorOutput out = code_row("services")->run(scanned(text, "svc.py", "python"), so_far);
  ASSERT_EQ(out.nodes.size(), 1u);
  ASSERT_NE(out.nav.qname(out.nodes[0].id), nullptr);
  EXPECT_EQ(*out.nav.qname(out.nodes[0].id), "svc::Store");
  EXPECT_EQ(out.nav.parent(out.nodes[0].id), kFile);
  // Same text and same navigation under another language give nothing, so it is the language key
  // that selects the rule.
  EXPECT_TRUE(code_row("services")->run(scanned(text, "svc.go", "go"), so_far).nodes.empty());
}

// Finds the group of extractors for one kind of file, or null. synthetic_rows and file_row use the
// result directly, so they must be given a group that is in the table.
const SyntheticKind* synthetic_kind(std::string_view group) {
  for (const SyntheticKind& kind : synthetic_kinds()) {
    if (kind.group == group) return &kind;
  }
  return nullptr;
}

// The names of a synthetic kind's rows, in order.
std::vector<std::string_view> synthetic_rows(std::string_view group) {
  std::vector<std::string_view> names;
  for (const FileExtractor& row : synthetic_kind(group)->extractors) names.push_back(row.name);
  return names;
}

TEST(ExtractorTablesTest, YamlContainerBuildAndEnvironmentFilesRunTheirRows) {
  // Compares only as many names as expected, so that rows can be added behind them. The min keeps
  // resize from padding a shorter list with empty names; such a list stays short and compares
  // unequal.
  const auto starts = [](std::vector<std::string_view> rows, std::vector<std::string_view> first) {
    rows.resize(std::min(rows.size(), first.size()));
    return rows == first;
  };
  EXPECT_TRUE(starts(synthetic_rows("yaml"), {"cron", "yaml_env"}));
  EXPECT_TRUE(starts(synthetic_rows("dockerfile"), {"dockerfile_env"}));
  // Unlike the two above, this list is compared whole: a second row in the group would fail here.
  EXPECT_EQ(synthetic_rows("dotenv"), (std::vector<std::string_view>{"dotenv"}));

  // Index 0 is the "cron" row, as checked above. The text holds no "nightly", so that part of the
  // qname comes from the file's path.
  const ExtractorOutput jobs = synthetic_kind("yaml")->extractors[0].run(
      scanned("on:\n  schedule:\n    - cron: '0 3 * * *'\n", ".github/workflows/nightly.yml", {}));
  ASSERT_EQ(jobs.nodes.size(), 1u);
  ASSERT_NE(jobs.nav.qname(jobs.nodes[0].id), nullptr);
  EXPECT_EQ(*jobs.nav.qname(jobs.nodes[0].id), "cron:0 3 * * *:nightly");
}

// Row names are unique only within a group, as "infrastructure" in two of them shows, so the
// lookup needs both.
const FileExtractor* file_row(std::string_view group, std::string_view name) {
  for (const FileExtractor& row : synthetic_kind(group)->extractors) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::vector<std::string> qnames_of(const ExtractorOutput& out) {
  std::vector<std::string> found;
  for (const Node& node : out.nodes) found.push_back(qname_in(out.nav, node.id));
  return found;
}

// Infrastructure resources come from YAML and container-build files, dependencies from manifests; the
// rows that read a path get the file's own.
TEST(ExtractorTablesTest, InfrastructureAndManifestRows) {
  struct Case {
    std::string_view group;
    std::string_view row;
    std::string_view rel_path;
    std::string_view text;
    std::vector<std::string> qnames;
  };
  // Tags and versions are left out of the qnames: "nginx:1" gives "nginx" and "python:3.12" gives
  // "python". The container-build file says nothing of "api"; that image is named after its
  // folder. For manifests the path tells the two forms apart, and with them the "npm" or "gomod"
  // part.
  const Case cases[] = {
      {"yaml",
       "infrastructure",
       "k8s/web.yaml",
       "kind: Deployment\nmetadata:\n  name: web\n  image: nginx:1\n",
       {"infra:deployment:web", "infra:image:nginx"}},
      {"dockerfile",
       "infrastructure",
       "api/Dockerfile",
       "FROM python:3.12\n",
       {"infra:image:api", "infra:image:python"}},
      {"manifest", "packages", "web/package.json", "{\"dependencies\": {\"react\": \"18\"}}", {"package:npm:react"}},
      {"manifest", "packages", "go.mod", "require example.com/x v1\n", {"package:gomod:example.com/x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel_path);
    const FileExtractor* row = file_row(c.group, c.row);
    ASSERT_NE(row, nullptr);
    const ExtractorOutput out = row->run(scanned(c.text, c.rel_path, {}));
    EXPECT_EQ(qnames_of(out), c.qnames);
    // Asks only for some edge, not for a particular one; the exact comparison is left to the
    // qnames.
    EXPECT_FALSE(out.edges.empty());
    for (const Node& node : out.nodes) EXPECT_EQ(out.nav.parent(node.id), kFile);
  }
}

// Snippets whose first line some extractor's rule reads. An extractor with such a rule adds one here.
const std::string_view kFirstLineSnippets[] = {
    "@Controller('users')\n@Get(':id')\n",
    "service Greeter {\n  rpc SayHello (HelloRequest) returns (HelloReply);\n}\n",
    "type Query {\n  users: [User]\n}\n",
    "@Query(() => User)\nme() {}\n",
    "KEY=1\n",
    "ENV A=1\n",
    "env:\n- name: A\n",
    "environment:\n  - B=1\n",
    "schedule: '0 1 * * *'\nkind: CronJob\n",
    "@click.command('hello')\n",
    "FROM node:20 AS build\n",
    "kind: Deployment\nmetadata:\n  name: web\n",
    "export function App() { return <div/>; }\n",
    "export const useCart = () => 1\n",
    "const Card = defineComponent({})\n",
    "export class AdminGuard {}\n",
};

// A UTF-8 byte-order mark at the start of a file changes nothing any extractor finds.
TEST(ExtractorTablesTest, AByteOrderMarkChangesNothing) {
  const std::string bom = "\xEF\xBB\xBF";
  for (std::string_view snippet : kFirstLineSnippets) {
    const std::string marked = bom + std::string(snippet);
    for (std::string_view language : {"typescript", "react", "angular", "vue", "python", "go", "java", "rust"}) {
      for (const CodeExtractor& row : code_extractors()) {
        if (!row.applies_to(language)) continue;
        SCOPED_TRACE(std::string(row.name) + " " + std::string(language) + ": " + std::string(snippet));
        // The same row runs twice, with and without the mark, and only the text differs. Path,
        // language and an empty navigation stay equal, so any difference comes from the three
        // bytes.
        expect_same(row.run(scanned(marked, "a/x.ts", language), CodeNav{}),
                    row.run(scanned(snippet, "a/x.ts", language), CodeNav{}));
      }
    }
    // These rows have no language test, so every row meets every snippet, also those meant for
    // other kinds of file.
    for (const SyntheticKind& kind : synthetic_kinds()) {
      for (const FileExtractor& row : kind.extractors) {
        SCOPED_TRACE(std::string(row.name) + ": " + std::string(snippet));
        expect_same(row.run(scanned(marked, "a/x", {})), row.run(scanned(snippet, "a/x", {})));
      }
    }
    for (const FileExtractor& row : proto_extractors()) {
      SCOPED_TRACE(std::string(row.name) + ": " + std::string(snippet));
      expect_same(row.run(scanned(marked, "a/x.proto", "proto")), row.run(scanned(snippet, "a/x.proto", "proto")));
    }
  }
  // Two empty outputs would compare equal as well, so the checks from here on prove that something
  // is really found behind a mark. The controller's "users" and the method's ":id" join to
  // "/users/:id".
  const ExtractorOutput routes =
      code_row("ts_routes")->run(scanned(bom + "@Controller('users')\n@Get(':id')\n", "a.ts", "typescript"), CodeNav{});
  ASSERT_EQ(routes.nodes.size(), 1u);
  ASSERT_NE(routes.nav.qname(routes.nodes[0].id), nullptr);
  EXPECT_EQ(*routes.nav.qname(routes.nodes[0].id), "route:/users/:id");
  const ExtractorOutput keys = synthetic_kind("dotenv")->extractors[0].run(scanned(bom + "KEY=1\n", ".env", {}));
  ASSERT_EQ(keys.nodes.size(), 1u);
  ASSERT_NE(keys.nav.qname(keys.nodes[0].id), nullptr);
  // The key follows the mark directly; had the mark been taken as part of the line, the name could
  // not be a bare "KEY".
  EXPECT_EQ(*keys.nav.qname(keys.nodes[0].id), "config:env:KEY");
}

}  // namespace
}  // namespace quarn_engine
