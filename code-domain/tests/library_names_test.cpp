/*
 * Checks how import paths become library names and how a file's names reach its nodes.
 * library_name cuts one path by a LibraryRule or answers nothing, library_names gathers the names
 * of a list of imports, and attach_imports_cell stores such a list as a JSON array in a cell on
 * the nodes of a FileParse. The tests take these steps in that order.
 */
#include <gtest/gtest.h>

#include "code-domain/cell_type.h"
#include "code-domain/library_names.h"

namespace quarn_code_domain {
namespace {

// In the Go rows the first piece needs a dot, which leaves out "net/http" and "fmt", and at most
// three pieces are kept; empty pieces from doubled slashes are dropped. Java, Dotted and CSharp
// keep two pieces joined by a dot, even where the path used "::". Npm keeps two only after an @.
// Quotes, angle brackets and outer blanks are stripped first, so the last row has nothing left and
// gives no name.
TEST(LibraryNames, LibraryNameByRule) {
  struct Case {
    LibraryRule rule;
    std::string_view path;
    std::optional<std::string> name;
  } cases[] = {
      {LibraryRule::Go, "github.com/gin-gonic/gin/internal/json/x", "github.com/gin-gonic/gin"},
      {LibraryRule::Go, "golang.org/x/net", "golang.org/x/net"},
      {LibraryRule::Go, "//example.com//pkg", "example.com/pkg"},
      {LibraryRule::Go, "net/http", std::nullopt},
      {LibraryRule::Go, "fmt", std::nullopt},
      {LibraryRule::Rust, "tokio::sync::Mutex", "tokio"},
      {LibraryRule::Rust, "std::io", std::nullopt},
      {LibraryRule::Rust, "self::x", std::nullopt},
      {LibraryRule::Rust, "crate::a", std::nullopt},
      {LibraryRule::Rust, "serde", "serde"},
      {LibraryRule::Dart, "package:flutter/material.dart", "flutter"},
      {LibraryRule::Dart, "package:http", "http"},
      {LibraryRule::Dart, "dart:async", std::nullopt},
      {LibraryRule::Java, "org.springframework.web.bind", "org.springframework"},
      {LibraryRule::Java, "org::springframework::web", "org.springframework"},
      {LibraryRule::Java, "lombok", "lombok"},
      {LibraryRule::Dotted, "akka.actor.ActorSystem", "akka.actor"},
      {LibraryRule::Dotted, "System.Collections.Generic", "System.Collections"},
      {LibraryRule::CSharp, "System.Collections.Generic", "System.Collections"},
      {LibraryRule::CSharp, "System::Collections", "System.Collections"},
      {LibraryRule::CSharp, "System", "System"},
      {LibraryRule::Python, "os.path", "os"},
      {LibraryRule::Python, "requests", "requests"},
      {LibraryRule::CCpp, "<vector>", "vector"},
      {LibraryRule::CCpp, "sys/types.h", "sys"},
      {LibraryRule::CCpp, "\"./local.h\"", std::nullopt},
      {LibraryRule::CCpp, "../include/util.h", std::nullopt},
      {LibraryRule::CCpp, "<>", std::nullopt},
      {LibraryRule::Npm, "@angular/core/testing", "@angular/core"},
      {LibraryRule::Npm, "lodash/fp", "lodash"},
      {LibraryRule::Npm, "'react'", "react"},
      {LibraryRule::Npm, "\"react\"", "react"},
      {LibraryRule::Npm, "@scoped", "@scoped"},
      {LibraryRule::Npm, "./util", std::nullopt},
      {LibraryRule::Npm, "../lib", std::nullopt},
      {LibraryRule::Npm, "@openzeppelin/contracts/token/ERC20.sol", "@openzeppelin/contracts"},
      {LibraryRule::FirstPiece, "active_support/core_ext", "active_support"},
      {LibraryRule::FirstPiece, "::Phoenix:Controller", "Phoenix"},
      {LibraryRule::FirstPiece, "./local", std::nullopt},
      {LibraryRule::FirstPiece, ":/:", std::nullopt},
      {LibraryRule::Python, "  '\"'  ", std::nullopt},
  };
  for (const Case& c : cases) {
    // The rule's number is printed because one path can stand under two rules, as
    // "System.Collections.Generic" does.
    EXPECT_EQ(library_name(c.path, c.rule), c.name) << static_cast<int>(c.rule) << " " << c.path;
  }
}

// The two imports of vue give one name, and react comes first although vue was imported first.
// "./local" drops out through the Npm rule, and lodash through the nonzero last field of its
// SymbolImport.
TEST(LibraryNames, SortedUniqueAndRelativeSymbolImportsSkipped) {
  std::vector<ImportStmt> imports = {
      {"app", ModuleImport{"vue", std::nullopt}},
      {"app", SymbolImport{"react", "useState", std::nullopt, 0}},
      {"app", ModuleImport{"vue", "V"}},
      {"app", SymbolImport{"lodash", "x", std::nullopt, 1}},  // relative: names no library
      {"app", ModuleImport{"./local", std::nullopt}},
  };
  EXPECT_EQ(library_names(imports, LibraryRule::Npm), (std::vector<std::string>{"react", "vue"}));
}

// A file without library names still gets a cell, holding "[]". Names are cut by the Python rule
// before they are written, so "b.x" becomes "b" and sorts behind "a". The trailing tab of the
// fourth case is trimmed away, while the quote and backslash inside the name stay and are escaped.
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
    attach_imports_cell(parse, LibraryRule::Python);
    for (const Node& node : parse.nodes) {
      // Exactly one cell each: the id listed twice must not put two cells on one entry.
      ASSERT_EQ(node.cells.size(), 1u);
      EXPECT_EQ(node.cells[0], Cell::json(cell_type::IMPORTS, c.text));
      // One text for the file, not a copy per node (a short one sits in each cell).
      if (c.text.size() > quarn_core::CellText::kHeldInline) {
        // Equal text would not prove sharing, so the addresses of the characters are compared.
        EXPECT_EQ(node.cells[0].payload_text()->data(), parse.nodes[0].cells[0].payload_text()->data());
      }
    }
  }
}

}  // namespace
}  // namespace quarn_code_domain
