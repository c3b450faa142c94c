#include "parsers/code/common/parser.h"

#include <algorithm>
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

// The row and byte column of a text offset.
TSPoint point_at(std::string_view source, std::size_t offset) {
  const std::string_view before = source.substr(0, offset);
  const std::size_t last_newline = before.rfind('\n');
  const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  const auto rows = static_cast<std::uint32_t>(std::count(before.begin(), before.end(), '\n'));
  return TSPoint{rows, static_cast<std::uint32_t>(offset - line_start)};
}

}  // namespace

quarn_core::Result<Tree, ParseError> Parser::parse(Grammar grammar, std::string_view source) {
  return parse_range(grammar, source, 0, source.size());
}

quarn_core::Result<Tree, ParseError> Parser::parse_range(Grammar grammar, std::string_view source,
                                                         std::size_t begin, std::size_t end) {
  const TSLanguage* language = grammar_language(grammar);
  if (!ts_parser_set_language(parser_, language)) {
    return quarn_core::Err{ParseError::language_init(language_error_text(language))};
  }
  if (source.size() > std::numeric_limits<std::uint32_t>::max()) {
    return quarn_core::Err{ParseError::no_tree()};
  }
  end = std::min(end, source.size());
  begin = std::min(begin, end);
  const bool whole = begin == 0 && end == source.size();
  if (!whole) {
    const TSRange range{point_at(source, begin), point_at(source, end), static_cast<std::uint32_t>(begin),
                        static_cast<std::uint32_t>(end)};
    ts_parser_set_included_ranges(parser_, &range, 1);
  }
  TSTree* tree = ts_parser_parse_string(parser_, nullptr, source.data(),
                                        static_cast<std::uint32_t>(source.size()));
  if (!whole) ts_parser_set_included_ranges(parser_, nullptr, 0);  // the next text is read whole
  if (tree == nullptr) return quarn_core::Err{ParseError::no_tree()};
  return Tree(tree);
}

quarn_core::Result<Tree, ParseError> parse(Grammar grammar, std::string_view source) {
  Parser parser;
  return parser.parse(grammar, source);
}

quarn_core::Result<Tree, ParseError> parse_range(Grammar grammar, std::string_view source, std::size_t begin,
                                                 std::size_t end) {
  Parser parser;
  return parser.parse_range(grammar, source, begin, end);
}

}  // namespace quarn_ts
