#include "engine/build.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/file_io.h"
#include "core/tests/fault_injection.h"
#include "core/json.h"
#include "engine/dispatch.h"
#include "engine/file_loop.h"
#include "engine/file_paths.h"
#include "parsers/code/common/parser.h"
#include "error_lines.h"
#include "temp_repo.h"

namespace quarn_engine {
namespace {

namespace node_kind = quarn_code_domain::node_kind;
namespace cell_type = quarn_code_domain::cell_type;
namespace edge_category = quarn_code_domain::edge_category;
using quarn_code_domain::CodeNav;
using quarn_core::NodeId;
using quarn_core::RepoId;
using testing::lines_of;
using testing::TempDir;
namespace fs = std::filesystem;

// The navigation entries in identity order.
std::vector<const CodeNav::value_type*> sorted_entries(const CodeNav& nav) {
  std::vector<const CodeNav::value_type*> entries;
  for (const auto& entry : nav) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  return entries;
}

// Every node, edge, cell and navigation record of a build, navigation in identity order.
std::string listing(const GenerateResult& result) {
  std::ostringstream out;
  for (const auto& graph : result.graph.graphs) {
    out << "graph " << graph.repo.value << "\n";
    for (const auto& node : graph.nodes) {
      out << " node " << node.id.value << " " << node.repo.value << " " << int(node.confidence) << "\n";
      for (const auto& cell : node.cells) {
        const quarn_core::CellText* text = cell.payload_text();
        out << "  cell " << cell.kind << " " << cell.payload.index() << " " << (text ? text->view() : "<bytes>") << "\n";
      }
    }
    for (const auto& edge : graph.edges) {
      out << " edge " << edge.from.value << " " << edge.to.value << " " << edge.category << " "
          << int(edge.confidence) << "\n";
    }
    const std::vector<const CodeNav::value_type*> entries = sorted_entries(graph.nav);
    for (const auto* entry : entries) {
      const auto& [id, record] = *entry;
      if (!record.kind()) continue;
      if (record.name() == nullptr || record.qname() == nullptr) {
        ADD_FAILURE() << "node " << id.value << " has a kind but no name or qname";
        continue;
      }
      const std::optional<NodeId> parent = record.parent();
      out << " nav " << id.value << " " << *record.kind() << " " << *record.name() << " " << *record.qname() << " "
          << (parent ? parent->value : 0) << "\n";
    }
    for (const auto* entry : entries) {
      const std::vector<NodeId>* children = entry->second.children();
      if (children == nullptr) continue;
      out << " children " << entry->first.value << ":";
      for (NodeId child : *children) out << " " << child.value;
      out << "\n";
    }
  }
  for (const auto& edge : result.graph.cross_edges) out << "cross " << edge.from.value << " " << edge.to.value << "\n";
  for (const auto& error : result.errors) out << "error " << error.text() << "\n";
  out << "counts " << result.node_count << " " << result.edge_count << "\n";
  return out.str();
}

std::vector<std::string> module_qnames(const GenerateResult& result) {
  std::vector<std::string> qnames;
  for (const auto& graph : result.graph.graphs) {
    for (const auto& [id, entry] : graph.nav) {
      if (entry.kind() != node_kind::MODULE) continue;
      if (const std::string* qname = entry.qname()) {
        qnames.push_back(*qname);
      } else {
        ADD_FAILURE() << "module " << id.value << " has no qname";
      }
    }
  }
  std::sort(qnames.begin(), qnames.end());
  return qnames;
}

BuildResult built_quietly(BuildResult (*build)(const std::string&), const std::string& path, std::string* err = nullptr) {
  ::testing::internal::CaptureStderr();
  BuildResult result = build(path);
  const std::string captured = ::testing::internal::GetCapturedStderr();
  if (err != nullptr) *err = captured;
  return result;
}

TEST(BuildTest, PathsThatAreNotDirectories) {
  TempDir dir;
  dir.write("file.py", "x = 1\n");
  const std::string file = (dir / "file.py").string();
  for (auto build : {generate_one, generate_one_incremental}) {
    auto result = build(file);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "not a directory: " + file);
  }
  EXPECT_FALSE(fs::exists(dir / ".ai"));

  auto many = generate_many({dir.str() + "/missing"});
  ASSERT_FALSE(many.ok());
  EXPECT_EQ(many.error(), "no graphs produced from 1 paths; first error: not a directory: " + dir.str() + "/missing");
  EXPECT_EQ(generate_many({}).error(), "no graphs produced from 0 paths; first error: ");
}

TEST(BuildTest, EmptyRepository) {
  TempDir dir;
  auto result = generate_one(dir.str());
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->graph.graphs.empty());
  EXPECT_EQ(result->node_count, 0u);
  EXPECT_EQ(result->edge_count, 0u);
  EXPECT_TRUE(result->errors.empty());
  EXPECT_EQ(generate_many({dir.str()}).error(), "no graphs produced from 1 paths; first error: ");
}

TEST(BuildTest, PythonGraphWithModuleNamesImportsCellsAndCounts) {
  TempDir dir;
  dir.write("pkg/__init__.py", "");
  dir.write("pkg/util.py", "import requests\n\ndef helper():\n    return 1\n");
  dir.write("pkg/main.py", "from pkg.util import helper\n\ndef run():\n    return helper()\n");
  dir.write("web/app.ts", "export const x = 1;\n");  // the TypeScript graph follows the single-key ones
  dir.write("README.md", "# Title\n");
  auto result = generate_one(dir.str());
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->graph.graphs.size(), 3u);  // the README is documentation, not a source
  EXPECT_TRUE(result->errors.empty());
  EXPECT_EQ(module_qnames(*result),
            (std::vector<std::string>{"pkg::__init__", "pkg::main", "pkg::util", "web::app"}));
  const auto& typescript = result->graph.graphs[1];
  const auto& docs = result->graph.graphs[2];

  const auto& graph = result->graph.graphs[0];
  const RepoId repo = RepoId::from_canonical("file://" + dir.str());
  EXPECT_EQ(graph.repo, repo);
  const NodeId util = NodeId::from_parts("code", repo, node_kind::MODULE, "pkg::util");
  EXPECT_EQ(module_id(repo, "pkg/util.py"), util);
  for (const auto& node : graph.nodes) {
    const auto imports = std::count_if(node.cells.begin(), node.cells.end(),
                                       [](const auto& cell) { return cell.kind == cell_type::IMPORTS; });
    EXPECT_GE(imports, 1) << node.id.value;
    if (node.id == util) {
      const auto cell = std::find_if(node.cells.begin(), node.cells.end(),
                                     [](const auto& c) { return c.kind == cell_type::IMPORTS; });
      EXPECT_EQ(*cell->payload_text(), "[\"requests\"]");
    }
  }
  EXPECT_EQ(result->node_count, graph.nodes.size() + typescript.nodes.size() + docs.nodes.size());
  EXPECT_EQ(result->edge_count, graph.edges.size() + typescript.edges.size() + docs.edges.size());

  // Another path text for the same directory is another repository.
  auto slashed = generate_one(dir.str() + "/");
  ASSERT_TRUE(slashed.ok());
  EXPECT_NE(slashed->graph.graphs[0].repo, repo);
  EXPECT_NE(slashed->graph.graphs[0].nodes[0].id, graph.nodes[0].id);
}

