/*
 * Tests the readers that turn package manifests into dependency nodes, each with an edge from the
 * file that declares it. Most cases go through extract_for_path, which chooses a reader by the
 * manifest's file name, and dependencies() checks nodes and edges together before returning the
 * qnames. The smaller parsing helpers for TOML, requirement strings and JSON keys are then tested
 * alone, where their edge cases are easier to see. Large repetitive inputs at the end guard
 * against scans that restart too often.
 */
#include "parsers/code/extractors/packages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::packages {
namespace {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using testing::kFile;
using testing::kRepo;
using Names = std::vector<std::string>;
using Views = std::vector<std::string_view>;

// The qnames a manifest gives; every node has its DEPENDS_ON edge from the file, in node order.
Names dependencies(std::string_view rel_path, std::string_view text) {
  const NodesEdgesOut out = extract_for_path(text, rel_path, kFile, kRepo);
  testing::expect_well_formed(out, node_kind::PACKAGE_DEP);
  EXPECT_EQ(out.edges.size(), out.nodes.size());
  // The size check above does not stop the test, so the loop is bounded by both lists to stay in
  // range when they differ.
  for (std::size_t i = 0; i < out.nodes.size() && i < out.edges.size(); ++i) {
    EXPECT_EQ(out.edges[i], (Edge{kFile, out.nodes[i].id, edge_category::DEPENDS_ON, Confidence::Medium}));
    EXPECT_EQ(out.nodes[i].confidence, Confidence::Medium);
    EXPECT_TRUE(out.nodes[i].cells.empty());
  }
  return testing::qnames(out);
}

TEST(PackagesTest, ManifestPaths) {
  // Only the last path segment is compared, and it must match in full and in case. A directory in
  // front does not matter.
  for (std::string_view path : {"go.mod", "svc/package.json", "a/b/requirements.txt", "Gemfile", "x/Cargo.toml",
                                "composer.json", "py/pyproject.toml"}) {
    EXPECT_TRUE(is_manifest_path(path)) << path;
  }
  // Near misses: another case, a lock file, a longer name, and a manifest name that is only a
  // directory.
  for (std::string_view path : {"Package.json", "Cargo.lock", "requirements-dev.txt", "package-lock.json",
                                "package.json/x", "", "go.mod.bak"}) {
    EXPECT_FALSE(is_manifest_path(path)) << path;
  }
}

// The expected names stand in order of first appearance, with repeats left out.
struct Case {
  std::string_view path;
  std::string text;
  Names expected;
};

// Rows also show what each reader passes over. go.mod takes require lines and blocks but not
// replace. A Gemfile line needs gem, a blank and a closed quoted name. Cargo reads the plain, dev
// and build tables but not one under target. composer.json drops php yet keeps ext-json, and
// requirements.txt skips options such as -r.
TEST(PackagesTest, EachManifestReader) {
  // In pyproject.toml the project arrays, the poetry table and its dev group are read, but the
  // docs group and the [project.optional-dependencies] table give nothing, and python itself is
  // left out. A Cargo key is kept whole, so tokio.workspace stays one name. rand appears in two
  // Cargo tables and react in two npm objects, and each gives one node.
  const Case cases[] = {
      {"go.mod",
       "module example.com/svc\n\ngo 1.22\n\nrequire (\n\tgithub.com/pkg/errors v0.9.1\n"
       "\tgolang.org/x/sync v0.1.0 // indirect\n)\n\nrequire github.com/a/b v1.2.3\n"
       "replace github.com/c/d => ../d\n",
       {"package:gomod:github.com/pkg/errors", "package:gomod:golang.org/x/sync", "package:gomod:github.com/a/b"}},
      // Comments and blank lines inside the block; ")" outside one is nothing.
      {"svc/go.mod",
       ")\r\nrequire (\r\n  // tools\r\n\r\n  example.com/x v1\r\n)\r\nexample.com/outside v1\r\n",
       {"package:gomod:example.com/x"}},
      {"Gemfile",
       "source 'https://rubygems.org'\n  gem 'rails', '~> 7.0' # web\ngroup :test do\n\tgem \"rspec\"\nend\n"
       "gem rails\ngems 'x'\ngem\t'pg'\ngem 'unclosed\n",
       {"package:rubygems:rails", "package:rubygems:rspec", "package:rubygems:pg"}},
      {"Cargo.toml",
       "[package]\nname = \"tool\"\n\n[dependencies]\nrand = { version = \"0.8\" }\ntokio.workspace = true\n"
       "\"serde\" = \"1\"\n# comment = x\n\n[dev-dependencies]\nrand = \"0.8\"\ncriterion = \"0.5\"\n"
       "[build-dependencies]\ncc = \"1\"\n[target.'cfg(unix)'.dependencies]\nlibc = \"0.2\"\n",
       {"package:cargo:rand", "package:cargo:tokio.workspace", "package:cargo:serde", "package:cargo:criterion",
        "package:cargo:cc"}},
      // An array-of-tables entry after the dependencies is a binary, not a dependency.
      {"Cargo.toml",
       "[dependencies]\nrand = \"0.8\"\n[[bin]]\nname = \"tool\"\npath = \"src/main.rs\"\n",
       {"package:cargo:rand"}},
      {"web/package.json",
       "{\n  \"name\": \"web\",\n  \"dependencies\": {\"react\": \"^18\", \"@scope/ui\": \"1\"},\n"
       "  \"devDependencies\": {\n    \"react\": \"^18\",\n    \"jest\": \"^29\"\n  },\n"
       "  \"peerDependencies\": {},\n  \"optionalDependencies\": {\"fsevents\": \"*\"}\n}\n",
       {"package:npm:react", "package:npm:@scope/ui", "package:npm:jest", "package:npm:fsevents"}},
      {"composer.json",
       "{\"require\": {\"php\": \">=8.1\", \"laravel/framework\": \"^10\", \"ext-json\": \"*\"},\n"
       " \"require-dev\": {\"phpunit/phpunit\": \"^10\"}}",
       {"package:composer:laravel/framework", "package:composer:ext-json", "package:composer:phpunit/phpunit"}},
      {"pyproject.toml",
       "[project]\nname = \"svc\"\ndependencies = [\"requests>=2.31\", \"numpy ; python_version>'3.8'\",\n"
       "  # pinned\n  'uvicorn[standard]',\n]\noptional-dependencies = [\"rich\"]\n\n"
       "[tool.poetry.dependencies]\npython = \"^3.11\"\ndjango = \"^5\"\n"
       "[tool.poetry.group.dev.dependencies]\npytest = \"*\"\n"
       "[project.optional-dependencies]\nlint = [\"ruff\"]\n[tool.poetry.group.docs.dependencies]\nmkdocs = \"*\"\n",
       {"package:pypi:requests", "package:pypi:numpy", "package:pypi:uvicorn", "package:pypi:rich",
        "package:pypi:django", "package:pypi:pytest"}},
      // An inline table of optional dependencies before the list does not hide the list.
      {"pyproject.toml",
       "[project]\noptional-dependencies = { dev = [\"pytest\"] }\ndependencies = [\"httpx\"]\n",
       {"package:pypi:httpx"}},
      {"requirements.txt",
       "Django==5.0  # web\nuvicorn[standard]>=0.2\n-r base.txt\n\n  # only a comment\nattrs\n",
       {"package:pypi:Django", "package:pypi:uvicorn", "package:pypi:attrs"}},
      // Names stay as written: case and separators are not normalised.
      {"requirements.txt",
       "Flask_Login\nflask-login\nflask_login\n",
       {"package:pypi:Flask_Login", "package:pypi:flask-login", "package:pypi:flask_login"}},
  };
  for (const Case& c : cases) {
    // The path goes into the trace as well, because several rows share a manifest name and the
    // path selects the reader.
    SCOPED_TRACE(std::string(c.path) + ": " + c.text);
    EXPECT_EQ(dependencies(c.path, c.text), c.expected);
  }
}

TEST(PackagesTest, NothingDeclaredGivesNothing) {
  // The first two rows are not manifests at all, whatever their text holds. The others are
  // manifests whose section is absent, empty, of the wrong type or never closed. In the Cargo row
  // rand stands before any table, and the blank header "[ ]" opens none for serde.
  for (const auto& [path, text] : std::vector<std::pair<std::string_view, std::string_view>>{
           {"setup.py", "install_requires=['requests']\n"},
           {"README.md", "gem 'rails'\n"},
           {"go.mod", "module x\ngo 1.22\n"},
           {"package.json", "{\"name\": \"x\", \"dependencies\": 3}"},
           {"package.json", "{\"dependencies\": {\"react\": \"1\""},
           {"Cargo.toml", "rand = \"1\"\n[ ]\nserde = \"1\"\n"},
           {"pyproject.toml", "[project]\ndependencies = []\n"},
       }) {
    const NodesEdgesOut out = extract_for_path(text, path, kFile, kRepo);
    // The nav must be empty too: the file itself is not recorded when it has no dependencies.
    EXPECT_TRUE(out.nodes.empty() && out.edges.empty() && out.nav.empty()) << path << ": " << text;
  }
}

TEST(PackagesTest, NameLengthLimit) {
  // The limit includes 256: that name is kept, and the one a character longer is dropped without
  // affecting it.
  const std::string longest(256, 'a');
  const std::string too_long(257, 'b');
  EXPECT_EQ(dependencies("requirements.txt", longest + "\n" + too_long + "\n"), Names{"package:pypi:" + longest});
  EXPECT_EQ(dependencies("Gemfile", "gem ''\n"), Names{});
}

// One package named in several manifests of a repository is one identity, whichever file names it.
TEST(PackagesTest, OnePackageOneIdentityAcrossFiles) {
  // A second file in the same repository. The id is built from the repository, the kind and the
  // qname, so neither the file nor the dependency section may change it.
  const NodeId other_file = NodeId::from_parts("code", kRepo, node_kind::MODULE, "web::package");
  const NodesEdgesOut a = extract_for_path("{\"dependencies\": {\"left-pad\": \"1\"}}", "package.json", kFile, kRepo);
  const NodesEdgesOut b =
      extract_for_path("{\"devDependencies\": {\"left-pad\": \"1\"}}", "web/package.json", other_file, kRepo);
  ASSERT_EQ(a.nodes.size(), 1u);
  ASSERT_EQ(b.nodes.size(), 1u);
  EXPECT_EQ(a.nodes[0].id, b.nodes[0].id);
  EXPECT_EQ(a.nodes[0].id, NodeId::from_parts("code", kRepo, node_kind::PACKAGE_DEP, "package:npm:left-pad"));
  // The parent does depend on the file: each result's nav puts the shared node under the file it
  // was read from.
  EXPECT_EQ(b.nav.parent(b.nodes[0].id), other_file);
  ASSERT_NE(b.nav.name(b.nodes[0].id), nullptr);
  EXPECT_EQ(*b.nav.name(b.nodes[0].id), "left-pad");
}

TEST(PackagesTest, TomlSections) {
  // Lines before the first header belong to no section. "[ b.c ]  # note" is trimmed to b.c, and
  // its body keeps the leading tab but loses the carriage return. [[arr]] ends that section, and
  // its own lines are dropped, as are those after the empty and the unclosed header. The final [d]
  // has no line break and still gives a section with an empty body.
  const std::string text =
      "top = 1\n[a]\nx = 1\n  [ b.c ]  # note\n\ty = 2\r\n[[arr]]\nz = 3\n[]\nw = 4\n[unclosed\nv = 5\n[d]";
  const std::vector<TomlSection> expected = {{"a", "x = 1\n"}, {"b.c", "\ty = 2\n"}, {"d", ""}};
  EXPECT_EQ(parse_toml_sections(text), expected);

  // Quotes around a key are removed and a dotted key stays whole. Comments, headers, lines without
  // "=", empty keys, keys with an inner blank and non-ASCII keys are all skipped.
  EXPECT_EQ(toml_table_keys("a = 1\n  'b-c' = 2\nd.e_f = 3\n# g = 4\n[h]\nno equals\n = 5\n\"\" = 6\nsp ace = 7\n"
                            "ü = 8\n"),
            (Views{"a", "b-c", "d.e_f"}));
}

TEST(PackagesTest, TomlArrayField) {
  using Items = std::optional<Views>;
  // An empty list and no list are different results: "[]" gives empty Views, while a missing
  // field, a plain string or an unclosed bracket gives nullopt. Nested lists are flattened, and a
  // quoted word inside a comment still counts, hence "d" in the first row. Escapes stay as
  // written. The value may start on a later line, but "deps=[" without a blank is not recognised,
  // and my-deps does not match deps.
  const std::vector<std::tuple<std::string_view, std::string_view, Items>> cases = {
      {"deps = [\"a\", 'b', [\"c\"], # 'd'\n]", "deps", Views{"a", "b", "c", "d"}},
      {"deps =\n\n  [\"a\\\"b\"]", "deps", Views{"a\\\"b"}},
      {"deps = []", "deps", Views{}},
      {"deps = [\"a\"", "deps", std::nullopt},
      {"deps = \"a\"", "deps", std::nullopt},
      {"deps=[\"a\"]", "deps", std::nullopt},
      {"deps = [", "deps", std::nullopt},
      {"other = [\"a\"]", "deps", std::nullopt},
      // A quote that never closes is passed over.
      {"deps = [`'`, \"x\"]", "deps", Views{"x"}},
      {"my-deps = [\"a\"]\ndeps = [\"b\"]", "deps", Views{"b"}},
  };
  for (const auto& [body, field, expected] : cases) {
    EXPECT_EQ(read_toml_array_field(body, field), expected) << body;
  }
}

TEST(PackagesTest, RequirementNames) {
  // The name ends at the first blank, bracket, comma, semicolon or comparison sign after leading
  // blanks are dropped. "==1" leaves nothing before its sign and gives nullopt. A "+", ":" or "/"
  // does not end a name, so the git address comes back whole.
  const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> cases = {
      {"  requests>=2 ", "requests"},
      {"a[b]", "a"},
      {"a @ https://x", "a"},
      {"a~=1", "a"},
      {"a!=1", "a"},
      {"a;x", "a"},
      {"a,b", "a"},
      {"a\tb", "a"},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"==1", std::nullopt},
      {"git+https://h/r", "git+https://h/r"},
  };
  for (const auto& [requirement, expected] : cases)
    EXPECT_EQ(pep508_package_name(requirement), expected) << requirement;
}

