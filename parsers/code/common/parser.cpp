#include "parsers/code/common/parser.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace quarn_ts {

std::string ParseError::text() const {
  if (kind == Kind::LanguageInit) return "tree-sitter language init failed: " + message;
  return "tree-sitter parse produced no tree";
}

Tree::~Tree() { ts_tree_delete(tree_); }

Tree& Tree::operator=(Tree&& other) noexcept {
  if (this != &other) {
    ts_tree_delete(tree_);
    tree_ = std::exchange(other.tree_, nullptr);
  }
  return *this;
}

TSNode Tree::root() const { return ts_tree_root_node(tree_); }

Parser::Parser() : parser_(ts_parser_new()) {}

Parser::~Parser() { ts_parser_delete(parser_); }

Parser& Parser::operator=(Parser&& other) noexcept {
  if (this != &other) {
    ts_parser_delete(parser_);
    parser_ = std::exchange(other.parser_, nullptr);
  }
  return *this;
}

namespace {

// The runtime reports only success or failure; the one cause is an ABI version outside its range.
std::string language_error_text(const TSLanguage* language) {
  return "incompatible language version " + std::to_string(ts_language_abi_version(language)) +
         ", expected " + std::to_string(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION) + " to " +
         std::to_string(TREE_SITTER_LANGUAGE_VERSION);
}

}  // namespace

quarn_core::Result<Tree, ParseError> Parser::parse(Grammar grammar, std::string_view source) {
  const TSLanguage* language = grammar_language(grammar);
  if (!ts_parser_set_language(parser_, language)) {
    return quarn_core::Err{ParseError::language_init(language_error_text(language))};
  }
  if (source.size() > std::numeric_limits<std::uint32_t>::max()) {
    return quarn_core::Err{ParseError::no_tree()};
  }
  TSTree* tree = ts_parser_parse_string(parser_, nullptr, source.data(),
                                        static_cast<std::uint32_t>(source.size()));
  if (tree == nullptr) return quarn_core::Err{ParseError::no_tree()};
  return Tree(tree);
}

quarn_core::Result<Tree, ParseError> parse(Grammar grammar, std::string_view source) {
  Parser parser;
  return parser.parse(grammar, source);
}

}  // namespace quarn_ts