TEST(BuildTest, ProtocolBufferGraphComesLast) {
  TempDir dir;
  dir.write("api/svc.proto", "syntax = \"proto3\";\n");
  dir.write("b.py", "x = 1\n");
  // Files read only by framework extractors leave no trace when no extractor finds anything (a
  // container-build file always names the image it builds, so none is here).
  for (const char* path : {"config.yml", "package.json", ".env"}) dir.write(path, "x");
  auto result = generate_one(dir.str());
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->graph.graphs.size(), 2u);
  EXPECT_EQ(module_qnames(*result), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(result->graph.graphs[1].nodes.empty());
  EXPECT_TRUE(result->errors.empty());
}

TEST(BuildTest, RegionGraphFollowsTheLanguageGraphs) {
  TempDir dir;
  dir.write(".gitignore", "we\"ird\\\n");
  dir.write("a.py", "");
  dir.write("web/node_modules/x/index.js", "");
  dir.write("dist/bundle.js", "");
  dir.write("src/we\"ird\\/x.py", "");
  auto result = generate_one(dir.str());
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->graph.graphs.size(), 2u);
  const auto& regions = result->graph.graphs[1];
  const RepoId repo = RepoId::from_canonical("file://" + dir.str());
  std::vector<std::string> rows;
  for (const auto& node : regions.nodes) {
    ASSERT_EQ(node.cells.size(), 1u);
    EXPECT_EQ(node.cells[0].kind, cell_type::ORIGIN);
    EXPECT_TRUE(quarn_core::parse_json(*node.cells[0].payload_text()).ok());
    EXPECT_EQ(node.confidence, quarn_core::Confidence::Strong);
    const quarn_code_domain::NavEntry* entry = regions.nav.find(node.id);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->qname(), nullptr);
    ASSERT_NE(entry->name(), nullptr);
    EXPECT_EQ(node.id, NodeId::from_parts("code", repo, node_kind::REGION, *entry->qname()));
    EXPECT_EQ(entry->kind(), node_kind::REGION);
    rows.push_back(*entry->qname() + " " + *entry->name() + " " + *node.cells[0].payload_text());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      R"(region:dist dist {"provenance":"build_output","region":"dist"})",
                      R"(region:src/we"ird\ we"ird\ {"provenance":"build_output","region":"we\"ird\\"})",
                      R"(region:web/node_modules node_modules {"provenance":"vendored","region":"node_modules"})"}));
  EXPECT_TRUE(regions.edges.empty());
  EXPECT_TRUE(std::ranges::none_of(regions.nav, [](const auto& entry) { return entry.second.parent().has_value(); }))
      << "a region has a parent";
  EXPECT_EQ(result->node_count, result->graph.graphs[0].nodes.size() + 3);
}

TEST(BuildTest, ManyRepositoriesInArgumentOrder) {
  TempDir a;
  a.write("m.py", "def f():\n    pass\n");
  TempDir b;
  b.write("dist/x.js", "");
  const std::string missing = a.str() + "/missing";
  for (const auto& paths : {std::vector<std::string>{a.str(), missing, b.str()},
                            std::vector<std::string>{missing, a.str(), b.str()}}) {
    auto result = generate_many(paths);
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result->graph.graphs.size(), 2u);
    EXPECT_EQ(result->graph.graphs[0].repo, RepoId::from_canonical("file://" + a.str()));
    EXPECT_EQ(result->graph.graphs[1].repo, RepoId::from_canonical("file://" + b.str()));
    EXPECT_EQ(result->errors, std::vector<BuildError>{BuildError::not_a_directory(missing)});
    EXPECT_EQ(lines_of(result->errors), (std::vector<std::string>{"not a directory: " + missing}));
  }
}

// A path text given again is built once, where it first came: a graph never holds one node identity
// twice. Another spelling of the same directory is another repository.
TEST(BuildTest, ManyRepositoriesBuildEachPathTextOnce) {
  TempDir a;
  a.write("m.py", "def f():\n    pass\n");
  a.write("requirements.txt", "requests==2.0\n");
  const std::string missing = a.str() + "/missing";
  auto once = generate_many({a.str()});
  auto repeated = generate_many({a.str(), missing, a.str(), a.str() + "/", missing, a.str()});
  ASSERT_TRUE(once.ok() && repeated.ok());
  const auto& graphs = repeated->graph.graphs;
  ASSERT_EQ(graphs.size(), 2 * once->graph.graphs.size());
  const std::size_t first = once->graph.graphs.size();
  for (std::size_t g = 0; g < first; ++g) {
    EXPECT_EQ(graphs[g], once->graph.graphs[g]);
    EXPECT_EQ(graphs[first + g].repo, RepoId::from_canonical("file://" + a.str() + "/"));
  }
  EXPECT_EQ(repeated->errors, std::vector<BuildError>{BuildError::not_a_directory(missing)});
  EXPECT_EQ(repeated->node_count, 2 * once->node_count);
  std::set<std::uint64_t> ids;
  for (const auto& graph : graphs) {
    for (const auto& node : graph.nodes) EXPECT_TRUE(ids.insert(node.id.value).second) << "node " << node.id.value << " twice";
  }
  EXPECT_EQ(generate_many({missing, missing}).error(),
            "no graphs produced from 2 paths; first error: not a directory: " + missing);
}

TEST(BuildTest, ContainedUnitsGiveTheirErrorLines) {
  using Unit = std::function<quarn_core::Result<FileParse, std::string>()>;
  const std::tuple<Unit, BuildError, std::string> rows[] = {
      {[]() -> quarn_core::Result<FileParse, std::string> { return quarn_core::Err(std::string("tree-sitter parse produced no tree")); },
       BuildError::file("src/a.py", "tree-sitter parse produced no tree"),
       "src/a.py: tree-sitter parse produced no tree"},
      {[]() -> quarn_core::Result<FileParse, std::string> { throw std::runtime_error("index out of range"); },
       BuildError::panic("src/a.py", "python", "index out of range"),
       "src/a.py: PANIC (python parser/extractors): index out of range"},
      {[]() -> quarn_core::Result<FileParse, std::string> { throw 42; },
       BuildError::panic("src/a.py", "python", "<non-string panic>"),
       "src/a.py: PANIC (python parser/extractors): <non-string panic>"},
  };
  for (const auto& [unit, error, line] : rows) {
    ::testing::internal::CaptureStderr();
    const UnitOutcome outcome = run_contained("src/a.py", "python", unit);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), error);
    EXPECT_EQ(outcome.error().text(), line);
  }
  const UnitOutcome fine = run_contained("a.py", "python", [] { return quarn_core::Result<FileParse, std::string>(FileParse{}); });
  ASSERT_TRUE(fine.ok());
}

