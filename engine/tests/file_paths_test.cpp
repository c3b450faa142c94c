/*
 * Checks what a path alone says about a file: its language key, its qualified name, and whether it
 * is a Dockerfile, YAML, dotenv or manifest file. A last test covers the dispatch, which takes the
 * language key from its caller and the module's name from the path. The path tests are tables of
 * inputs and expected answers, and print the path when a row fails.
 */
#include "engine/file_paths.h"

#include <gtest/gtest.h>

#include "code-domain/cell_type.h"
#include "code-domain/node_kind.h"
#include "engine/dispatch.h"

namespace quarn_engine {
namespace {

TEST(LanguageTest, DetectsKeysByExactExtension) {
  // The angular rows show that ".component.ts" counts wherever it stands in the path:
  // "x.component.ts.d/y.ts" is angular because of its directory, while "x.component.js" stays
  // typescript.
  const std::pair<const char*, const char*> rows[] = {
      {"src/a.c", "c_cpp"},        {"include/x.hpp", "c_cpp"},   {"a.py", "python"},
      {"cmd/main.go", "go"},       {"a/b.d.ts", "typescript"},   {"app.jsx", "typescript"},
      {"x.component.tsx", "angular"}, {"src/app/login.component.ts", "angular"},
      {"x.component.ts.d/y.ts", "angular"}, {"x.component.js", "typescript"},
      {"lib.rs", "rust"},          {"A.kt", "java"},             {"A.java", "java"},
      {"P.cs", "csharp"},          {"r.rb", "ruby"},             {"m.exs", "elixir"},
      {"main.tf", "terraform"},    {"c.hcl", "terraform"},       {"App.vue", "vue"},
      {"i.php", "php"},            {"core.cljc", "clojure"},     {"T.sol", "solidity"},
      {"m.dart", "dart"},          {"V.swift", "swift"},         {"S.scala", "scala"},
      {"api/svc.proto", "proto"},
  };
  for (const auto& [path, key] : rows) EXPECT_EQ(detect_language(path), key) << path;

  // No key is given when the extension differs in case (b.TS, M.PY), when the name is only a dot
  // and letters (.py), or when the path ends in a slash, which leaves no file name.
  for (const char* path : {"a/b.TS", "x.hh", "x.hxx", "m.mjs", "m.cjs", "b.kts", "M.PY", "Makefile", ".py",
                           "dir.py/", "README.md", "config.yml"}) {
    EXPECT_EQ(detect_language(path), std::nullopt) << path;
  }
}

TEST(LanguageTest, ModuleQualifiedNames) {
  // Both slash kinds become "::", and only the last extension goes, so "lib/a.tar.gz" keeps
  // "a.tar". A file name's leading dot starts no extension, dots in directories stay, and each
  // stray byte that is not UTF-8 becomes U+FFFD.
  const std::pair<const char*, const char*> rows[] = {
      {"src/app/main.py", "src::app::main"},
      {"lib/a.tar.gz", "lib::a.tar"},
      {"my.pkg/mod.py", "my.pkg::mod"},
      {".env", ".env"},
      {"x/.eslintrc.json", "x::.eslintrc"},
      {"win\\path\\m.py", "win::path::m"},
      {"src/app/login.component.ts", "src::app::login.component"},
      {"odd.", "odd"},
      {"./a.py", ".::a"},
      {"dir\xFF/m\xC3.py", "dir\uFFFD::m\uFFFD"},
  };
  for (const auto& [path, qname] : rows) EXPECT_EQ(path_to_qname(path), qname) << path;
}

TEST(LanguageTest, FileKindsByName) {
  // Case is ignored, and "dockerfile" must be the whole name or be set off by a dot on either
  // side.
  for (const char* path : {"Dockerfile", "api.Dockerfile", "Dockerfile.prod", "DOCKERFILE", "ops/dockerfile"}) {
    EXPECT_TRUE(is_dockerfile_path(path)) << path;
  }
  for (const char* path : {"Dockerfiles", "Dockerfile-dev", "", "x.dockerfil"}) {
    EXPECT_FALSE(is_dockerfile_path(path)) << path;
  }
  EXPECT_TRUE(is_yaml_path("docker-compose.yml"));
  EXPECT_TRUE(is_yaml_path(".github/workflows/ci.yml"));
  EXPECT_TRUE(is_yaml_path("Dockerfile.yml"));
  EXPECT_FALSE(is_yaml_path("config.YAML"));
  EXPECT_TRUE(is_dotenv_path(".env"));
  EXPECT_TRUE(is_dotenv_path("deploy/.env.production"));
  // After ".env" the name must end or go on with a dot.
  EXPECT_FALSE(is_dotenv_path(".envrc"));
  EXPECT_FALSE(is_dotenv_path("prod.env"));
  EXPECT_TRUE(is_manifest_path("web/package.json"));
  EXPECT_TRUE(is_manifest_path("go.mod"));
  // Manifests match by exact name, case included.
  EXPECT_FALSE(is_manifest_path("Package.json"));
  EXPECT_FALSE(is_manifest_path("requirements-dev.txt"));
}

TEST(DispatchTest, ParsesOnlyWithTheNamedFrontEnd) {
  const quarn_core::RepoId repo{1};
  // The path ends in .py throughout, yet the parse fails: the key decides, not the extension.
  for (const char* key : {"yaml", "proto", "Python", ""}) {
    auto parsed = parse_one("x = 1\n", "a.py", key, repo);
    ASSERT_FALSE(parsed.ok()) << key;
    EXPECT_EQ(parsed.error(), "unsupported language: " + std::string(key));
  }
  auto parsed = parse_one("def f():\n    pass\n", "pkg/mod.py", "python", repo);
  ASSERT_TRUE(parsed.ok());
  const auto module =
      quarn_core::NodeId::from_parts("code", repo, quarn_code_domain::node_kind::MODULE, "pkg::mod");
  // front() on an empty vector is undefined, so this check must stop the test first.
  ASSERT_FALSE(parsed->nodes.empty());
  EXPECT_EQ(parsed->nodes.front().id, module);
  ASSERT_NE(parsed->nav.qname(module), nullptr);
  EXPECT_EQ(*parsed->nav.qname(module), "pkg::mod");
  // The dispatch adds nothing: no IMPORTS cell from the build loop.
  for (const auto& node : parsed->nodes) {
    for (const auto& cell : node.cells) EXPECT_NE(cell.kind, quarn_code_domain::cell_type::IMPORTS);
  }
}

}  // namespace
}  // namespace quarn_engine
