#pragma once
// Owning wrappers over the tree-sitter parser and syntax tree.

#include <string>
#include <string_view>
#include <utility>

#include <tree_sitter/api.h>

#include "core/result.h"
#include "parsers/code/common/grammar.h"

namespace quarn_ts {

// Why a text could not be parsed: the only two failures of a front end. Syntax errors are none.
struct ParseError {
  enum class Kind { LanguageInit, NoTree };
  Kind kind = Kind::NoTree;
  std::string message;  // the parser runtime's message, for LanguageInit

  static ParseError language_init(std::string message) { return {Kind::LanguageInit, std::move(message)}; }
  static ParseError no_tree() { return {Kind::NoTree, {}}; }
  // "tree-sitter language init failed: <message>" or "tree-sitter parse produced no tree".
  std::string text() const;
};

// A parsed syntax tree. Nodes taken from it stay valid while the Tree lives; they point into the
// source text only by byte offsets, so keep the source alive too when reading node text.
class Tree {
 public:
  explicit Tree(TSTree* tree) : tree_(tree) {}
  ~Tree();
  Tree(Tree&& other) noexcept : tree_(other.tree_) { other.tree_ = nullptr; }
  Tree& operator=(Tree&& other) noexcept;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  TSNode root() const;
  const TSTree* get() const { return tree_; }

 private:
  TSTree* tree_;
};

// A tree-sitter parser. One parser may parse any number of texts, one after the other, with any
// grammar; it is not safe to share between threads.
class Parser {
 public:
  Parser();
  ~Parser();
  Parser(Parser&& other) noexcept : parser_(other.parser_) { other.parser_ = nullptr; }
  Parser& operator=(Parser&& other) noexcept;
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Parses the whole text as UTF-8 with no earlier tree. Syntax errors are no failure (the tree
  // holds ERROR and MISSING nodes). Fails with LanguageInit when the grammar's ABI version is one
  // the runtime does not accept, and with NoTree when the parser gives no tree (also for a text of
  // 4 GiB or more, which the runtime cannot address).
  quarn_core::Result<Tree, ParseError> parse(Grammar grammar, std::string_view source);

 private:
  TSParser* parser_;
};

// One-shot form: a fresh parser for this one text.
quarn_core::Result<Tree, ParseError> parse(Grammar grammar, std::string_view source);

}  // namespace quarn_ts