// Each kind of error makes the line of its form; a read failure below the root is named by the path
// the build knows the file by, with the reader's reason (and the path the reader names, when that is
// not the file's).
TEST(BuildTest, ErrorsAreShownInTheFormOfTheirKind) {
  const std::pair<BuildError, std::string> rows[] = {
      {BuildError::file("big.py", "left out: too large"), "big.py: left out: too large"},
      {BuildError::unread(".", "stat failed: Input/output error"), ".: stat failed: Input/output error"},
      {BuildError::unread_below("d\uFFFD/a.py", "d\xFF/a.py", {EIO, "open failed: Input/output error", "d\xFF/a.py"}),
       "d\uFFFD/a.py: open failed: Input/output error"},
      {BuildError::unread_below("a.py", "a.py", {0, "is a symlink", ""}), "a.py: is a symlink"},
      {BuildError::unread_below("a.py", "d/a.py", {0, "is a symlink", "d"}), "a.py: d: is a symlink"},
      {BuildError::panic("api/s.proto", "proto", "too long"), "api/s.proto: PANIC (proto parser/extractors): too long"},
      {BuildError::graph("typescript", "module qname collision: a"), "typescript graph: module qname collision: a"},
      {BuildError::not_a_directory("/no/such: dir"), "not a directory: /no/such: dir"},
  };
  for (const auto& [error, line] : rows) EXPECT_EQ(error.text(), line);
  EXPECT_TRUE(BuildError::unread_below("a.py", "a.py", {EIO, "open failed", "a.py"}).may_pass);
  EXPECT_FALSE(BuildError::file("a.py", "left out").may_pass);
}

// A fault while a protocol-buffer file is scanned costs that file only.
TEST(BuildTest, ProtocolBufferFaultsAreContainedPerFile) {
  const FileExtractor services{"services", [](const ScannedFile& file) {
    ExtractorOutput out;
    const NodeId id = NodeId::from_parts("code", file.repo, node_kind::GRPC_SERVICE, "grpc:S");
    out.nodes.push_back({id, file.repo, quarn_core::Confidence::Strong, {}});
    out.nav.record(id, "S", "grpc:S", node_kind::GRPC_SERVICE, file.file_id);
    return out;
  }};
  const FileExtractor faulty{"faulty",
                             [](const ScannedFile&) -> ExtractorOutput { throw std::length_error("too long"); }};
  const ScannedFile file{"service S {}", "api/s.proto", "proto", NodeId{1}, RepoId{2}};

  const FileExtractor both[] = {services, services};
  const UnitOutcome fine = scan_only_file(file, both, "proto");
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(fine->nodes.size(), 2u);
  ASSERT_NE(fine->nav.children(NodeId{1}), nullptr);
  EXPECT_EQ(fine->nav.children(NodeId{1})->size(), 2u);
  EXPECT_TRUE(fine->edges.empty());

  const FileExtractor failing[] = {services, faulty};
  ::testing::internal::CaptureStderr();
  const UnitOutcome failed = scan_only_file(file, failing, "proto");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "api/s.proto: PANIC (proto parser/extractors): too long");
}

// The extractors of YAML, container-build, manifest and environment files are contained the same
// way, and the edges they make come along.
TEST(BuildTest, ScanOnlyFilesKeepTheirEdgesAndContainFaults) {
  const FileExtractor keys{"keys", [](const ScannedFile& file) {
    ExtractorOutput out;
    const NodeId id = NodeId::from_parts("code", file.repo, node_kind::CONFIG_KEY, "config:env:K");
    out.nodes.push_back({id, file.repo, quarn_core::Confidence::Medium, {}});
    out.edges.push_back({file.file_id, id, edge_category::DEFINES_CONFIG, quarn_core::Confidence::Medium});
    out.nav.record(id, "K", "config:env:K", node_kind::CONFIG_KEY, file.file_id);
    return out;
  }};
  const FileExtractor faulty{"faulty", [](const ScannedFile&) -> ExtractorOutput { throw 7; }};
  const ScannedFile file{"K=1", "deploy/.env", "", NodeId{1}, RepoId{2}};

  const FileExtractor fine_rows[] = {keys};
  const UnitOutcome fine = scan_only_file(file, fine_rows, "dotenv");
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(fine->nodes.size(), 1u);
  ASSERT_EQ(fine->edges.size(), 1u);
  EXPECT_EQ(fine->edges[0].category, edge_category::DEFINES_CONFIG);

  const FileExtractor failing[] = {keys, faulty};
  ::testing::internal::CaptureStderr();
  const UnitOutcome failed = scan_only_file(file, failing, "dotenv");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "deploy/.env: PANIC (dotenv parser/extractors): <non-string panic>");
}

// The CODE and DOC texts of a parse, in node and cell order.
std::vector<std::string_view> code_texts(const FileParse& parse) {
  std::vector<std::string_view> texts;
  for (const auto& node : parse.nodes) {
    for (const auto& cell : node.cells) {
      if (cell.kind == cell_type::CODE || cell.kind == cell_type::DOC) texts.push_back(*cell.payload_text());
    }
  }
  return texts;
}

bool inside(std::string_view buffer, std::string_view part) {
  return part.data() >= buffer.data() && part.data() + part.size() <= buffer.data() + buffer.size();
}

// Nested definitions repeat their parents' text: the loop's parses cut every CODE text (and Python's
// docstrings) from the one shared file text, which outlives the loop's own hold on it; a one-shot
// parse copies them.
TEST(BuildTest, CodeTextsAreSlicesOfTheSharedFileText) {
  struct Case {
    const char* language;
    const char* path;
    const char* source;
    std::vector<std::string_view> code;  // the texts after the module's CODE text
  };
  const Case cases[] = {
      {"python", "a.py", "class A:\n    def f(self):\n        'Frobnicates the widget.'\n",
       {"class A:\n    def f(self):\n        'Frobnicates the widget.'",
        "def f(self):\n        'Frobnicates the widget.'", "Frobnicates the widget."}},
      {"go", "a.go", "package a\n\nfunc Frobnicate() {}\n", {"func Frobnicate() {}"}},
      {"typescript", "a.ts", "export const routes = [1, 2, 3];\n", {"routes = [1, 2, 3]"}},
      {"terraform", "main.tf", "variable \"region\" {}\n", {"variable \"region\" {}"}},
      {"dart", "a.dart", "class A {\n  int f() {\n    return 1;\n  }\n}\n",
       {"class A {\n  int f() {\n    return 1;\n  }\n}", "int f() {\n    return 1;\n  }"}},
  };
  for (const Case& c : cases) {
    auto text = std::make_shared<const std::string>(c.source);
    const std::string_view whole = *text;
    auto parsed = parse_and_scan(*find_language(c.language), text, c.path, RepoId{1}, "");
    ASSERT_TRUE(parsed.ok()) << c.language;
    text.reset();  // the cells now hold the file's text alone
    const std::vector<std::string_view> code = code_texts(*parsed);
    ASSERT_EQ(code.size(), c.code.size() + 1) << c.language;
    EXPECT_EQ(code[0].data(), whole.data()) << c.language;
    EXPECT_EQ(std::vector(code.begin() + 1, code.end()), c.code) << c.language;
    for (const std::string_view piece : code) EXPECT_TRUE(inside(whole, piece)) << c.language << ": " << piece;

    std::string source = c.source;
    auto one_shot = parse_one(source, c.path, c.language, RepoId{1});
    ASSERT_TRUE(one_shot.ok()) << c.language;
    for (const std::string_view piece : code_texts(*one_shot)) EXPECT_FALSE(inside(source, piece)) << c.language;
  }
}

