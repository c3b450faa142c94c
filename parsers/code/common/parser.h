#pragma once
// Owning wrappers over the tree-sitter parser and syntax tree.

#include <cstddef>
#include <cstdint>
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

// How much slower an instrumented build parses: AddressSanitizer's checks on every memory access make a
// parse several times longer, and a default budget that holds for the shipped build would cut the
// instrumented build's parses of large (but linear) inputs short.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::uint64_t kInstrumentedSlowdown = 4;
#else
inline constexpr std::uint64_t kInstrumentedSlowdown = 1;
#endif

// How much processor time of the calling thread one parse may take: `base_ns` plus `ns_per_mib` for
// each MiB of the text. The runtime's error recovery and some grammars' scanners go quadratic on
// crafted text (minutes for a file of a megabyte); ordinary code parses twenty times faster than the
// default allows. Thread time, not wall time, so a busy machine cuts little: only what contention adds
// to each instruction's cost.
struct ParseBudget {
  std::uint64_t base_ns = 5'000'000'000 * kInstrumentedSlowdown;
  std::uint64_t ns_per_mib = 5'000'000'000 * kInstrumentedSlowdown;
};

// A tree-sitter parser. One parser may parse any number of texts, one after the other, with any
// grammar; it is not safe to share between threads.
class Parser {
 public:
  Parser() : Parser(ParseBudget{}) {}
  explicit Parser(ParseBudget budget);
  ~Parser();
  Parser(Parser&& other) noexcept : parser_(other.parser_) { other.parser_ = nullptr; }
  Parser& operator=(Parser&& other) noexcept;
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  const ParseBudget& budget() const { return budget_; }
  // The budget of the parses from now on.
  void set_budget(ParseBudget budget) { budget_ = budget; }

  // Parses the whole text as UTF-8 with no earlier tree. Syntax errors are no failure (the tree
  // holds ERROR and MISSING nodes). Fails with LanguageInit when the grammar's ABI version is one
  // the runtime does not accept, and with NoTree when the parser gives no tree (also for a text of
  // 4 GiB or more, which the runtime cannot address, and for one whose parse outlasts the budget).
  quarn_core::Result<Tree, ParseError> parse(Grammar grammar, std::string_view source);
  // The same for the bytes [begin, end) of the text alone, such as a script embedded in a page: the
  // rest of the text is never read, yet node offsets, rows and columns count from the start of the
  // whole text. A range reaching past the text is cut at its end.
  quarn_core::Result<Tree, ParseError> parse_range(Grammar grammar, std::string_view source, std::size_t begin,
                                                   std::size_t end);

 private:
  TSParser* parser_;
  ParseBudget budget_;
};

// The calling thread's own parser, kept from one call to the next.
Parser& thread_parser();

// One-shot form: thread_parser()'s.
quarn_core::Result<Tree, ParseError> parse(Grammar grammar, std::string_view source);
quarn_core::Result<Tree, ParseError> parse_range(Grammar grammar, std::string_view source, std::size_t begin,
                                                 std::size_t end);

}  // namespace quarn_ts