TEST(PackagesTest, JsonTopLevelKeys) {
  // The input is the inside of an object, without its outer braces. Only keys at that level count,
  // so x-like inner text such as [1] is passed over. Blanks and line breaks may stand before the
  // colon, an escaped quote stays as written, and the value after g is not checked.
  EXPECT_EQ(extract_top_level_string_keys(" \"a\": 1, \"b\"\n\t: {\"c\": [1]}, \"d\\\"e\": \"f\", \"g\" :x"),
            (Views{"a", "b", "d\\\"e", "g"}));
  // A string of a nested value is not a string: its bracket counts.
  EXPECT_EQ(extract_top_level_string_keys("\"a\": {\"x\": \"}\"}, \"b\": 1"), (Views{"a"}));
  // The second key never closes its quote, so reading ends with the keys found so far.
  EXPECT_EQ(extract_top_level_string_keys("\"a\": 1, \"b"), (Views{"a"}));
  // A carriage return before the colon is not skipped.
  EXPECT_EQ(extract_top_level_string_keys("\"a\"\r: 1"), Views{});
}

TEST(PackagesTest, HostileTextsFinish) {
  std::string nested;
  // One hundred thousand objects open and none closes. A reader that searched to the end of the
  // text for each of them would take quadratic time.
  for (int i = 0; i < 100000; ++i) nested += "\"dependencies\" {";
  std::string escaped_quotes = "[project]\ndependencies = [`'";
  // Each added quote is escaped, so none of them closes the one opened after the backtick. The
  // list itself still closes, which is why the result below is empty rather than nullopt.
  for (int i = 0; i < 200000; ++i) escaped_quotes += "\\'";
  escaped_quotes += "`]\n";
  for (const std::string& text : testing::hostile_texts(
           {"\"dependencies\"", "\"require\" {", "require (\n", "[", "dependencies = [", "gem '", "\n["})) {
    for (std::string_view path :
         {"package.json", "composer.json", "go.mod", "Cargo.toml", "pyproject.toml", "Gemfile", "requirements.txt"}) {
      // The result is not looked at; every reader only has to return for every text, including
      // texts made for another format.
      extract_for_path(text, path, kFile, kRepo);
    }
  }
  EXPECT_TRUE(extract_for_path(nested, "package.json", kFile, kRepo).nodes.empty());
  EXPECT_EQ(read_toml_array_field(escaped_quotes, "dependencies"), Views{});
}

}  // namespace
}  // namespace quarn_code_extractors::packages