// A file of a language and what a scan of it should find.
struct ScanCase {
  const char* language;
  const char* path;
  const char* source;
  std::vector<std::string> found;  // qnames, in order
};

// Expects the qnames, in order, of the nodes the file's parse and scan make that start with `prefix`
// to be the case's.
void expect_found(const ScanCase& c, std::string_view prefix) {
  auto parsed =
      parse_and_scan(*find_language(c.language), std::make_shared<const std::string>(c.source), c.path, RepoId{1}, "");
  ASSERT_TRUE(parsed.ok()) << c.path;
  std::vector<std::string> found;
  for (const auto& node : parsed->nodes) {
    const std::string* qname = parsed->nav.qname(node.id);
    if (qname != nullptr && qname->starts_with(prefix)) found.push_back(*qname);
  }
  EXPECT_EQ(found, c.found) << c.path;
}

// The prose of a comment names no table: the data entities are read from the code with its comments
// (and Python's docstrings) blanked, in every language, while the SQL of a string in the same file
// still names its table.
TEST(BuildTest, CommentsNameNoDataEntity) {
  const std::vector<std::string> users = {"data_entity:sql:users"};
  const ScanCase cases[] = {
      {"c_cpp", "a.c", "/* delete from ghosts */\n// join ghosts\nconst char *q = \"SELECT id FROM users\";\n", users},
      {"c_cpp", "a.cpp", "// delete from ghosts\nconst char *q = \"SELECT id FROM users\";\n", users},
      {"python", "a.py", "# delete from ghosts\nq = \"SELECT id FROM users\"\n", users},
      {"python", "b.py", "# select id from ghosts\nx = 1\n", {}},
      // The docstrings of a module, a class and a function are documentation as comments are; other
      // strings are code.
      {"python", "c.py",
       "\"\"\"Select the rows from ghosts.\"\"\"\nfrom billing import invoices\n\n"
       "class A:\n    '''Join ghosts.'''\n    def f(self):\n        \"delete from ghosts\"\n"
       "        return \"SELECT id FROM users\"\n",
       users},
      {"python", "d.py", "\"\"\"Select the rows from ghosts.\"\"\"\nfrom billing import invoices\n", {}},
      {"go", "a.go", "package a\n\n// delete from ghosts\n/* join ghosts */\nconst q = \"SELECT id FROM users\"\n", users},
      {"typescript", "a.ts", "// delete from ghosts\n/** join ghosts */\nconst q = \"SELECT id FROM users\";\n", users},
      {"typescript", "a.js", "// delete from ghosts\nconst q = \"SELECT id FROM users\";\n", users},
      {"vue", "a.vue", "<script>\n// delete from ghosts\nconst q = \"SELECT id FROM users\";\n</script>\n", users},
      {"rust", "a.rs", "// delete from ghosts\n/* join ghosts */\n/// into ghosts\nconst Q: &str = \"SELECT id FROM users\";\n",
       users},
      {"java", "A.java", "// delete from ghosts\n/* join ghosts */\nclass A { String q = \"SELECT id FROM users\"; }\n", users},
      {"csharp", "A.cs", "// delete from ghosts\nclass A { string q = \"SELECT id FROM users\"; }\n", users},
      {"ruby", "a.rb", "# delete from ghosts\n=begin\njoin ghosts\n=end\nQ = \"SELECT id FROM users\"\n", users},
      {"elixir", "a.ex", "# delete from ghosts\ndefmodule A do\n  @q \"SELECT id FROM users\"\nend\n", users},
      {"terraform", "main.tf", "# delete from ghosts\n// join ghosts\nvariable \"q\" { default = \"SELECT id FROM users\" }\n",
       users},
      {"php", "a.php", "<?php\n// delete from ghosts\n# join ghosts\n$q = \"SELECT id FROM users\";\n", users},
      {"clojure", "a.clj", "; delete from ghosts\n(def q \"SELECT id FROM users\")\n", users},
      {"solidity", "a.sol", "// delete from ghosts\ncontract A { string q = \"SELECT id FROM users\"; }\n", users},
      {"dart", "a.dart", "// delete from ghosts\n/// join ghosts\nconst q = \"SELECT id FROM users\";\n", users},
      {"swift", "a.swift", "// delete from ghosts\n/* join ghosts */\nlet q = \"SELECT id FROM users\"\n", users},
      {"scala", "a.scala", "// delete from ghosts\n/* join ghosts */\nobject A { val q = \"SELECT id FROM users\" }\n", users},
  };
  for (const ScanCase& c : cases) expect_found(c, "data_entity:");
}

// Nor does a comment name a store, a key, an event, a topic or a schedule: a licence header's
// "Redistribution" holds the marker of a cache, documentation shows calls, and the same marker in the
// code of the file still names its node.
TEST(BuildTest, CommentsNameNothingTheCodeReaches) {
  const std::vector<std::string> redis = {"data_source:redis"};
  const ScanCase stores[] = {
      {"c_cpp", "a.c", "/*\n * Redistribution and use in source and binary forms are permitted.\n */\nint a;\n", {}},
      {"java", "A.java", "/*\n * Redistribution and use in source and binary forms are permitted.\n */\nclass A {}\n", {}},
      {"java", "B.java", "// Redistribution\nclass B { RedisClient client; }\n", redis},
      {"python", "a.py", "# Uses memcache and sqlite.\nimport redis\nr = redis.Redis()\n", redis},
      {"go", "a.go", "package a\n\n// Redistribution and use\nvar name = \"pg.Pool\"\n", {"data_source:postgres"}},
  };
  for (const ScanCase& c : stores) expect_found(c, "data_source:");

  const ScanCase keys[] = {
      {"java", "A.java", "/** {@code System.getenv(\"FOO\")} */\nclass A { String b = System.getenv(\"BAR\"); }\n",
       {"config:env:BAR"}},
      {"ruby", "a.rb", "# Reads ENV['TZ'].\nZONE = ENV['ZONE']\n", {"config:env:ZONE"}},
  };
  for (const ScanCase& c : keys) expect_found(c, "config:");

  const ScanCase events[] = {
      {"typescript", "a.ts", "/** emitter.emit('shown') */\nbus.emit('saved', 1);\n", {"event_emit:saved"}},
      {"python", "a.py", "def f():\n    \"\"\"bus.emit('shown')\"\"\"\n    return 1\n", {}},
  };
  for (const ScanCase& c : events) expect_found(c, "event_emit:");

  const ScanCase topics[] = {
      {"ruby", "a.rb", "# HardWorker.perform_async(1)\nx = 1\n", {}},
  };
  for (const ScanCase& c : topics) expect_found(c, "queue_producer:");
}

