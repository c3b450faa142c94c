#include <gtest/gtest.h>

#include "code-domain/cell_type.h"
#include "code-domain/library_names.h"

namespace quarn_code_domain {
namespace {

TEST(LibraryNames, LibraryNameByLanguage) {
  struct Case {
    std::string_view language;
    std::string_view path;
    std::optional<std::string> name;
  } cases[] = {
      {"go", "github.com/gin-gonic/gin/internal/json/x", "github.com/gin-gonic/gin"},
      {"go", "golang.org/x/net", "golang.org/x/net"},
      {"go", "//example.com//pkg", "example.com/pkg"},
      {"go", "net/http", std::nullopt},
      {"go", "fmt", std::nullopt},
      {"rust", "tokio::sync::Mutex", "tokio"},
      {"rust", "std::io", std::nullopt},
      {"rust", "self::x", std::nullopt},
      {"rust", "crate::a", std::nullopt},
      {"rust", "serde", "serde"},
      {"dart", "package:flutter/material.dart", "flutter"},
      {"dart", "package:http", "http"},
      {"dart", "dart:async", std::nullopt},
      {"java", "org.springframework.web.bind", "org.springframework"},
      {"java", "org::springframework::web", "org.springframework"},
      {"java", "lombok", "lombok"},
      {"scala", "akka.actor.ActorSystem", "akka.actor"},
      {"csharp", "System.Collections.Generic", "System.Collections"},
      {"python", "os.path", "os"},
      {"python", "requests", "requests"},
      {"c_cpp", "<vector>", "vector"},
      {"c_cpp", "sys/types.h", "sys"},
      {"c_cpp", "\"./local.h\"", std::nullopt},
      {"c_cpp", "../include/util.h", std::nullopt},
      {"c_cpp", "<>", std::nullopt},
      {"typescript", "@angular/core/testing", "@angular/core"},
      {"typescript", "lodash/fp", "lodash"},
      {"typescript", "'react'", "react"},
      {"typescript", "\"react\"", "react"},
      {"typescript", "@scoped", "@scoped"},
      {"typescript", "./util", std::nullopt},
      {"vue", "../lib", std::nullopt},
      {"solidity", "@openzeppelin/contracts/token/ERC20.sol", "@openzeppelin/contracts"},
      {"ruby", "active_support/core_ext", "active_support"},
      {"elixir", "::Phoenix:Controller", "Phoenix"},
      {"ruby", "./local", std::nullopt},
      {"ruby", ":/:", std::nullopt},
      {"Python", "os.path", "os.path"},  // keys are case-sensitive: the generic rule applies
      {"python", "  '\"'  ", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(library_name(c.path, c.language), c.name) << c.language << " " << c.path;
  }
}

TEST(LibraryNames, SortedUniqueAndRelativeSymbolImportsSkipped) {
  std::vector<ImportStmt> imports = {
      {"app", ModuleImport{"vue", std::nullopt}},
      {"app", SymbolImport{"react", "useState", std::nullopt, 0}},
      {"app", ModuleImport{"vue", "V"}},
      {"app", SymbolImport{"lodash", "x", std::nullopt, 1}},  // relative: names no library
      {"app", ModuleImport{"./local", std::nullopt}},
  };
  EXPECT_EQ(library_names(imports, "typescript"), (std::vector<std::string>{"react", "vue"}));
}

TEST(LibraryNames, ImportsCellOnEveryNodeEntry) {
  const NodeId module{1}, f{2};
  auto parse_with = [&](std::vector<ImportStmt> imports) {
    FileParse parse;
    parse.nodes = {Node{module}, Node{f}, Node{f}};  // an id listed twice gets the cell twice
    parse.imports = std::move(imports);
    return parse;
  };
  struct Case {
    std::vector<ImportStmt> imports;
    std::string text;
  } cases[] = {
      {{}, "[]"},
      {{{"m", SymbolImport{"pkg", "x", std::nullopt, 2}}}, "[]"},
      {{{"m", ModuleImport{"b.x", std::nullopt}}, {"m", ModuleImport{"a", std::nullopt}}}, R"(["a","b"])"},
      {{{"m", ModuleImport{"we\"ird\\lib\t", std::nullopt}}}, R"(["we\"ird\\lib"])"},
      {{{"m", ModuleImport{"ctl\x01.x", std::nullopt}}}, R"(["ctl\u0001"])"},
  };
  for (const Case& c : cases) {
    FileParse parse = parse_with(c.imports);
    attach_imports_cell(parse, "python");
    for (const Node& node : parse.nodes) {
      ASSERT_EQ(node.cells.size(), 1u);
      EXPECT_EQ(node.cells[0], Cell::json(cell_type::IMPORTS, c.text));
    }
  }
}

}  // namespace
}  // namespace quarn_code_domain