// The qnames of a loop's graphs, sorted.
std::vector<std::string> named_qnames(const RepoGraphs& built) {
  std::vector<std::string> qnames;
  for (const auto& graph : built.graphs) {
    for (const auto& [id, entry] : graph.nav) {
      if (entry.qname() != nullptr) qnames.push_back(*entry.qname());
    }
  }
  std::sort(qnames.begin(), qnames.end());
  return qnames;
}

// Code files wait for their parse without their texts and are read again, as a walk would read them
// then: a file changed since is parsed as it is now, one the walk would now leave out is left out,
// and neither is read from outside the repository.
TEST(BuildTest, ACodeFileIsReadAgainAsAWalkWouldReadItNow) {
  TempDir outside;
  outside.write("b.py", "def b():\n    pass\n");
  // A file name that is not UTF-8 is read again by its own bytes.
  const char* const kOdd = "odd\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> after_walk;
    bool changed;
    std::vector<std::string> qnames;  // every named node's
  };
  const Case cases[] = {
      {"unchanged", [](const TempDir&) {}, false, {"a", "a::a", kOdd, "pkg::b", "pkg::b::b"}},
      {"same size", [](const TempDir& repo) { repo.write("pkg/b.py", "def c():\n    pass\n"); }, true,
       {"a", "a::a", kOdd, "pkg::b", "pkg::b::c"}},
      {"grown", [](const TempDir& repo) { repo.write("pkg/b.py", "def bb():\n    pass\n"); }, true,
       {"a", "a::a", kOdd, "pkg::b", "pkg::b::bb"}},
      {"no longer UTF-8", [](const TempDir& repo) { repo.write("pkg/b.py", "def b():\n    '\xFF'\n"); }, true,
       {"a", "a::a", kOdd}},
      {"removed", [](const TempDir& repo) { repo.remove("pkg/b.py"); }, true, {"a", "a::a", kOdd}},
      // The same text, but through a link to outside the repository.
      {"linked out",
       [&outside](const TempDir& repo) {
         repo.remove("pkg/b.py");
         repo.remove("pkg");
         repo.link("pkg", outside.path());
       },
       true,
       {"a", "a::a", kOdd}},
  };
  for (const Case& c : cases) {
    TempDir repo;
    repo.write("a.py", "def a():\n    pass\n");
    repo.write("pkg/b.py", "def b():\n    pass\n");
    repo.write("odd\xFF.py", "x = 1\n");
    WalkResult walked = walk_source_files(repo.str());
    ASSERT_EQ(walked.sources.size(), 3u) << c.name;
    const std::vector<WalkedFile> texts = walked.sources;
    c.after_walk(repo);

    RepoGraphs built = build_graphs_for_repo(std::move(walked.sources), walked.root, RepoId{1}, "", nullptr);
    EXPECT_EQ(lines_of(built.errors), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(built.changed_since_walk, c.changed) << c.name;
    EXPECT_EQ(named_qnames(built), c.qnames) << c.name;
    if (!c.changed) {
      // Read again or held all along, the same graph.
      RepoGraphs held = build_graphs_for_repo(texts, {}, RepoId{1}, "", nullptr);
      EXPECT_EQ(built.graphs, held.graphs);
    }
  }
}

// A build without a cache reads each code file once, when its turn comes: what the walk would have
// left out is left out, without a line and without calling the walk's inputs changed.
TEST(BuildTest, CodeFilesTheWalkLeftUnreadAreReadOnce) {
  TempDir repo;
  repo.write("a.py", "def a():\n    pass\n");
  repo.write("pkg/b.py", "def b():\n    pass\n");
  repo.write("bad.py", "x = '\xFF'\n");
  repo.write("gone.py", "x = 1\n");
  WalkResult walked = walk_source_files(repo.str(), is_front_end_path);
  ASSERT_EQ(walked.sources.size(), 4u);
  for (const WalkedFile& file : walked.sources) EXPECT_EQ(file.text, nullptr) << file.rel_path;
  repo.remove("gone.py");

  RepoGraphs built = build_graphs_for_repo(std::move(walked.sources), walked.root, RepoId{1}, "", nullptr);
  EXPECT_EQ(lines_of(built.errors), std::vector<std::string>{});
  EXPECT_FALSE(built.changed_since_walk);
  EXPECT_EQ(named_qnames(built), (std::vector<std::string>{"a", "a::a", "pkg::b", "pkg::b::b"}));
  // The same graph as from the texts a walk reads.
  WalkResult read = walk_source_files(repo.str());
  RepoGraphs held = build_graphs_for_repo(std::move(read.sources), {}, RepoId{1}, "", nullptr);
  EXPECT_EQ(built.graphs, held.graphs);
}

TEST(BuildTest, ProtocolBufferServicesJoinTheLastGraph) {
  TempDir dir;
  dir.write("api/greeter.proto", "service Greeter {\n  rpc SayHello (Req) returns (Rep);\n}\n");
  dir.write("api/empty.proto", "syntax = \"proto3\";\n");
  dir.write("client.py", "stub = greeter_pb2_grpc.GreeterServiceStub(channel)\n");
  auto result = generate_one(dir.str());
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->errors.empty());
  ASSERT_EQ(result->graph.graphs.size(), 2u);
  const auto& proto = result->graph.graphs[1];
  ASSERT_EQ(proto.nodes.size(), 1u);
  ASSERT_NE(proto.nav.qname(proto.nodes[0].id), nullptr);
  EXPECT_EQ(*proto.nav.qname(proto.nodes[0].id), "grpc:Greeter");
  EXPECT_EQ(*proto.nodes[0].cells.at(0).payload_text(), "gRPC service Greeter with 1 methods");
}

// ---- reads that fail ------------------------------------------------------------------------------
// What lasts (absent, denied, a link out of the repository) is left out silently; a failure that may
// pass is an error line and marks the build incomplete.

using quarn_core::testing::InjectedFault;

std::optional<quarn_graph::MergedGraph> finds_none(std::uint64_t, std::uint64_t&, const std::function<void()>&) {
  return std::nullopt;
}

TEST(ReadFaultTest, FailuresThatMayPassAreReportedAndMarkTheBuildIncomplete) {
  TempDir repo;
  repo.write("a.py", "def a():\n    pass\n");
  repo.write("pkg/b.py", "def b():\n    pass\n");
  repo.write("sub/c.py", "def c():\n    pass\n");
  repo.write(".gitignore", "generated\n");
  repo.write("generated/g.py", "");
  repo.write(".tavo/docs-snapshot/manifest.jsonl", "");
  struct Case {
    const char* suffix;
    int code;
    std::vector<std::string> errors;
    bool incomplete;
    std::vector<std::string> modules;
  };
  // A build with a cache reads a code file in the walk, one without when the file's turn comes, by its
  // name in its directory: the same line either way.
  const Case cases[] = {
      {"b.py", EIO, {"pkg/b.py: open failed: Input/output error"}, true, {"a", "sub::c"}},
      {"b.py", ENOMEM, {"pkg/b.py: open failed: Cannot allocate memory"}, true, {"a", "sub::c"}},
      // The directory cannot be classified, so it is neither walked nor set aside.
      {"/sub", EMFILE, {"sub: listing failed: Too many open files"}, true, {"a", "pkg::b"}},
      {"/sub", ENFILE, {"sub: listing failed: Too many open files in system"}, true, {"a", "pkg::b"}},
      // Without its ignore names the walk would enter "generated".
      {"/.gitignore", EIO, {".gitignore: open failed: Input/output error"}, true, {"a", "generated::g", "pkg::b", "sub::c"}},
      // The snapshot is opened by its name inside its directory.
      {"manifest.jsonl", EIO, {".tavo/docs-snapshot/manifest.jsonl: open failed: Input/output error"}, true,
       {"a", "pkg::b", "sub::c"}},
      // What lasts is left out without a word, as an absent file would be.
      {"b.py", EACCES, {}, false, {"a", "sub::c"}},
      {"manifest.jsonl", EACCES, {}, false, {"a", "pkg::b", "sub::c"}},
      {"/sub", EPERM, {}, false, {"a", "pkg::b"}},
      {"/nothing-there", EIO, {}, false, {"a", "pkg::b", "sub::c"}},
  };
  for (const Case& c : cases) {
    for (const auto build : {&generate_one, &generate_one_incremental}) {
      InjectedFault fault(c.suffix, c.code);
      auto result = build(repo.str());
      ASSERT_TRUE(result.ok());
      const bool cached = build == &generate_one_incremental;
      EXPECT_EQ(lines_of(result->errors), c.errors) << c.suffix << (cached ? ", cached" : "");
      for (const BuildError& error : result->errors) EXPECT_EQ(error.may_pass, c.incomplete) << c.suffix;
      EXPECT_EQ(module_qnames(*result), c.modules) << c.suffix << (cached ? ", cached" : "");
    }
    // No graph may be stored under the key of inputs that were not all read.
    InjectedFault fault(c.suffix, c.code);
    ::testing::internal::CaptureStderr();
    auto reusing = generate_one_reusing(repo.str(), finds_none);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reusing.ok());
    EXPECT_EQ(reusing->stored_key.has_value(), !c.incomplete) << c.suffix;
  }
}

TEST(ReadFaultTest, AnUnreadableGoModIsReportedOnceForEachRead) {
  TempDir repo;
  repo.write("go.mod", "module example.org/shop\n");
  repo.write("main.py", "");
  InjectedFault fault("/go.mod", EIO);
  auto result = generate_one(repo.str());
  ASSERT_TRUE(result.ok());
  // Once as a package manifest of the walk, once for the module prefix.
  const std::vector<std::string> expected = {"go.mod: open failed: Input/output error", "go.mod: open failed: Input/output error"};
  EXPECT_EQ(lines_of(result->errors), expected);
  for (const BuildError& error : result->errors) EXPECT_TRUE(error.may_pass);
}

TEST(IncrementalBuildTest, GivesExactlyTheGraphOfACleanBuild) {
  TempDir dir;
  dir.write("app/models.py", "class User:\n    def name(self):\n        return 'u'\n");
  dir.write("app/views.py",
            "from app.models import User\nimport app.helpers\n\ndef show():\n    return User().name()\n");
  dir.write("app/helpers.py", "def fmt(x):\n    return str(x)\n");
  dir.write("app/gone.py", "def old():\n    pass\n");
  dir.write("node_modules/x/index.js", "");

  std::string err;
  auto first = built_quietly(generate_one_incremental, dir.str(), &err);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(err, "[incremental] reused 0, reparsed 4, evicted 0 (parse cache)\n");
  ASSERT_TRUE(fs::is_regular_file(dir / ".ai/quarn/parse_cache.bin"));
  EXPECT_EQ(listing(*first), listing(*generate_one(dir.str())));

  const auto inode = [&] {
    struct stat st {};
    ::stat((dir / ".ai/quarn/parse_cache.bin").c_str(), &st);
    return st.st_ino;
  };
  const auto first_inode = inode();
  auto second = built_quietly(generate_one_incremental, dir.str(), &err);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(err, "[incremental] reused 4, reparsed 0, evicted 0 (parse cache)\n");
  EXPECT_EQ(inode(), first_inode);  // nothing changed: the same file stays
  EXPECT_EQ(listing(*second), listing(*first));
  EXPECT_EQ(second->graph.graphs, first->graph.graphs);

  dir.write("app/models.py", "class User:\n    def title(self):\n        return 'u'\n\ndef make():\n    return User()\n");
  dir.write("app/extra.py", "from app.models import make\n\ndef go():\n    return make()\n");
  dir.remove("app/gone.py");
  auto third = built_quietly(generate_one_incremental, dir.str(), &err);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(err, "[incremental] reused 2, reparsed 2, evicted 1 (parse cache)\n");
  EXPECT_NE(inode(), first_inode);
  auto clean = generate_one(dir.str());
  ASSERT_TRUE(clean.ok());
  EXPECT_EQ(listing(*third), listing(*clean));
  EXPECT_EQ(third->graph.graphs, clean->graph.graphs);
  EXPECT_EQ(module_qnames(*third),
            (std::vector<std::string>{"app::extra", "app::helpers", "app::models", "app::views"}));

  // The same directory under another path text: every cached parse is dropped first.
  auto other = built_quietly(generate_one_incremental, dir.str() + "/", &err);
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(err,
            "[incremental] build context changed (repo path or go.mod module), discarding 4 cached parses\n"
            "[incremental] reused 0, reparsed 4, evicted 0 (parse cache)\n");
  EXPECT_EQ(listing(*other), listing(*generate_one(dir.str() + "/")));

  // So does a new Go module line.
  dir.write("go.mod", "module example.org/app\n");
  auto moved = built_quietly(generate_one_incremental, dir.str() + "/", &err);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(err,
            "[incremental] build context changed (repo path or go.mod module), discarding 4 cached parses\n"
            "[incremental] reused 0, reparsed 4, evicted 0 (parse cache)\n");
}

// A build asks for a stored graph by the key of everything it read, the parse cache it starts from
// included; a change to any input gives another key, and a graph found is the result.
TEST(IncrementalBuildTest, AStoredGraphIsFoundByTheKeyOfItsInputs) {
  TempDir dir;
  dir.write("app/a.py", "def f():\n    pass\n");
  dir.write("README.md", "# App\n");
  std::vector<std::uint64_t> asked;
  std::optional<quarn_graph::MergedGraph> answer;
  bool holds_the_graph = false;  // whether the lookup says it is about to load what it answers
  const StoredGraphLookup lookup = [&](std::uint64_t key, std::uint64_t& cached_parses,
                                       const std::function<void()>& before_load) {
    asked.push_back(key);
    cached_parses = 7;
    if (holds_the_graph) before_load();
    return answer;
  };
  std::string err;
  const auto build = [&] {
    asked.clear();
    ::testing::internal::CaptureStderr();
    BuildResult result = generate_one_reusing(dir.str(), lookup);
    err = ::testing::internal::GetCapturedStderr();
    return result;
  };

  auto first = build();  // no parse cache yet, so no key to ask with
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(asked.empty());
  ASSERT_TRUE(first->stored_key.has_value());
  EXPECT_EQ(first->cached_parses, 1u);

  auto second = build();  // nothing changed: asked with the key the first build left
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(asked, std::vector<std::uint64_t>{*first->stored_key});
  EXPECT_EQ(second->stored_key, first->stored_key);
  EXPECT_FALSE(second->reused);
  EXPECT_EQ(listing(*second), listing(*first));

  quarn_graph::MergedGraph marker;
  marker.graphs.emplace_back().repo = RepoId{42};
  answer = marker;
  auto found = build();
  ASSERT_TRUE(found.ok());
  EXPECT_TRUE(found->reused);
  EXPECT_EQ(found->graph.graphs, marker.graphs);
  EXPECT_EQ(found->stored_key, first->stored_key);
  EXPECT_EQ(err, "[incremental] reused 7, reparsed 0, evicted 0 (parse cache)\n");

  holds_the_graph = true;  // the build lets go of its texts before the load ...
  auto loaded = build();
  ASSERT_TRUE(loaded.ok());
  EXPECT_TRUE(loaded->reused);
  EXPECT_EQ(loaded->graph.graphs, marker.graphs);
  answer.reset();
  auto load_failed = build();  // ... and reads them again when the load fails
  ASSERT_TRUE(load_failed.ok());
  EXPECT_FALSE(load_failed->reused);
  EXPECT_EQ(load_failed->stored_key, first->stored_key);
  EXPECT_EQ(listing(*load_failed), listing(*first));
  EXPECT_TRUE(load_failed->errors.empty());
  holds_the_graph = false;

  // Each change is asked about with the cache the build before it left, so only the inputs differ.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"source edited", [&] { dir.write("app/a.py", "def g():\n    pass\n"); }},
      {"source added", [&] { dir.write("app/b.py", "x = 1\n"); }},
      {"source removed", [&] { dir.remove("app/b.py"); }},
      {"other file added", [&] { dir.write("deploy/app.yaml", "kind: Service\n"); }},
      {"document edited", [&] { dir.write("README.md", "# App\nMore.\n"); }},
      {"directory ignored", [&] { dir.write(".gitignore", "deploy\n"); }},
      {"snapshot record", [&] {
         dir.write(".tavo/docs-snapshot/manifest.jsonl",
                   "{\"rel_path\":\"w\",\"text\":\"t\",\"provenance\":{\"kind\":\"Wiki\"}}\n");
       }},
      {"go module", [&] { dir.write("go.mod", "module example.org/app\n"); }},
  };
  std::uint64_t previous = *second->stored_key;
  for (const auto& [name, change] : changes) {
    change();
    auto built = build();
    ASSERT_TRUE(built.ok()) << name;
    ASSERT_EQ(asked.size(), 1u) << name;
    EXPECT_NE(asked.front(), previous) << name;
    EXPECT_EQ(listing(*built), listing(*generate_one(dir.str()))) << name;
    previous = built->stored_key.value_or(0);
  }

  // A code file that is not UTF-8 is left out whether the walk read it or the key's digest did: the
  // key stays that of the other files, so such a file does not keep a graph from being found.
  dir.write("app/latin1.py", "s = '\xE9'\n");
  auto latin1 = build();
  ASSERT_TRUE(latin1.ok());
  EXPECT_EQ(asked, std::vector<std::uint64_t>{previous});
  EXPECT_EQ(latin1->stored_key, previous);
  EXPECT_EQ(listing(*latin1), listing(*generate_one(dir.str())));
  dir.write("app/latin1.py", "s = '\xC3\xA9'\n");
  auto utf8 = build();
  ASSERT_TRUE(utf8.ok());
  EXPECT_NE(asked, std::vector<std::uint64_t>{previous});
  EXPECT_EQ(listing(*utf8), listing(*generate_one(dir.str())));

  dir.remove(".ai/quarn/parse_cache.bin.xxh64");  // a build would write the cache again: not asked
  auto uncached = build();
  ASSERT_TRUE(uncached.ok());
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(fs::is_regular_file(dir / ".ai/quarn/parse_cache.bin.xxh64"));
}

// Cuts every parse of the calling thread that takes more than a few steps short while it lives, as
// the parse budget cuts a crafted text's parse.
class CutShortParses {
 public:
  CutShortParses() : saved_(quarn_ts::thread_parser().budget()) {
    quarn_ts::thread_parser().set_budget({.base_operations = 0, .operations_per_byte = 0});
  }
  ~CutShortParses() { quarn_ts::thread_parser().set_budget(saved_); }
  CutShortParses(const CutShortParses&) = delete;
  CutShortParses& operator=(const CutShortParses&) = delete;

 private:
  quarn_ts::ParseBudget saved_;
};

// A file whose parse is cut short (also the parse of a script inside a page) is left out with its
// error line, enters no cache, and gives the graph no key: the next build parses it again and says so
// again, rather than take a stored graph that lacks it; once it fits, it is kept.
TEST(IncrementalBuildTest, AFileWhoseParseWasCutShortIsParsedAgainByEveryBuild) {
  TempDir dir;
  dir.write("app/a.py", "def f():\n    pass\n");
  std::string statements;
  for (int i = 0; i < 2000; ++i) statements += "x" + std::to_string(i) + " = f(" + std::to_string(i) + ")\n";
  dir.write("app/long.py", statements);
  dir.write("web/page.vue", "<template><p/></template>\n<script>\n" + statements + "</script>\n");
  // The store's part: a graph is found under a key it was saved with, and under no other.
  std::set<std::uint64_t> saved_keys;
  const StoredGraphLookup lookup = [&](std::uint64_t key, std::uint64_t& cached_parses, const std::function<void()>&) {
    cached_parses = 1;
    return saved_keys.contains(key) ? std::optional<quarn_graph::MergedGraph>(quarn_graph::MergedGraph{}) : std::nullopt;
  };
  std::string err;
  const auto build = [&] {
    ::testing::internal::CaptureStderr();
    BuildResult result = generate_one_reusing(dir.str(), lookup);
    err = ::testing::internal::GetCapturedStderr();
    if (result.ok() && result->stored_key) saved_keys.insert(*result->stored_key);
    return result;
  };

  const std::vector<std::string> left_out = {"app/long.py: tree-sitter parse produced no tree",
                                             "web/page.vue: tree-sitter parse produced no tree"};
  {
    const CutShortParses cut;
    for (int round = 0; round < 3; ++round) {
      auto built = build();
      ASSERT_TRUE(built.ok());
      EXPECT_FALSE(built->reused) << round;
      EXPECT_EQ(lines_of(built->errors), left_out) << round;
      EXPECT_FALSE(built->stored_key.has_value()) << round;
      EXPECT_EQ(err, round == 0 ? "[incremental] reused 0, reparsed 1, evicted 0 (parse cache)\n"
                                : "[incremental] reused 1, reparsed 0, evicted 0 (parse cache)\n")
          << round;
    }
  }
  auto kept = build();
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(err, "[incremental] reused 1, reparsed 2, evicted 0 (parse cache)\n");
  EXPECT_TRUE(kept->errors.empty());
  EXPECT_TRUE(kept->stored_key.has_value());
  EXPECT_EQ(listing(*kept), listing(*generate_one(dir.str())));
  EXPECT_TRUE(build()->reused);
}

// A repository path that is not UTF-8 shows as text with U+FFFD in its identity, so its cache loads
// again on the next build; an error names the path exactly as given.
TEST(IncrementalBuildTest, RepositoryPathThatIsNotUtf8) {
  TempDir dir;
  const std::string repo = dir.str() + "/r\xFF";
  dir.write("r\xFF/a.py", "x = 1\n");
  std::string err;
  ASSERT_TRUE(built_quietly(generate_one_incremental, repo, &err).ok());
  auto again = built_quietly(generate_one_incremental, repo, &err);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(err, "[incremental] reused 1, reparsed 0, evicted 0 (parse cache)\n");
  EXPECT_EQ(again->graph.graphs.at(0).repo, RepoId::from_canonical("file://" + dir.str() + "/r\uFFFD"));
  EXPECT_EQ(generate_one(repo + "/a.py").error(), "not a directory: " + repo + "/a.py");
}

TEST(IncrementalBuildTest, AnUnwritableCacheOnlyWarns) {
  TempDir outside;
  TempDir linked;
  linked.write("a.py", "x = 1\n");
  linked.link(".ai", outside.path());
  TempDir blocked;
  blocked.write("a.py", "x = 1\n");
  blocked.write(".ai", "not a directory");
  for (const TempDir* dir : {&linked, &blocked}) {
    std::string err;
    auto result = built_quietly(generate_one_incremental, dir->str(), &err);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(listing(*result), listing(*generate_one(dir->str())));
    EXPECT_NE(err.find("[incremental] reused 0, reparsed 1, evicted 0 (parse cache)\n"
                       "[incremental] warning: failed to save parse cache: "),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(IncrementalBuildTest, HostileRepositoryBuildsAndWritesOnlyItsCache) {
  TempDir outside;
  outside.write("secret.py", "def secret():\n    pass\n");
  TempDir dir;
  dir.write("ok.py", "def ok():\n    pass\n");
  dir.write("binary.py", std::string("\x00\xFF\xFE\x01", 4));
  dir.link("escape", outside.path());
  dir.link("escape.py", outside / "secret.py");
  dir.link("zero.py", "/dev/zero");
  dir.link("loop", ".");
  dir.fifo("pipe.py");
  const auto before = std::distance(fs::recursive_directory_iterator(outside.path()), fs::recursive_directory_iterator());

  std::string err;
  auto result = built_quietly(generate_one_incremental, dir.str(), &err);
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->errors.empty());
  EXPECT_EQ(module_qnames(*result), (std::vector<std::string>{"ok"}));
  EXPECT_EQ(err, "[incremental] reused 0, reparsed 1, evicted 0 (parse cache)\n");
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(outside.path()), fs::recursive_directory_iterator()), before);
  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(dir / ".ai")) {
    written.push_back(fs::relative(entry.path(), dir.path()).string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{".ai/quarn", ".ai/quarn/.lock", ".ai/quarn/parse_cache.bin",
                                               ".ai/quarn/parse_cache.bin.xxh64"}));
}

// A parse cache belongs to the directory it was saved in. One that arrives at the same path in another
// directory (a clone that ships its .ai/, a copy) has a checksum anyone could have computed for its
// bytes: it is dropped and the build is full, and the next build uses the cache that one saved.
TEST(IncrementalBuildTest, ACacheFromAnotherCheckoutIsDropped) {
  TempDir dir;
  dir.write("repo/app/a.py", "def f():\n    pass\n");
  dir.write("repo/app/b.py", "def g():\n    return f()\n");
  const std::string repo = dir.str() + "/repo";
  std::string err;
  ASSERT_TRUE(built_quietly(generate_one_incremental, repo).ok());
  ASSERT_TRUE(built_quietly(generate_one_incremental, repo, &err).ok());
  EXPECT_EQ(err, "[incremental] reused 2, reparsed 0, evicted 0 (parse cache)\n");

  fs::rename(dir / "repo", dir / "saved");
  fs::copy(dir / "saved", dir / "repo", fs::copy_options::recursive);
  auto copied = built_quietly(generate_one_incremental, repo, &err);
  ASSERT_TRUE(copied.ok());
  EXPECT_EQ(err, "[incremental] reused 0, reparsed 2, evicted 0 (parse cache)\n");
  EXPECT_EQ(listing(*copied), listing(*generate_one(repo)));
  ASSERT_TRUE(built_quietly(generate_one_incremental, repo, &err).ok());
  EXPECT_EQ(err, "[incremental] reused 2, reparsed 0, evicted 0 (parse cache)\n");
}

// One changed byte anywhere in the cache file: the cache is dropped and the build is full, with the
// graph of a clean build.
TEST(IncrementalBuildTest, ADamagedCacheGivesAFullBuild) {
  TempDir dir;
  dir.write("app/models.py", "class User:\n    def name(self):\n        return 'u'\n");
  dir.write("app/views.py", "from app.models import User\n\ndef show():\n    return User().name()\n");
  ASSERT_TRUE(built_quietly(generate_one_incremental, dir.str()).ok());
  const std::string good = quarn_core::read_regular_file(dir / ".ai/quarn/parse_cache.bin").value();
  ASSERT_GT(good.size(), 40u);
  const std::string clean = listing(*generate_one(dir.str()));
  for (std::size_t at = 0; at < good.size(); at += good.size() / 40) {
    std::string damaged = good;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    dir.write(".ai/quarn/parse_cache.bin", damaged);
    std::string err;
    auto rebuilt = built_quietly(generate_one_incremental, dir.str(), &err);
    ASSERT_TRUE(rebuilt.ok());
    EXPECT_EQ(err, "[incremental] reused 0, reparsed 2, evicted 0 (parse cache)\n") << at;
    EXPECT_EQ(listing(*rebuilt), clean) << at;
  }
}

}  // namespace
}  // namespace quarn_engine
